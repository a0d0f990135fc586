/*
 * Creates a plain node whose init also gives it the size of the visible area.
 */
#include <engine/scene/Scene.h>

#include "scene/ScreenSized.h"

namespace engine {

Scene* Scene::create() {
    return engine::create<Scene>();
}

bool Scene::init() {
    if (!Node::init()) {
        return false;
    }
    makeScreenSized(*this);
    return true;
}

}  // namespace engine
