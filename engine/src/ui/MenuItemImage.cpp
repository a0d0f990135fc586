/*
 * Builds a menu item from up to three image files; an empty name gives a null node for that state,
 * and all three go to initWithImages() together with the callback.
 */
#include <engine/ui/MenuItemImage.h>

#include <engine/scene/Sprite.h>

namespace engine {

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Callback callback) {
    auto image = [](const std::string& name) -> Node* { return name.empty() ? nullptr : Sprite::create(name); };
    auto* item = engine::create<MenuItemImage>();
    if (!item) return nullptr;
    item->initWithImages(image(normal), image(selected), image(disabled), std::move(callback));
    return item;
}

}  // namespace engine
