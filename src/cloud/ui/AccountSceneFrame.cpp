/*
 * Builds the common background of the account scenes and the widgets placed on it. build creates
 * the container, logo and panel, attaches them to the scene and returns their pointers in a plain
 * struct; the node tree owns the nodes, so the struct must not be used once the scene has dropped
 * them. The filled and outline button methods differ in images and colours and share one helper,
 * which picks a button class by whether there is a disabled image. Buttons and labels come back
 * without a parent, and the caller adds them.
 */
#include "cloud/ui/AccountSceneFrame.h"

#include "cloud/ui/UIConfig.h"

#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Layout.h>
#include <engine/ui/Text.h>

namespace Medable {

namespace {

// A button whose caption changes colour with its state: a white caption on the light grey of the
// disabled image can hardly be read, so a disabled button shows its caption in a dark slate.
class FrameButton : public engine::ui::Button {
public:
    // Follows the engine's two-step creation: a failed init deletes the button and returns null, a
    // good one hands it to the autorelease pool. The caller has to add it to a parent or retain
    // it, or the pool frees it.
    static FrameButton* create(const std::string& up, const std::string& down, const std::string& disabled,
                               const engine::Color3B& captionColour) {
        auto* button = new FrameButton(captionColour);
        if (!button->init()) {
            delete button;
            return nullptr;
        }
        button->autorelease();
        button->loadTextures(up, down, disabled, engine::ui::Widget::TextureResType::PLIST);
        return button;
    }

protected:
    explicit FrameButton(const engine::Color3B& captionColour) : m_captionColour(captionColour) {}
    // Each of the three state hooks runs the base version first, so the engine's own state change
    // is complete before the caption is recoloured. The renderer check skips a button that has no
    // caption label yet.
    void onPressStateChangedToNormal() override {
        engine::ui::Button::onPressStateChangedToNormal();
        if (getTitleRenderer()) setTitleColor(m_captionColour);
    }
    void onPressStateChangedToPressed() override {
        engine::ui::Button::onPressStateChangedToPressed();
        if (getTitleRenderer()) setTitleColor(m_captionColour);
    }
    void onPressStateChangedToDisabled() override {
        engine::ui::Button::onPressStateChangedToDisabled();
        // The caption colour given at creation stays in m_captionColour, so enabling the button
        // again brings it back through the normal hook.
        if (getTitleRenderer()) setTitleColor(AccountSceneFrame::DisabledCaptionColour);
    }

private:
    engine::Color3B m_captionColour;
};

// Shared by the filled and outline buttons. The font, size and text are set before the caption is
// measured, since the automatic width depends on them.
engine::ui::Button* frameButton(const std::string& up, const std::string& down, const std::string& disabled,
                                const std::string& caption, const engine::Color3B& captionColour, float height,
                                float width) {
    // Without a disabled image there is no light grey behind the caption, so a plain engine button
    // is enough and the caption keeps its colour in the disabled state.
    engine::ui::Button* button = disabled.empty()
                                     ? engine::ui::Button::create(up, down, disabled, engine::ui::Widget::TextureResType::PLIST)
                                     : FrameButton::create(up, down, disabled, captionColour);
    button->setScale9Enabled(true);
    button->setTitleFontName(UIConfig::FontFace1);
    button->setTitleFontSize(UIConfig::FontSize6);
    // The hooks colour the caption when a state change calls them, so the starting colour is
    // chosen here.
    button->setTitleColor(button->isEnabled() || disabled.empty() ? captionColour : AccountSceneFrame::DisabledCaptionColour);
    button->setTitleText(caption);
    float captionWidth = 0;
    if (auto* title = button->getTitleRenderer()) captionWidth = title->getContentSize().width;
    // A width of zero or less, such as the default -1, means automatic: a caption 140 wide gives a
    // button 200 wide, leaving 30 on each side when centred.
    button->setContentSize({width > 0 ? width : captionWidth + 60, height});
    return button;
}

}  // namespace

// Positions inside the layout are measured from the layout's lower left corner, those of the logo
// from the scene's. The panel is therefore placed with the container's size, not the screen's.
AccountSceneFrame AccountSceneFrame::build(engine::Node* scene, const engine::Size& visibleSize,
                                           const engine::Vec2& visibleOrigin, const engine::Size& panelFraction) {
    AccountSceneFrame frame;
    const float w = visibleSize.width;
    const float h = visibleSize.height;
    // The container takes its width from the height, so forms keep their proportions on wider or
    // narrower screens. A visible height of 768 gives 1024 by 768, whatever the visible width.
    const engine::Size size(1.3333334f * h, h);

    frame.layout = engine::ui::Layout::create();
    frame.layout->setContentSize(size);
    frame.layout->setAnchorPoint({0.5f, 0.5f});
    frame.layout->setPosition(w / 2, h / 2 + visibleOrigin.y);
    scene->addChild(frame.layout);

    frame.logo = engine::Sprite::createWithSpriteFrameName("ma_kivlogotext.png");
    // The logo is optional: if its sprite frame is not found, the frame is still built and the
    // logo pointer stays null.
    if (frame.logo) {
        frame.logo->setAnchorPoint({0, 1});
        // With the anchor at the top left corner, the logo hangs down from just below the upper
        // edge of the visible area.
        frame.logo->setPosition(0.03f * w, 0.99f * (visibleOrigin.y + h));
        frame.logo->setColor(UIConfig::ColorBlue);
        frame.logo->setScale(0.8f);
        scene->addChild(frame.logo);
    }

    // No sensor picture behind the panel: the opaque panel covers all of it but its two ends, which
    // then poke out above and below the form as the halves of a blue circle.

    frame.panel = engine::ui::ImageView::create("ma_greypanel.png", engine::ui::Widget::TextureResType::PLIST);
    frame.panel->setName("accountPanel");
    frame.panel->setScale9Enabled(true);
    frame.panel->setAnchorPoint({0.5f, 1});
    // Anchored at its top edge, so a taller panel grows downwards and its top stays put. In a 1024
    // by 768 container the default panel is about 584 by 307, reaching from y 537.6 down to 230.4.
    frame.panel->setPosition({size.width / 2, 0.7f * size.height});
    frame.panel->setContentSize({panelFraction.width * size.width, panelFraction.height * size.height});
    frame.layout->addChild(frame.panel);
    return frame;
}

// Gives an empty size for a frame that was not built, so callers need no null check; panelSize
// does the same.
engine::Size AccountSceneFrame::layoutSize() const { return layout ? layout->getContentSize() : engine::Size(); }

engine::Size AccountSceneFrame::panelSize() const { return panel ? panel->getContentSize() : engine::Size(); }

engine::ui::Button* AccountSceneFrame::blueButton(const std::string& caption, float height, float width) {
    return frameButton("ma_button_bk_blue_up.png", "ma_button_bk_blue_down.png", "ma_button_bk_disabled.png", caption,
                       {255, 255, 255}, height, width);
}

engine::ui::Button* AccountSceneFrame::lilacButton(const std::string& caption, float height, float width) {
    return frameButton("ma_button_bk_lilac_up.png", "ma_button_bk_lilac_down.png", "ma_button_bk_disabled.png", caption,
                       {255, 255, 255}, height, width);
}

// The empty disabled image name makes the helper use the plain button, whose caption matches the
// outline colour in each state.
engine::ui::Button* AccountSceneFrame::outlineButton(const std::string& caption, float height, float width, bool lilac) {
    if (lilac) {
        return frameButton("ma_button_bk_lilac_outline_up.png", "ma_button_bk_lilac_outline_down.png", "", caption,
                           UIConfig::ColorLilac, height, width);
    }
    return frameButton("ma_button_bk_blue_outline_up.png", "ma_button_bk_blue_outline_down.png", "", caption,
                       UIConfig::ColorBlue, height, width);
}

engine::ui::Button* AccountSceneFrame::textButton(const std::string& caption, const engine::Color3B& colour,
                                                  float fontSize) {
    auto* button = engine::ui::Button::create();
    button->setTitleFontName(UIConfig::FontFace1);
    button->setTitleFontSize(fontSize);
    button->setTitleColor(colour);
    button->setTitleText(caption);
    // With no background image, the slight zoom while pressed is what shows the tap.
    button->setPressedActionEnabled(true);
    button->setZoomScale(0.05f);
    return button;
}

engine::ui::Text* AccountSceneFrame::text(const std::string& content, float fontSize, const engine::Color4B& colour,
                                          float width) {
    auto* label = engine::ui::Text::create(content, UIConfig::FontFace1, fontSize);
    label->setTextColor(colour);
    // A height of 0 lets the label grow with its wrapped lines. With a width of 0 or less the area
    // is left unset and the text does not wrap.
    if (width > 0) label->setTextAreaSize({width, 0});
    return label;
}

}  // namespace Medable
