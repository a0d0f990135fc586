/*
 * Draws an image as a grid of three by three pieces, so that its corners keep their size while the
 * edges and middle stretch to fill the content size. The create functions find a frame and end in
 * setSpriteFrame(). draw() works out the cuts on each call, so changes to size or insets need no
 * rebuilding.
 */
#include <engine/scene/Scale9Sprite.h>

#include <engine/base/Log.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/TextureCache.h>

#include <engine/base/Screen.h>

#include <algorithm>

namespace engine {

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    auto* sprite = new Scale9Sprite();
    sprite->autorelease();
    sprite->init();
    sprite->setSpriteFrame(frame);
    return sprite;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(frameName);
    if (!frame) log("nine-slice: no frame named \"%s\"", frameName.c_str());
    return createWithSpriteFrame(frame);
}

// A cached frame wins over an image file of the same name.
Scale9Sprite* Scale9Sprite::create(const std::string& name) {
    if (SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(name))
        return createWithSpriteFrame(frame);
    Texture* texture = TextureCache::getInstance().addImage(name);
    if (!texture) log("nine-slice: no frame or image named \"%s\"", name.c_str());
    return createWithSpriteFrame(SpriteFrame::createWithTexture(texture, Screen::getContentScaleFactor()));
}

// Resets the content size to the frame's, so set a custom size after this call. A null frame gives
// size zero and draws nothing. Custom insets survive a change of frame.
void Scale9Sprite::setSpriteFrame(SpriteFrame* frame) {
    m_frame = frame ? frame->getUprightFrame() : nullptr;
    if (!m_customMiddle) m_middle = Rect::ZERO;
    setContentSize(frame ? frame->getTrimmedSize() : Size::ZERO);
}

// Passing Rect::ZERO returns to the default of cutting the image into thirds.
void Scale9Sprite::setCapInsets(const Rect& middle) {
    m_customMiddle = middle != Rect::ZERO;
    m_middle = middle;
}

void Scale9Sprite::draw(Renderer& renderer, const AffineTransform& world, uint32_t flags) {
    if (!m_frame) return;
    const Size image = m_frame->getTrimmedSize();
    if (image.width <= 0 || image.height <= 0) return;
    const Size box = getContentSize();
    if (!renderer.isVisible(world.apply(Rect(Vec2::ZERO, box)))) {
        renderer.noteCulled();
        return;
    }
    Rect middle = m_customMiddle ? m_middle
                                 : Rect(image.width / 3, image.height / 3, image.width / 3, image.height / 3);

    // Image positions (points) and node positions of the four cuts along each axis.
    auto cuts = [](float imageLength, float boxLength, float start, float length, float* src, float* dst) {
        // Insets reaching beyond the image are cut back to it, which keeps the four source cuts in
        // ascending order.
        start = std::clamp(start, 0.0f, imageLength);
        float end = std::clamp(start + length, start, imageLength);
        const float fixedLow = start, fixedHigh = imageLength - end;
        // When the box is smaller than both fixed ends, they shrink together: ends of 10 and 10 in
        // a box of 10 become 5 and 5, with no middle. In a box of 100 the cuts fall at 0, 10, 90
        // and 100.
        const float shrink = fixedLow + fixedHigh > boxLength && fixedLow + fixedHigh > 0
                                 ? boxLength / (fixedLow + fixedHigh)
                                 : 1.0f;
        src[0] = 0, src[1] = start, src[2] = end, src[3] = imageLength;
        dst[0] = 0, dst[1] = fixedLow * shrink, dst[2] = boxLength - fixedHigh * shrink, dst[3] = boxLength;
    };
    float srcX[4], dstX[4], srcY[4], dstY[4];
    cuts(image.width, box.width, middle.origin.x, middle.size.width, srcX, dstX);
    cuts(image.height, box.height, middle.origin.y, middle.size.height, srcY, dstY);

    // Texture coordinates of a point of the image, spanned by the frame's corner coordinates.
    const float* uv = m_frame->getCornerUVs();
    auto uvAt = [&](float s, float t, float* out) {
        // Starts at the first corner and adds the edges towards the second and fourth, so the
        // region may lie in the texture at any orientation.
        out[0] = uv[0] + s * (uv[2] - uv[0]) + t * (uv[6] - uv[0]);
        out[1] = uv[1] + s * (uv[3] - uv[1]) + t * (uv[7] - uv[1]);
    };
    const Color3B color = getDisplayedColor();
    const Color4B tint(color, getDisplayedOpacity());
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Skips pieces without area, such as the middle of a shrunken box.
            if (dstX[col + 1] <= dstX[col] || dstY[row + 1] <= dstY[row]) continue;
            const Vec2 corners[4] = {world.apply(Vec2(dstX[col], dstY[row])), world.apply(Vec2(dstX[col + 1], dstY[row])),
                                     world.apply(Vec2(dstX[col + 1], dstY[row + 1])),
                                     world.apply(Vec2(dstX[col], dstY[row + 1]))};
            float quadUv[8];
            const float s0 = srcX[col] / image.width, s1 = srcX[col + 1] / image.width;
            const float t0 = srcY[row] / image.height, t1 = srcY[row + 1] / image.height;
            uvAt(s0, t0, quadUv);
            uvAt(s1, t0, quadUv + 2);
            uvAt(s1, t1, quadUv + 4);
            uvAt(s0, t1, quadUv + 6);
            renderer.drawQuad(m_frame->getTexture(), corners, quadUv, tint, m_blend);
        }
    }
}

}  // namespace engine
