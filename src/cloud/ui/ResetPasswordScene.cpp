/*
 * Runs the password-reset form and, after a successful request, turns the same screen into a
 * confirmation. The address passed in, or each later edit, is trimmed and checked, and the result
 * decides whether the reset button is enabled. A press shows the busy box and sends the request
 * through MedableManager; the answer comes back through onMedableResponse(), which closes the box
 * and either swaps the controls or shows the error. Both sets of controls are built at the start,
 * so success only changes visibility and texts. The OK and back buttons lead to the sign-in scene.
 */
#include "cloud/ui/ResetPasswordScene.h"

#include "cloud/MedableManager.h"
#include "cloud/MedableUtils.h"
#include "cloud/ui/AccountSceneFrame.h"
#include "cloud/ui/AccountText.h"
#include "cloud/ui/BusyBox.h"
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

engine::Scene* ResetPasswordScene::createScene(const std::string& email) {
    ResetPasswordScene* layer = create(email);
    if (!layer) return nullptr;
    auto* scene = engine::Scene::create();
    scene->setName("ResetPasswordScene");
    scene->addChild(layer);
    return scene;
}

ResetPasswordScene* ResetPasswordScene::create(const std::string& email) {
    return engine::create<ResetPasswordScene>(email);
}

bool ResetPasswordScene::init() {
    // init() takes no arguments, so the address travels from create() through the constructor into
    // this member.
    const std::string& email = m_emailArg;
    if (!initWithColor(UIConfig::ColorSceneBk)) return false;
    setName("ResetPasswordSceneImpl");
    // Kept even when it is not a valid address, so the player sees it in the box and can correct
    // it; the reset button stays disabled meanwhile.
    emailText = AccountText::trim(email);
    createLayout();
    // The subscription is made from a timer after init() has returned, so responses that arrive
    // before it fires do not reach this scene. keep() takes what subscribe() returns.
    scheduleOnce([this](float) { keep(MedableManager::GetInstance()->subscribe(this)); }, 0.01f, "AddListener");
    return true;
}

void ResetPasswordScene::createLayout() {
    LanguageManager* lm = LanguageManager::GetInstance();
    const AccountSceneFrame frame = AccountSceneFrame::build(this, visibleSize, visibleOrigin);
    const engine::Size H = frame.layoutSize();
    const engine::Size P = frame.panelSize();

    auto* title = AccountSceneFrame::text(lm->getStringForKey("MEDABLE_RESETPASS_TITLE"), UIConfig::FontSize7,
                                          UIConfig::ColorNormalText, 0.9f * H.width);
    title->setName("title");
    title->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    title->setAnchorPoint({0.5f, 0});
    title->setPosition({H.width / 2, 0.72f * H.height});
    frame.layout->addChild(title);

    emailBox = MedableEditBox::create(MedableEditBox::Email, emailText, lm->getStringForKey("MEDABLE_RESETPASS_EMAIL"),
                                      {0.9f * P.width, 0.18f * P.height}, -1);
    emailBox->setName("emailBox");
    emailBox->setDelegate(this);
    // 0.09 is half the box's height of 0.18, so a box placed by its middle spans 0.75 to 0.93 of
    // the panel's height.
    emailBox->setPosition(P.width / 2, 0.75f * P.height + 0.09f * P.height);
    frame.panel->addChild(emailBox);

    // The two confirmation texts take the area of the e-mail box, so they stay hidden until
    // onPasswordResetSuccessful() hides that box.
    emailSentText = AccountSceneFrame::text(lm->getStringForKey("MEDABLE_RESETPASS_EMAIL_SENT"), UIConfig::FontSize5,
                                            UIConfig::ColorNormalText, 0.9f * P.width);
    emailSentText->setName("emailSent");
    emailSentText->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    emailSentText->setPosition({P.width / 2, 0.82f * P.height});
    emailSentText->setVisible(false);
    frame.panel->addChild(emailSentText);
    emailAddressText = AccountSceneFrame::text("", UIConfig::FontSize5, UIConfig::ColorCharcoal, 0.9f * P.width);
    emailAddressText->setName("emailAddress");
    emailAddressText->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    emailAddressText->setPosition({P.width / 2, 0.68f * P.height});
    emailAddressText->setVisible(false);
    frame.panel->addChild(emailAddressText);

    instructionsText = AccountSceneFrame::text(lm->getStringForKey("MEDABLE_RESETPASS_INSTRUCTIONS_PRE"),
                                               UIConfig::FontSize4, UIConfig::ColorNormalText, 0.9f * P.width);
    instructionsText->setName("instructions");
    instructionsText->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    // Anchored at its top edge, so a longer text grows downwards and stays clear of the field
    // above. The text is replaced after a successful reset.
    instructionsText->setAnchorPoint({0.5f, 1});
    instructionsText->setPosition({P.width / 2, 0.52f * P.height});
    frame.panel->addChild(instructionsText);

    resetButton = AccountSceneFrame::blueButton(lm->getStringForKey("MEDABLE_RESETPASS_RESET"), 0.08f * H.height);
    resetButton->setName("resetButton");
    resetButton->setAnchorPoint({0.5f, 1});
    resetButton->setPosition({H.width / 2, 0.2f * H.height});
    // No text-changed event has come yet for the address passed in, so the first state is set
    // here; editBoxTextChanged() keeps it up to date afterwards.
    resetButton->setEnabled(MedableUtils::checkValidEmail(emailText));
    resetButton->addClickEventListener([this](engine::Ref*) { onButtonResetPasswordClicked(); });
    frame.layout->addChild(resetButton);

    okButton = AccountSceneFrame::blueButton(lm->getStringForKey("MEDABLE_RESETPASS_OK"), 0.08f * H.height);
    okButton->setName("okButton");
    okButton->setAnchorPoint({0.5f, 1});
    // Same place as resetButton: just one of the two is visible at a time, and
    // onPasswordResetSuccessful() swaps them.
    okButton->setPosition({H.width / 2, 0.2f * H.height});
    okButton->setVisible(false);
    okButton->addClickEventListener([](engine::Ref*) { engine::Director::getInstance()->replaceScene(Scenes::signIn()); });
    frame.layout->addChild(okButton);

    backButton = AccountSceneFrame::outlineButton(lm->getStringForKey("MEDABLE_BUTTON_BACK"), 0.08f * H.height);
    backButton->setName("backButton");
    backButton->setAnchorPoint({0, 0});
    backButton->setPosition({0.02f * visibleSize.width, 0.03f * visibleSize.height});
    backButton->addTouchEventListener([](engine::Ref*, engine::ui::Widget::TouchEventType type) {
        // The handler is also called for the start, moves and cancelling of a touch; acting on the
        // end alone leaves the scene once per tap.
        if (type == engine::ui::Widget::TouchEventType::ENDED) {
            engine::Director::getInstance()->replaceScene(Scenes::signIn());
        }
    });
    addChild(backButton);
}

void ResetPasswordScene::editBoxReturn(MedableEditBox*) {
    // Goes through the button rather than calling the handler, so Enter obeys the same enabled
    // state as a tap.
    if (resetButton && resetButton->isEnabled()) resetButton->activate();
}

void ResetPasswordScene::editBoxTextChanged(MedableEditBox* box, const std::string& value) {
    if (box != emailBox) return;
    const std::string t = AccountText::trim(value);
    const bool valid = MedableUtils::checkValidEmail(t);
    emailBox->showInvalid(!valid);
    // An invalid edit empties the stored address instead of keeping the last valid one, so an
    // outdated address cannot be sent. Text with spaces around a valid address counts as valid and
    // is stored without them.
    emailText = valid ? t : std::string();
    resetButton->setEnabled(valid);
}

void ResetPasswordScene::onButtonResetPasswordClicked() {
    // Empty means the last edit was invalid or no address was given, so there is nothing to send.
    if (emailText.empty()) return;
    emailText = AccountText::trim(emailText);
    // A box that is already up is reused, so closeBusyBox() has a single one to close. If none can
    // be created, the request still goes out.
    if (!busyBox) {
        busyBox = BusyBox::create(LanguageManager::GetInstance()->getStringForKey("MEDABLE_BUSY_RESETTING_PASSWORD"),
                                  nullptr);
        if (busyBox) addChild(busyBox);
    }
    MedableManager::GetInstance()->resetPassword(emailText);
}

void ResetPasswordScene::onMedableResponse(const MedableResponseObject& response) {
    // The listener interface is shared by other kinds of request, so answers of a different type
    // are ignored here.
    if (response.type == CallbackPasswordReset) onResetPasswordComplete(response);
}

void ResetPasswordScene::onResetPasswordComplete(const MedableResponseObject& response) {
    // Done before the outcome is looked at, so the busy box goes away on failure as well as on
    // success.
    closeBusyBox();
    if (response.success) {
        onPasswordResetSuccessful();
        return;
    }
    LanguageManager* lm = LanguageManager::GetInstance();
    // The button has no callback and the form is left as it was, so the player can correct the
    // address or try again. The z-order of 20 puts the message above the form's controls.
    if (auto* box = MessageBox::create(response.message,
                                       MessageBox::ButtonInfo(lm->getStringForKey("MEDABLE_BUTTON_OK"), nullptr))) {
        addChild(box, 20);
    }
}

// Hides the form and the back button, which leaves OK as the visible way out. The scene itself is
// not replaced, so emailText still holds the address to show.
void ResetPasswordScene::onPasswordResetSuccessful() {
    emailBox->setVisible(false);
    resetButton->setVisible(false);
    backButton->setVisible(false);
    emailSentText->setVisible(true);
    emailAddressText->setString(emailText);
    emailAddressText->setVisible(true);
    okButton->setVisible(true);
    instructionsText->setString(LanguageManager::GetInstance()->getStringForKey("MEDABLE_RESETPASS_INSTRUCTIONS_POST"));
}

void ResetPasswordScene::closeBusyBox() {
    if (!busyBox) return;
    // The member is cleared before close(), so it never points to a closing box and the next
    // request creates a new one.
    BusyBox* box = busyBox;
    busyBox = nullptr;
    box->close();
}


}  // namespace Medable

namespace Scenes {
engine::Scene* resetPassword(const std::string& email) { return Medable::ResetPasswordScene::createScene(email); }
}  // namespace Scenes
