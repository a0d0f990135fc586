/*
 * Sizes the colour layer and nests the shared steps inside the layer's.
 */
#include "cloud/ui/MedableSceneBaseColor.h"

namespace Medable {

bool MedableSceneBaseColor::initWithColor(const engine::Color4B& color) {
    // visibleSize is ready here: the shared base's constructor fills it.
    return LayerColor::initWithColor(color, visibleSize.width, visibleSize.height);
}

void MedableSceneBaseColor::onEnter() {
    LayerColor::onEnter();
    MedableSceneBaseCommon::onEnter();
}

void MedableSceneBaseColor::onExit() {
    MedableSceneBaseCommon::onExit();
    LayerColor::onExit();
}

}  // namespace Medable
