// MedableSceneBaseCommon: what every account scene shares: the screen's geometry taken at
// construction, the account interface's scale while the scene lives, and the hand-over to a game scene.
//
//   class SignInScene : public Medable::MedableSceneBaseColor { ... };
//   replaceWithExternalScene([] { return MainMenuScene::createScene(); });
#pragma once

#include "cloud/ui/AccountUiScale.h"

#include <engine/base/Types.h>

#include <functional>

namespace engine {
class Scene;
}

namespace Medable {

class MedableSceneBaseCommon {
public:
    virtual ~MedableSceneBaseCommon() = default;

    virtual void onEnter() {}
    virtual void onExit() {}

    // Builds the game scene at the game's scale (this scene still lives meanwhile) and makes it the
    // running one.
    static void replaceWithExternalScene(const std::function<engine::Scene*()>& factory);

protected:
    MedableSceneBaseCommon();

    float aspectRatio = 1;
    engine::Size visibleSize;
    engine::Size halfSize;
    engine::Vec2 visibleOrigin;

private:
    AccountUiScale m_scale;
};

}  // namespace Medable
