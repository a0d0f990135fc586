/*
 * Shows one text made of elements with their own font, colour and opacity. Changes to the
 * elements, wrap width or alignment run relayout(), so draw() only paints the stored m_layout.
 */
#include <engine/scene/RichText.h>

#include <engine/render/FontCache.h>

namespace engine {

RichText* RichText::create() {
    auto* text = new RichText();
    text->autorelease();
    text->init();
    return text;
}

void RichText::pushBackElement(const Element& element) {
    m_elements.push_back(element);
    relayout();
}

// Out-of-range positions are clamped: with three elements, -2 inserts at the front and 7 appends.
void RichText::insertElement(const Element& element, int index) {
    if (index < 0) index = 0;
    if (index >= static_cast<int>(m_elements.size())) m_elements.push_back(element);
    else m_elements.insert(m_elements.begin() + index, element);
    relayout();
}

void RichText::removeElement(int index) {
    // A bad index is ignored, without a new layout.
    if (index < 0 || index >= static_cast<int>(m_elements.size())) return;
    m_elements.erase(m_elements.begin() + index);
    relayout();
}

void RichText::setWrapWidth(float width) {
    m_wrapWidth = width > 0 ? width : 0;
    relayout();
}

void RichText::setHorizontalAlignment(TextHAlignment alignment) {
    m_alignment = alignment;
    relayout();
}

std::string RichText::getShownText() const {
    std::string all;
    for (const Element& element : m_elements) all += element.text;
    return all;
}

void RichText::relayout() {
    std::vector<TextLayout::Run> runs;
    for (const Element& e : m_elements)
        runs.push_back({FontCache::getInstance().get(e.fontFile, e.fontSize, e.bold), e.text,
                        Color4B(e.color, e.opacity)});
    TextLayout::layout(runs, m_wrapWidth, m_alignment, m_layout, m_work);
    // The qualified call goes straight to Node's setter, past any override in this class, so the
    // measured size becomes the content size.
    Node::setContentSize(m_layout.size);
}

void RichText::draw(Renderer& renderer, const AffineTransform& world, uint32_t flags) {
    TextLayout::draw(renderer, world, m_layout, Vec2::ZERO, getDisplayedColor(), getDisplayedOpacity());
}

}  // namespace engine
