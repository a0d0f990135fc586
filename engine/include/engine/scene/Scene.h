// The root of what the director shows: a node the size of the visible area, placed by its origin.
//
//   class MenuScene : public engine::Scene { bool init() override; ... };
//   engine::Director::getInstance()->replaceScene(MenuScene::create());
#pragma once

#include <engine/scene/Node.h>

namespace engine {

// A scene takes the visible size at the time it is made, and keeps it as its layout size even if
// the window changes shape while it runs.
class Scene : public Node {
    ENGINE_CREATABLE;

public:
    static Scene* create();
    bool init() override;

protected:
    Scene() = default;
};

}  // namespace engine
