// MedableSceneBaseColor: the base of the account scenes drawn on a full-screen colour.
//
//   bool SignInScene::init() { return initWithColor(Medable::UIConfig::ColorSceneBk); }
#pragma once

#include "cloud/ui/MedableSceneBaseCommon.h"

#include "shell/ui/SceneBase.h"

namespace Medable {

// onEnter / onExit run the layer's own (timers, actions, listeners) and then the shared ones;
// scenes that override them call these.
class MedableSceneBaseColor : public SceneBase, public MedableSceneBaseCommon {
public:
    void onEnter() override;
    void onExit() override;

protected:
    MedableSceneBaseColor() = default;
    // The whole visible area in `color`.
    bool initWithColor(const engine::Color4B& color);
    using SceneBase::initWithColor;
};

}  // namespace Medable
