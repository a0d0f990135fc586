// A clipped view onto a larger inner container that the player drags, with inertia and bounce.
//
//   auto* help = engine::ui::ScrollView::create();
//   help->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
//   help->setContentSize({800, 470});               // the view
//   help->setInnerContainerSize({800, 3000});       // the content, shown from its top
//   help->addChild(paragraph);                      // goes into the inner container
//   help->addEventListener([](engine::Ref*, engine::ui::ScrollView::EventType e) { ... });
#pragma once

#include <engine/ui/Layout.h>

#include <cstdint>
#include <deque>

namespace engine::ui {

// Anchored at its lower-left corner, clipping and touchable from creation. A press on a child
// widget still reaches the child; once the finger has moved far enough along the scrolling
// direction the view takes the drag over and the child's press is cancelled. The mouse wheel over
// it scrolls it (a view that scrolls across only turns the wheel into a sideways move); a view
// already at its end leaves the wheel to a view around it, or to the scene's keys.
class ScrollView : public Layout {
    ENGINE_CREATABLE;

public:
    enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };
    enum class EventType {
        SCROLL_TO_TOP, SCROLL_TO_BOTTOM, SCROLL_TO_LEFT, SCROLL_TO_RIGHT, SCROLLING,
        BOUNCE_TOP, BOUNCE_BOTTOM, BOUNCE_LEFT, BOUNCE_RIGHT,
        // Sent on every change of the inner container's position, jumps included.
        CONTAINER_MOVED,
        SCROLLING_BEGAN, SCROLLING_ENDED, AUTOSCROLL_ENDED
    };
    using Callback = std::function<void(Ref* sender, EventType type)>;

    static ScrollView* create();
    bool init() override;

    void setDirection(Direction direction);
    Direction getDirection() const { return m_direction; }

    // Children go into the inner container.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // The content's container, laid out.
    Layout* getInnerContainer() const;
    // Never smaller than the view; the top-left corner of the content stays where it was.
    virtual void setInnerContainerSize(const Size& size);
    // Both getters bring a pending layout of the content up to date first.
    const Size& getInnerContainerSize() const;
    // The inner container's lower-left corner in the view's space.
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;
    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    // 0 shows the top (or left) end, 100 the other end.
    void jumpToPercentVertical(float percent);
    void jumpToPercentHorizontal(float percent);
    void scrollToTop(float seconds, bool attenuated = true);
    void scrollToBottom(float seconds, bool attenuated = true);
    void scrollToLeft(float seconds, bool attenuated = true);
    void scrollToRight(float seconds, bool attenuated = true);
    void scrollToPercentVertical(float percent, float seconds, bool attenuated = true);
    void scrollToPercentHorizontal(float percent, float seconds, bool attenuated = true);
    // Moves the inner container to `position` over `seconds` (0: at once).
    void scrollToPosition(const Vec2& position, float seconds, bool attenuated = true);
    void stopAutoScroll();
    bool isAutoScrolling() const { return m_auto.active; }
    bool isScrolling() const { return m_dragging; }

    void setBounceEnabled(bool enabled) { m_bounce = enabled; }
    bool isBounceEnabled() const { return m_bounce; }
    void setInertiaScrollEnabled(bool enabled) { m_inertia = enabled; }
    bool isInertiaScrollEnabled() const { return m_inertia; }
    void setScrollBarEnabled(bool enabled) { m_scrollBar = enabled; }
    bool isScrollBarEnabled() const { return m_scrollBar; }
    // Shows the scroll bar for a moment, as after a move.
    void refreshScrollBar();

    void addEventListener(Callback callback) { m_callback = std::move(callback); }

    // Design units the content moves for one line of the mouse wheel.
    static constexpr float kWheelLine = 48;
    // One turn of the wheel by `lines` (> 0: towards the end); false when the view cannot move
    // that way, so the turn goes on to what lies around it.
    virtual bool scrollByWheel(float lines);

    // A child left the inner container (null: all of them), however it was removed; the pointer
    // may no longer be valid and is only compared.
    virtual void onInnerChildRemoved(const Node* child) {}

    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform, uint32_t parentFlags) override;

protected:
    ScrollView() = default;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // Brings a layout of the content that was put off up to date; a plain scroll view has none.
    virtual void layOutIfNeeded() {}
    // The finger left the view; the default starts the inertia scroll or the bounce back.
    virtual void handleReleaseLogic(Touch* touch);
    // Nothing moves any more (after a release, an automatic scroll or a bounce).
    virtual void onScrollStopped() {}
    // The positions the inner container may rest at; subclasses may widen them.
    virtual void getScrollRange(Vec2& minimum, Vec2& maximum) const;
    // The finger's speed along the scrolling direction over its last moves, units per second.
    Vec2 getTouchMoveVelocity() const;
    // Starts the bounce back when the container lies outside its range; false when inside.
    bool startBounceBackIfNeeded();
    Vec2 clampToRange(const Vec2& position) const;
    void emit(EventType type);
    void onSizeChanged() override;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void copyClonedWidgetChildren(const Widget* model) override;

private:
    struct AutoScroll {
        bool active = false;
        Vec2 start;
        Vec2 target;
        float duration = 0;
        float elapsed = 0;
        bool attenuated = true;
        bool bounce = false;
    };
    struct MoveSample {
        Vec2 delta;
        int64_t timeMs;
    };

    Vec2 alongDirection(const Vec2& v) const;
    // The wheel's turn at a design point, to the innermost scroll view there that can move.
    static bool wheelAt(const Vec2& location, float lines);
    void moveInnerTo(const Vec2& position);
    void handlePress(Touch* touch);
    void handleMove(Touch* touch);
    void handleRelease(Touch* touch);
    void startAutoScroll(const Vec2& target, float seconds, bool attenuated, bool bounce);
    void finishAutoScroll();

    Layout* m_inner = nullptr;  // a child of this view
    Direction m_direction = Direction::BOTH;
    bool m_bounce = false;
    bool m_inertia = true;
    bool m_scrollBar = true;
    bool m_pressed = false;
    int m_pressTouchId = 0;
    bool m_dragging = false;
    RefPtr<Widget> m_pressedChild;
    // Rises with every new automatic scroll, so a step can tell that a callback replaced it.
    unsigned m_autoGeneration = 0;
    std::deque<MoveSample> m_samples;
    AutoScroll m_auto;
    float m_scrollBarShown = 0;  // seconds left to show the bar
    Callback m_callback;
};

}  // namespace engine::ui
