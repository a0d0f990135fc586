/*
 * Covers a scene with a dimming overlay and holds back Escape while the box is on stage. A derived
 * class calls initModal before adding its own children, so that these lie above the overlay. The
 * keyboard listener follows onEnter and onExit rather than creation, and the destructor removes
 * one that is still held.
 */
#include "cloud/ui/ModalBox.h"

#include "cloud/ui/UIConfig.h"

#include <engine/app/Director.h>
#include <engine/events/Event.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/ui/Button.h>
#include <engine/ui/EditBox.h>

#include <limits>

namespace Medable {

bool ModalBox::initModal() {
    if (!Layout::init()) return false;
    auto* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    setLocalZOrder(BOX_Z_ORDER);
    setContentSize(visible);

    // Typing must not go on into a field hidden under the box.
    if (auto* focused = engine::ui::EditBox::getFocusedEditBox()) focused->closeKeyboard();

    auto* overlay = engine::ui::Button::create("ma_white_bk.png", "ma_white_bk.png", "",
                                               engine::ui::Widget::TextureResType::PLIST);
    overlay->setScale9Enabled(true);
    overlay->setAnchorPoint(engine::Vec2::ZERO);
    overlay->setPosition(origin);
    overlay->setContentSize(visible);
    overlay->setColor(UIConfig::ColorModalOverlay);
    overlay->setOpacity(OVERLAY_OPACITY);
    overlay->setTouchEnabled(true);
    overlay->setSwallowTouches(true);
    addChild(overlay);
    return true;
}

void ModalBox::onEnter() {
    Layout::onEnter();
    // Escape means "back" to the scene below; while a box is up it means nothing. Heard before
    // every other keyboard listener, so that none of them sees it.
    m_keys = engine::EventListenerKeyboard::create();
    auto swallowEscape = [](engine::KeyCode key, engine::Event* event) {
        if (key == engine::KeyCode::Escape) event->stopPropagation();
    };
    // Press and release are both stopped, since a scene that acts on the release would otherwise
    // still go back.
    m_keys->onKeyPressed = swallowEscape;
    m_keys->onKeyReleased = swallowEscape;
    // Lower numbers are served first. A listener with a fixed priority is not bound to a node, so
    // nothing removes it along with the box: onExit has to do it.
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(m_keys.get(),
                                                                                            std::numeric_limits<int>::min());
}

void ModalBox::onExit() {
    if (m_keys) engine::Director::getInstance()->getEventDispatcher()->removeEventListener(m_keys.get());
    // Cleared so that the destructor does not remove the listener a second time; the next onEnter
    // makes a new one.
    m_keys.reset();
    Layout::onExit();
}

ModalBox::~ModalBox() {
    if (m_keys) engine::Director::getInstance()->getEventDispatcher()->removeEventListener(m_keys.get());
}

}  // namespace Medable
