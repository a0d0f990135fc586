// A layer filled with one colour (scene backgrounds, dimming overlays).
//
//   auto* background = engine::LayerColor::create({236, 231, 231, 255});
//   scene->addChild(background, -1);
#pragma once

#include <engine/scene/Layer.h>

namespace engine {

// Fills its content rectangle with its colour at its displayed opacity.
class LayerColor : public Layer {
    ENGINE_CREATABLE;

public:
    static LayerColor* create(const Color4B& color = Color4B(0, 0, 0, 0));
    static LayerColor* create(const Color4B& color, float width, float height);
    // Initialises with the colour and size given at construction (transparent, of the visible size
    // by default); subclasses may call initWithColor from their own init instead.
    bool init() override;
    bool initWithColor(const Color4B& color, float width, float height);
    void draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t flags) override;

protected:
    LayerColor();
    LayerColor(const Color4B& color, const Size& size) : m_initialColor(color), m_initialSize(size) {}

private:
    Color4B m_initialColor{0, 0, 0, 0};
    Size m_initialSize;
};

}  // namespace engine
