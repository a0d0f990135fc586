/*
 * Wraps a node as a menu item whose content size follows the label, so the touch area matches what
 * is shown. Both setLabel() and setString() copy the size again, since it does not update by
 * itself.
 */
#include <engine/ui/MenuItemLabel.h>

#include <engine/scene/Label.h>

namespace engine {

MenuItemLabel* MenuItemLabel::create(Node* label, Callback callback) {
    auto* item = engine::create<MenuItemLabel>();
    if (!item) return nullptr;
    item->setCallback(std::move(callback));
    item->setLabel(label);
    return item;
}

void MenuItemLabel::setLabel(Node* label) {
    if (m_label) removeChild(m_label, true);
    m_label = label;
    if (!label) return;
    label->setAnchorPoint({0, 0});
    label->setPosition(0, 0);
    addChild(label);
    setContentSize(label->getContentSize());
}

void MenuItemLabel::setString(const std::string& text) {
    auto* label = dynamic_cast<Label*>(m_label);
    // The label may be any node; one that is not a Label is left as it is.
    if (!label) return;
    label->setString(text);
    setContentSize(label->getContentSize());
}

}  // namespace engine
