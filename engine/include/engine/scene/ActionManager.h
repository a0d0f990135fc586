// Steps every running action once a frame; the director owns the one instance.
//
//   director->getActionManager()->addAction(fade, node);   // what Node::runAction does
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

class Action;
class Node;

// Holds the running actions of each target in the order they were started and steps them in that
// order (on one property the later action wins). It does not keep targets alive: a target's
// actions go when it is cleaned up or destroyed. During a step the target and the action are
// retained, so a callback may remove or destroy its own target: a target removed by its own action
// stays alive (and whole) until the end of its step and dies then, if nothing else holds it. Its
// remaining actions are dropped when it was cleaned up; when it was only taken out of the tree they
// wait, like those of any target that is not running or paused. One action object runs on one
// target at a time: running it again while it runs is refused. Actions added during a frame's step
// start with the next frame.
class ActionManager {
public:
    // The one whose actions the frame runs (the director's); never destroyed, since node
    // destructors may run during static destruction and still reach it.
    static ActionManager& getInstance();

    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    void addAction(Action* action, Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void update(float dt);
    // Whether a running, unpaused node has an action that the next update steps.
    bool hasRunningActions() const;

private:
    struct Entry {
        Action* action;  // retained; null once removed
        uint64_t addedInFrame;
    };
    struct Element {
        Node* target;  // null once the target's actions were all removed
        std::vector<Entry> entries;
        bool hasRemovals;
    };

    Element* elementFor(const Node* target) const;
    void removeEntry(Element* element, size_t index);
    void compact();

    std::vector<Element*> m_elements;
    std::unordered_map<const Node*, Element*> m_byTarget;
    // Emptied elements kept for reuse, so that starting and ending actions allocates little.
    std::vector<std::unique_ptr<Element>> m_storage;
    std::vector<Element*> m_spare;
    uint64_t m_frame = 0;
    bool m_updating = false;
    bool m_needsCompaction = false;
};

}  // namespace engine
