// A button: normal, pressed and disabled images (optionally nine-slice) and an optional title.
//
//   auto* ok = engine::ui::Button::create("btn_up.png", "btn_down.png", "", engine::ui::Widget::TextureResType::PLIST);
//   ok->setTitleText("OK");
//   ok->setTitleFontName("HelveticaNeueMed.ttf");
//   ok->setTitleFontSize(30);
//   ok->addClickEventListener([](engine::Ref*) { confirm(); });
#pragma once

#include <engine/ui/Widget.h>

#include <memory>
#include <string>

namespace engine {
class Label;
}

namespace engine::ui {

class ImageSlot;

// Touch is on from creation. The size follows the normal image (or the title when there is no
// image) until setContentSize gives one; then the images are stretched, by slices when nine-slice
// is on. The tint of setColor colours the images, not the title.
class Button : public Widget {
    ENGINE_CREATABLE;

public:
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "", TextureResType type = TextureResType::LOCAL);
    bool init() override;

    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureResType type = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9; }

    void setTitleText(const std::string& text);
    const std::string& getTitleText() const;
    void setTitleFontName(const std::string& fontName);
    const std::string& getTitleFontName() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const;
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    // Created with the first title setting; null before.
    Label* getTitleRenderer() const { return m_title; }
    std::string getShownText() const override { return getTitleText(); }

    // Pressing grows the button by the zoom scale (0.1 = 10 %) while it is held.
    void setPressedActionEnabled(bool enabled) { m_zoomOnPress = enabled; }
    bool isPressedActionEnabled() const { return m_zoomOnPress; }
    void setZoomScale(float scale) { m_zoomScale = scale; }
    float getZoomScale() const { return m_zoomScale; }

    // The normal image's own size in points.
    Size getNormalTextureSize() const;
    Size getVirtualRendererSize() const;

    void setColor(const Color3B& color) override;
    void ignoreContentAdaptWithSize(bool ignore) override;

    ~Button() override;

protected:
    Button();
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void onSizeChanged() override;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;

private:
    // The title label, made on first use in `fontName` (a title whose text comes before its font
    // is made in no font, and fetches the default one).
    Label* title(const std::string& fontName = {});
    void fit();
    void showOnly(ImageSlot* shown, float zoom);

    std::unique_ptr<ImageSlot> m_normal;
    std::unique_ptr<ImageSlot> m_pressed;
    std::unique_ptr<ImageSlot> m_disabled;
    Label* m_title = nullptr;  // a child, made on first use
    bool m_scale9 = false;
    bool m_zoomOnPress = false;
    float m_zoomScale = 0.1f;
};

}  // namespace engine::ui
