/*
 * Runs the layer's and the shared steps in mirrored order on entering and leaving.
 */
#include "cloud/ui/MedableSceneBase.h"

namespace Medable {

void MedableSceneBase::onEnter() {
    Layer::onEnter();
    MedableSceneBaseCommon::onEnter();
}

void MedableSceneBase::onExit() {
    MedableSceneBaseCommon::onExit();
    Layer::onExit();
}

}  // namespace Medable
