/*
 * Shows a modal message above a ring of spokes and animates it from a per-frame update. create
 * runs init, which prepares the modal base and the opacity table, and then layOut, which builds
 * the children and starts the updates. requestClose just sets a flag; update then times the hold
 * and the fade and finally runs the close callback. The animation shifts the opacity table round
 * the ring, while the spokes themselves stay where they are.
 */
#include "cloud/ui/BusyBox.h"

#include "cloud/ui/UIConfig.h"

#include <engine/actions/ActionInstant.h>
#include <engine/app/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Text.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Medable {

namespace {

// Fractions of the visible size: width is taken of its width, indicator (the ring's radius) and
// minHeight of its height.
struct BusyBoxRatios {
    float width;
    float indicator;
    float minHeight;
};

BusyBoxRatios ratios() {
    if (UIConfig::ms_orientation == UIConfig::Landscape) return {0.6f, 0.051f, 0.3f};
    return {0.9f, 0.038f, 0.18f};
}

const char* const MESSAGE_NAME = "Message";

}  // namespace

BusyBox::BusyBox(const engine::Color3B& color, std::function<void()> closeCallback)
    : m_color(color), m_closeCallback(std::move(closeCallback)) {}

BusyBox* BusyBox::create(const std::string& message, std::function<void()> closeCallback) {
    return create(message, DEFAULT_SPINNER_COLOR, std::move(closeCallback));
}

BusyBox* BusyBox::create(const std::string& message, const engine::Color3B& color, std::function<void()> closeCallback) {
    auto* box = new BusyBox(color, std::move(closeCallback));
    if (!box->init()) {
        delete box;
        return nullptr;
    }
    // Done after init has succeeded, so a box that fails is deleted before it has any content.
    box->layOut(message);
    box->autorelease();
    return box;
}

bool BusyBox::init() {
    if (!initModal()) return false;
    // The brightest spoke and the five behind it fade in steps; the rest are dim.
    for (int i = 0; i < SPOKES; ++i) m_opacities[static_cast<size_t>(i)] = i < 6 ? static_cast<uint8_t>(255 - 32.5 * i) : 60;
    return true;
}

void BusyBox::layOut(const std::string& message) {
    const auto* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const BusyBoxRatios r = ratios();
    const float width = visible.width * r.width;
    const float margin = width * 0.04f;
    const float radius = visible.height * r.indicator;

    m_background = engine::ui::ImageView::create("ma_messagebox_bk.png", engine::ui::Widget::TextureResType::PLIST);
    m_background->setScale9Enabled(true);
    m_background->setCascadeOpacityEnabled(true);
    addChild(m_background);

    auto* label = engine::ui::Text::create(message, UIConfig::FontFace1, UIConfig::FontSize5);
    label->setName(MESSAGE_NAME);
    label->setTextColor(UIConfig::ColorModalText);
    label->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    label->setTextVerticalAlignment(engine::TextVAlignment::CENTER);
    // Height 0 lets the text wrap and grow. The resulting label height is read further down to
    // size the box, so the area has to be set before that.
    label->setTextAreaSize({width - 2 * margin, 0});
    label->setAnchorPoint({0.5f, 0.5f});
    m_background->addChild(label);

    auto* indicator = engine::Node::create();
    indicator->setContentSize({2 * radius, 2 * radius});
    indicator->setCascadeOpacityEnabled(true);
    float spokeScale = 1;
    for (int j = 0; j < SPOKES; ++j) {
        auto* spoke = engine::Sprite::createWithSpriteFrameName("ma_busy_indicator.png");
        // Measured on the first spoke and reused for the others. Each spoke is 0.55 of the radius
        // long and starts 0.45 from the centre, so its tip lies on the ring's edge; a zero-width
        // image keeps scale 1.
        if (j == 0 && spoke->getContentSize().width > 0) spokeScale = 0.55f * radius / spoke->getContentSize().width;
        // Negative because the engine's rotation runs clockwise while cosine and sine run
        // anticlockwise. Spoke 3 is turned by 90 degrees and sits at -90, straight below the
        // centre, pointing outwards.
        const double angle = -30.0 * j * std::numbers::pi / 180.0;
        spoke->setColor(m_color);
        spoke->setRotation(30.0f * static_cast<float>(j));
        spoke->setAnchorPoint({0.0f, 0.5f});
        spoke->setPosition(radius + 0.45f * radius * static_cast<float>(std::cos(angle)),
                           radius + 0.45f * radius * static_cast<float>(std::sin(angle)));
        spoke->setScaleX(spokeScale);
        indicator->addChild(spoke);
        m_spokes[static_cast<size_t>(j)] = spoke;
    }

    // Three margins: below the ring, between ring and text, and above the text. For a visible area
    // of 1000 by 800 in landscape, the margin is 24 and the radius 40.8; a label 30 high needs
    // 183.6, so the minimum of 240 applies.
    const float height = std::max(3 * margin + label->getContentSize().height + 2 * radius, visible.height * r.minHeight);
    m_background->setContentSize({width, height});
    m_background->setPosition(visible.width / 2, visible.height / 2 + origin.y);
    indicator->setAnchorPoint({0.5f, 0.0f});
    indicator->setPosition(width / 2, margin);
    m_background->addChild(indicator);
    // Centres the text in the space between the ring's top and the upper margin: with those
    // numbers, halfway between 105.6 and 216, at 160.8.
    label->setPosition(width / 2, ((margin + 2 * radius) + (height - margin)) / 2);

    scheduleUpdate();
}

void BusyBox::requestClose() { m_closeRequested = true; }

void BusyBox::close() { removeFromParentAndCleanup(true); }

void BusyBox::setMessage(const std::string& text) {
    if (auto* label = dynamic_cast<engine::ui::Text*>(m_background->getChildByName(MESSAGE_NAME))) label->setString(text);
}

void BusyBox::update(float dt) {
    m_elapsed += dt;
    if (m_closeRequested) {
        // A negative start means the closing has not begun. The time is taken at the first update
        // after the request, so repeated requests do not restart the fade.
        if (m_closeStart < 0) m_closeStart = m_elapsed;
        const float t = m_elapsed - m_closeStart;
        if (t >= CLOSE_HOLD_SECONDS) {
            // Falls from 255 to 0 over half a second: 0.75 s after the start it is 127. Past one
            // second the value turns negative, and without the clamp the cast to uint8_t would
            // wrap it to a bright one.
            const int opacity = static_cast<int>((1 - 2 * (t - CLOSE_HOLD_SECONDS)) * 255);
            m_background->setOpacity(static_cast<uint8_t>(std::clamp(opacity, 0, 255)));
        }
        if (t >= CLOSE_END_SECONDS) {
            // Deferred, never inside this update. The callback removes the box; until it does, it
            // is asked again every frame. Without a callback the box goes by itself, rather than
            // stay behind invisible and swallowing taps.
            if (m_closeCallback) {
                runAction(engine::CallFunc::create(m_closeCallback));
            } else {
                runAction(engine::CallFunc::create([this] { close(); }));
            }
        }
    }
    // At most one step per update, so a long frame delays the ring instead of making it jump.
    if (m_elapsed - m_lastStep > STEP_SECONDS) {
        m_lastStep = m_elapsed;
        for (int i = 0; i < SPOKES; ++i) {
            // The brightest entry goes to spoke m_counter and the others follow with wrap-around:
            // at counter 11, spoke 11 gets 255 and spoke 0 gets 222.
            m_spokes[static_cast<size_t>((m_counter + i) % SPOKES)]->setOpacity(m_opacities[static_cast<size_t>(i)]);
        }
        m_counter = (m_counter + 1) % SPOKES;
    }
}

}  // namespace Medable
