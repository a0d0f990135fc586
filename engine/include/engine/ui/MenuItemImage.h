// A sprite menu entry made from image names (a sprite frame of that name, else an image file).
//
//   auto* play = engine::MenuItemImage::create("play.png", "play-tapped.png", "", [](engine::Ref*) { play(); });
#pragma once

#include <engine/ui/MenuItemSprite.h>

#include <string>

namespace engine {

class MenuItemImage : public MenuItemSprite {
    ENGINE_CREATABLE;

public:
    // An empty name leaves that image out.
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled = "", Callback callback = nullptr);

protected:
    MenuItemImage() = default;
};

}  // namespace engine
