/*
 * A node that is passed to makeScreenSized once the base node's init succeeds.
 */
#include <engine/scene/Layer.h>

#include "scene/ScreenSized.h"

namespace engine {

Layer* Layer::create() {
    return engine::create<Layer>();
}

bool Layer::init() {
    if (!Node::init()) {
        return false;
    }
    makeScreenSized(*this);
    return true;
}

}  // namespace engine
