/*
 * Sizes the colour layer to the visible area and nests the shared hooks inside the layer's own:
 * entered after it, left before it.
 */
#include "cloud/ui/MedableSceneBaseColor.h"

namespace Medable {

bool MedableSceneBaseColor::initWithColor(const engine::Color4B& color) {
    return SceneBase::initWithColor(color, visibleSize.width, visibleSize.height);
}

void MedableSceneBaseColor::onEnter() {
    SceneBase::onEnter();
    MedableSceneBaseCommon::onEnter();
}

void MedableSceneBaseColor::onExit() {
    MedableSceneBaseCommon::onExit();
    SceneBase::onExit();
}

}  // namespace Medable
