// MedableSceneBase: the base of account scenes on a plain layer.
#pragma once

#include "cloud/ui/MedableSceneBaseCommon.h"

#include <engine/scene/Layer.h>

namespace Medable {

// onEnter / onExit run the layer's own and then the shared ones; overrides call these.
class MedableSceneBase : public engine::Layer, public MedableSceneBaseCommon {
public:
    void onEnter() override;
    void onExit() override;

protected:
    MedableSceneBase() = default;
};

}  // namespace Medable
