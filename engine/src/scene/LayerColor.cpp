/*
 * Draws a rectangle of one colour the size of the node. The colour is split into the node's colour
 * and opacity, which draw puts together again with what the parents pass down.
 */
#include <engine/scene/LayerColor.h>

#include <engine/base/Screen.h>
#include <engine/render/Renderer.h>

namespace engine {

// The visible size is the fallback that the plain init() uses.
LayerColor::LayerColor() : m_initialSize(Screen::getVisibleSize()) {}

bool LayerColor::init() {
    return initWithColor(m_initialColor, m_initialSize.width, m_initialSize.height);
}

LayerColor* LayerColor::create(const Color4B& color) {
    const Size visible = Screen::getVisibleSize();
    return create(color, visible.width, visible.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    return engine::create<LayerColor>(color, Size(width, height));
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init()) {
        return false;
    }
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    setContentSize({width, height});
    return true;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t) {
    // The rectangle is in local space, with its corner at the node's origin; the transform carries
    // position, scale and rotation.
    renderer.drawSolidRect(worldTransform, Rect(Vec2::ZERO, getContentSize()),
                           Color4B(getDisplayedColor(), getDisplayedOpacity()));
}

}  // namespace engine
