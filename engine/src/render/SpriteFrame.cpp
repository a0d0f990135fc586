/*
 * Describes one image inside a texture: where its pixels lie, how much border was trimmed off and
 * which UVs its corners take. create works all of this out once, in units divided by the content
 * scale, so that drawing only reads it. Images stored turned in a sheet keep their upright
 * measures here, and getUprightFrame makes an unturned copy in a texture of its own when asked.
 */
#include <engine/render/SpriteFrame.h>

#include <algorithm>

namespace engine {

SpriteFrame* SpriteFrame::create(Texture* texture, const Rect& rect, bool rotated,
                                 const Vec2& offset, const Size& originalSize, float contentScale) {
    if (!texture) return nullptr;
    // Every size below is divided by the scale, so zero or less falls back to 1.
    if (contentScale <= 0) contentScale = 1;
    auto* frame = new SpriteFrame();
    frame->autorelease();
    frame->m_texture = texture;
    frame->m_rectInPixels = rect;
    frame->m_rotated = rotated;
    frame->m_contentScale = contentScale;
    frame->m_offsetInPixels = offset;
    frame->m_originalSizeInPixels = originalSize;
    frame->m_originalSize = originalSize / contentScale;
    frame->m_trimmedSize = rect.size / contentScale;
    // The offset runs from the centre of the original image to the centre of the trimmed one. With
    // an original width of 100, a trimmed width of 60, an offset of 5 and a scale of 2, the left
    // edge is (20 + 5) / 2 = 12.5.
    frame->m_trimmedOrigin = Vec2((originalSize.width - rect.size.width) / 2 + offset.x,
                                  (originalSize.height - rect.size.height) / 2 + offset.y) /
                             contentScale;

    const float tw = static_cast<float>(texture->getPixelsWide());
    const float th = static_cast<float>(texture->getPixelsHigh());
    const float x0 = rect.origin.x / tw;
    const float y0 = rect.origin.y / th;
    float* uv = frame->m_uv;
    if (!rotated) {
        const float x1 = (rect.origin.x + rect.size.width) / tw;
        const float y1 = (rect.origin.y + rect.size.height) / th;
        // Corner order is bottom left, bottom right, top right, top left, the same as
        // Sprite::draw's quad. Texture rows grow downwards, so the bottom corners take the larger
        // y1.
        const float corners[8] = {x0, y1, x1, y1, x1, y0, x0, y0};
        std::copy(corners, corners + 8, uv);
    } else {
        // Turned clockwise in the texture: the image's left edge lies along the stored top edge.
        const float x1 = (rect.origin.x + rect.size.height) / tw;
        // The rectangle holds the upright size, so its width runs down the texture and its height
        // across.
        const float y1 = (rect.origin.y + rect.size.width) / th;
        const float corners[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
        std::copy(corners, corners + 8, uv);
    }
    return frame;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture* texture, float contentScale) {
    if (!texture) return nullptr;
    const Size pixels(static_cast<float>(texture->getPixelsWide()),
                      static_cast<float>(texture->getPixelsHigh()));
    return create(texture, Rect(Vec2::ZERO, pixels), false, Vec2::ZERO, pixels, contentScale);
}

// The copy is made on the first call and kept. When the pixels cannot be read or the texture
// cannot be made, the turned frame itself is returned and nothing is kept, so a later call tries
// again.
SpriteFrame* SpriteFrame::getUprightFrame() {
    if (!m_rotated) return this;
    if (m_upright) return m_upright.get();
    const int w = static_cast<int>(m_rectInPixels.size.width), h = static_cast<int>(m_rectInPixels.size.height);
    std::vector<uint8_t> stored;
    // Stored turned clockwise: h pixels wide, w pixels high.
    if (!m_texture->copyPixels(static_cast<int>(m_rectInPixels.origin.x), static_cast<int>(m_rectInPixels.origin.y), h, w,
                               stored))
        return this;
    std::vector<uint8_t> upright(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            // The image's pixel (col, row) was stored at (h - 1 - row, col).
            const uint8_t* from = &stored[(static_cast<size_t>(col) * h + (h - 1 - row)) * 4];
            // With w = 2 and h = 3, the image's pixel (1, 0) is read from stored pixel (2, 1),
            // index 5, and written to index 1.
            std::copy(from, from + 4, &upright[(static_cast<size_t>(row) * w + col) * 4]);
        }
    Texture* texture = Texture::createFromRGBA(w, h, upright.data());
    if (!texture) return this;
    // Offset and original size carry over unchanged, so the copy lands in the same place as the
    // turned frame.
    m_upright = create(texture, Rect(0, 0, static_cast<float>(w), static_cast<float>(h)), false, m_offsetInPixels,
                       m_originalSizeInPixels, m_contentScale);
    return m_upright.get();
}

}  // namespace engine
