// What a listener is told about the dispatch it takes part in.
//
//   listener->onTouchBegan = [](engine::Touch*, engine::Event* event) {
//       auto* node = event->getCurrentTarget(); ... };
#pragma once

namespace engine {

class Node;

// A dispatched event: the node of the listener being called (null for fixed-priority listeners),
// and a way to keep the event from the listeners after this one.
class Event {
public:
    enum class Type { Touch, Keyboard };

    explicit Event(Type type) : m_type(type) {}
    Type getType() const { return m_type; }
    Node* getCurrentTarget() const { return m_currentTarget; }
    void setCurrentTarget(Node* node) { m_currentTarget = node; }
    void stopPropagation() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }

private:
    Type m_type;
    Node* m_currentTarget = nullptr;
    bool m_stopped = false;
};

}  // namespace engine
