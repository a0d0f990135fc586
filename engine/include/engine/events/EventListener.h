// The base of touch and keyboard listeners.
//
//   dispatcher->addEventListenerWithSceneGraphPriority(listener, node);  // follows the node
//   dispatcher->addEventListenerWithFixedPriority(listener, -128);      // before the scene graph
#pragma once

#include <engine/base/Ref.h>

namespace engine {

class Node;

// A listener is registered once, either bound to a node (scene-graph priority: called in the
// node's drawing order, topmost first, only while the node can be hit) or with a fixed priority.
class EventListener : public Ref {
public:
    enum class Type { TouchOneByOne, Keyboard };

    Type getType() const { return m_type; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    bool isRegistered() const { return m_registered; }
    Node* getSceneGraphNode() const { return m_node; }
    int getFixedPriority() const { return m_fixedPriority; }

protected:
    explicit EventListener(Type type) : m_type(type) {}

private:
    friend class EventDispatcher;

    Type m_type;
    bool m_enabled = true;
    bool m_registered = false;
    // Still held in the dispatcher's list (a removal during a dispatch is purged afterwards).
    bool m_listed = false;
    Node* m_node = nullptr;
    int m_fixedPriority = 0;
    // Registration order, the tie-break between listeners of one node or one priority.
    unsigned long m_order = 0;
};

}  // namespace engine
