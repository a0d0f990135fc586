// RemoteSignOutScene: tells the player that another app of the desktop signed the shared account
// out, and leads to a fresh sign-in.
//
//   engine::Director::getInstance()->replaceScene(Medable::RemoteSignOutScene::createScene());
#pragma once

#include "cloud/ui/MedableSceneBaseColor.h"

namespace engine {
class Scene;
}

namespace Medable {

class RemoteSignOutScene : public MedableSceneBaseColor {
    ENGINE_CREATABLE;

public:
    static engine::Scene* createScene();
    static RemoteSignOutScene* create();

protected:
    RemoteSignOutScene() = default;
    bool init() override;

private:
    void createLayout();
};

}  // namespace Medable
