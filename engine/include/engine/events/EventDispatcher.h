// Delivers touches and keys to listeners, and typed text to the focused text-input target.
//
//   auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
//   dispatcher->addEventListenerWithSceneGraphPriority(listener, this);
//   dispatcher->handleTouchBegan({512, 384});   // what a view (or a test stage) feeds in
#pragma once

#include <engine/base/Types.h>
#include <engine/events/KeyCode.h>
#include <engine/events/Touch.h>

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
class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    // The listeners bound to `node` (a node's cleanup and destructor call this).
    void removeEventListenersForTarget(const Node* node);
    void removeAllEventListeners();
    size_t getListenerCount() const;

    // ---- input, fed by the view or a test stage; locations in design units, y up ----
    // Returns whether a listener claimed the touch. A new touch cancels one still held.
    bool handleTouchBegan(const Vec2& location);
    void handleTouchMoved(const Vec2& location);
    void handleTouchEnded(const Vec2& location);
    void handleTouchCancelled();
    bool isTouchActive() const { return m_touchActive; }

    // While a text-input target has the focus, keys go to it alone.
    void handleKeyPressed(KeyCode key);
    void handleKeyReleased(KeyCode key);
    // The mouse wheel turned by `lines` (> 0: towards the end of a text); keyboard listeners hear it.
    void handleMouseScroll(float lines);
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
    void purgeRemoved();
    void releaseClaimers();
    bool isHittable(const EventListener* listener) const;

    std::vector<EventListener*> m_listeners;
    unsigned long m_nextOrder = 0;
    int m_dispatchDepth = 0;
    bool m_hasRemoved = false;

    Touch m_touch;
    int m_touchId = 0;
    bool m_touchActive = false;
    std::vector<EventListenerTouchOneByOne*> m_claimers;

    std::vector<KeyCode> m_pressedKeys;
    TextInputTarget* m_textInputTarget = nullptr;
};

}  // namespace engine
