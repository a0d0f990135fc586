/*
 * A container widget that can paint a solid background and clip its children to its own rectangle.
 * visit() wraps the normal traversal in a pushed clip and skips the whole subtree when that clip
 * is empty, while draw() paints only the background.
 */
#include <engine/ui/Layout.h>

#include <engine/render/Renderer.h>

namespace engine::ui {

Layout* Layout::create() {
    return engine::create<Layout>();
}

bool Layout::init() {
    if (!Widget::init()) return false;
    setAnchorPoint({0, 0});
    return true;
}

void Layout::visit(Renderer& renderer, const AffineTransform& parentTransform, uint32_t parentFlags) {
    if (!m_clipping || !isVisible()) {
        Widget::visit(renderer, parentTransform, parentFlags);
        return;
    }
    const AffineTransform world = AffineTransform::concat(getNodeToParentTransform(), parentTransform);
    // Each push here is matched by the popClip() at the end, whether or not the subtree is
    // visited, so siblings drawn later get their own clip back.
    renderer.pushClip(world, Rect(Vec2::ZERO, getContentSize()));
    // Off screen, or cut away by the clips around it: nothing inside can show.
    const Rect clip = renderer.getClipRect();
    if (clip.size.width > 0 && clip.size.height > 0) {
        Widget::visit(renderer, parentTransform, parentFlags);
    } else {
        renderer.noteCulled();
    }
    renderer.popClip();
}

void Layout::draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t) {
    if (m_backgroundType != BackGroundColorType::SOLID) return;
    // Both opacities run from 0 to 255 and are multiplied, with the fraction dropped: 200 and 128
    // give 25600 / 255 = 100. The colour channels below are tinted the same way.
    const uint8_t alpha = static_cast<uint8_t>(m_backgroundOpacity * getDisplayedOpacity() / 255);
    if (alpha == 0) return;
    const Color3B tint = getDisplayedColor();
    const Color4B color(static_cast<uint8_t>(m_backgroundColor.r * tint.r / 255),
                        static_cast<uint8_t>(m_backgroundColor.g * tint.g / 255),
                        static_cast<uint8_t>(m_backgroundColor.b * tint.b / 255), alpha);
    renderer.drawSolidRect(worldTransform, Rect(Vec2::ZERO, getContentSize()), color);
}

Widget* Layout::createCloneInstance() const { return Layout::create(); }

void Layout::copySpecialProperties(const Widget* model) {
    if (auto* layout = dynamic_cast<const Layout*>(model)) {
        m_backgroundType = layout->m_backgroundType;
        m_backgroundColor = layout->m_backgroundColor;
        m_backgroundOpacity = layout->m_backgroundOpacity;
        m_clipping = layout->m_clipping;
    }
}

}  // namespace engine::ui
