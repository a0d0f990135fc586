// Delivers touches and keys to listeners, and typed text to the focused text-input target.
//
//   auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
//   dispatcher->addEventListenerWithSceneGraphPriority(listener, this);
//   dispatcher->handleTouchBegan({512, 384});   // what a view (or a test stage) feeds in
#pragma once

#include <engine/base/Touch.h>
#include <engine/base/Types.h>
#include <engine/events/KeyCode.h>
#include <engine/scene/NodeWatcher.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Event;
class EventListener;
class EventListenerTouchOneByOne;
class Node;
class TextInputTarget;

// Touch order: fixed priorities below 0 (lowest first), then scene-graph listeners in drawing
// order, topmost first (global z, then tree order), then fixed priorities of 0 and above. A
// scene-graph listener hears touches only while its node is running in the running scene and
// neither it nor an ancestor is hidden or scaled to 0. Listeners added during a dispatch take part
// from the next touch; removed ones are not called again. Listeners are retained while registered.
// A listener holding the touch hears a cancel when it is removed, or when its node stops running,
// before the touch ends: whatever it keeps for the press is reset, so it takes the next touch.
class EventDispatcher : public NodeWatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    // One holding the touch hears a cancel first.
    void removeEventListener(EventListener* listener);
    // As above, telling nobody: for an owner being destroyed, whose callbacks must not run any more.
    void forgetEventListener(EventListener* listener);
    // The listeners bound to `node` (a node's cleanup calls this); one holding the touch hears a cancel.
    void removeEventListenersForTarget(const Node* node);
    // As above, telling nobody: for a node being destroyed, whose callbacks must not run any more.
    void forgetEventListenersForTarget(const Node* node);
    // What a node's cleanup and destruction tell every dispatcher: the two calls above.
    void nodeCleanedUp(const Node* node) override { removeEventListenersForTarget(node); }
    void nodeDestroyed(const Node* node) override { forgetEventListenersForTarget(node); }
    void removeAllEventListeners();
    size_t getListenerCount() const;

    // ---- input, fed by the view or a test stage; locations in design units, y up ----
    // Returns whether a listener claimed the touch. A new touch cancels one still held.
    bool handleTouchBegan(const Vec2& location);
    void handleTouchMoved(const Vec2& location);
    void handleTouchEnded(const Vec2& location);
    void handleTouchCancelled();
    bool isTouchActive() const { return m_touchActive; }
    // Whether a touch, key or cancel is being delivered to listeners right now.
    bool isDispatching() const { return m_dispatchDepth > 0; }

    // While a text-input target has the focus, keys go to it alone.
    void handleKeyPressed(KeyCode key);
    void handleKeyReleased(KeyCode key);
    // The mouse wheel turned by `lines` (> 0: towards the end of a text); keyboard listeners hear it.
    void handleMouseScroll(float lines);
    // The same with the pointer over `location`: what lies under it (a scroll view) may take the
    // turn first; when it does, keyboard listeners do not hear it.
    void handleMouseScroll(float lines, const Vec2& location);
    // Who takes a turn of the wheel at a location, returning whether it did (the scroll views put
    // themselves here). One at a time; an empty function leaves the wheel to keyboard listeners.
    using PointerScrollHandler = std::function<bool(const Vec2& location, float lines)>;
    void setPointerScrollHandler(PointerScrollHandler handler) { m_pointerScroll = std::move(handler); }
    // Tells the listeners every held key was released (the window lost the focus).
    void releaseAllKeys();
    bool isKeyPressed(KeyCode key) const;
    // UTF-8 text typed or pasted; goes to the focused text-input target, if any.
    void handleTextInput(const std::string& text);

    void setTextInputTarget(TextInputTarget* target) { m_textInputTarget = target; }
    TextInputTarget* getTextInputTarget() const { return m_textInputTarget; }

private:
    void addListener(EventListener* listener, Node* node, int priority);
    void collectTouchListeners(std::vector<EventListener*>& out) const;
    void collectKeyboardListeners(std::vector<EventListener*>& out) const;
    void dispatchKey(KeyCode key, bool pressed);
    void endDispatch();
    using TouchCallback = std::function<void(Touch*, Event*)>;
    void finishTouch(TouchCallback EventListenerTouchOneByOne::*callback);
    // Marks a listener removed; returns whether it held the touch and should hear a cancel.
    bool unregister(EventListener* listener);
    // Tells listeners that lost the touch through a removal; retained by the caller's list.
    void cancelDropped(const std::vector<EventListenerTouchOneByOne*>& dropped);
    void removeWhere(const Node* node, bool all, bool tell);
    void removeOne(EventListener* listener, bool tell);
    void purgeRemoved();
    void releaseClaimers();
    bool holdsTouch(const EventListenerTouchOneByOne* listener) const;
    // Claimers whose node left the running tree hear a cancel and let the touch go.
    void cancelStoppedClaimers();
    bool isHittable(const EventListener* listener) const;

    std::vector<EventListener*> m_listeners;
    unsigned long m_nextOrder = 0;
    int m_dispatchDepth = 0;
    bool m_hasRemoved = false;

    Touch m_touch;
    int m_touchId = 0;
    bool m_touchActive = false;
    std::vector<EventListenerTouchOneByOne*> m_claimers;  // retained
    // The claimers of a touch being ended, while they hear it; null once told.
    std::vector<EventListenerTouchOneByOne*> m_finishing;  // retained
    // The listener in its onTouchBegan, and whether it was removed there.
    EventListenerTouchOneByOne* m_claiming = nullptr;
    bool m_claimingRemoved = false;

    std::vector<KeyCode> m_pressedKeys;
    TextInputTarget* m_textInputTarget = nullptr;
    PointerScrollHandler m_pointerScroll;
};

}  // namespace engine
