// A node that shows text in a TrueType font.
//
//   auto* title = engine::Label::createWithTTF("Relax", "HelveticaNeueMed.ttf", 40);
//   title->setAlignment(engine::TextHAlignment::CENTER);
//   title->setMaxLineWidth(300);            // wraps; the height follows the text
//   float h = title->getContentSize().height; // known at once
#pragma once

#include <engine/render/Renderer.h>
#include <engine/render/TextLayout.h>
#include <engine/scene/Node.h>

#include <memory>
#include <string>

namespace engine {

// The content size is the text's box: the widest line (or the wrap width, or the fixed width) by
// the lines' height (or the fixed height), ready as soon as the text or a setting changes. The
// layout is redone only when the text, font, size, wrap or box changes; colour and opacity only
// tint the glyphs. Text colour multiplies with the node's colour and opacity.
class Label : public Node {
public:
    // `dimensions` of zero size means "as large as the text"; a width alone wraps.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);

    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    std::string getShownText() const override { return m_text; }

    void setFontFile(const std::string& fontFile);
    const std::string& getFontFile() const { return m_fontFile; }
    void setFontSize(float size);
    float getFontSize() const { return m_fontSize; }
    void setBold(bool bold);
    bool isBold() const { return m_bold; }

    void setTextColor(const Color4B& color) { m_textColor = color; }
    const Color4B& getTextColor() const { return m_textColor; }

    void setAlignment(TextHAlignment h);
    void setAlignment(TextHAlignment h, TextVAlignment v);
    TextHAlignment getHorizontalAlignment() const { return m_hAlignment; }
    TextVAlignment getVerticalAlignment() const { return m_vAlignment; }

    // Wrap width with automatic height; 0 turns wrapping off.
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return m_dimensions.width; }
    // A fixed text box; a height of 0 follows the text.
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return m_dimensions; }

    int getStringNumLines() const { return m_layout.lines; }
    // The glyphs as they are drawn, in the text's box.
    const TextLayout::Result& getLayout() const { return m_layout; }
    // The face in use: the requested one, or the default face when it could not be found.
    const std::shared_ptr<Font>& getFont() const { return m_font; }
    // How often the layout was redone, so tests can see needless work.
    int getLayoutCount() const { return m_layoutCount; }

    void draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t flags) override;

protected:
    // Anchored at its centre, as images and texts are placed by their middle.
    Label() { setAnchorPoint({0.5f, 0.5f}); }

private:
    void relayout();

    std::string m_text;
    std::string m_fontFile;
    float m_fontSize = 12;
    bool m_bold = false;
    Color4B m_textColor = Color4B::WHITE;
    TextHAlignment m_hAlignment = TextHAlignment::LEFT;
    TextVAlignment m_vAlignment = TextVAlignment::TOP;
    Size m_dimensions;
    std::shared_ptr<Font> m_font;
    TextLayout::Result m_layout;
    // Kept between layouts, so new text of a length already seen takes no heap memory.
    std::vector<TextLayout::Run> m_runs;
    TextLayout::Workspace m_work;
    Vec2 m_textOffset;  // where the laid-out box sits inside the content box
    int m_layoutCount = 0;
};

}  // namespace engine
