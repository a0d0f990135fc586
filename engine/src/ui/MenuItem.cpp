/*
 * The base of menu entries: it holds the pressed and enabled flags and runs a callback when
 * activated.
 */
#include <engine/ui/MenuItem.h>

namespace engine {

MenuItem* MenuItem::create(Callback callback) {
    auto* item = engine::create<MenuItem>();
    if (!item) return nullptr;
    item->setCallback(std::move(callback));
    return item;
}

bool MenuItem::init() {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItem::activate() {
    if (!m_enabled || !m_callback) return;
    // The callback may remove the item from its menu.
    RefPtr<MenuItem> keep(this);
    m_callback(this);
}

void MenuItem::selected() { m_selected = true; }

void MenuItem::unselected() { m_selected = false; }

void MenuItem::setEnabled(bool enabled) { m_enabled = enabled; }

// Adds the amount to the total width and height, half on each side. With 20, an item of 100 x 40
// becomes 120 x 60 and its children move by (10, 10), which keeps them in the middle.
void MenuItem::enlargeTouchArea(float amount) {
    const Size& size = getContentSize();
    setContentSize({size.width + amount, size.height + amount});
    const Vec2 shift(amount / 2, amount / 2);
    for (Node* child : getChildren()) child->setPosition(child->getPosition() + shift);
}

}  // namespace engine
