/*
 * Builds a modal box around a message and a row of up to three buttons. The shorter create
 * overloads all end in the one taking a vector, which sets the text first and sizes the background
 * afterwards, because the height follows the wrapped message. A tap goes to onButtonTapped, which
 * queues the button's callback and then the box's removal as one action sequence run by the box
 * itself.
 */
#include "cloud/ui/MessageBox.h"

#include "cloud/ui/UIConfig.h"

#include <engine/actions/ActionInstant.h>
#include <engine/actions/Sequence.h>
#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Text.h>

#include <algorithm>
#include <cmath>

namespace Medable {

namespace {

struct MessageBoxRatios {
    float width;
    float minHeight;
    float buttonRow;
};

// Shares of the visible size. In landscape at 1000 x 600 the box is 600 wide and at least 150
// high, with a button row of 48.
MessageBoxRatios ratios() {
    if (UIConfig::ms_orientation == UIConfig::Landscape) return {0.6f, 0.25f, 0.08f};
    return {0.9f, 0.16f, 0.06f};
}

// Where each button of a row sits: its anchor x, also its share of the row's width.
std::vector<float> buttonAnchors(size_t count) {
    // Each value serves as both anchor and position, which keeps the outer buttons flush with the
    // row's ends: at 1 the button's right edge lies on the row's right edge, at 0.5 its centre
    // lies on the middle.
    switch (count) {
        case 1: return {0.5f};
        case 2: return {0.0f, 1.0f};
        case 3: return {0.0f, 0.5f, 1.0f};
        default: return {};
    }
}

}  // namespace

MessageBox* MessageBox::create(const std::string& message) { return create(message, std::vector<ButtonInfo>{}); }

MessageBox* MessageBox::create(const std::string& message, const ButtonInfo& b1) {
    return create(message, std::vector<ButtonInfo>{b1});
}

MessageBox* MessageBox::create(const std::string& message, const ButtonInfo& b1, const ButtonInfo& b2) {
    return create(message, std::vector<ButtonInfo>{b1, b2});
}

MessageBox* MessageBox::create(const std::string& message, const ButtonInfo& b1, const ButtonInfo& b2,
                               const ButtonInfo& b3) {
    return create(message, std::vector<ButtonInfo>{b1, b2, b3});
}

MessageBox* MessageBox::create(const std::string& message, const std::vector<ButtonInfo>& buttons) {
    // Refused before anything is allocated: buttonAnchors has no places for a fourth button, and
    // anchors[i] would read past its empty result.
    if (buttons.size() > MAX_BUTTONS) return nullptr;
    auto* box = new MessageBox(buttons);
    if (!box->init()) {
        delete box;
        return nullptr;
    }
    // Has to come before the measuring below: init leaves the label empty, with a fixed width and
    // a height that grows with the text.
    box->m_message->setString(message);
    // Laid out once the message's height is known.
    const auto* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const MessageBoxRatios r = ratios();
    const float width = visible.width * r.width;
    const float margin = width * 0.03f;
    const float row = buttons.empty() ? 0.0f : visible.height * r.buttonRow;
    const float messageHeight = box->m_message->getContentSize().height;
    // The three margins lie under the row, between row and message, and above the message. With a
    // width of 600 (margin 18), a row of 48 and a message 40 high the sum is 142, so on a
    // landscape screen 600 high the minimum of 150 wins.
    const float height = std::max(3 * margin + messageHeight + row, visible.height * r.minHeight);
    box->m_background->setContentSize({width, height});
    box->m_background->setPosition(visible.width / 2, visible.height / 2 + origin.y);
    if (buttons.empty()) {
        box->m_message->setPosition(width / 2, height / 2);
    } else {
        // The middle of the room between the row's top and the upper margin: for row 48, margin 18
        // and height 150 that is (66 + 132) / 2 = 99.
        box->m_message->setPosition(width / 2, ((row + margin) + (height - margin)) / 2);
        auto* rowBox = engine::ui::Layout::create();
        const float rowWidth = width - 2 * margin;
        rowBox->setContentSize({rowWidth, row});
        rowBox->setAnchorPoint({0.5f, 0.0f});
        rowBox->setPosition(width / 2, margin);
        const std::vector<float> anchors = buttonAnchors(buttons.size());
        for (size_t i = 0; i < buttons.size(); ++i) {
            auto* button = engine::ui::Button::create("ma_messagebox_button_bk_up.png", "ma_messagebox_button_bk_down.png",
                                                      "", engine::ui::Widget::TextureResType::PLIST);
            button->setScale9Enabled(true);
            button->setContentSize({width / 3.5f, row});
            button->setTitleFontName(UIConfig::FontFace1);
            button->setTitleFontSize(UIConfig::FontSize5);
            const engine::Color4B text = UIConfig::ColorModalText;
            button->setTitleColor({text.r, text.g, text.b});
            button->setTitleText(buttons[i].title);
            // A caption longer than its button (German) is set smaller instead of spilling out.
            if (engine::Label* caption = button->getTitleRenderer()) {
                const float room = width / 3.5f - 2 * margin;
                const float captionWidth = caption->getContentSize().width;
                if (captionWidth > room && captionWidth > 0) {
                    // Scaled by the ratio of room to caption and rounded down, so that rounding
                    // cannot make it too wide again. In a box 600 wide the room is about 135; a
                    // caption 200 wide at size 30 would drop to size 20.
                    button->setTitleFontSize(std::floor(UIConfig::FontSize5 * room / captionWidth));
                }
            }
            button->setTag(static_cast<int>(i));
            button->setAnchorPoint({anchors[i], 0.0f});
            button->setPosition(anchors[i] * rowWidth, 0);
            const int index = static_cast<int>(i);
            button->addClickEventListener([box, index](engine::Ref*) { box->onButtonTapped(index); });
            rowBox->addChild(button);
        }
        box->m_background->addChild(rowBox);
    }
    box->autorelease();
    return box;
}

bool MessageBox::init() {
    // Comes first so that the overlay is the earlier child and lies under the background added
    // below.
    if (!initModal()) return false;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float width = visible.width * ratios().width;
    const float margin = width * 0.03f;

    auto* background = engine::ui::ImageView::create("ma_messagebox_bk.png", engine::ui::Widget::TextureResType::PLIST);
    background->setScale9Enabled(true);
    addChild(background);
    m_background = background;

    m_message = engine::ui::Text::create("", UIConfig::FontFace1, UIConfig::FontSize5);
    m_message->setTextColor(UIConfig::ColorModalText);
    m_message->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    m_message->setTextVerticalAlignment(engine::TextVAlignment::CENTER);
    // Height 0 lets the text wrap at this width and take whatever height it needs, which create
    // then reads.
    m_message->setTextAreaSize({width - 2 * margin, 0});
    m_message->setAnchorPoint({0.5f, 0.5f});
    background->addChild(m_message);
    return true;
}

void MessageBox::onButtonTapped(int index) {
    // Taps after the first are dropped here, and the index check keeps the lookup in m_buttons
    // within its range.
    if (m_tapped || index < 0 || static_cast<size_t>(index) >= m_buttons.size()) return;
    m_tapped = true;
    // The callback may lead to a game scene: it must be built at the game's scale.
    m_scale.release();
    // Copied so that the queued action holds its own callback and does not reach into m_buttons
    // when it runs.
    std::function<void()> callback = m_buttons[static_cast<size_t>(index)].callback;
    // The order matters: the callback runs while the box still exists, and onClosed removes it
    // afterwards. A button without a callback just closes the box.
    runAction(engine::Sequence::create({engine::CallFunc::create([callback] {
                                            if (callback) callback();
                                        }),
                                        engine::CallFunc::create([this] { onClosed(); })}));
}

void MessageBox::close() { removeFromParentAndCleanup(true); }

void MessageBox::onClosed() { removeFromParentAndCleanup(true); }

}  // namespace Medable
