// ZindlePopup: the game's modal popup with a message and OK / Cancel buttons chosen by the callbacks given.
//
//   auto* popup = ZindlePopup::create(lm->getStringForKey("APP_DELETE_QUESTION"), [this] { remove(); }, nullptr,
//                                     nullptr, engine::TextHAlignment::CENTER);
//   scene->addChild(popup, 50);
#pragma once

#include <engine/render/TextLayout.h>
#include <engine/scene/Layer.h>

#include <functional>
#include <string>

namespace engine::ui {
class Button;
}

// Hidden, never removed, by its buttons: it stays a child of its scene and can be shown again.
class ZindlePopup : public engine::Layer {
public:
    using Callback = std::function<void()>;

    // Button rows, relative to the screen centre.
    static constexpr float BUTTON_X = 170;
    static constexpr float BUTTON_ROW_Y = -180;
    static constexpr float BACK_ONLY_ROW_Y = -140;
    static constexpr float MESSAGE_Y = 90;

    // The message is laid out centred whatever `alignment` says. Null when the layer cannot be made.
    static ZindlePopup* create(const std::string& message, Callback okCallback, Callback backCallback,
                               Callback onlyOkCallback, engine::TextHAlignment alignment);

    void show(bool visible);
    void hide();

    // Button handlers: each runs its callback on a later frame, then hides the popup.
    void OKCallback(engine::Ref* sender);
    void backCallback(engine::Ref* sender);
    void onlyOkCallback(engine::Ref* sender);
    void closePopupCallback(engine::Ref* sender);

protected:
    ZindlePopup(Callback okCallback, Callback backCallback, Callback onlyOkCallback);
    using Layer::init;
    bool init(const std::string& message);

private:
    void addButton(const std::string& key, const engine::Vec2& offset, void (ZindlePopup::*handler)(engine::Ref*));
    void runThenHide(const Callback& callback);

    Callback m_okCallback;
    Callback m_backCallback;
    Callback m_onlyOkCallback;
    bool m_answered = false;
};
