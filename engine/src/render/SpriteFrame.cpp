#include <engine/render/SpriteFrame.h>

#include <algorithm>

namespace engine {

SpriteFrame* SpriteFrame::create(Texture* texture, const Rect& rect, bool rotated,
                                 const Vec2& offset, const Size& originalSize, float contentScale) {
    if (!texture) return nullptr;
    if (contentScale <= 0) contentScale = 1;
    auto* frame = new SpriteFrame();
    frame->autorelease();
    frame->m_texture = texture;
    frame->m_rectInPixels = rect;
    frame->m_rotated = rotated;
    frame->m_originalSize = originalSize / contentScale;
    frame->m_trimmedSize = rect.size / contentScale;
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
        const float corners[8] = {x0, y1, x1, y1, x1, y0, x0, y0};
        std::copy(corners, corners + 8, uv);
    } else {
        // Turned clockwise in the texture: the image's left edge lies along the stored top edge.
        const float x1 = (rect.origin.x + rect.size.height) / tw;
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

}  // namespace engine
