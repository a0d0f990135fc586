// What a scene and a layer have in common: the size of the visible area, placed by their origin.
#pragma once

#include <engine/base/Screen.h>
#include <engine/scene/Node.h>

namespace engine {

// Part of Scene::init and Layer::init, after Node::init.
inline void makeScreenSized(Node& node) {
    node.setIgnoreAnchorPointForPosition(true);
    node.setAnchorPoint({0.5f, 0.5f});
    node.setContentSize(Screen::getVisibleSize());
}

}  // namespace engine
