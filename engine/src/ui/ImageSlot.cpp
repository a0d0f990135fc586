/*
 * Keeps one image node under an owner widget and replaces it whenever the name, the source type or
 * the nine-slice mode changes. Visibility, colour and zoom are remembered here, so they can be set
 * before an image exists and outlive a replacement. rebuild() sets neither position nor scale;
 * layout() does that and is needed after a new image.
 */
#include "ui/ImageSlot.h"

#include <engine/scene/Scale9Sprite.h>
#include <engine/scene/Sprite.h>

namespace engine::ui {

ImageSlot::~ImageSlot() = default;

void ImageSlot::load(const std::string& name, Widget::TextureResType type) {
    m_name = name;
    m_type = type;
    rebuild();
}

void ImageSlot::setScale9(bool enabled) {
    if (m_scale9 == enabled) return;
    m_scale9 = enabled;
    rebuild();
}

void ImageSlot::rebuild() {
    if (m_node) {
        // Calls Node's version by name, passing over any override in the owner's class.
        m_owner->Node::removeChild(m_node, true);
        m_node = nullptr;
    }
    m_originalSize = Size::ZERO;
    if (m_name.empty()) return;
    const bool frameOnly = m_type == Widget::TextureResType::PLIST;
    if (m_scale9) {
        m_node = frameOnly ? Scale9Sprite::createWithSpriteFrameName(m_name) : Scale9Sprite::create(m_name);
    } else {
        m_node = frameOnly ? Sprite::createWithSpriteFrameName(m_name) : Sprite::create(m_name);
    }
    // Read before layout() can resize a nine-slice node, so it stays the image's natural size.
    m_originalSize = m_node->getContentSize();
    m_node->setAnchorPoint({0.5f, 0.5f});
    m_node->setVisible(m_visible);
    m_node->setColor(m_color);
    m_owner->addPart(m_node, m_z);
}

void ImageSlot::layout(const Size& size, bool stretch) {
    if (!m_node) return;
    m_node->setPosition(size.width / 2, size.height / 2);
    m_fitScale = {1, 1};
    if (m_scale9) {
        m_node->setContentSize(size);
    } else if (stretch && m_originalSize.width > 0 && m_originalSize.height > 0) {
        // An image of 50 x 20 fitted to 100 x 60 gets the scale (2, 3); a zoom of 1.1 then makes
        // it (2.2, 3.3).
        m_fitScale = {size.width / m_originalSize.width, size.height / m_originalSize.height};
    }
    m_node->setScale(m_fitScale.x * m_zoom, m_fitScale.y * m_zoom);
}

void ImageSlot::setVisible(bool visible) {
    m_visible = visible;
    if (m_node) m_node->setVisible(visible);
}

void ImageSlot::setColor(const Color3B& color) {
    m_color = color;
    if (m_node) m_node->setColor(color);
}

void ImageSlot::setZoom(float zoom) {
    m_zoom = zoom;
    if (m_node) m_node->setScale(m_fitScale.x * m_zoom, m_fitScale.y * m_zoom);
}

}  // namespace engine::ui
