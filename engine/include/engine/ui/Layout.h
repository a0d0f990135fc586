// A sized container for widgets: an optional solid background and optional clipping.
//
//   auto* panel = engine::ui::Layout::create();
//   panel->setContentSize({400, 300});
//   panel->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::SOLID);
//   panel->setBackGroundColor(engine::Color3B::BLACK);
//   panel->setBackGroundColorOpacity(10);
//   panel->setClippingEnabled(true);   // children are cut at the panel's edges, for touches too
#pragma once

#include <engine/ui/Widget.h>

namespace engine::ui {

// Anchored at its lower-left corner.
class Layout : public Widget {
    ENGINE_CREATABLE;

public:
    enum class BackGroundColorType { NONE, SOLID };

    static Layout* create();
    bool init() override;

    void setBackGroundColorType(BackGroundColorType type) { m_backgroundType = type; }
    BackGroundColorType getBackGroundColorType() const { return m_backgroundType; }
    void setBackGroundColor(const Color3B& color) { m_backgroundColor = color; }
    const Color3B& getBackGroundColor() const { return m_backgroundColor; }
    void setBackGroundColorOpacity(uint8_t opacity) { m_backgroundOpacity = opacity; }
    uint8_t getBackGroundColorOpacity() const { return m_backgroundOpacity; }

    // Children are drawn, and can be touched, only inside the content rectangle.
    void setClippingEnabled(bool enabled) { m_clipping = enabled; }
    bool isClippingEnabled() const { return m_clipping; }

    void visit(Renderer& renderer, const AffineTransform& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t flags) override;

protected:
    Layout() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;

private:
    BackGroundColorType m_backgroundType = BackGroundColorType::NONE;
    Color3B m_backgroundColor = Color3B::WHITE;
    uint8_t m_backgroundOpacity = 255;
    bool m_clipping = false;
};

}  // namespace engine::ui
