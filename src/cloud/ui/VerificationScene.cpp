/*
 * Takes the mailed code and hands it, with the password, to the scene that finishes the sign-in.
 * init moves the password out of the shared UserInfo record, builds the controls and, if asked,
 * requests a new code before subscribing to account responses. Each edit passes through
 * editBoxTextChanged, which stores the text and decides whether the confirm button can be pressed;
 * Enter and a click end in the same handler. A resend logs in again with the held password, and
 * the next response heard frees the resend button.
 */
#include "cloud/ui/VerificationScene.h"

#include "cloud/MedableManager.h"
#include "cloud/MedableUtils.h"
#include "cloud/UserInfo.h"
#include "cloud/ui/AccountSceneFrame.h"
#include "cloud/ui/AccountText.h"
#include "cloud/ui/MedableEditBox.h"
#include "cloud/ui/MessageBox.h"
#include "cloud/ui/UIConfig.h"
#include "localisation/LanguageManager.h"
#include "shell/ui/SceneFactories.h"

#include <engine/app/Director.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Layout.h>
#include <engine/ui/Text.h>

namespace Medable {

engine::Scene* VerificationScene::createScene(bool resend) {
    VerificationScene* layer = create(resend);
    if (!layer) return nullptr;
    auto* scene = engine::Scene::create();
    scene->setName("VerificationScene");
    scene->addChild(layer);
    return scene;
}

VerificationScene* VerificationScene::create(bool resend) {
    return engine::create<VerificationScene>(resend);
}

bool VerificationScene::init() {
    const bool resend = m_resend;
    if (!initWithColor(UIConfig::ColorSceneBk)) return false;
    // The sign-in's password is needed for the code's sign-in and a resend, by this screen alone:
    // it leaves the record every account screen reads, and goes back only with a confirmed code.
    UserInfo* info = UserInfo::getInstance();
    password = std::move(info->password);
    // A moved-from string is valid but its content is unspecified, so only clear() makes certain
    // that the record is left empty.
    info->password.clear();
    setName("VerificationSceneImpl");
    createLayout();
    // Must follow the move above: the resend logs in with the password member, which is still
    // empty before it.
    if (resend) resendVerificationCode();
    // Fires once, about 0.01 s after being scheduled, so a resend started above is already under
    // way when this scene begins to hear responses.
    scheduleOnce([this](float) { keep(MedableManager::GetInstance()->subscribe(this)); }, 0.01f, "AddListener");
    return true;
}

void VerificationScene::createLayout() {
    LanguageManager* lm = LanguageManager::GetInstance();
    const AccountSceneFrame frame = AccountSceneFrame::build(this, visibleSize, visibleOrigin);
    // Positions are fractions of the parent's size: H for children of the layout, P for children
    // of the panel. With H.height 1000 the instructions' lower edge sits at 720 and, with anchor y
    // 0, extra lines grow upwards; the items at 220 and 150 have anchor y 1 and grow downwards.
    const engine::Size H = frame.layoutSize();
    const engine::Size P = frame.panelSize();

    // Above the panel, where a long language has room for three lines.
    auto* instructions = AccountSceneFrame::text(lm->getStringForKey("MEDABLE_VERIFY_INSTRUCTIONS"), UIConfig::FontSize4,
                                                 UIConfig::ColorNormalText, 0.8f * H.width);
    instructions->setName("instructions");
    instructions->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    instructions->setAnchorPoint({0.5f, 0});
    instructions->setPosition({H.width / 2, 0.72f * H.height});
    frame.layout->addChild(instructions);

    codeBox = MedableEditBox::create(MedableEditBox::Numeric, "", lm->getStringForKey("MEDABLE_VERIFY_CODE"),
                                     {0.9f * P.width, 0.18f * P.height}, -1);
    codeBox->setName("codeBox");
    codeBox->setDelegate(this);
    codeBox->setPosition(P.width / 2, 0.8f * P.height);
    frame.panel->addChild(codeBox);

    confirmButton = AccountSceneFrame::blueButton(lm->getStringForKey("MEDABLE_VERIFY_CONFIRM"), 0.08f * H.height);
    confirmButton->setName("confirmButton");
    confirmButton->setAnchorPoint({0.5f, 1});
    confirmButton->setPosition({P.width / 2, 0.4f * P.height});
    // Off until editBoxTextChanged sees a valid code; an untouched field cannot be confirmed.
    confirmButton->setEnabled(false);
    confirmButton->addClickEventListener([this](engine::Ref*) {
        UserInfo* info = UserInfo::getInstance();
        // Fill the record first: the factory below is an argument of replaceScene, so the next
        // scene is built before this one is replaced, and init had emptied the password.
        info->verificationCode = codeText;
        info->password = password;
        engine::Director::getInstance()->replaceScene(Scenes::signInPostVerification());
    });
    frame.panel->addChild(confirmButton);

    auto* didnt = AccountSceneFrame::text(lm->getStringForKey("MEDABLE_VERIFY_DIDNT_RECEIVE"), UIConfig::FontSize4,
                                          UIConfig::ColorNormalText, 0.9f * H.width);
    didnt->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    didnt->setAnchorPoint({0.5f, 1});
    didnt->setPosition({H.width / 2, 0.22f * H.height});
    frame.layout->addChild(didnt);

    resendButton = AccountSceneFrame::textButton(lm->getStringForKey("MEDABLE_VERIFY_RESEND"), UIConfig::ColorBlue,
                                                 UIConfig::FontSize5);
    resendButton->setName("resendButton");
    resendButton->setAnchorPoint({0.5f, 1});
    resendButton->setPosition({H.width / 2, 0.15f * H.height});
    resendButton->addClickEventListener([this](engine::Ref*) {
        resendVerificationCode();
        // Stays off until onMedableResponse hears an answer, so repeated clicks do not start one
        // login after another.
        resendButton->setEnabled(false);
        LanguageManager* languages = LanguageManager::GetInstance();
        if (auto* box = MessageBox::create(languages->getStringForKey("MEDABLE_VERIFY_PROMPT_CODE_RESENT"),
                                           MessageBox::ButtonInfo(languages->getStringForKey("MEDABLE_BUTTON_OK"), nullptr))) {
            addChild(box);
        }
    });
    frame.layout->addChild(resendButton);

    auto* back = AccountSceneFrame::outlineButton(lm->getStringForKey("MEDABLE_BUTTON_BACK"), 0.08f * H.height);
    back->setName("backButton");
    back->setAnchorPoint({0, 0});
    back->setPosition({0.02f * visibleSize.width, 0.03f * visibleSize.height});
    // Leaves the record alone: the password taken in init is not handed back on this way out.
    back->addClickEventListener([](engine::Ref*) { engine::Director::getInstance()->replaceScene(Scenes::signIn()); });
    addChild(back);
}

bool VerificationScene::isValidCode(const std::string& value) {
    // size() counts bytes and the range test below accepts ASCII only: "123456" passes, while
    // "12345", "12345a" and digits from other scripts fail.
    if (value.size() != 6) return false;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void VerificationScene::editBoxReturn(MedableEditBox*) {
    // The enabled state carries the verdict on the last edit, so Enter on an incomplete code does
    // nothing.
    if (confirmButton && confirmButton->isEnabled()) confirmButton->activate();
}

void VerificationScene::editBoxTextChanged(MedableEditBox* box, const std::string& value) {
    if (box != codeBox) return;
    codeText = AccountText::trim(value);
    // Judged on the raw text, not the trimmed one: " 123456" has seven characters and is refused.
    // While the button is on, codeText therefore equals what was typed.
    const bool valid = isValidCode(value);
    codeBox->showInvalid(!valid);
    confirmButton->setEnabled(valid);
}

void VerificationScene::resendVerificationCode() {
    // A sign-in without the device's fingerprint makes the service mail a new code.
    MedableUtils::removeFingerprint();
    MedableManager* account = MedableManager::GetInstance();
    account->resetCookie();
    // The email still comes from the shared record, but the password must come from the member
    // because init emptied the record's copy.
    account->login(MedableUtils::convertToLowerCase(UserInfo::getInstance()->email), password);
}

// The content is ignored on purpose of the button alone: success or failure, the user may ask for
// a code again.
void VerificationScene::onMedableResponse(const MedableResponseObject&) {
    if (resendButton) resendButton->setEnabled(true);
}


}  // namespace Medable

namespace Scenes {
engine::Scene* verification(bool resend) { return Medable::VerificationScene::createScene(resend); }
}  // namespace Scenes
