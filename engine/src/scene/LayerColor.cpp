#include <engine/scene/LayerColor.h>

#include <engine/base/Director.h>
#include <engine/render/Renderer.h>

namespace engine {

LayerColor* LayerColor::create(const Color4B& color) {
    const Size visible = Director::getInstance()->getVisibleSize();
    return create(color, visible.width, visible.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new LayerColor();
    if (!layer->initWithColor(color, width, height)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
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
    renderer.drawSolidRect(worldTransform, Rect(Vec2::ZERO, getContentSize()),
                           Color4B(getDisplayedColor(), getDisplayedOpacity()));
}

}  // namespace engine
