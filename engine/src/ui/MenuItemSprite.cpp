/*
 * A menu item with separate images for its normal, pressed and disabled states. All the images
 * that are set stay attached as children, and each change of state or image ends in showImages(),
 * which makes one of them visible. State changes go to MenuItem first, because showImages() reads
 * the flags from there.
 */
#include <engine/ui/MenuItemSprite.h>

namespace engine {

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Callback callback) {
    auto* item = engine::create<MenuItemSprite>();
    if (!item) return nullptr;
    item->initWithImages(normal, selected, disabled, std::move(callback));
    return item;
}

bool MenuItemSprite::initWithImages(Node* normal, Node* selected, Node* disabled, Callback callback) {
    setCallback(std::move(callback));
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// Works on a reference to one of the three image pointers, so the same steps serve each setter. A
// null image just empties the slot.
void MenuItemSprite::replace(Node*& slot, Node* image) {
    if (slot == image) return;
    // The program may keep the old image to show it again later: it is detached, not cleaned up.
    if (slot) removeChild(slot, false);
    slot = image;
    if (image) {
        image->setAnchorPoint({0, 0});
        image->setPosition(0, 0);
        addChild(image);
    }
    showImages();
}

void MenuItemSprite::setNormalImage(Node* image) {
    replace(m_normal, image);
    // The normal image alone decides the item's size. This also runs when the same image is set
    // again, which picks up a changed size.
    if (image) setContentSize(image->getContentSize());
}

void MenuItemSprite::setSelectedImage(Node* image) { replace(m_selected, image); }

void MenuItemSprite::setDisabledImage(Node* image) { replace(m_disabled, image); }

void MenuItemSprite::selected() {
    MenuItem::selected();
    showImages();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    showImages();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    showImages();
}

void MenuItemSprite::showImages() {
    // Without a pressed or disabled image the normal one stands in.
    Node* shown = m_normal;
    // A disabled item never shows the pressed image, even if it is still marked as selected.
    if (!isEnabled() && m_disabled) shown = m_disabled;
    if (isEnabled() && isSelected() && m_selected) shown = m_selected;
    for (Node* image : {m_normal, m_selected, m_disabled}) {
        if (image) image->setVisible(image == shown);
    }
}

}  // namespace engine
