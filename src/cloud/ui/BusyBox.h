// BusyBox: the modal box with a spinning indicator shown while the account waits for an answer.
//
//   auto* busy = Medable::BusyBox::create(lm->getStringForKey("APP_SIGNING_IN"), [this] { m_busy->close(); next(); });
//   scene->addChild(busy);
//   busy->requestClose();   // fades out; the callback runs once the fade is over
#pragma once

#include "cloud/ui/ModalBox.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {
class Sprite;
}
namespace engine::ui {
class ImageView;
class Text;
}  // namespace engine::ui

namespace Medable {

class BusyBox : public ModalBox {
public:
    static constexpr int SPOKES = 12;
    static constexpr float STEP_SECONDS = 0.1f;
    // Closing: the box stays as it is, then fades, then asks for its removal.
    static constexpr float CLOSE_HOLD_SECONDS = 0.5f;
    static constexpr float CLOSE_END_SECONDS = 1.0f;
    static constexpr engine::Color3B DEFAULT_SPINNER_COLOR{60, 60, 60};

    static BusyBox* create(const std::string& message, std::function<void()> closeCallback);
    static BusyBox* create(const std::string& message, const engine::Color3B& color, std::function<void()> closeCallback);

    // Starts the closing fade on the next frame.
    void requestClose();
    // Removes the box at once.
    void close();
    // Replaces the message; the box keeps its size.
    void setMessage(const std::string& text);

    void update(float dt) override;

    engine::ui::ImageView* getBackground() const { return m_background; }
    engine::Sprite* getSpoke(int index) const { return m_spokes.at(static_cast<size_t>(index)); }
    int getCounter() const { return m_counter; }

protected:
    BusyBox(const engine::Color3B& color, std::function<void()> closeCallback);
    bool init() override;

private:
    void layOut(const std::string& message);

    engine::Color3B m_color;
    engine::ui::ImageView* m_background = nullptr;  // children of the box
    std::array<uint8_t, SPOKES> m_opacities{};
    std::array<engine::Sprite*, SPOKES> m_spokes{};
    int m_counter = 0;
    float m_lastStep = 0;
    float m_elapsed = 0;
    bool m_closeRequested = false;
    std::function<void()> m_closeCallback;
    float m_closeStart = -1.0f;
};

}  // namespace Medable
