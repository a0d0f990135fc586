#include "scapes/ui/PauseMenu.h"
#include "shell/ui/SceneBase.h"

#include "localisation/LanguageManager.h"
#include "scapes/ui/PauseMenuListener.h"
#include "shell/AudioControl.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/UISettings.h"

#include <engine/actions/ActionInstant.h>
#include <engine/actions/ActionInterval.h>
#include <engine/actions/Sequence.h>
#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/RichText.h>
#include <engine/render/SpriteFrame.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemLabel.h>

namespace {

const char* const MUSIC_ON_FRAME = "music-on-paused-game.png";
const char* const MUSIC_OFF_FRAME = "music-off-paused-game.png";

constexpr uint8_t DIMMING_OPACITY = 180;
constexpr float ITEM_Y = 120;
constexpr float HAND_AIR = 10;


bool audioEnabled() { return AppUtils::audioEnabled(); }

}  // namespace

void coverScreen(engine::Sprite* sprite, const engine::Size& screen) {
    const engine::Size size = sprite->getContentSize();
    if (size.width > 0 && size.height > 0) sprite->setScale(screen.width / size.width, screen.height / size.height);
}

PauseMenu* PauseMenu::create(PauseMenuListener* listener) {
    auto* menu = new PauseMenu(listener);
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool PauseMenu::init() {
    if (!Sprite::init()) return false;
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
    // The menu is the screen it covers: its texts and items lie within it.
    setAnchorPoint(engine::Vec2(0, 0));
    setContentSize(m_visibleSize);
    setCascadeOpacityEnabled(true);
    createPauseScreen();
    return true;
}

void PauseMenu::createPauseScreen() {
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;

    // Centred, so that the scaled image covers the whole screen whatever the window's shape.
    auto* dimming = engine::Sprite::create("white.png");
    dimming->setColor(engine::Color3B::BLACK);
    coverScreen(dimming, m_visibleSize);
    dimming->setOpacity(DIMMING_OPACITY);
    dimming->setPosition(w / 2, h / 2);
    addChild(dimming);
    setOpacity(0);
    setVisible(false);

    m_content = engine::Node::create();
    m_content->setPosition(0, 0);
    m_content->setCascadeOpacityEnabled(true);
    addChild(m_content);
    m_content->setOpacity(0);

    auto* title = AppUtils::createRichTextBold(SceneBase::text("APP_GAME_PAUSED"), UISettings::FontHNMed, 40);
    title->setPosition(w / 2, 0.75f * h);
    m_content->addChild(title);

    m_message = engine::Label::createWithTTF(SceneBase::text("APP_PAUSE_HOLD_KIV"), UISettings::FontHNLt, 45);
    m_message->setPosition(w / 2, 0.46f * h);
    m_content->addChild(m_message);

    // The hand sits in the space between the message and the title, shrunk when a short window
    // leaves less than its size, so that it covers neither.
    m_handIcon = engine::Sprite::create("hand-hold-kiv-paused-game.png");
    const float messageTop = m_message->getBoundingBox().getMaxY();
    const float titleBottom = title->getBoundingBox().getMinY();
    const float room = titleBottom - messageTop - 2 * HAND_AIR;
    const float handHeight = m_handIcon->getContentSize().height;
    if (handHeight > room && room > 0) m_handIcon->setScale(room / handHeight);
    m_handIcon->setPosition(w / 2, (messageTop + titleBottom) / 2);
    m_content->addChild(m_handIcon);

    // The frames are kept so the icon can change even after their sheet has been unloaded.
    m_musicOnFrame = engine::Sprite::create(MUSIC_ON_FRAME)->getSpriteFrame();
    m_musicOffFrame = engine::Sprite::create(MUSIC_OFF_FRAME)->getSpriteFrame();
    m_musicIcon = engine::Sprite::createWithSpriteFrame(audioEnabled() ? m_musicOnFrame.get() : m_musicOffFrame.get());

    m_menuItem = createItem("APP_MENU", &PauseMenu::closeMenu);
    arrangeButton(m_menuItem, engine::Sprite::create("menu-icon-paused-game.png"));
    m_menuItem->setPosition(0.3f * w, ITEM_Y);

    m_restartItem = createItem("APP_RESTART", &PauseMenu::restartLevel);
    arrangeButton(m_restartItem, engine::Sprite::create("restart-icon-paused-game.png"));
    m_restartItem->setPosition(0.5f * w, ITEM_Y);

    m_musicItem = createItem("APP_MUSIC", &PauseMenu::toggleMusic);
    arrangeButton(m_musicItem, m_musicIcon);
    m_musicItem->setPosition(0.7f * w, ITEM_Y);

    m_items = engine::Menu::create({m_menuItem, m_restartItem, m_musicItem});
    m_items->setPosition(0, 0);
    // A closed menu is invisible: its items must not take the taps meant for what lies under them.
    m_items->setEnabled(false);
    m_content->addChild(m_items);
}

engine::MenuItemLabel* PauseMenu::createItem(const char* key, void (PauseMenu::*action)()) {
    auto* label = engine::Label::createWithTTF(SceneBase::text(key), UISettings::FontHNLt, 36);
    return engine::MenuItemLabel::create(label, [this, action](engine::Ref*) { (this->*action)(); });
}

void PauseMenu::arrangeButton(engine::MenuItemLabel* item, engine::Sprite* icon) {
    const engine::Size itemSize = item->getContentSize();
    icon->setPosition(itemSize.width / 2, itemSize.height + icon->getContentSize().height / 2);
    item->addChild(icon);
    AppUtils::updateNodeContentSize(item);
}

// ---- opening and closing ----

void PauseMenu::openPause() {
    open("APP_PAUSE_HOLD_KIV", true, true, true, true, Open);
}

void PauseMenu::openDisconnect() {
    open("APP_UNEXPECTED_KIV_DISCON", false, true, true, false, Open);
}

void PauseMenu::openResume() {
    open("APP_RECONNECTING_KIV", false, false, false, false, Reconnecting);
}

void PauseMenu::close() {
    m_status = Closing;
    fadeTo(0, Closed);
}

void PauseMenu::open(const char* messageKey, bool hand, bool menuItem, bool musicItem, bool restartItem,
                     PauseStatus whenOpen) {
    m_message->setString(SceneBase::text(messageKey));
    m_handIcon->setVisible(hand);
    m_menuItem->setVisible(menuItem);
    m_musicItem->setVisible(musicItem);
    m_restartItem->setVisible(restartItem);
    m_items->setEnabled(true);
    setVisible(true);
    m_status = Opening;
    fadeTo(255, whenOpen);
}

// Running fades are not stopped: an open and a close may overlap, and whichever of the content's
// fades ends last decides the status.
void PauseMenu::fadeTo(uint8_t opacity, PauseStatus whenDone) {
    runAction(engine::FadeTo::create(m_fadeDuration, opacity));
    m_content->runAction(engine::Sequence::create(
        {engine::FadeTo::create(m_fadeDuration, opacity), engine::CallFunc::create([this, whenDone] {
            m_status = whenDone;
            m_items->setEnabled(whenDone != Closed);
            // A closed menu is not drawn at all: its dimming alone would fill the screen.
            if (whenDone == Closed) setVisible(false);
        })}));
}

// ---- the items ----

void PauseMenu::closeMenu() {
    if (isOpen() && m_listener) m_listener->OnClose();
}

void PauseMenu::restartLevel() {
    if (isOpen() && m_listener) m_listener->OnRestart();
}

void PauseMenu::toggleMusic() {
    if (!isOpen()) return;
    const bool enable = !audioEnabled();
    AppUtils::setAudioEnabled(enable);
    AudioControl::GetInstance()->SetVolume(enable ? 1.0f : 0.0f);
    m_musicIcon->setSpriteFrame(enable ? m_musicOnFrame.get() : m_musicOffFrame.get());
}

PauseMenu::~PauseMenu() {
    removeAllChildren();
}
