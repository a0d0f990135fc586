// A full-screen container (screens, pages, popups), placed by its origin rather than its anchor.
//
//   auto* page = engine::Layer::create();
//   page->setPosition(visible.width, 0);   // one page to the right
#pragma once

#include <engine/scene/Node.h>

namespace engine {

// A node of the visible size whose position places its bottom-left corner; it still scales and
// turns about its centre.
class Layer : public Node {
    ENGINE_CREATABLE;

public:
    static Layer* create();
    bool init() override;

protected:
    Layer() = default;
};

}  // namespace engine
