/*
 * Runs actions on nodes, stepping them once per update call and dropping those that are done. Each
 * target has one Element with its list of entries, found through m_byTarget and walked in order
 * through m_elements. While update runs, removals just null out entries and detach elements, so
 * the indices of the running loops stay valid; compact tidies up afterwards. Emptied elements move
 * to m_spare for reuse, while m_storage owns them all. The manager retains its actions but holds
 * plain pointers to targets, so a node must be removed here before it dies.
 */
#include <engine/scene/ActionManager.h>

#include <engine/scene/Action.h>
#include <engine/base/Log.h>
#include <engine/base/ThreadCheck.h>
#include <engine/scene/Node.h>

#include <algorithm>

namespace engine {

ActionManager& ActionManager::getInstance() {
    // Allocated once and not deleted, so a node destroyed during program exit can still reach the
    // manager from its destructor.
    static ActionManager* instance = new ActionManager();
    return *instance;
}

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Element* ActionManager::elementFor(const Node* target) const {
    auto it = m_byTarget.find(target);
    return it == m_byTarget.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target) {
    ENGINE_ASSERT_MAIN_THREAD("ActionManager::addAction");
    if (action == nullptr || target == nullptr) {
        return;
    }
    // One action object has one state: run twice at once it would be stepped twice a frame.
    if (action->getTarget() != nullptr) {
        log("ActionManager::addAction: the action is already running; run a clone of it instead");
        return;
    }
    Element* element = elementFor(target);
    if (element == nullptr) {
        if (m_spare.empty()) {
            m_storage.push_back(std::make_unique<Element>());
            element = m_storage.back().get();
        } else {
            element = m_spare.back();
            m_spare.pop_back();
        }
        // A recycled element may carry state from its previous target, so all three fields are set
        // again.
        element->target = target;
        element->entries.clear();
        element->hasRemovals = false;
        m_elements.push_back(element);
        m_byTarget.emplace(target, element);
    }
    action->retain();
    // Added during update, an action is stamped with the current frame number and skipped until
    // the next one, even if its element is still to be walked. Added at other times it gets 0 and
    // takes part in the next update.
    element->entries.push_back({action, m_updating ? m_frame : 0});
    action->startWithTarget(target);
}

void ActionManager::removeEntry(Element* element, size_t index) {
    Action* action = element->entries[index].action;
    if (action == nullptr) {
        return;
    }
    // The slot is emptied before stop and release run, so a nested removal finds null and returns
    // instead of releasing the action a second time. The slot itself stays, which keeps the other
    // indices unchanged until compact.
    element->entries[index].action = nullptr;
    element->hasRemovals = true;
    m_needsCompaction = true;
    action->stop();
    action->release();
}

void ActionManager::removeAction(Action* action) {
    if (action == nullptr || action->getTarget() == nullptr) {
        return;
    }
    if (Element* element = elementFor(action->getTarget())) {
        for (size_t i = 0; i < element->entries.size(); ++i) {
            if (element->entries[i].action == action) {
                removeEntry(element, i);
                break;
            }
        }
    }
    // During update the list must keep its shape; update compacts when its loops are finished.
    if (!m_updating) {
        compact();
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (Element* element = elementFor(target)) {
        for (size_t i = 0; i < element->entries.size(); ++i) {
            Action* action = element->entries[i].action;
            // Only the first match in running order is removed; further actions with the same tag
            // keep running.
            if (action && action->getTag() == tag) {
                removeEntry(element, i);
                break;
            }
        }
    }
    if (!m_updating) {
        compact();
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* element = elementFor(target);
    if (element == nullptr) {
        return;
    }
    // Forget the target first: a stop() below may end up here again for the same node.
    m_byTarget.erase(target);
    // From here on the element is an orphan: an action added to the same node gets a new element,
    // and update leaves its inner loop because the target no longer matches.
    element->target = nullptr;
    m_needsCompaction = true;
    for (size_t i = 0; i < element->entries.size(); ++i) {
        removeEntry(element, i);
    }
    if (!m_updating) {
        compact();
    }
}

void ActionManager::removeAllActions() {
    // Each pass erases the key it was given, so restarting from begin() works where a held
    // iterator would be invalidated.
    while (!m_byTarget.empty()) {
        removeAllActionsFromTarget(const_cast<Node*>(m_byTarget.begin()->first));
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (Element* element = elementFor(target)) {
        for (const Entry& entry : element->entries) {
            if (entry.action && entry.action->getTag() == tag) {
                return entry.action;
            }
        }
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* element = elementFor(target);
    if (element == nullptr) {
        return 0;
    }
    return static_cast<size_t>(std::count_if(element->entries.begin(), element->entries.end(),
                                             [](const Entry& entry) { return entry.action != nullptr; }));
}

bool ActionManager::hasRunningActions() const {
    for (const Element* element : m_elements) {
        const Node* target = element->target;
        // The same test as in update: actions that wait on a paused or non-running node do not
        // count.
        if (target == nullptr || !target->isRunning() || target->isPaused()) continue;
        for (const Entry& entry : element->entries)
            if (entry.action != nullptr) return true;
    }
    return false;
}

void ActionManager::update(float dt) {
    // Raised before any step, so actions added by the steps below carry this frame's number and
    // are recognised as new.
    ++m_frame;
    m_updating = true;
    // Elements appended during the loop hold only actions added this frame, which wait anyway.
    const size_t elementCount = m_elements.size();
    for (size_t i = 0; i < elementCount; ++i) {
        Element* element = m_elements[i];
        Node* target = element->target;
        if (target == nullptr || !target->isRunning() || target->isPaused()) {
            continue;
        }
        // A step may drop the last reference to the node, yet the loop condition still reads it
        // after that.
        target->retain();
        // Index loop: the entries may grow while an action runs.
        // A step may also take the target out of the running tree: the rest of its actions wait.
        for (size_t j = 0; j < element->entries.size() && element->target == target && target->isRunning() &&
                           !target->isPaused();
             ++j) {
            Action* action = element->entries[j].action;
            if (action == nullptr || element->entries[j].addedInFrame == m_frame) {
                continue;
            }
            // Keeps the action alive through isDone even if its own step removed it and the
            // manager's reference is gone.
            action->retain();
            action->step(dt);
            // The step may have removed this action or every action of the target.
            if (element->target == target && element->entries[j].action == action && action->isDone()) {
                removeEntry(element, j);
            }
            action->release();
        }
        target->release();
    }
    m_updating = false;
    compact();
}

void ActionManager::compact() {
    if (!m_needsCompaction) {
        return;
    }
    // First pass: strip the nulled entries, so A, null, C becomes A, C, and detach elements left
    // with none. Second pass: move detached elements to the spare list.
    m_needsCompaction = false;
    for (Element* element : m_elements) {
        if (element->hasRemovals) {
            std::erase_if(element->entries, [](const Entry& entry) { return entry.action == nullptr; });
            element->hasRemovals = false;
        }
        // Elements that lost their target earlier are skipped here, since their key was erased
        // then and the same node may by now map to a newer element.
        if (element->target != nullptr && element->entries.empty()) {
            m_byTarget.erase(element->target);
            element->target = nullptr;
        }
    }
    std::erase_if(m_elements, [this](Element* element) {
        if (element->target != nullptr) {
            return false;
        }
        element->entries.clear();
        m_spare.push_back(element);
        return true;
    });
}

}  // namespace engine
