#include <engine/scene/NodeWatcher.h>

#include <algorithm>
#include <vector>

namespace engine {

namespace {
std::vector<NodeWatcher*>& watchers() {
    // Never destroyed: nodes may die during static destruction and still tell their watchers.
    static auto* list = new std::vector<NodeWatcher*>();
    return *list;
}
}  // namespace

void NodeWatcher::add(NodeWatcher* watcher) {
    watchers().push_back(watcher);
}

void NodeWatcher::remove(NodeWatcher* watcher) {
    std::erase(watchers(), watcher);
}

void NodeWatcher::tellCleanedUp(const Node* node) {
    // By index: a watcher may add or remove watchers while it is told.
    for (size_t i = 0; i < watchers().size(); ++i) {
        watchers()[i]->nodeCleanedUp(node);
    }
}

void NodeWatcher::tellDestroyed(const Node* node) {
    for (size_t i = 0; i < watchers().size(); ++i) {
        watchers()[i]->nodeDestroyed(node);
    }
}

}  // namespace engine
