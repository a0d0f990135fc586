// A node that shows one image: a sprite frame of a sheet or a whole image file.
//
//   auto* tree = engine::Sprite::create("tree.png");   // the frame "tree.png", else the file
//   tree->setFlippedX(true);
//   tree->setColor(engine::Color3B::BLACK);
//   tree->setSpriteFrame("tree_winter.png");
#pragma once

#include <engine/render/Renderer.h>
#include <engine/render/SpriteFrame.h>
#include <engine/scene/Node.h>

#include <string>

namespace engine {

// Content size is the frame's untrimmed size in points. A sprite without an image (empty, or
// made from a name that matches no frame and no file) draws nothing and never fails.
class Sprite : public Node {
public:
    // No image, content size 0: a container.
    static Sprite* create();
    // A frame of that name if one is loaded, else the image file (search paths or absolute).
    static Sprite* create(const std::string& name);
    static Sprite* createWithSpriteFrameName(const std::string& frameName);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // The whole texture, sized by the content scale factor of this moment.
    static Sprite* createWithTexture(Texture* texture);

    // Shows another image; the content size follows it. A null frame or unknown name leaves an
    // empty image (with a log line for the name).
    void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& frameName);
    SpriteFrame* getSpriteFrame() const { return m_frame.get(); }
    void setDisplayFrame(SpriteFrame* frame) override { setSpriteFrame(frame); }
    SpriteFrame* getDisplayFrame() const override { return m_frame.get(); }
    Texture* getTexture() const { return m_frame ? m_frame->getTexture() : nullptr; }

    // Mirrors the image inside its box; anchor and position stay.
    void setFlippedX(bool flipped) { m_flippedX = flipped; }
    bool isFlippedX() const { return m_flippedX; }
    void setFlippedY(bool flipped) { m_flippedY = flipped; }
    bool isFlippedY() const { return m_flippedY; }

    void setBlendMode(BlendMode blend) { m_blend = blend; }
    BlendMode getBlendMode() const { return m_blend; }

    void draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t flags) override;

protected:
    // Anchored at its centre, as images and texts are placed by their middle.
    Sprite() { setAnchorPoint({0.5f, 0.5f}); }
    // Looks `name` up as a frame, then as a file; false (and an empty image) when neither exists.
    bool initWithName(const std::string& name);

private:
    RefPtr<SpriteFrame> m_frame;
    bool m_flippedX = false;
    bool m_flippedY = false;
    BlendMode m_blend = BlendMode::Normal;
};

}  // namespace engine
