/*
 * Lays out a text in one font and draws it as a node. Every change of text, font, alignment or box
 * goes through relayout, which fills m_layout, the vertical offset and the node's content size;
 * draw then reuses that result. Colour and opacity are applied at draw time, so changing them
 * needs no new layout. Setters return early when nothing changes, because a layout is the costly
 * step.
 */
#include <engine/scene/Label.h>

#include <engine/render/FontCache.h>

namespace engine {

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment,
                            TextVAlignment vAlignment) {
    auto* label = new Label();
    label->autorelease();
    label->init();
    // Fields are written directly rather than through the setters, so the text is laid out once
    // instead of once per field.
    label->m_text = text;
    label->m_fontFile = fontFile;
    label->m_fontSize = fontSize;
    label->m_dimensions = dimensions;
    label->m_hAlignment = hAlignment;
    label->m_vAlignment = vAlignment;
    label->m_font = FontCache::getInstance().get(fontFile, fontSize, false);
    label->relayout();
    return label;
}

void Label::setString(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    relayout();
}

void Label::setFontFile(const std::string& fontFile) {
    if (fontFile == m_fontFile) return;
    m_fontFile = fontFile;
    m_font = FontCache::getInstance().get(m_fontFile, m_fontSize, m_bold);
    relayout();
}

void Label::setFontSize(float size) {
    if (size == m_fontSize) return;
    m_fontSize = size;
    m_font = FontCache::getInstance().get(m_fontFile, m_fontSize, m_bold);
    relayout();
}

void Label::setBold(bool bold) {
    if (bold == m_bold) return;
    m_bold = bold;
    m_font = FontCache::getInstance().get(m_fontFile, m_fontSize, m_bold);
    relayout();
}

void Label::setAlignment(TextHAlignment h) { setAlignment(h, m_vAlignment); }

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    if (h == m_hAlignment && v == m_vAlignment) return;
    m_hAlignment = h;
    m_vAlignment = v;
    relayout();
}

// Passing 0 as height drops a fixed height set earlier, and the box grows with the number of
// lines.
void Label::setMaxLineWidth(float width) { setDimensions(width, 0); }

void Label::setDimensions(float width, float height) {
    // Zero stands for "as large as the text", and negative values are folded into it.
    const Size dimensions(width > 0 ? width : 0, height > 0 ? height : 0);
    if (dimensions == m_dimensions) return;
    m_dimensions = dimensions;
    relayout();
}

void Label::relayout() {
    ++m_layoutCount;
    if (m_font) {
        m_runs.resize(1);
        m_runs[0].font = m_font;
        m_runs[0].text = m_text;
        // White leaves the glyph colours neutral for the tint applied in draw.
        m_runs[0].color = Color4B::WHITE;
        TextLayout::layout(m_runs, m_dimensions.width, m_hAlignment, m_layout, m_work);
    } else {
        m_layout.glyphs.clear();
        m_layout.size = Size();
        m_layout.lines = 0;
    }
    const Size box(m_dimensions.width > 0 ? m_dimensions.width : m_layout.size.width,
                   m_dimensions.height > 0 ? m_dimensions.height : m_layout.size.height);
    // With y up, the offset raises the text from the bottom of the box. A box of 100 around text
    // of 40 gives 60 for top, 30 for centre and 0 for bottom. Text taller than the box makes it
    // negative, so top alignment overflows downwards.
    const float slack = box.height - m_layout.size.height;
    m_textOffset = Vec2(0, m_vAlignment == TextVAlignment::TOP      ? slack
                           : m_vAlignment == TextVAlignment::CENTER ? slack / 2
                                                                    : 0);
    Node::setContentSize(box);
}

void Label::draw(Renderer& renderer, const AffineTransform& world, uint32_t flags) {
    // The window's pixels per point changed (a move to a HiDPI screen, a resize): glyphs from the
    // face that matches it. The layout's metrics stay those of the face at one pixel a point.
    if (m_font && m_font->getPixelScale() != FontCache::getInstance().getPixelScale()) {
        // m_runs and m_layout were built with the previous face, so they are renewed along with
        // m_font.
        m_font = FontCache::getInstance().get(m_fontFile, m_fontSize, m_bold);
        relayout();
    }
    const Color3B node = getDisplayedColor();
    const Color3B tint(static_cast<uint8_t>(node.r * m_textColor.r / 255),
                       static_cast<uint8_t>(node.g * m_textColor.g / 255),
                       static_cast<uint8_t>(node.b * m_textColor.b / 255));
    TextLayout::draw(renderer, world, m_layout, m_textOffset, tint,
                     static_cast<uint8_t>(getDisplayedOpacity() * m_textColor.a / 255));
}

}  // namespace engine
