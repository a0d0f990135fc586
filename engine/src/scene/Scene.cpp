/*
 * Keeps the function that reports the running scene and lists a scene's nodes in draw order.
 * Lifted nodes with a global order of zero or less come first, then the scene's own tree, then the
 * lifted nodes above zero.
 */
#include <engine/scene/Scene.h>

#include "scene/ScreenSized.h"

#include <algorithm>

namespace engine {

namespace {
Scene::RunningSource runningSource = nullptr;
}  // namespace

Scene* Scene::getRunning() {
    return runningSource != nullptr ? runningSource() : nullptr;
}

void Scene::setRunningSource(RunningSource source) {
    runningSource = source;
}

void Scene::getLiftedNodes(std::vector<Node*>& out) const {
    out.clear();
    for (Node* node : Node::liftedNodes()) {
        if (node->getScene() != this) {
            continue;
        }
        bool shown = true;
        // Climbs to the root, because a hidden ancestor hides the node as well.
        for (const Node* n = node; n != nullptr && shown; n = n->getParent()) {
            shown = n->isVisible();
        }
        if (shown) {
            out.push_back(node);
        }
    }
    // The split in appendNodesInDrawOrder needs this ascending order. The sort is stable, so nodes
    // with equal global order keep their order from Node::liftedNodes().
    std::stable_sort(out.begin(), out.end(),
                     [](const Node* a, const Node* b) { return a->getGlobalZOrder() < b->getGlobalZOrder(); });
}

void Scene::appendNodesInDrawOrder(std::vector<Node*>& out) {
    std::vector<Node*> lifted;
    getLiftedNodes(lifted);
    auto firstAbove = std::find_if(lifted.begin(), lifted.end(), [](const Node* n) { return n->getGlobalZOrder() > 0; });
    for (auto it = lifted.begin(); it != firstAbove; ++it) {
        (*it)->appendInDrawOrder(out, true);
    }
    appendInDrawOrder(out, true);
    for (auto it = firstAbove; it != lifted.end(); ++it) {
        (*it)->appendInDrawOrder(out, true);
    }
}

Scene* Scene::create() {
    return engine::create<Scene>();
}

bool Scene::init() {
    if (!Node::init()) {
        return false;
    }
    makeScreenSized(*this);
    return true;
}

}  // namespace engine
