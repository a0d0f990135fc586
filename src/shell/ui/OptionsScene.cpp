/*
 * Builds the settings screen for session length, account, music and language, laid out once in
 * init under a top bar. Taps on the length buttons and the music switch change the look and the
 * stored setting together. Signing out takes a longer path: a prompt, then a busy box while
 * MedableManager works, then onMedableResponse, which ends in the sign-in scene or in a message
 * box. That answer arrives through the subscription kept at the end of init.
 */
#include "shell/ui/OptionsScene.h"

#include "cloud/MedableManager.h"
#include "cloud/ui/BusyBox.h"
#include "cloud/ui/MessageBox.h"
#include "core/KivDataManager.h"
#include "localisation/LanguageManager.h"
#include "localisation/ui/LanguagePicker.h"
#include "shell/ui/AppUtils.h"
#include "shell/AudioControl.h"
#include "shell/ShellServices.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/UISettings.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Arrange.h>
#include <engine/ui/Button.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemLabel.h>
#include <engine/ui/MenuItemSprite.h>

#include <algorithm>

namespace {

const char* const kSceneName = "OptionsScene";
// The account line may hold a long address: it is shrunk to stay within this share of the width.
constexpr float kAccountLineShare = 0.9f;
// The room between the screen's groups, between the session lengths, and between the words and
// the switch of the music row.
constexpr float kSectionGap = 48;
constexpr float kLengthButtonGap = 30;
constexpr float kMusicRowGap = 30;


}  // namespace

engine::Scene* OptionsScene::createScene() { return wrap(create(), kSceneName); }

OptionsScene* OptionsScene::create() { return engine::create<OptionsScene>(); }

bool OptionsScene::init() {
    if (!SceneBase::init()) return false;
    namespace arrange = engine::ui::arrange;
    ShellServices::logSceneEvent("Options Scene");
    m_visible = engine::Director::getInstance()->getVisibleSize();
    const engine::Rect visible = arrange::visibleArea();

    auto* background = engine::Sprite::create("blurred-back.png");
    arrange::pin(background, visible, arrange::CENTRE);
    addChild(background, 0);

    m_picker = LanguagePicker::create();
    m_picker->setVisible(false);
    m_picker->setDoneCallback([this] { languageSelected(); });
    addChild(m_picker, PICKER_Z);

    const float barHeight =
        AppUtils::createTopBarWithBackButton(text("APP_OPTIONS"), [this](engine::Ref*) { gotoMainMenu(); }, this);

    // Read before the switch is built, since m_audioOn picks its first picture.
    m_audioOn = AppUtils::audioToggleOn();

    // Gathers the items of several groups for the one Menu made at the end; an item missing from
    // this list would be laid out but have no parent, and so not show.
    std::vector<engine::MenuItem*> items;

    // Session length.
    auto* lengthLabel = engine::Label::createWithTTF(text("APP_SESSION_LENGTH"), UISettings::FontHNThn, 45);
    lengthLabel->setName("sessionLength");
    addChild(lengthLabel);
    m_lengthButtons[0] = createDifficultyButton({}, TAG_SHORT, text("APP_SHORT"));
    m_lengthButtons[1] = createDifficultyButton({}, TAG_MEDIUM, text("APP_MEDIUM"));
    m_lengthButtons[2] = createDifficultyButton({}, TAG_LONG, text("APP_LONG"));
    const int level = AppUtils::getDifficultyLevel();
    // A stored level outside 0 to 2 must not index the array; the three buttons then simply stay
    // dimmed.
    if (level >= 0 && level <= 2) m_lengthButtons[level]->setOpacity(CHOSEN);
    for (auto* button : m_lengthButtons) items.push_back(button);

    // The account.
    m_accountLabel = engine::Label::createWithTTF(
        text("APP_SIGNED_INTO_MY_KIV_AS") + " " + AppUtils::username(), UISettings::FontHNThn, 45);
    m_accountLabel->setName("account");
    addChild(m_accountLabel);
    auto* signOut = AppUtils::CreateOutlineButton(text("APP_SIGN_OUT"), 0);
    signOut->setName("signOut");
    signOut->setTag(TAG_SIGN_OUT);
    signOut->addClickEventListener([this](engine::Ref*) { logoutCallback(); });
    addChild(signOut);

    // Music.
    m_toggleOn = engine::Sprite::create(TOGGLE_ON_FRAME);
    // Just one of the two sprites is shown at a time, so the scene holds its own reference to
    // both; otherwise the one not in the menu item could be freed before showToggle needs it.
    m_toggleOn->retain();
    m_toggleOff = engine::Sprite::create(TOGGLE_OFF_FRAME);
    m_toggleOff->retain();
    m_audioToggle = engine::MenuItemSprite::create(m_audioOn ? m_toggleOn : m_toggleOff, nullptr, nullptr,
                                                   [this](engine::Ref* sender) { audioToggleCallback(sender); });
    m_audioToggle->setName("audioToggle");
    m_audioToggle->setAnchorPoint({0.5f, 0.5f});
    items.push_back(m_audioToggle);
    auto makeLabelItem = [this](const char* key, const char* name) {
        auto* item = engine::MenuItemLabel::create(engine::Label::createWithTTF(text(key), UISettings::FontHNThn, 45),
                                                   [this](engine::Ref* sender) { audioToggleCallback(sender); });
        item->setName(name);
        item->setAnchorPoint({0.5f, 0.5f});
        return item;
    };
    m_onItem = makeLabelItem("APP_ON", "audioOn");
    m_offItem = makeLabelItem("APP_OFF", "audioOff");
    items.push_back(m_onItem);
    items.push_back(m_offItem);
    auto* music = engine::Label::createWithTTF(text("APP_MUSIC"), UISettings::FontHNThn, 45);
    music->setName("music");
    addChild(music);

    auto* language = AppUtils::CreateOutlineButton(text("APP_SELECT_LANGUAGE"), 0);
    language->setName("selectLanguage");
    language->addClickEventListener([this](engine::Ref*) { languageButtonCllback(); });
    addChild(language);

    // Under the top bar, from the top: the account and its sign-out, the session lengths, the music
    // row ("Music", then the switch between its two words); the language button on the bottom
    // edge. A long address shrinks to the line, and each row is centred as a whole, however long
    // its words.
    const engine::Rect room = arrange::inset(arrange::below(visible, visible.getMaxY() - barHeight), 0, kSectionGap);
    // On a visible width of 1000 the account line is kept within 900.
    arrange::fit(m_accountLabel, {kAccountLineShare * visible.size.width, 0});
    float bottom = arrange::column({m_accountLabel, signOut}, room, kSectionGap / 4);
    bottom = arrange::column({lengthLabel}, arrange::below(room, bottom - kSectionGap), 0);
    // The middle button's height stands for the whole row, as the three are made by the same
    // function.
    const float buttonHeight = arrange::boxOf(m_lengthButtons[1]).size.height;
    arrange::row({m_lengthButtons[0], m_lengthButtons[1], m_lengthButtons[2]},
                 arrange::band(room, bottom - kSectionGap / 2, buttonHeight), kLengthButtonGap);
    // Steps past the row just placed. With bottom at 500 and buttons 80 high, the row starts at
    // 476 and ends at 396, and the music row then starts at 348.
    bottom -= kSectionGap / 2 + buttonHeight;
    const float musicHeight = std::max(arrange::boxOf(m_audioToggle).size.height, arrange::boxOf(music).size.height);
    arrange::row({music, m_onItem, m_audioToggle, m_offItem}, arrange::band(room, bottom - kSectionGap, musicHeight),
                 kMusicRowGap);
    arrange::pin(language, room, arrange::BOTTOM);

    addChild(engine::Menu::create(items), MENU_Z);
    // Comes last, so a response finds the finished screen; keep ends the subscription with the
    // scene, so no answer reaches a deleted one.
    keep(Medable::MedableManager::GetInstance()->subscribe(this));
    return true;
}

// Gives back the references init took with retain. The checks cover a scene whose init stopped
// before the sprites were made.
OptionsScene::~OptionsScene() {
    if (m_toggleOn) m_toggleOn->release();
    if (m_toggleOff) m_toggleOff->release();
}

engine::MenuItemSprite* OptionsScene::createDifficultyButton(const engine::Vec2& position, int tag,
                                                             const std::string& label) {
    auto* item = engine::MenuItemSprite::create(AppUtils::CreateButtonSprite(label, false, 30),
                                                AppUtils::CreateButtonSprite(label, true, 30), nullptr,
                                                [this](engine::Ref* sender) { difficultyClickCallback(sender); });
    item->setTag(tag);
    item->setAnchorPoint({0.5f, 0.5f});
    item->setPosition(position);
    item->setCascadeOpacityEnabled(true);
    item->setOpacity(DIMMED);
    return item;
}

// Turns the tapped button's tag into a level: TAG_MEDIUM gives 1, TAG_LONG gives 2 and anything
// else 0. The three are dimmed first, so the chosen one ends up alone at full strength. The level
// goes to both KivDataManager and AppUtils; init reads it back from AppUtils, so the two must be
// set together.
void OptionsScene::difficultyClickCallback(engine::Ref* sender) {
    auto* chosen = dynamic_cast<engine::Node*>(sender);
    const int tag = chosen ? chosen->getTag() : TAG_SHORT;
    const int level = tag == TAG_MEDIUM ? 1 : tag == TAG_LONG ? 2 : 0;
    for (auto* button : m_lengthButtons) button->setOpacity(DIMMED);
    if (chosen) chosen->setOpacity(CHOSEN);
    KivDataManager::GetInstance()->SetDifficultyLevel(level);
    AppUtils::setDifficultyLevel(level);
}

void OptionsScene::showToggle() { m_audioToggle->setNormalImage(m_audioOn ? m_toggleOn : m_toggleOff); }

// Tells the shown picture by comparing pointers with the two kept sprites, so it depends on
// showToggle passing those very objects; any other image gives an empty string.
std::string OptionsScene::getToggleFrameName() const {
    const engine::Node* shown = m_audioToggle->getNormalImage();
    if (shown == m_toggleOn) return TOGGLE_ON_FRAME;
    if (shown == m_toggleOff) return TOGGLE_OFF_FRAME;
    return "";
}

void OptionsScene::audioToggleCallback(engine::Ref* sender) {
    m_audioOn = !m_audioOn;
    if (auto* node = dynamic_cast<engine::Node*>(sender)) node->setOpacity(CHOSEN);
    showToggle();
    AppUtils::setAudioEnabled(m_audioOn);
    // The volume follows what AppUtils reports, so the setting has to be stored first.
    AudioControl::GetInstance()->SetVolume(AppUtils::audioEnabled() ? 1.0f : 0.0f);
}

void OptionsScene::languageButtonCllback() { m_picker->setVisible(true); }

// The labels of this screen got their strings in init and are not refreshed, so a change of
// language leaves for a newly made main menu.
void OptionsScene::languageSelected() { gotoMainMenu(); }

void OptionsScene::gotoMainMenu() { engine::Director::getInstance()->replaceScene(Scenes::mainMenu()); }

// Replaces the base's search for a back item. The base calls this only when no popup is open, so
// the picker is the one layer left to check here.
void OptionsScene::onBackKey() {
    // Escape closes the picker first, as its own Done would without a change.
    if (m_picker->isVisible()) {
        m_picker->close();
        return;
    }
    gotoMainMenu();
}

// Asks before signing out. Offline, the prompt carries no confirm action, so logout is never
// reached from it; online, confirming runs logout.
void OptionsScene::logoutCallback() {
    const bool offline = Medable::MedableManager::GetInstance()->getIsOffline();
    ZindlePopup* popup =
        offline ? ZindlePopup::create(text("APP_SIGN_OUT_PROMPT_OFFLINE"), nullptr, nullptr, nullptr,
                                      engine::TextHAlignment::CENTER)
                : ZindlePopup::create(text("APP_SIGN_OUT_PROMPT"), [this] { logout(); }, nullptr, nullptr,
                                      engine::TextHAlignment::CENTER);
    if (popup) addChild(popup, POPUP_Z);
}

// Starts the request and returns at once; onLogoutComplete does the rest. An existing busy box is
// reused, so a second call does not stack another over it, and the request goes out even if no box
// could be made.
void OptionsScene::logout() {
    if (!m_busyBox) {
        m_busyBox = Medable::BusyBox::create(text("MEDABLE_BUSY_SIGNING_OUT"), nullptr);
        if (m_busyBox) addChild(m_busyBox, BUSY_Z);
    }
    Medable::MedableManager::GetInstance()->logout();
}

// Only switches the manager's state: the player stays on this screen, and the next tap on sign-out
// gets the offline prompt.
void OptionsScene::proceedOffline() { Medable::MedableManager::GetInstance()->setOffline(true); }

void OptionsScene::onMedableResponse(const MedableResponseObject& response) {
    if (response.type == CallbackLogout) onLogoutComplete(response);
}

// The busy box goes first, whatever the outcome, and its pointer is cleared so that a retry can
// make a new one. On failure, one or more counted timeouts offer going offline or retrying, and
// retrying goes back through logoutCallback and its prompt; with no timeouts the response's own
// message is shown with a plain OK.
void OptionsScene::onLogoutComplete(const MedableResponseObject& response) {
    if (m_busyBox) {
        m_busyBox->close();
        m_busyBox = nullptr;
    }
    if (response.success) {
        engine::Director::getInstance()->replaceScene(Scenes::signIn());
        return;
    }
    Medable::MessageBox* box = nullptr;
    if (Medable::MedableManager::GetInstance()->getTimeouts() >= 1) {
        box = Medable::MessageBox::create(
            text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE"),
            Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_OFFLINE"), [this] { proceedOffline(); }),
            Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_RETRY"), [this] { logoutCallback(); }));
    } else {
        box = Medable::MessageBox::create(response.message,
                                          Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_OK"), nullptr));
    }
    if (box) addChild(box, BOX_Z);
}

engine::Scene* Scenes::options() { return OptionsScene::createScene(); }
