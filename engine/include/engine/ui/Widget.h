// The base of the UI kit: a node that can be touched, enabled or disabled, and cloned.
//
//   auto* w = engine::ui::Widget::create();
//   w->setContentSize({200, 80});
//   w->setTouchEnabled(true);
//   w->addClickEventListener([](engine::Ref*) { ... });   // a tap released inside it
#pragma once

#include <engine/scene/Node.h>

#include <functional>
#include <vector>

namespace engine {

class EventListenerTouchOneByOne;
class Event;
class Touch;

namespace ui {

// A widget is hit inside its content rectangle, only while it, every ancestor and every clipping
// ancestor let the point through. It is anchored at its centre unless a subclass says otherwise.
// Touches a widget claims are also shown to its widget ancestors (interceptTouchEvent), so that a
// scroll view can take over a drag that began on a button inside it.
class Widget : public Node {
    ENGINE_CREATABLE;

public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
    enum class TextureResType { LOCAL, PLIST };
    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;
    using ClickCallback = std::function<void(Ref* sender)>;

    static Widget* create();
    bool init() override;

    // A disabled widget takes no touches and shows its disabled look.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // Not bright: the disabled look, while still taking touches if enabled.
    void setBright(bool bright);
    bool isBright() const { return m_bright; }
    // Pressed look.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_touchEnabled; }
    // On by default: a claimed touch does not reach what lies below.
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return m_swallowTouches; }
    // On by default: claimed touches are shown to widget ancestors too.
    void setPropagateTouchEvents(bool propagate) { m_propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return m_propagateTouchEvents; }

    void addTouchEventListener(TouchCallback callback) { m_touchCallback = std::move(callback); }
    // Runs when a touch that began on the widget is released on it.
    void addClickEventListener(ClickCallback callback) { m_clickCallback = std::move(callback); }
    // Acts as a whole tap on it would (a key standing for a button): BEGAN, the click, ENDED.
    // Nothing happens when it takes no taps (disabled or not touch-enabled).
    void activate();

    // Whether a point in world space lies in the content rectangle.
    virtual bool hitTest(const Vec2& worldPoint) const;
    // Whether every clipping ancestor shows that point.
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;

    // When true (the default for image-backed widgets), the size follows the widget's content;
    // setContentSize turns it off.
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return m_ignoreSize; }
    void setContentSize(const Size& size) override;

    // Location of the touch when it began, moved last, and ended, in world space.
    const Vec2& getTouchBeganPosition() const { return m_touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return m_touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return m_touchEndPosition; }

    // Edges of the content rectangle in the parent's space (ignoring rotation and scale).
    float getLeftBoundary() const;
    float getRightBoundary() const { return getLeftBoundary() + getContentSize().width; }
    float getBottomBoundary() const;
    float getTopBoundary() const { return getBottomBoundary() + getContentSize().height; }

    // The nearest ancestor that is a widget; null when none.
    Widget* getWidgetParent() const;

    // A deep copy: this widget's kind and settings and, recursively, its children: widgets, labels,
    // sprites and plain nodes (other kinds are left out, with a line in the log). The widget's own
    // parts are not copied; the copy makes its own. Autoreleased.
    Widget* clone() const;

    // Adds a child that is part of the widget's own look (a title, an image, an inner container).
    void addPart(Node* part, int localZOrder);
    bool isPart(const Node* child) const;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // Seen by widget ancestors of the widget that claimed a touch; the default passes it upwards.
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    // Ends the press of a touch an ancestor took over: no click, a CANCELED event.
    void cancelPress();

    // Registers the touch listener again when a cleanup (removal from a parent) dropped it.
    void onEnter() override;
    // Ends a press under way as a cancel.
    void onExit() override;

    ~Widget() override;

protected:
    Widget();

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    // The look for the current state; subclasses switch their images.
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    // After the content size changed.
    virtual void onSizeChanged() {}

    // Cloning: a fresh instance of the same kind, then its own settings copied from `model`.
    virtual Widget* createCloneInstance() const;
    virtual void copySpecialProperties(const Widget* model) {}
    virtual void copyClonedWidgetChildren(const Widget* model);
    // A copy of any child a template holds (see clone); null for a kind that cannot be copied.
    static Node* cloneChild(const Node* model);
    void copyProperties(const Widget* model);

    // The release of a press that counts as a tap.
    virtual void releaseUpEvent();
    // Enabled, taking touches, running, and neither it nor an ancestor hidden or scaled to 0.
    bool isPressable() const;
    // Lets subclasses resize without turning content adaptation off.
    void setContentSizeKeepingAdapt(const Size& size);
    void updateLook();

private:
    void propagate(TouchEventType event, Touch* touch);

    bool m_enabled = true;
    bool m_bright = true;
    bool m_highlighted = false;
    bool m_touchEnabled = false;
    bool m_swallowTouches = true;
    bool m_propagateTouchEvents = true;
    bool m_ignoreSize = false;
    // The touch under way was handed to an ancestor: its release is not a tap.
    bool m_pressCancelled = false;
    // The touch this widget claimed, until it ends or is cancelled (the dispatcher's, long-lived).
    Touch* m_heldTouch = nullptr;
    Vec2 m_touchBeganPosition;
    Vec2 m_touchMovePosition;
    Vec2 m_touchEndPosition;
    TouchCallback m_touchCallback;
    ClickCallback m_clickCallback;
    RefPtr<EventListenerTouchOneByOne> m_listener;
    std::vector<const Node*> m_parts;  // children, compared only
};

}  // namespace ui
}  // namespace engine
