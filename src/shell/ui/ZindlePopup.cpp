/*
 * Lays out a full-screen modal message whose buttons depend on which callbacks were supplied. A
 * tap goes through a member handler to runThenHide, which queues the callback and then the hiding
 * as actions, or to the plain close handler, which hides at once. The answered flag links these
 * paths: it is set by the first tap that queues a callback and cleared when the popup is hidden or
 * shown again.
 */
#include "shell/ui/ZindlePopup.h"

#include "localisation/LanguageManager.h"
#include "shell/ui/UISettings.h"

#include <engine/actions/ActionInstant.h>
#include <engine/actions/Sequence.h>
#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/ui/Button.h>

ZindlePopup::ZindlePopup(Callback okCallback, Callback backCallback, Callback onlyOkCallback)
    : m_okCallback(std::move(okCallback)), m_backCallback(std::move(backCallback)),
      m_onlyOkCallback(std::move(onlyOkCallback)) {}

// The constructor stores the callbacks before init runs, because init picks the buttons from them.
// The popup is returned autoreleased, so the caller must add it to a parent to keep it.
ZindlePopup* ZindlePopup::create(const std::string& message, Callback okCallback, Callback backCallback,
                                 Callback onlyOkCallback, engine::TextHAlignment) {
    auto* popup = new ZindlePopup(std::move(okCallback), std::move(backCallback), std::move(onlyOkCallback));
    if (!popup->init(message)) {
        delete popup;
        return nullptr;
    }
    popup->autorelease();
    return popup;
}

bool ZindlePopup::init(const std::string& message) {
    if (!Layer::init()) return false;
    const auto* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    // The popup's origin is the screen centre; everything below is placed relative to it.
    setPosition(origin.x + visible.width / 2, origin.y + visible.height / 2);

    // Stretched to the screen, whatever the image's size, so nothing behind can be touched.
    auto* blocker = engine::ui::Button::create("blurred-back.png", "blurred-back.png", "blurred-back.png");
    blocker->setScale9Enabled(true);
    blocker->setContentSize(visible);
    blocker->setPosition(engine::Vec2::ZERO);
    blocker->setTouchEnabled(true);
    blocker->setSwallowTouches(true);
    // Added before the buttons, which therefore lie on top of it and still receive their taps.
    addChild(blocker);

    auto* text = engine::Label::createWithTTF(message, UISettings::FontHNMed, 40);
    text->setAlignment(engine::TextHAlignment::CENTER);
    // Long messages wrap at 70 percent of the visible width, for example at 700 on a screen 1000
    // wide.
    text->setMaxLineWidth(visible.width * 0.7f);
    text->setAnchorPoint({0.5f, 0.5f});
    text->setPosition(0, MESSAGE_Y);
    addChild(text);

    // An OK callback takes precedence: Cancel is then always offered too, merely closing if no
    // back callback was given, and the only-OK callback is ignored.
    if (m_okCallback) {
        addButton("APP_OK", {-BUTTON_X, BUTTON_ROW_Y}, &ZindlePopup::OKCallback);
        addButton("APP_CANCEL", {BUTTON_X, BUTTON_ROW_Y},
                  m_backCallback ? &ZindlePopup::backCallback : &ZindlePopup::closePopupCallback);
    } else if (m_backCallback) {
        // With a back callback alone, Cancel runs it and OK just closes.
        addButton("APP_OK", {-BUTTON_X, BACK_ONLY_ROW_Y}, &ZindlePopup::closePopupCallback);
        addButton("APP_CANCEL", {BUTTON_X, BACK_ONLY_ROW_Y}, &ZindlePopup::backCallback);
    } else {
        addButton("APP_OK", {0, BUTTON_ROW_Y},
                  m_onlyOkCallback ? &ZindlePopup::onlyOkCallback : &ZindlePopup::closePopupCallback);
    }
    return true;
}

// The handler is a member pointer, so every button shares this setup and differs only in key,
// place and handler. The offset is measured from the screen centre, where the popup has its
// origin.
void ZindlePopup::addButton(const std::string& key, const engine::Vec2& offset,
                            void (ZindlePopup::*handler)(engine::Ref*)) {
    auto* button = engine::ui::Button::create("rounded-button.png", "rounded-button-tapped.png");
    button->setTitleFontName(UISettings::FontHNLt);
    button->setTitleFontSize(36);
    button->setTitleText(LanguageManager::GetInstance()->getStringForKey(key));
    button->setPosition(offset);
    button->addClickEventListener([this, handler](engine::Ref* sender) { (this->*handler)(sender); });
    addChild(button);
}

// Hiding through show(false) leaves the answered flag as it was, unlike hide.
void ZindlePopup::show(bool visible) {
    // Shown again, it answers one tap again.
    if (visible) m_answered = false;
    setVisible(visible);
}

void ZindlePopup::hide() {
    setVisible(false);
    m_answered = false;
}

// The popup hides after the callback, so a callback that shows this same popup again is overruled
// by the hide that follows. An empty callback still hides it.
void ZindlePopup::runThenHide(const Callback& callback) {
    // Only the first tap counts: two taps in one frame would run the callback twice.
    if (m_answered) return;
    m_answered = true;
    // Never inside the touch handler: the callback may replace the scene or build another popup.
    Callback copy = callback;
    runAction(engine::Sequence::create({engine::CallFunc::create([copy] {
                                            if (copy) copy();
                                        }),
                                        engine::CallFunc::create([this] { hide(); })}));
}

void ZindlePopup::OKCallback(engine::Ref*) { runThenHide(m_okCallback); }

void ZindlePopup::backCallback(engine::Ref*) { runThenHide(m_backCallback); }

void ZindlePopup::onlyOkCallback(engine::Ref*) { runThenHide(m_onlyOkCallback); }

void ZindlePopup::closePopupCallback(engine::Ref*) {
    // While a queued callback is pending this tap is ignored; hiding now would clear the flag
    // early and let another answer in.
    if (m_answered) return;
    hide();
}
