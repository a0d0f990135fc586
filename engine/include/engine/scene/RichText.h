// A node that shows runs of text, each in its own font, size, colour and weight, on shared lines.
//
//   auto* title = engine::RichText::create();
//   title->pushBackElement({1, engine::Color3B::WHITE, 255, "Paused", "arial.ttf", 40, true});
//   title->setPosition(w / 2 - title->getContentSize().width / 2, y);
#pragma once

#include <engine/render/Renderer.h>
#include <engine/render/TextLayout.h>
#include <engine/scene/Node.h>

#include <string>
#include <vector>

namespace engine {

// Bold elements use the face's synthetic bold. The content size follows the elements at once.
// Each element's colour and opacity multiply with the node's displayed colour and opacity.
class RichText : public Node {
public:
    struct Element {
        int tag = 0;
        Color3B color;
        uint8_t opacity = 255;
        std::string text;
        std::string fontFile;
        float fontSize = 12;
        bool bold = false;
    };

    static RichText* create();

    void pushBackElement(const Element& element);
    // Inserts before `index` (appends when past the end).
    void insertElement(const Element& element, int index);
    void removeElement(int index);
    const std::vector<Element>& getElements() const { return m_elements; }

    // 0 (the default) keeps every element on one line except at "\n".
    void setWrapWidth(float width);
    void setHorizontalAlignment(TextHAlignment alignment);

    std::string getShownText() const override;
    void draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t flags) override;

protected:
    // Anchored at its centre, as images and texts are placed by their middle.
    RichText() { setAnchorPoint({0.5f, 0.5f}); }

private:
    void relayout();

    std::vector<Element> m_elements;
    float m_wrapWidth = 0;
    TextHAlignment m_alignment = TextHAlignment::LEFT;
    TextLayout::Result m_layout;
    TextLayout::Workspace m_work;
};

}  // namespace engine
