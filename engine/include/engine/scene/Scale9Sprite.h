// A nine-slice image: corners keep their size, edges stretch one way, the middle both ways.
//
//   auto* panel = engine::Scale9Sprite::createWithSpriteFrameName("rounded-button.png");
//   panel->setContentSize({300, 80});
//   panel->setColor({236, 231, 231});
#pragma once

#include <engine/render/Renderer.h>
#include <engine/render/SpriteFrame.h>
#include <engine/scene/Node.h>

#include <string>

namespace engine {

// Without cap insets the middle third of the image stretches in each direction. When the node is
// smaller than the two fixed parts together, they shrink in proportion so nothing overlaps.
class Scale9Sprite : public Node {
public:
    // An empty node (logged) when no frame has that name.
    static Scale9Sprite* createWithSpriteFrameName(const std::string& frameName);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // A frame of that name, else the image file.
    static Scale9Sprite* create(const std::string& name);

    // The content size starts as the image's size; the image is resized by setContentSize.
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return m_frame.get(); }
    // The stretched middle, in points inside the image (origin bottom left); Rect::ZERO restores
    // the middle third.
    void setCapInsets(const Rect& middle);
    const Rect& getCapInsets() const { return m_middle; }
    void setPreferredSize(const Size& size) { setContentSize(size); }

    void setBlendMode(BlendMode blend) { m_blend = blend; }

    void draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t flags) override;

protected:
    // Anchored at its centre, as images and texts are placed by their middle.
    Scale9Sprite() { setAnchorPoint({0.5f, 0.5f}); }

private:
    RefPtr<SpriteFrame> m_frame;
    Rect m_middle;
    bool m_customMiddle = false;
    BlendMode m_blend = BlendMode::Normal;
};

}  // namespace engine
