/*
 * Scrolls content larger than the view by moving one inner container inside it; children added to
 * the view land in that container. Drags, wheel turns, jumps and timed scrolls all end in
 * moveInnerTo, which moves the container, shows the scroll bar and reports CONTAINER_MOVED.
 * Touches come from the view's own listener or from a child through interceptTouchEvent, and both
 * run through handlePress, handleMove and handleRelease. A release may start a timed scroll, which
 * update advances frame by frame. Listeners can start or stop scrolls from inside a callback, and
 * a changed m_autoGeneration tells the interrupted code to give up.
 */
#include <engine/ui/ScrollView.h>

#include <engine/base/Clock.h>
#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/base/Touch.h>
#include <engine/render/Renderer.h>

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

// How far a finger moves along the scrolling direction before the view takes the drag over.
constexpr float kDragThreshold = 10;
// Moves older than this do not count towards the release speed.
constexpr int64_t kVelocityWindowMs = 100;
constexpr float kInertiaSeconds = 0.8f;
constexpr float kMinimumInertiaSpeed = 50;
constexpr float kBounceSeconds = 0.3f;
constexpr float kScrollBarSeconds = 0.8f;
constexpr float kScrollBarWidth = 4;

// The inner container tells its view when children leave it, whoever removes them.
class InnerContainer : public Layout {
public:
    static InnerContainer* create(ScrollView* owner) { return engine::create<InnerContainer>(owner); }
    explicit InnerContainer(ScrollView* owner) : m_owner(owner) {}
    void removeChild(Node* child, bool cleanup = true) override {
        Layout::removeChild(child, cleanup);
        m_owner->onInnerChildRemoved(child);
    }
    void removeAllChildrenWithCleanup(bool cleanup) override {
        Layout::removeAllChildrenWithCleanup(cleanup);
        // nullptr stands for all children at once rather than for one of them.
        m_owner->onInnerChildRemoved(nullptr);
    }

private:
    ScrollView* m_owner = nullptr;
};

}  // namespace

ScrollView* ScrollView::create() {
    return engine::create<ScrollView>();
}

bool ScrollView::init() {
    if (!Layout::init()) return false;
    m_inner = InnerContainer::create(this);
    // Positions are measured at the container's bottom-left corner, which getScrollRange relies
    // on. addPart attaches the container to the view itself, where addChild would try to put it
    // into m_inner.
    m_inner->setAnchorPoint({0, 0});
    addPart(m_inner, 0);
    setClippingEnabled(true);
    setTouchEnabled(true);
    scheduleUpdate();
    return true;
}

void ScrollView::setDirection(Direction direction) {
    if (direction == m_direction) return;
    m_direction = direction;
    // Lists lay their items out along the direction, and the range to scroll follows it.
    onSizeChanged();
}

void ScrollView::addChild(Node* child) { m_inner->addChild(child); }
void ScrollView::addChild(Node* child, int localZOrder) { m_inner->addChild(child, localZOrder); }
void ScrollView::addChild(Node* child, int localZOrder, int tag) { m_inner->addChild(child, localZOrder, tag); }
void ScrollView::addChild(Node* child, int localZOrder, const std::string& name) {
    m_inner->addChild(child, localZOrder, name);
}

void ScrollView::removeChild(Node* child, bool cleanup) {
    if (child && child->getParent() == m_inner) {
        m_inner->removeChild(child, cleanup);
    } else {
        Layout::removeChild(child, cleanup);
    }
}

// Empties the content only; the inner container stays, as later calls use it without a check.
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) { m_inner->removeAllChildrenWithCleanup(cleanup); }

// The layout is a cache of where the content goes, so bringing it up to date does not change what
// a reader of the view sees.
Layout* ScrollView::getInnerContainer() const {
    const_cast<ScrollView*>(this)->layOutIfNeeded();
    return m_inner;
}

const Size& ScrollView::getInnerContainerSize() const {
    const_cast<ScrollView*>(this)->layOutIfNeeded();
    return m_inner->getContentSize();
}

const Vec2& ScrollView::getInnerContainerPosition() const {
    const_cast<ScrollView*>(this)->layOutIfNeeded();
    return m_inner->getPosition();
}

// The container is made at least as large as the view on each axis, so with little content both
// limits of the range are 0.
void ScrollView::setInnerContainerSize(const Size& size) {
    const Size& view = getContentSize();
    const Size grown(std::max(size.width, view.width), std::max(size.height, view.height));
    // A copy, because setContentSize changes the original. onSizeChanged passes that same size in
    // by reference, so grown has to be computed before the call as well.
    const Size old = m_inner->getContentSize();
    m_inner->setContentSize(grown);
    // The content's top-left corner stays put.
    Vec2 position = m_inner->getPosition();
    // Positions count upwards from the bottom, so a taller container has to start lower. Going
    // from 500 to 800 high at y -200 gives y -500, and the top edge stays at 300.
    position.y += old.height - grown.height;
    moveInnerTo(clampToRange(position));
}

void ScrollView::onSizeChanged() {
    Layout::onSizeChanged();
    if (m_inner) setInnerContainerSize(m_inner->getContentSize());
}

// Neither clamps the position nor stops a timed scroll; one under way sets its own position again
// at the next update.
void ScrollView::setInnerContainerPosition(const Vec2& position) { moveInnerTo(position); }

// The container's position runs from minimum to 0 on each axis. With a view 300 high and content
// 1000 high, y -700 shows the top and y 0 the bottom; x 0 shows the left edge and minimum.x the
// right. Capping minimum at 0 also gives std::clamp the ordered bounds it needs.
void ScrollView::getScrollRange(Vec2& minimum, Vec2& maximum) const {
    const Size& view = getContentSize();
    const Size& inner = m_inner->getContentSize();
    minimum = {std::min(0.0f, view.width - inner.width), std::min(0.0f, view.height - inner.height)};
    maximum = {0, 0};
}

Vec2 ScrollView::clampToRange(const Vec2& position) const {
    Vec2 minimum, maximum;
    getScrollRange(minimum, maximum);
    return {std::clamp(position.x, minimum.x, maximum.x), std::clamp(position.y, minimum.y, maximum.y)};
}

Vec2 ScrollView::alongDirection(const Vec2& v) const {
    switch (m_direction) {
    case Direction::VERTICAL: return {0, v.y};
    case Direction::HORIZONTAL: return {v.x, 0};
    case Direction::BOTH: return v;
    case Direction::NONE: break;
    }
    return Vec2::ZERO;
}

void ScrollView::moveInnerTo(const Vec2& position) {
    // An unchanged position neither reports a move nor brings the scroll bar back.
    if (position == m_inner->getPosition()) return;
    m_inner->setPosition(position);
    m_scrollBarShown = kScrollBarSeconds;
    // The callback may drop the last reference to the view; this one keeps it alive until emit
    // returns.
    RefPtr<ScrollView> keep(this);
    emit(EventType::CONTAINER_MOVED);
}

void ScrollView::emit(EventType type) {
    if (m_callback) m_callback(this, type);
}

void ScrollView::jumpToTop() {
    Vec2 minimum, maximum;
    getScrollRange(minimum, maximum);
    // A timed scroll left running would pull the content back at the next update.
    stopAutoScroll();
    moveInnerTo({m_inner->getPosition().x, minimum.y});
}

void ScrollView::jumpToBottom() {
    stopAutoScroll();
    moveInnerTo({m_inner->getPosition().x, 0});
}

void ScrollView::jumpToLeft() {
    stopAutoScroll();
    moveInnerTo({0, m_inner->getPosition().y});
}

void ScrollView::jumpToRight() {
    Vec2 minimum, maximum;
    getScrollRange(minimum, maximum);
    stopAutoScroll();
    moveInnerTo({minimum.x, m_inner->getPosition().y});
}

// 0 is the top and 100 the bottom: with a minimum of -700, 25 gives -700 + 700 * 25 / 100 = -525.
void ScrollView::jumpToPercentVertical(float percent) {
    Vec2 minimum, maximum;
    getScrollRange(minimum, maximum);
    stopAutoScroll();
    moveInnerTo({m_inner->getPosition().x, minimum.y + (maximum.y - minimum.y) * percent / 100});
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    Vec2 minimum, maximum;
    getScrollRange(minimum, maximum);
    stopAutoScroll();
    moveInnerTo({maximum.x + (minimum.x - maximum.x) * percent / 100, m_inner->getPosition().y});
}

void ScrollView::scrollToTop(float seconds, bool attenuated) { scrollToPercentVertical(0, seconds, attenuated); }
void ScrollView::scrollToBottom(float seconds, bool attenuated) { scrollToPercentVertical(100, seconds, attenuated); }
void ScrollView::scrollToLeft(float seconds, bool attenuated) { scrollToPercentHorizontal(0, seconds, attenuated); }
void ScrollView::scrollToRight(float seconds, bool attenuated) { scrollToPercentHorizontal(100, seconds, attenuated); }

// Percent is not limited here. At 110 with a minimum of -700 the target is y 70, past the bottom
// end, and finishAutoScroll springs the content back once it gets there.
void ScrollView::scrollToPercentVertical(float percent, float seconds, bool attenuated) {
    Vec2 minimum, maximum;
    getScrollRange(minimum, maximum);
    scrollToPosition({m_inner->getPosition().x, minimum.y + (maximum.y - minimum.y) * percent / 100}, seconds,
                     attenuated);
}

void ScrollView::scrollToPercentHorizontal(float percent, float seconds, bool attenuated) {
    Vec2 minimum, maximum;
    getScrollRange(minimum, maximum);
    scrollToPosition({maximum.x + (minimum.x - maximum.x) * percent / 100, m_inner->getPosition().y}, seconds,
                     attenuated);
}

void ScrollView::scrollToPosition(const Vec2& position, float seconds, bool attenuated) {
    startAutoScroll(position, seconds, attenuated, false);
}

// Replaces whatever scroll was running; the new generation number tells code still waiting for a
// callback to return that its own scroll is over.
void ScrollView::startAutoScroll(const Vec2& target, float seconds, bool attenuated, bool bounce) {
    ++m_autoGeneration;
    // The move happens at once but still ends through finishAutoScroll, so listeners get
    // AUTOSCROLL_ENDED as after a timed scroll. It also keeps a zero duration out of the division
    // in update.
    if (seconds <= 0) {
        m_auto.active = false;
        const unsigned generation = m_autoGeneration;
        moveInnerTo(target);
        // A listener may have started another scroll from inside the move.
        if (generation == m_autoGeneration) {
            m_auto.bounce = bounce;
            finishAutoScroll();
        }
        return;
    }
    m_auto = AutoScroll{true, m_inner->getPosition(), target, seconds, 0, attenuated, bounce};
}

void ScrollView::stopAutoScroll() {
    ++m_autoGeneration;
    m_auto.active = false;
}

void ScrollView::update(float dt) {
    layOutIfNeeded();
    if (m_scrollBarShown > 0) m_scrollBarShown = std::max(0.0f, m_scrollBarShown - dt);
    if (!m_auto.active) return;
    m_auto.elapsed += dt;
    float progress = std::min(1.0f, m_auto.elapsed / m_auto.duration);
    // Eases out: the distance left shrinks with the cube of the time left. Halfway through, 1 -
    // 0.5 * 0.5 * 0.5 = 0.875 of the way is done.
    if (m_auto.attenuated) progress = 1 - std::pow(1 - progress, 3.0f);
    const unsigned generation = m_autoGeneration;
    // Read before the move, whose listener may put another scroll into m_auto.
    const bool done = m_auto.elapsed >= m_auto.duration;
    moveInnerTo(m_auto.start + (m_auto.target - m_auto.start) * progress);
    if (generation != m_autoGeneration) return;
    if (done) finishAutoScroll();
}

// Ends in one of three ways: a listener has started or stopped a scroll meanwhile and nothing more
// is done; content out of range springs back; or it is at rest and onScrollStopped runs. A bounce
// is not followed by a second one.
void ScrollView::finishAutoScroll() {
    const bool wasBounce = m_auto.bounce;
    m_auto.active = false;
    const unsigned generation = m_autoGeneration;
    RefPtr<ScrollView> keep(this);
    emit(EventType::AUTOSCROLL_ENDED);
    if (generation != m_autoGeneration) return;
    if (!wasBounce && startBounceBackIfNeeded()) return;
    onScrollStopped();
}

// Returns true once a spring back has been started, and the caller then leaves the content to it.
// m_bounce plays no part, so content that code has placed past an end comes back too.
bool ScrollView::startBounceBackIfNeeded() {
    const Vec2 position = m_inner->getPosition();
    const Vec2 inside = clampToRange(position);
    if (inside == position) return false;
    if (inside.y > position.y) emit(EventType::BOUNCE_BOTTOM);
    if (inside.y < position.y) emit(EventType::BOUNCE_TOP);
    if (inside.x > position.x) emit(EventType::BOUNCE_RIGHT);
    if (inside.x < position.x) emit(EventType::BOUNCE_LEFT);
    startAutoScroll(inside, kBounceSeconds, true, true);
    return true;
}

// Without the check below, a child that lets the touch through would have each move applied twice,
// once by way of the child and once from the view's own listener.
bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
    // A child already handed this touch over through interceptTouchEvent.
    if (m_pressed && touch->getId() == m_pressTouchId) return false;
    if (!Layout::onTouchBegan(touch, event)) return false;
    handlePress(touch);
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
    Layout::onTouchMoved(touch, event);
    handleMove(touch);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
    Layout::onTouchEnded(touch, event);
    handleRelease(touch);
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    Layout::onTouchCancelled(touch, event);
    handleRelease(touch);
}

// Brings in touches that began on a descendant widget, so a drag that starts on a button still
// scrolls the view. The sender is remembered for handleMove, which cancels its press.
void ScrollView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    Layout::interceptTouchEvent(event, sender, touch);
    if (!isTouchEnabled() || !isEnabled()) return;
    switch (event) {
    case TouchEventType::BEGAN:
        m_pressedChild = sender;
        handlePress(touch);
        break;
    case TouchEventType::MOVED: handleMove(touch); break;
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED: handleRelease(touch); break;
    }
}

namespace {

// The scroll views in a running scene, for the wheel.
std::vector<ScrollView*>& liveViews() {
    static std::vector<ScrollView*> views;
    return views;
}

int depthOf(const Node* node) {
    int depth = 0;
    for (; node; node = node->getParent()) ++depth;
    return depth;
}

}  // namespace

void ScrollView::onEnter() {
    // Laid out before the first touch can reach the content.
    layOutIfNeeded();
    Layout::onEnter();
    // A bare pointer: onExit has to take it out again, or wheelAt would use a view that is gone.
    liveViews().push_back(this);
    Director::getInstance()->getEventDispatcher()->setPointerScrollHandler(&ScrollView::wheelAt);
}

bool ScrollView::wheelAt(const Vec2& location, float lines) {
    // Held by reference and in a list of its own, because the callbacks of a scroll may remove
    // views and so change liveViews.
    std::vector<RefPtr<ScrollView>> under;
    for (ScrollView* view : liveViews())
        if (view->isPressable() && view->hitTest(location) && view->isClippingParentContainsPoint(location))
            under.emplace_back(view);
    // Innermost first: a list on a page scrolls before the pages turn.
    std::stable_sort(under.begin(), under.end(),
                     [](const RefPtr<ScrollView>& a, const RefPtr<ScrollView>& b) { return depthOf(a.get()) > depthOf(b.get()); });
    // A view already at its end returns false and the turn passes outwards, so a list at its
    // bottom hands the wheel to the page around it.
    for (const RefPtr<ScrollView>& view : under)
        if (view->isRunning() && view->scrollByWheel(lines)) return true;
    return false;
}

bool ScrollView::scrollByWheel(float lines) {
    if (m_direction == Direction::NONE || m_dragging || lines == 0) return false;
    layOutIfNeeded();
    // Towards the end: the content moves up (a vertical view) or to the left (one across only).
    const float distance = lines * kWheelLine;
    // Counted from the target of a running scroll, so a turn of the wheel adds to it instead of
    // cutting it short.
    const Vec2 from = m_auto.active ? m_auto.target : m_inner->getPosition();
    const Vec2 step = m_direction == Direction::HORIZONTAL ? Vec2(-distance, 0) : Vec2(0, distance);
    const Vec2 to = clampToRange(from + step);
    if (to == from) return false;
    scrollToPosition(to, 0);
    return true;
}

void ScrollView::onExit() {
    // The press under way cannot end while the view is away; it must not block the next one.
    m_pressed = false;
    m_dragging = false;
    m_pressedChild = nullptr;
    m_samples.clear();
    auto& views = liveViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    // With m_pressed already cleared, a cancel sent during the exit returns early from
    // handleRelease and starts no glide or bounce.
    Layout::onExit();
}

// A finger put down stops the content where it is, even in the middle of a bounce;
// handleReleaseLogic then starts the spring back anew, drag or no drag.
void ScrollView::handlePress(Touch* touch) {
    m_pressTouchId = touch->getId();
    m_pressed = true;
    m_dragging = false;
    m_samples.clear();
    stopAutoScroll();
}

void ScrollView::handleMove(Touch* touch) {
    if (!m_pressed || m_direction == Direction::NONE) return;
    Vec2 delta = alongDirection(touch->getDelta());
    if (!m_dragging) {
        const Vec2 travelled = alongDirection(touch->getLocation() - touch->getStartLocation());
        // Measured from where the touch began, and only along the direction: in a vertical view a
        // swipe 30 sideways and 4 up is still a press.
        if (travelled.length() < kDragThreshold) return;
        m_dragging = true;
        // The view takes over: the child's press must not end in a tap.
        if (m_pressedChild) m_pressedChild->cancelPress();
        if (isHighlighted()) setHighlighted(false);
        emit(EventType::SCROLLING_BEGAN);
        // The travel held back so far is made up in one step, so the content catches up with the
        // finger.
        delta = travelled;
    }
    const Vec2 position = m_inner->getPosition();
    Vec2 target = position + delta;
    // The whole vector is tested, so in a view that scrolls both ways one axis past its end slows
    // both. From y 0 a further 8 gives y 4 with bounce on and y 0 without.
    if (clampToRange(target) != target) {
        // Past an end the content follows the finger at half speed, and only with bounce on.
        target = m_bounce ? position + delta * 0.5f : clampToRange(target);
    }
    // Records how far the content moves, after halving or clamping, so the release speed matches
    // what was on screen.
    m_samples.push_back({target - position, Clock::nowMs()});
    while (m_samples.size() > 1 && m_samples.back().timeMs - m_samples.front().timeMs > kVelocityWindowMs)
        m_samples.pop_front();
    moveInnerTo(target);
    emit(EventType::SCROLLING);
}

// Divides the distance of the recent samples by the time since the oldest of them, in units per
// second: 30 units with the first sample 60 ms ago give 500. After a rest longer than the window
// no sample counts, the span is 0 and so is the speed, and no glide follows.
Vec2 ScrollView::getTouchMoveVelocity() const {
    if (m_samples.empty()) return Vec2::ZERO;
    const int64_t now = Clock::nowMs();
    Vec2 total;
    int64_t first = now;
    for (const auto& sample : m_samples) {
        if (now - sample.timeMs > kVelocityWindowMs) continue;
        total += sample.delta;
        first = std::min(first, sample.timeMs);
    }
    const int64_t span = now - first;
    if (span <= 0) return Vec2::ZERO;
    return total * (1000.0f / static_cast<float>(span));
}

void ScrollView::handleRelease(Touch* touch) {
    if (!m_pressed) return;
    m_pressed = false;
    m_pressedChild = nullptr;
    const bool dragged = m_dragging;
    m_dragging = false;
    RefPtr<ScrollView> keep(this);
    if (dragged) emit(EventType::SCROLLING_ENDED);
    handleReleaseLogic(touch);
    // Only now, since handleReleaseLogic works out the speed from them.
    m_samples.clear();
}

void ScrollView::handleReleaseLogic(Touch*) {
    // Let go past an end: it springs back, whatever the finger's speed.
    if (startBounceBackIfNeeded()) return;
    const Vec2 velocity = alongDirection(getTouchMoveVelocity());
    if (m_inertia && velocity.length() >= kMinimumInertiaSpeed) {
        // An eased-out cubic starts at three times its average speed.
        const Vec2 travel = velocity * (kInertiaSeconds / 3);
        // At 600 units per second the travel is 600 * 0.8 / 3 = 160, and 3 * 160 / 0.8 gives 600
        // back as the starting speed, so the glide carries on at the finger's pace. Clamping the
        // target keeps it from running past an end.
        startAutoScroll(clampToRange(m_inner->getPosition() + travel), kInertiaSeconds, true, false);
        return;
    }
    onScrollStopped();
}

void ScrollView::refreshScrollBar() { m_scrollBarShown = kScrollBarSeconds; }

void ScrollView::visit(Renderer& renderer, const AffineTransform& parentTransform, uint32_t parentFlags) {
    layOutIfNeeded();
    Layout::visit(renderer, parentTransform, parentFlags);
    if (!m_scrollBar || m_scrollBarShown <= 0 || !isVisible()) return;
    const Size& view = getContentSize();
    const Size& inner = m_inner->getContentSize();
    const AffineTransform world = AffineTransform::concat(getNodeToParentTransform(), parentTransform);
    // The bar fades over the last 0.3 seconds of its time: with 0.15 left and full opacity the
    // alpha is 160 * 0.5 = 80.
    const uint8_t alpha = static_cast<uint8_t>(160 * std::min(1.0f, m_scrollBarShown / 0.3f) * getDisplayedOpacity() / 255);
    const Color4B color(128, 128, 128, alpha);
    const Vec2 position = m_inner->getPosition();
    if (m_direction != Direction::HORIZONTAL && inner.height > view.height) {
        // The bar is to the view as the view is to the content: 300 of 900 gives 100. At y -300
        // shown is 0.5, so the bar starts at 0.5 * 200 = 100. The test above keeps the divisor
        // from being 0.
        const float length = view.height * view.height / inner.height;
        const float shown = -position.y / (inner.height - view.height);  // 0 at the bottom end
        renderer.drawSolidRect(world, Rect(view.width - kScrollBarWidth - 2, shown * (view.height - length),
                                           kScrollBarWidth, length), color);
    }
    if (m_direction != Direction::VERTICAL && inner.width > view.width) {
        const float length = view.width * view.width / inner.width;
        const float shown = -position.x / (inner.width - view.width);
        renderer.drawSolidRect(world, Rect(shown * (view.width - length), 2, length, kScrollBarWidth), color);
    }
}

Widget* ScrollView::createCloneInstance() const { return ScrollView::create(); }

void ScrollView::copySpecialProperties(const Widget* model) {
    Layout::copySpecialProperties(model);
    if (auto* view = dynamic_cast<const ScrollView*>(model)) {
        // Written directly, without setDirection: copyProperties sets the size afterwards, and
        // that brings the range up to date.
        m_direction = view->m_direction;
        m_bounce = view->m_bounce;
        m_inertia = view->m_inertia;
        m_scrollBar = view->m_scrollBar;
        m_callback = view->m_callback;
    }
}

void ScrollView::copyClonedWidgetChildren(const Widget* model) {
    auto* view = dynamic_cast<const ScrollView*>(model);
    if (!view) return;
    // The model's content lives in its inner container, and so does the copy's.
    for (Node* child : view->m_inner->getChildren()) {
        if (Node* copy = cloneChild(child)) addChild(copy, child->getLocalZOrder());
    }
    // Size before position, because setInnerContainerSize shifts and clamps the position.
    setInnerContainerSize(view->getInnerContainerSize());
    setInnerContainerPosition(view->getInnerContainerPosition());
}

}  // namespace engine::ui
