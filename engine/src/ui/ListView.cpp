/*
 * Lines up widgets in a row or column inside a ScrollView's inner container and can snap an item
 * to a chosen point when scrolling stops. m_items holds the order, and changes to it only request
 * a layout. doLayout() then measures the items, sizes the inner container and places them, and
 * queries that need current positions run it early through layOutIfNeeded(). Jumping, scrolling
 * and snapping share positionForItem(), which turns an item and a point of the view into a
 * container position that the callers clamp to the scroll range.
 */
#include <engine/ui/ListView.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::ui {

ListView* ListView::create() {
    return engine::create<ListView>();
}

bool ListView::init() {
    if (!ScrollView::init()) return false;
    setDirection(Direction::VERTICAL);
    return true;
}

void ListView::pushBackCustomItem(Widget* item) { insertCustomItem(item, static_cast<int>(m_items.size())); }

void ListView::insertCustomItem(Widget* item, int index) {
    if (!item) return;
    // An index out of range is moved to the nearer end: with three items, -2 inserts at the front
    // and 9 at the back.
    index = std::clamp(index, 0, static_cast<int>(m_items.size()));
    m_items.insert(m_items.begin() + index, item);
    ScrollView::addChild(item);
    requestDoLayout();
}

void ListView::removeItem(int index) {
    Widget* item = getItem(index);
    if (!item) return;
    // The item leaves m_items before it leaves the container, so if the removal reports back to
    // onInnerChildRemoved() the item is no longer found there and nothing is erased twice.
    m_items.erase(m_items.begin() + index);
    ScrollView::removeChild(item, true);
    requestDoLayout();
}

// On an empty list the index is -1, for which getItem() returns null, so nothing happens.
void ListView::removeLastItem() { removeItem(static_cast<int>(m_items.size()) - 1); }

void ListView::removeAllItems() {
    m_items.clear();
    ScrollView::removeAllChildrenWithCleanup(true);
    requestDoLayout();
}

const std::vector<Widget*>& ListView::getItems() const {
    const_cast<ListView*>(this)->layOutIfNeeded();
    return m_items;
}

Widget* ListView::getItem(int index) const {
    const_cast<ListView*>(this)->layOutIfNeeded();
    if (index < 0 || index >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[static_cast<size_t>(index)];
}

// Gives -1 for a widget that is not an item, null included. Unlike getItem() it needs no layout,
// as only the order matters.
int ListView::getIndex(const Widget* item) const {
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// Keeps m_items in step when a child is taken out of the container by another way than
// removeItem(). A null child stands for all of them.
void ListView::onInnerChildRemoved(const Node* child) {
    if (!child) {
        m_items.clear();
    } else {
        auto it = std::find(m_items.begin(), m_items.end(), child);
        if (it == m_items.end()) return;
        m_items.erase(it);
    }
    requestDoLayout();
}

void ListView::setItemsMargin(float margin) {
    m_margin = margin;
    requestDoLayout();
}

void ListView::setGravity(Gravity gravity) {
    m_gravity = gravity;
    requestDoLayout();
}

void ListView::onSizeChanged() {
    ScrollView::onSizeChanged();
    // The size can be set before the inner container exists, and then there is nothing to lay out.
    if (getInnerContainer()) requestDoLayout();
}

void ListView::layOutIfNeeded() {
    // The second flag stops a query made while the container is being resized from starting a
    // layout inside the running one.
    if (m_layoutDirty && !m_layingOut) doLayout();
}

void ListView::doLayout() {
    m_layoutDirty = false;
    const bool vertical = getDirection() != Direction::HORIZONTAL;
    float length = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Rect box = m_items[i]->getBoundingBox();
        // The margin goes between items, not before the first: heights 30, 40 and 50 with a margin
        // of 5 give 30 + 45 + 55 = 130.
        length += (vertical ? box.size.height : box.size.width) + (i > 0 ? m_margin : 0);
    }
    const Size& view = getContentSize();
    // While this flag is set, the setInnerContainerSize() override leaves the items alone, so they
    // are placed once, by the call at the end.
    m_layingOut = true;
    setInnerContainerSize(vertical ? Size(view.width, length) : Size(length, view.height));
    m_layingOut = false;
    placeItems();
}

void ListView::setInnerContainerSize(const Size& size) {
    ScrollView::setInnerContainerSize(size);
    if (!m_layingOut) placeItems();
}

void ListView::placeItems() {
    const bool vertical = getDirection() != Direction::HORIZONTAL;
    // The size is read back from the container rather than taken from the summed length, so the
    // items follow whatever size the base class really set.
    const Size& inner = getInnerContainerSize();
    // A column fills downwards from the top edge, as y grows upwards. In a container 130 high with
    // a margin of 5, items 30 and 40 high get their lower edges at 100 and 55.
    float cursor = vertical ? inner.height : 0;
    for (Widget* item : m_items) {
        const Rect box = item->getBoundingBox();
        Vec2 origin;
        if (vertical) {
            cursor -= box.size.height;
            // Centring across the list is the fallback for each gravity value that the two tests
            // below do not match.
            float x = (inner.width - box.size.width) / 2;
            if (m_gravity == Gravity::LEFT) x = 0;
            if (m_gravity == Gravity::RIGHT) x = inner.width - box.size.width;
            origin = {x, cursor};
            cursor -= m_margin;
        } else {
            float y = (inner.height - box.size.height) / 2;
            if (m_gravity == Gravity::BOTTOM) y = 0;
            if (m_gravity == Gravity::TOP) y = inner.height - box.size.height;
            origin = {cursor, y};
            cursor += box.size.width + m_margin;
        }
        // The item is moved by the gap between its box and the wanted corner, which works for any
        // anchor point because the position itself is never assumed to be a corner.
        item->setPosition(item->getPosition() + (origin - box.origin));
    }
}

// Finds the container position that puts a point of the item on a point of the view, both given as
// ratios. With a view 200 high and an item at y 300, 40 high, ratios of 0.5 give 100 - 320 = -220.
// An axis the list does not scroll on keeps its present value. The result is not clamped, and the
// item must already be laid out.
Vec2 ListView::positionForItem(const Widget* item, const Vec2& positionRatio, const Vec2& itemAnchor) const {
    const Rect box = item->getBoundingBox();
    const Vec2 itemPoint(box.origin.x + box.size.width * itemAnchor.x, box.origin.y + box.size.height * itemAnchor.y);
    const Size& view = getContentSize();
    const Vec2 viewPoint(view.width * positionRatio.x, view.height * positionRatio.y);
    Vec2 position = getInnerContainerPosition();
    const Vec2 wanted = viewPoint - itemPoint;
    if (getDirection() != Direction::HORIZONTAL) position.y = wanted.y;
    if (getDirection() != Direction::VERTICAL) position.x = wanted.x;
    return position;
}

void ListView::getScrollRange(Vec2& minimum, Vec2& maximum) const {
    const_cast<ListView*>(this)->layOutIfNeeded();
    ScrollView::getScrollRange(minimum, maximum);
    if (m_magnetic == MagneticType::NONE || !m_magneticOutOfBoundary || m_items.empty()) return;
    // Far enough that the first and the last item can reach the magnetic point.
    for (const Widget* end : {m_items.front(), m_items.back()}) {
        // The near edge, centre and far edge are all tried, so the range does not depend on
        // magneticRatio(), which for BOTH_END changes with the scroll position.
        for (const Vec2& ratio : {Vec2(0, 0), Vec2(0.5f, 0.5f), Vec2(1, 1)}) {
            const Vec2 p = positionForItem(end, ratio, ratio);
            minimum = {std::min(minimum.x, p.x), std::min(minimum.y, p.y)};
            maximum = {std::max(maximum.x, p.x), std::max(maximum.y, p.y)};
        }
    }
}

Widget* ListView::getClosestItemToPositionInCurrentView(const Vec2& positionRatio, const Vec2& itemAnchor) const {
    const_cast<ListView*>(this)->layOutIfNeeded();
    const Size& view = getContentSize();
    // Subtracting the container's position turns the point of the view into the container's
    // coordinates, in which the item boxes are measured.
    const Vec2 target = Vec2(view.width * positionRatio.x, view.height * positionRatio.y) - getInnerContainerPosition();
    Widget* closest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (Widget* item : m_items) {
        const Rect box = item->getBoundingBox();
        const Vec2 point(box.origin.x + box.size.width * itemAnchor.x, box.origin.y + box.size.height * itemAnchor.y);
        Vec2 offset = point - target;
        // Distance across the list is ignored, so a narrow or off-centre item is not at a
        // disadvantage.
        if (getDirection() == Direction::VERTICAL) offset.x = 0;
        if (getDirection() == Direction::HORIZONTAL) offset.y = 0;
        const float distance = offset.length();
        // The strict comparison lets the earlier item win a tie. An empty list leaves the result
        // null.
        if (distance < best) {
            best = distance;
            closest = item;
        }
    }
    return closest;
}

Widget* ListView::getCenterItemInCurrentView() const {
    return getClosestItemToPositionInCurrentView({0.5f, 0.5f}, {0.5f, 0.5f});
}

void ListView::jumpToItem(int index, const Vec2& positionRatio, const Vec2& itemAnchor) {
    Widget* item = getItem(index);
    if (!item) return;
    // A scroll still running would move the container away from the new position.
    stopAutoScroll();
    setInnerContainerPosition(clampToRange(positionForItem(item, positionRatio, itemAnchor)));
}

void ListView::scrollToItem(int index, const Vec2& positionRatio, const Vec2& itemAnchor) {
    scrollToItem(index, positionRatio, itemAnchor, m_scrollDuration);
}

void ListView::scrollToItem(int index, const Vec2& positionRatio, const Vec2& itemAnchor, float seconds) {
    Widget* item = getItem(index);
    if (!item) return;
    scrollToPosition(clampToRange(positionForItem(item, positionRatio, itemAnchor)), seconds);
}

// Gives the snap point as a ratio that magneticTarget() applies to the view and the item alike:
// {0.5, 1} brings the item's top edge to the view's top edge.
Vec2 ListView::magneticRatio() const {
    const bool vertical = getDirection() != Direction::HORIZONTAL;
    switch (m_magnetic) {
    case MagneticType::LEFT: return {0, 0.5f};
    case MagneticType::RIGHT: return {1, 0.5f};
    case MagneticType::TOP: return {0.5f, 1};
    case MagneticType::BOTTOM: return {0.5f, 0};
    case MagneticType::BOTH_END: {
        // The end the content is nearer to.
        const Widget* low = getClosestItemToPositionInCurrentView({0, 0}, {0, 0});
        const Widget* high = getClosestItemToPositionInCurrentView({1, 1}, {1, 1});
        if (!low || !high) return {0.5f, 0.5f};
        const Vec2 toLow = positionForItem(low, {0, 0}, {0, 0}) - getInnerContainerPosition();
        const Vec2 toHigh = positionForItem(high, {1, 1}, {1, 1}) - getInnerContainerPosition();
        // Compares how far the content would have to move for either end, along the scrolling axis
        // only. If both are equal, the low end (left or bottom) wins.
        const bool lowNearer = vertical ? std::fabs(toLow.y) <= std::fabs(toHigh.y)
                                        : std::fabs(toLow.x) <= std::fabs(toHigh.x);
        return lowNearer ? Vec2(0, 0) : Vec2(1, 1);
    }
    case MagneticType::CENTER:
    case MagneticType::NONE: break;
    }
    return {0.5f, 0.5f};
}

Widget* ListView::magneticTarget(Vec2& position) const {
    const Vec2 ratio = magneticRatio();
    Widget* item = getClosestItemToPositionInCurrentView(ratio, ratio);
    // The position is written only when an item was found, so callers must check the returned
    // pointer before using it.
    if (item) position = clampToRange(positionForItem(item, ratio, ratio));
    return item;
}

void ListView::onScrollStopped() {
    if (m_magnetic == MagneticType::NONE) return;
    Vec2 target;
    if (!magneticTarget(target)) return;
    // A gap of half a unit or less counts as arrived. Otherwise a snap that ends a rounding error
    // away from its target could set off another one.
    if (target.distance(getInnerContainerPosition()) > 0.5f) scrollToPosition(target, m_scrollDuration);
}

void ListView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    // The item that holds the pressed widget.
    int index = -1;
    // Climbs from the pressed widget to the direct child of the inner container. The index stays
    // -1 if the press was outside the items, and no item event is sent then.
    for (Node* node = sender; node && node != getInnerContainer(); node = node->getParent()) {
        if (node->getParent() == getInnerContainer()) index = getIndex(dynamic_cast<Widget*>(node));
    }
    // Read before the base class handles the event, since a release may end the scrolling and a
    // drag would then look like a click.
    const bool wasScrolling = isScrolling();
    ScrollView::interceptTouchEvent(event, sender, touch);
    if (index < 0) return;
    if (event == TouchEventType::BEGAN) {
        if (m_itemCallback) m_itemCallback(this, EventType::ON_SELECTED_ITEM_START);
    } else if (event == TouchEventType::ENDED && !wasScrolling) {
        m_selectedIndex = index;
        if (m_itemCallback) m_itemCallback(this, EventType::ON_SELECTED_ITEM_END);
    }
}

Widget* ListView::createCloneInstance() const { return ListView::create(); }

void ListView::copySpecialProperties(const Widget* model) {
    ScrollView::copySpecialProperties(model);
    if (auto* list = dynamic_cast<const ListView*>(model)) {
        m_margin = list->m_margin;
        m_gravity = list->m_gravity;
        m_magnetic = list->m_magnetic;
        m_magneticOutOfBoundary = list->m_magneticOutOfBoundary;
        m_scrollDuration = list->m_scrollDuration;
        m_itemCallback = list->m_itemCallback;
    }
}

void ListView::copyClonedWidgetChildren(const Widget* model) {
    if (auto* list = dynamic_cast<const ListView*>(model)) {
        // Items are cloned through pushBackCustomItem(), so the copy gets its own widgets in the
        // same order and a layout request for them.
        for (Widget* item : list->m_items) pushBackCustomItem(item->clone());
    }
}

}  // namespace engine::ui
