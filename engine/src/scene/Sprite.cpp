/*
 * Draws one sprite frame as a textured quad and builds sprites from a name, a frame or a texture.
 * The create functions all end in setSpriteFrame, which stores the frame and takes its original
 * size as the content size. draw() then places the trimmed part of the image inside that full box,
 * so trimming changes neither layout nor anchoring.
 */
#include <engine/scene/Sprite.h>

#include <engine/base/Log.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/TextureCache.h>

#include <engine/base/Screen.h>

#include <algorithm>

namespace engine {

Sprite* Sprite::create() {
    auto* sprite = new Sprite();
    sprite->autorelease();
    sprite->init();
    return sprite;
}

Sprite* Sprite::create(const std::string& name) {
    Sprite* sprite = create();
    sprite->initWithName(name);
    return sprite;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    Sprite* sprite = create();
    sprite->setSpriteFrame(frameName);
    return sprite;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    Sprite* sprite = create();
    sprite->setSpriteFrame(frame);
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    Sprite* sprite = create();
    sprite->setSpriteFrame(SpriteFrame::createWithTexture(texture, Screen::getContentScaleFactor()));
    return sprite;
}

// A cached sprite frame wins over an image file of the same name. If neither is found the sprite
// is left without a frame and with zero size. create(name) ignores the result, so its caller gets
// an empty sprite, not null.
bool Sprite::initWithName(const std::string& name) {
    if (SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(name)) {
        setSpriteFrame(frame);
        return true;
    }
    Texture* texture = TextureCache::getInstance().addImage(name);
    if (!texture) {
        log("sprite: no frame or image named \"%s\"", name.c_str());
        setSpriteFrame(nullptr);
        return false;
    }
    setSpriteFrame(SpriteFrame::createWithTexture(texture, Screen::getContentScaleFactor()));
    return true;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    m_frame = frame;
    setContentSize(frame ? frame->getOriginalSize() : Size::ZERO);
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(frameName);
    if (!frame) log("sprite: no frame named \"%s\"", frameName.c_str());
    setSpriteFrame(frame);
}

void Sprite::draw(Renderer& renderer, const AffineTransform& world, uint32_t flags) {
    if (!m_frame) return;
    const Size& box = getContentSize();
    const Vec2& origin = m_frame->getTrimmedOrigin();
    const Size& trimmed = m_frame->getTrimmedSize();
    float x0 = origin.x, x1 = origin.x + trimmed.width;
    float y0 = origin.y, y1 = origin.y + trimmed.height;
    // Mirrors the edges within the full box, not within the trimmed part. In a box 100 wide, edges
    // at 10 and 40 become 90 and 60. x0 is then the larger one, which is what turns the image
    // round.
    if (m_flippedX) {
        x0 = box.width - x0;
        x1 = box.width - x1;
    }
    if (m_flippedY) {
        y0 = box.height - y0;
        y1 = box.height - y1;
    }
    const Vec2 corners[4] = {world.apply(Vec2(x0, y0)), world.apply(Vec2(x1, y0)),
                             world.apply(Vec2(x1, y1)), world.apply(Vec2(x0, y1))};
    // The node may be rotated or skewed, so the visibility test uses the upright rectangle around
    // all four transformed corners.
    float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    if (!renderer.isVisible(Rect(minX, minY, maxX - minX, maxY - minY))) {
        renderer.noteCulled();
        return;
    }
    const Color3B color = getDisplayedColor();
    renderer.drawQuad(m_frame->getTexture(), corners, m_frame->getCornerUVs(),
                      Color4B(color, getDisplayedOpacity()), m_blend);
}

}  // namespace engine
