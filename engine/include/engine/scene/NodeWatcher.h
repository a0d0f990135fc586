// A registry above the scene that keeps things per node (the event dispatcher's listeners) hears
// here when a node is cleaned up or destroyed, so it lets go of that node. The scene knows such
// registries only through this face.
//
//   class Registry : public engine::NodeWatcher {
//       Registry() { NodeWatcher::add(this); }
//       ~Registry() { NodeWatcher::remove(this); }
//       void nodeCleanedUp(const Node* node) override { ... }
//       void nodeDestroyed(const Node* node) override { ... }
//   };
#pragma once

namespace engine {

class Node;

class NodeWatcher {
public:
    // A watcher is told from when it is added until it removes itself (before it dies).
    static void add(NodeWatcher* watcher);
    static void remove(NodeWatcher* watcher);

    // Every watcher, in the order they were added; called by the node.
    static void tellCleanedUp(const Node* node);
    static void tellDestroyed(const Node* node);

    // The node was cleaned up: what it registered stops, and it may still be told so.
    virtual void nodeCleanedUp(const Node* node) = 0;
    // The node is being destroyed: what it registered goes quietly, since parts of it are gone.
    virtual void nodeDestroyed(const Node* node) = 0;

protected:
    NodeWatcher() = default;
    virtual ~NodeWatcher() = default;
};

}  // namespace engine
