/*
 * Routes touches, keys, scrolling and text to registered listeners. A touch is offered to the
 * hittable listeners in order when it begins; those that claim it are kept in m_claimers, and its
 * moves and end go to them. Callbacks may add or remove listeners, so during a dispatch a removal
 * only marks the entry, and the outermost endDispatch takes it off the list. The list, a running
 * dispatch and the touch each hold references of their own, which keep a listener alive while it
 * is being told. A text input target takes key presses ahead of the listeners.
 */
#include <engine/events/EventDispatcher.h>

#include <engine/base/ThreadCheck.h>
#include <engine/events/Event.h>
#include <engine/events/EventListener.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/events/TextInputTarget.h>
#include <engine/scene/Node.h>
#include <engine/scene/Scene.h>

#include <algorithm>
#include <unordered_map>

namespace engine {

EventDispatcher::EventDispatcher() {
    NodeWatcher::add(this);
}

EventDispatcher::~EventDispatcher() {
    // Comes off the watcher first, so the cancels sent by the next call run while this dispatcher
    // no longer watches nodes.
    NodeWatcher::remove(this);
    removeAllEventListeners();
    releaseClaimers();
}

// Enters a listener in m_listeners with one reference held for the list. A null or already
// registered listener is ignored, so adding it twice changes neither its node nor its priority.
void EventDispatcher::addListener(EventListener* listener, Node* node, int priority) {
    ENGINE_ASSERT_MAIN_THREAD("EventDispatcher::addEventListener");
    if (listener == nullptr || listener->m_registered) {
        return;
    }
    listener->m_registered = true;
    listener->m_node = node;
    listener->m_fixedPriority = priority;
    // Touch sorting breaks ties by this number, so a listener added again goes behind its equals
    // even where it keeps its old slot in the list.
    listener->m_order = m_nextOrder++;
    // Removed and added again within one dispatch: it still has its place and its reference.
    if (listener->m_listed) {
        return;
    }
    listener->retain();
    listener->m_listed = true;
    m_listeners.push_back(listener);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (node != nullptr) {
        addListener(listener, node, 0);
    }
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    addListener(listener, nullptr, priority);
}

// Marks the listener as removed but leaves m_listeners alone, so callers may be looping over it.
// Returns true if the listener held a touch; the caller then owns that touch's reference and must
// release it.
bool EventDispatcher::unregister(EventListener* listener) {
    listener->m_registered = false;
    listener->m_node = nullptr;
    m_hasRemoved = true;
    if (listener->m_type != EventListener::Type::TouchOneByOne) {
        return false;
    }
    auto* touchListener = static_cast<EventListenerTouchOneByOne*>(listener);
    // The reference the touch held moves to the caller, which tells the listener and lets go.
    if (auto it = std::find(m_claimers.begin(), m_claimers.end(), touchListener); it != m_claimers.end()) {
        m_claimers.erase(it);
        return true;
    }
    // finishTouch walks m_finishing by index, so the entry is nulled and not erased: the remaining
    // ones keep their positions.
    if (auto it = std::find(m_finishing.begin(), m_finishing.end(), touchListener); it != m_finishing.end()) {
        *it = nullptr;
        return true;
    }
    // It is inside its own onTouchBegan and not a claimer yet, so there is no reference to hand
    // over; the flag tells handleTouchBegan what happened.
    if (touchListener == m_claiming) {
        m_claimingRemoved = true;
    }
    return false;
}

// Sends onTouchCancelled to listeners that lost the touch and releases the references the touch
// held on them. Callers must have taken them out of m_claimers or m_finishing before, or the same
// reference would be released twice.
void EventDispatcher::cancelDropped(const std::vector<EventListenerTouchOneByOne*>& dropped) {
    if (dropped.empty()) {
        return;
    }
    ++m_dispatchDepth;
    for (EventListenerTouchOneByOne* listener : dropped) {
        if (listener->onTouchCancelled) {
            // A new event for each listener: one that stops its event does not keep the others
            // from hearing their cancel.
            Event event(Event::Type::Touch);
            listener->onTouchCancelled(&m_touch, &event);
        }
    }
    endDispatch();
    // Released only after endDispatch, whose purge may drop the list's references; until here
    // these keep the listeners alive.
    for (EventListenerTouchOneByOne* listener : dropped) {
        listener->release();
    }
}

// Removes the listeners of one node, or the whole list when all is set, in three steps: mark,
// purge, then tell. With tell off, the touch's references are released without a callback.
void EventDispatcher::removeWhere(const Node* node, bool all, bool tell) {
    std::vector<EventListenerTouchOneByOne*> dropped;
    // Marking only: the cancels below may add listeners, which must not grow the list under the loop.
    for (EventListener* listener : m_listeners) {
        if (listener->m_registered && (all || listener->m_node == node) && unregister(listener)) {
            dropped.push_back(static_cast<EventListenerTouchOneByOne*>(listener));
        }
    }
    if (m_dispatchDepth == 0) {
        purgeRemoved();
    }
    if (tell) {
        cancelDropped(dropped);
    } else {
        for (EventListenerTouchOneByOne* listener : dropped) {
            listener->release();
        }
    }
}

// The single-listener form of removeWhere. An unregistered listener is left alone, so removing it
// twice has no further effect.
void EventDispatcher::removeOne(EventListener* listener, bool tell) {
    ENGINE_ASSERT_MAIN_THREAD("EventDispatcher::removeEventListener");
    if (listener == nullptr || !listener->m_registered) {
        return;
    }
    std::vector<EventListenerTouchOneByOne*> dropped;
    if (unregister(listener)) {
        dropped.push_back(static_cast<EventListenerTouchOneByOne*>(listener));
    }
    // This may drop the list's reference. A listener that held the touch lives on through the
    // reference in dropped until it has been told.
    if (m_dispatchDepth == 0) {
        purgeRemoved();
    }
    if (tell) {
        cancelDropped(dropped);
    } else if (!dropped.empty()) {
        dropped.front()->release();
    }
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    removeOne(listener, true);
}

// Removes without calling onTouchCancelled, even if the listener held the touch.
void EventDispatcher::forgetEventListener(EventListener* listener) {
    removeOne(listener, false);
}

void EventDispatcher::removeEventListenersForTarget(const Node* node) {
    removeWhere(node, false, true);
}

void EventDispatcher::forgetEventListenersForTarget(const Node* node) {
    removeWhere(node, false, false);
}

void EventDispatcher::removeAllEventListeners() {
    removeWhere(nullptr, true, true);
}

size_t EventDispatcher::getListenerCount() const {
    // Entries marked as removed may still sit in the list until the next purge, so its size would
    // count too many.
    return static_cast<size_t>(std::count_if(m_listeners.begin(), m_listeners.end(),
                                             [](const EventListener* l) { return l->m_registered; }));
}

void EventDispatcher::purgeRemoved() {
    if (!m_hasRemoved) {
        return;
    }
    // Reset before the releases below, so that a removal made by a destructor sets it again and is
    // not lost.
    m_hasRemoved = false;
    // Release after erasing: a listener's destructor may free closures that touch this dispatcher.
    std::vector<EventListener*> removed;
    std::erase_if(m_listeners, [&removed](EventListener* listener) {
        if (listener->m_registered) {
            return false;
        }
        // From here on, adding the listener again takes a new slot and a new reference.
        listener->m_listed = false;
        removed.push_back(listener);
        return true;
    });
    for (EventListener* listener : removed) {
        listener->release();
    }
}

void EventDispatcher::endDispatch() {
    // Dispatches nest, for example when a touch callback removes another claimer and that one is
    // sent its cancel. The inner call takes the depth from 2 to 1 and purges nothing; the outer
    // one reaches 0 and does.
    if (--m_dispatchDepth == 0) {
        purgeRemoved();
    }
}

// Decides whether a listener may be offered a touch at all. The location plays no part here:
// onTouchBegan judges that and answers with its return value.
bool EventDispatcher::isHittable(const EventListener* listener) const {
    if (!listener->m_registered || !listener->m_enabled) {
        return false;
    }
    const Node* node = listener->m_node;
    if (node == nullptr) {
        return true;  // fixed priority: not tied to any node
    }
    if (!node->isRunning() || node->isPaused()) {
        return false;
    }
    // A hidden or zero-scaled ancestor rules out its whole subtree, so the walk goes up to the
    // root.
    for (const Node* n = node; n != nullptr; n = n->getParent()) {
        if (!n->isVisible() || n->getScaleX() == 0 || n->getScaleY() == 0) {
            return false;
        }
    }
    return true;
}

// Appends the hittable touch listeners in the order they are asked: fixed priorities below 0, then
// node listeners from the topmost down, then fixed priorities from 0 up. With priorities 5, -1 and
// 0 and one node listener, the order is -1, node, 0, 5.
void EventDispatcher::collectTouchListeners(std::vector<EventListener*>& out) const {
    std::vector<EventListener*> before;
    std::vector<EventListener*> after;
    std::vector<EventListener*> sceneGraph;
    for (EventListener* listener : m_listeners) {
        if (listener->m_type != EventListener::Type::TouchOneByOne || !isHittable(listener)) {
            continue;
        }
        if (listener->m_node != nullptr) {
            sceneGraph.push_back(listener);
        } else if (listener->m_fixedPriority < 0) {
            before.push_back(listener);
        } else {
            after.push_back(listener);
        }
    }
    auto byPriority = [](const EventListener* a, const EventListener* b) {
        return a->m_fixedPriority != b->m_fixedPriority ? a->m_fixedPriority < b->m_fixedPriority
                                                        : a->m_order < b->m_order;
    };
    std::sort(before.begin(), before.end(), byPriority);
    std::sort(after.begin(), after.end(), byPriority);

    if (!sceneGraph.empty()) {
        // Rank the listeners' nodes by where they are drawn; nodes not drawn are not hit.
        std::vector<Node*> drawOrder;
        // Without a running scene the draw order stays empty, and every scene graph listener is
        // dropped below.
        if (Scene* scene = Scene::getRunning()) {
            scene->appendNodesInDrawOrder(drawOrder);
        }
        std::unordered_map<const Node*, size_t> rank;
        for (size_t i = 0; i < drawOrder.size(); ++i) {
            rank.emplace(drawOrder[i], i);
        }
        // Must come before the sort, whose rank.at would throw for a node without a rank.
        std::erase_if(sceneGraph, [&rank](const EventListener* l) { return !rank.contains(l->m_node); });
        std::sort(sceneGraph.begin(), sceneGraph.end(), [&rank](const EventListener* a, const EventListener* b) {
            size_t ra = rank.at(a->m_node);
            size_t rb = rank.at(b->m_node);
            // What is drawn later lies on top, so the higher rank goes first: rank 7 is asked
            // before rank 3. Listeners on the same node go by registration order.
            return ra != rb ? ra > rb : a->m_order < b->m_order;
        });
    }
    out.insert(out.end(), before.begin(), before.end());
    out.insert(out.end(), sceneGraph.begin(), sceneGraph.end());
    out.insert(out.end(), after.begin(), after.end());
}

void EventDispatcher::releaseClaimers() {
    std::vector<EventListenerTouchOneByOne*> claimers;
    // Emptied before the releases, so a destructor run by one of them finds no claimers left.
    claimers.swap(m_claimers);
    for (EventListenerTouchOneByOne* listener : claimers) {
        listener->release();
    }
}

bool EventDispatcher::holdsTouch(const EventListenerTouchOneByOne* listener) const {
    return std::find(m_claimers.begin(), m_claimers.end(), listener) != m_claimers.end();
}

// Takes the touch from claimers whose node has stopped running. Fixed-priority claimers have no
// node and keep it. They leave m_claimers before any callback runs, and their references pass to
// cancelDropped.
void EventDispatcher::cancelStoppedClaimers() {
    std::vector<EventListenerTouchOneByOne*> dropped;
    std::erase_if(m_claimers, [&dropped](EventListenerTouchOneByOne* listener) {
        const Node* node = listener->m_node;
        if (node == nullptr || node->isRunning()) {
            return false;
        }
        dropped.push_back(listener);
        return true;
    });
    cancelDropped(dropped);
}

// Starts a touch, offers it to the listeners and returns whether anyone holds it afterwards. Only
// one touch is tracked, so one that is still active is cancelled first.
bool EventDispatcher::handleTouchBegan(const Vec2& location) {
    if (m_touchActive) {
        handleTouchCancelled();
    }
    m_touch.begin(++m_touchId, location);
    m_touchActive = true;

    std::vector<EventListener*> listeners;
    collectTouchListeners(listeners);
    // Callbacks may remove listeners; these references keep the pointers in the copied list valid
    // until the loop is done.
    for (EventListener* listener : listeners) {
        listener->retain();
    }
    ++m_dispatchDepth;
    Event event(Event::Type::Touch);
    for (EventListener* base : listeners) {
        // An earlier listener may have removed, hidden or disabled this one.
        if (!isHittable(base)) {
            continue;
        }
        auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
        event.setCurrentTarget(listener->m_node);
        // Lets unregister recognise a removal made from within this very call.
        m_claiming = listener;
        m_claimingRemoved = false;
        const bool claimed = listener->onTouchBegan && listener->onTouchBegan(&m_touch, &event);
        m_claiming = nullptr;
        // The flag is tested because m_registered is not enough: a listener removed and added
        // again inside the call is registered, yet its press was broken off.
        if (claimed && m_claimingRemoved) {
            // Removed inside its own began: it set up a press that no end will reach.
            if (listener->onTouchCancelled) {
                listener->onTouchCancelled(&m_touch, &event);
            }
        } else if (claimed && listener->m_registered) {
            // The touch's own reference, apart from the list's. It is released when the touch ends
            // or the listener is taken off it.
            listener->retain();
            m_claimers.push_back(listener);
        }
        // Swallowing needs a claim: a listener that returns false lets the touch pass on, whatever
        // its setting.
        if (claimed && listener->isSwallowTouches()) {
            break;
        }
        if (event.isStopped()) {
            break;
        }
    }
    endDispatch();
    for (EventListener* listener : listeners) {
        listener->release();
    }
    return !m_claimers.empty();
}

void EventDispatcher::handleTouchMoved(const Vec2& location) {
    if (!m_touchActive) {
        return;
    }
    m_touch.moveTo(location);
    // Done before the copy is made, so claimers that have just been cancelled do not hear this
    // move.
    cancelStoppedClaimers();
    // A copy: a handler may end this touch or start another.
    std::vector<EventListenerTouchOneByOne*> claimers = m_claimers;
    for (EventListenerTouchOneByOne* listener : claimers) {
        listener->retain();
    }
    ++m_dispatchDepth;
    Event event(Event::Type::Touch);
    for (EventListenerTouchOneByOne* listener : claimers) {
        // Removed (and told) since, or no longer a claimer of this touch.
        if (!holdsTouch(listener) || event.isStopped()) {
            // Stopping the event skips the remaining claimers for this move alone; they still hold
            // the touch and hear the next one.
            continue;
        }
        event.setCurrentTarget(listener->m_node);
        if (listener->onTouchMoved) {
            listener->onTouchMoved(&m_touch, &event);
        }
    }
    endDispatch();
    for (EventListenerTouchOneByOne* listener : claimers) {
        listener->release();
    }
}

// The touch is over: its claimers hear the end (or cancel) once, and let go of it. A claimer whose
// node stopped running hears a cancel instead of the end.
void EventDispatcher::finishTouch(TouchCallback EventListenerTouchOneByOne::*callback) {
    // Cleared before the callbacks, so a handler that begins a new touch does not cancel this one
    // on top of its end. The swap leaves m_claimers free for the new touch's claimers.
    m_touchActive = false;
    m_finishing.swap(m_claimers);
    ++m_dispatchDepth;
    Event event(Event::Type::Touch);
    for (size_t i = 0; i < m_finishing.size(); ++i) {
        EventListenerTouchOneByOne* listener = m_finishing[i];
        if (listener == nullptr) {
            continue;  // removed meanwhile, and told then
        }
        // Taken out before the callback: if the listener removes itself there, unregister no
        // longer finds it and does not hand out the reference released below.
        m_finishing[i] = nullptr;
        const Node* node = listener->m_node;
        auto heard = node != nullptr && !node->isRunning() ? &EventListenerTouchOneByOne::onTouchCancelled : callback;
        // After a stopped event the remaining claimers hear nothing, but each still loses its
        // reference to the touch.
        if (listener->m_registered && !event.isStopped() && listener->*heard) {
            event.setCurrentTarget(listener->m_node);
            (listener->*heard)(&m_touch, &event);
        }
        listener->release();
    }
    m_finishing.clear();
    endDispatch();
}

void EventDispatcher::handleTouchEnded(const Vec2& location) {
    if (!m_touchActive) {
        return;
    }
    // The touch takes over a new final location without onTouchMoved being called.
    if (location != m_touch.getLocation()) {
        m_touch.moveTo(location);
    }
    finishTouch(&EventListenerTouchOneByOne::onTouchEnded);
}

void EventDispatcher::handleTouchCancelled() {
    // After the end there is nobody left to tell, so a late cancel does nothing.
    if (!m_touchActive) {
        return;
    }
    finishTouch(&EventListenerTouchOneByOne::onTouchCancelled);
}

// Gathers the listeners for keys and for scrolling. Unlike with touches, visibility, scale and
// pausing are not looked at: a node listener only needs its node to be in the running scene.
void EventDispatcher::collectKeyboardListeners(std::vector<EventListener*>& out) const {
    for (EventListener* listener : m_listeners) {
        if (listener->m_type != EventListener::Type::Keyboard || !listener->m_registered ||
            !listener->m_enabled) {
            continue;
        }
        const Node* node = listener->m_node;
        if (node != nullptr && !node->isInRunningScene()) {
            continue;
        }
        out.push_back(listener);
    }
    // Fixed priorities below 0 first, then the scene graph, then the rest; each in registration order.
    auto group = [](const EventListener* l) { return l->m_node ? 1 : (l->m_fixedPriority < 0 ? 0 : 2); };
    std::stable_sort(out.begin(), out.end(), [&group](const EventListener* a, const EventListener* b) {
        if (group(a) != group(b)) {
            return group(a) < group(b);
        }
        // Within the scene graph group this is false both ways, so the stable sort keeps list
        // order. Fixed listeners go by priority, -5 before -1.
        return a->m_node == nullptr && a->m_fixedPriority < b->m_fixedPriority;
    });
}

// Sends one press or release to the listeners gathered beforehand; a listener first added by a
// handler waits for the next key.
void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    std::vector<EventListener*> listeners;
    collectKeyboardListeners(listeners);
    for (EventListener* listener : listeners) {
        listener->retain();
    }
    ++m_dispatchDepth;
    Event event(Event::Type::Keyboard);
    for (EventListener* base : listeners) {
        if (!base->m_registered || event.isStopped()) {
            continue;
        }
        auto* listener = static_cast<EventListenerKeyboard*>(base);
        event.setCurrentTarget(listener->m_node);
        const auto& handler = pressed ? listener->onKeyPressed : listener->onKeyReleased;
        if (handler) {
            handler(key, &event);
        }
    }
    endDispatch();
    for (EventListener* listener : listeners) {
        listener->release();
    }
}

void EventDispatcher::handleKeyPressed(KeyCode key) {
    // The target takes the press whole: it is not recorded in m_pressedKeys, so its release
    // reaches no listener either. Repeats are passed on too, which lets a held Backspace go on
    // deleting.
    if (m_textInputTarget != nullptr) {
        switch (key) {
            case KeyCode::Backspace: m_textInputTarget->deleteBackward(); break;
            case KeyCode::Enter: m_textInputTarget->returnKey(); break;
            default: m_textInputTarget->keyPressed(key); break;
        }
        return;
    }
    // Auto-repeat of a held key is not a new press.
    if (isKeyPressed(key)) {
        return;
    }
    // Recorded before the dispatch, so isKeyPressed is already true inside the handlers.
    m_pressedKeys.push_back(key);
    dispatchKey(key, true);
}

void EventDispatcher::handleKeyReleased(KeyCode key) {
    // Listeners hear the release of every press they heard, even if an edit box took the focus since.
    auto it = std::find(m_pressedKeys.begin(), m_pressedKeys.end(), key);
    if (it == m_pressedKeys.end()) {
        return;
    }
    // Erased before the dispatch, so handlers see the key as up, and releaseAllKeys makes progress
    // with each call.
    m_pressedKeys.erase(it);
    dispatchKey(key, false);
}

// Scrolling goes to the keyboard listeners, in the same order as keys. It is ignored while a text
// input target is set.
void EventDispatcher::handleMouseScroll(float lines) {
    if (m_textInputTarget != nullptr || lines == 0) {
        return;
    }
    std::vector<EventListener*> listeners;
    collectKeyboardListeners(listeners);
    for (EventListener* listener : listeners) {
        listener->retain();
    }
    ++m_dispatchDepth;
    Event event(Event::Type::Keyboard);
    for (EventListener* base : listeners) {
        if (!base->m_registered || event.isStopped()) {
            continue;
        }
        auto* listener = static_cast<EventListenerKeyboard*>(base);
        event.setCurrentTarget(listener->m_node);
        if (listener->onMouseScroll) {
            listener->onMouseScroll(lines, &event);
        }
    }
    endDispatch();
    for (EventListener* listener : listeners) {
        listener->release();
    }
}

// Offers the scroll to the pointer handler first. If that returns true the scroll is used up;
// otherwise the keyboard listeners get it, without the location.
void EventDispatcher::handleMouseScroll(float lines, const Vec2& location) {
    if (m_textInputTarget != nullptr || lines == 0) {
        return;
    }
    if (m_pointerScroll) {
        // A copy: the handler may replace itself while it runs.
        const PointerScrollHandler handler = m_pointerScroll;
        // Counts as a dispatch, so listeners the handler removes stay listed until it has
        // returned.
        ++m_dispatchDepth;
        const bool taken = handler(location, lines);
        endDispatch();
        if (taken) return;
    }
    handleMouseScroll(lines);
}

void EventDispatcher::releaseAllKeys() {
    // The front is read anew each round, since handlers may change the list while a release is
    // dispatched.
    while (!m_pressedKeys.empty()) {
        handleKeyReleased(m_pressedKeys.front());
    }
}

bool EventDispatcher::isKeyPressed(KeyCode key) const {
    return std::find(m_pressedKeys.begin(), m_pressedKeys.end(), key) != m_pressedKeys.end();
}

void EventDispatcher::handleTextInput(const std::string& text) {
    // Text has no listener to fall back on: without a target it is dropped.
    if (m_textInputTarget != nullptr && !text.empty()) {
        m_textInputTarget->insertText(text);
    }
}

}  // namespace engine
