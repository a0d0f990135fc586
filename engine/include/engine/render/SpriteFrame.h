// A rectangle of a texture shown as one image, with the trimming and rotation a sheet packer used.
//
//   auto* frame = engine::SpriteFrameCache::getInstance().getSpriteFrameByName("tree.png");
//   auto* sprite = engine::Sprite::createWithSpriteFrame(frame);
#pragma once

#include <engine/base/Ref.h>
#include <engine/base/Types.h>
#include <engine/render/Texture.h>

namespace engine {

// Sizes in points are fixed when the frame is made: pixels divided by the content scale factor
// of that moment, so a later change of the factor does not resize existing frames.
class SpriteFrame : public Ref {
public:
    // `rectInPixels`: where the (trimmed) image lies in the texture, origin top-left, y down; when
    // `rotated`, it is stored turned 90° clockwise, so it covers rect.height × rect.width there.
    // `offsetInPixels`: centre of the trimmed image minus centre of the untrimmed one, y up.
    // `originalSizeInPixels`: the untrimmed size. Null when the texture is null.
    static SpriteFrame* create(Texture* texture, const Rect& rectInPixels, bool rotated,
                               const Vec2& offsetInPixels, const Size& originalSizeInPixels,
                               float contentScale);
    // The whole texture, untrimmed.
    static SpriteFrame* createWithTexture(Texture* texture, float contentScale);

    Texture* getTexture() const { return m_texture.get(); }
    const Rect& getRectInPixels() const { return m_rectInPixels; }
    bool isRotated() const { return m_rotated; }
    // In points: the untrimmed size (a sprite's content size), the trimmed image's size, and
    // where the trimmed image's bottom-left corner sits inside the untrimmed box.
    const Size& getOriginalSize() const { return m_originalSize; }
    const Size& getTrimmedSize() const { return m_trimmedSize; }
    const Vec2& getTrimmedOrigin() const { return m_trimmedOrigin; }
    // Texture coordinates (0..1) of the trimmed image's corners in the order bottom-left,
    // bottom-right, top-right, top-left, as u, v pairs.
    const float* getCornerUVs() const { return m_uv; }

    // The same image stored upright in a texture of its own, made on first use; the frame itself
    // when it is not rotated. Slicing a turned image (nine-slice) needs upright texture axes:
    // SDL's software renderer samples sub-rectangles of turned images inaccurately.
    SpriteFrame* getUprightFrame();
    // Whether anything beyond `owners` references holds this frame or its upright copy.
    bool isHeldBeyond(unsigned owners) const {
        return getReferenceCount() > owners || (m_upright && m_upright->getReferenceCount() > 1);
    }
    // References this frame holds on its texture: its own, and its upright copy's when that shares it.
    unsigned getTextureHolds() const {
        return 1u + (m_upright && m_upright->getTexture() == m_texture.get() ? 1u : 0u);
    }

private:
    SpriteFrame() = default;

    RefPtr<Texture> m_texture;
    Rect m_rectInPixels;
    bool m_rotated = false;
    Size m_originalSize;
    Size m_trimmedSize;
    Vec2 m_trimmedOrigin;
    float m_uv[8] = {};
    float m_contentScale = 1;
    Vec2 m_offsetInPixels;
    Size m_originalSizeInPixels;
    RefPtr<SpriteFrame> m_upright;
};

}  // namespace engine
