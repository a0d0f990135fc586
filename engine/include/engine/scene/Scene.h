// The root of what the director shows: a node the size of the visible area, placed by its origin.
//
//   class MenuScene : public engine::Scene { bool init() override; ... };
//   engine::Director::getInstance()->replaceScene(MenuScene::create());
#pragma once

#include <engine/scene/Node.h>

#include <vector>

namespace engine {

// A scene takes the visible size at the time it is made, and keeps it as its layout size even if
// the window changes shape while it runs.
class Scene : public Node {
    ENGINE_CREATABLE;

public:
    static Scene* create();
    bool init() override;

    // The scene the director shows; null while none runs.
    static Scene* getRunning();
    using RunningSource = Scene* (*)();

    // The shown nodes of this scene lifted by a global z, lowest z first (ties in the order they
    // were lifted): below the scene's own tree when negative, above it when positive.
    void getLiftedNodes(std::vector<Node*>& out) const;
    // Every node of this scene that is drawn, in drawing order, lifted ones included (hidden
    // subtrees left out): the order in which touches find their listeners, topmost last.
    void appendNodesInDrawOrder(std::vector<Node*>& out);

protected:
    Scene() = default;

private:
    // The director, a layer above, says where its running scene is kept.
    friend class Director;
    static void setRunningSource(RunningSource source);
};

}  // namespace engine
