// A text widget: a label that can be touched, named, cloned and laid out like other widgets.
//
//   auto* message = engine::ui::Text::create("Saved", "HelveticaNeueLt.ttf", 30);
//   message->setTextAreaSize({400, 0});   // wraps at 400, the height follows the text
//   message->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
#pragma once

#include <engine/render/TextLayout.h>
#include <engine/ui/Widget.h>

#include <string>
#include <utility>

namespace engine {
class Label;
}

namespace engine::ui {

// The size is the text's own unless a text area was given; the colour of setTextColor is the
// text's, the node colour tints it on top.
class Text : public Widget {
    ENGINE_CREATABLE;

public:
    static Text* create();
    static Text* create(const std::string& text, const std::string& fontName, float fontSize);
    bool init() override;

    void setString(const std::string& text);
    const std::string& getString() const;
    std::string getShownText() const override { return getString(); }
    void setFontName(const std::string& fontName);
    const std::string& getFontName() const;
    void setFontSize(float size);
    float getFontSize() const;
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const;
    // A width alone wraps with the height following the text; zero returns to the text's size.
    void setTextAreaSize(const Size& size);
    const Size& getTextAreaSize() const { return m_area; }
    void setTextHorizontalAlignment(TextHAlignment alignment);
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    TextVAlignment getTextVerticalAlignment() const;
    void setColor(const Color3B& color) override;
    Label* getVirtualRenderer() const { return m_label; }
    Size getVirtualRendererSize() const;

protected:
    Text() = default;
    Text(std::string fontName, float fontSize) : m_initialFont(std::move(fontName)), m_initialSize(fontSize) {}
    void onSizeChanged() override;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;

private:
    void fit();

    Label* m_label = nullptr;  // a child of this widget
    std::string m_initialFont;  // what the label is first made in
    float m_initialSize = 12;
    Size m_area;
};

}  // namespace engine::ui
