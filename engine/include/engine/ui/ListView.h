// A scroll view that lays its items out in a row or a column and can centre the nearest one.
//
//   auto* list = engine::ui::ListView::create();
//   list->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
//   list->setContentSize({300, 200});
//   list->setItemsMargin(10);
//   list->setMagneticType(engine::ui::ListView::MagneticType::CENTER);  // snaps after a scroll
//   list->pushBackCustomItem(row);
//   list->jumpToItem(5, {0.5f, 0.5f}, {0.5f, 0.5f});                      // item 5 at the centre
#pragma once

#include <engine/ui/ScrollView.h>

#include <vector>

namespace engine::ui {

// Items are laid out from the top (vertical) or the left (horizontal), each by its bounding box, so
// anchors and scales are honoured. A change (items added or removed, margin, gravity, size) only
// marks the layout stale; it is redone once, before the next query through the list (items, sizes,
// positions, scrolling), the next frame's update or drawing, or entering the scene, so building a
// list of n items costs n, not n squared. Direction VERTICAL unless set.
class ListView : public ScrollView {
    ENGINE_CREATABLE;

public:
    enum class Gravity { LEFT, RIGHT, CENTER_HORIZONTAL, TOP, BOTTOM, CENTER_VERTICAL };
    enum class MagneticType { NONE, CENTER, BOTH_END, LEFT, RIGHT, TOP, BOTTOM };
    enum class EventType { ON_SELECTED_ITEM_START, ON_SELECTED_ITEM_END };
    using ItemCallback = std::function<void(Ref* sender, EventType type)>;

    static ListView* create();
    bool init() override;

    void pushBackCustomItem(Widget* item);
    void insertCustomItem(Widget* item, int index);
    void removeItem(int index);
    void removeLastItem();
    void removeAllItems();
    // Item queries lay the items out first, so their positions are current.
    Widget* getItem(int index) const;
    const std::vector<Widget*>& getItems() const;
    // -1 when the widget is not an item.
    int getIndex(const Widget* item) const;

    void setItemsMargin(float margin);
    float getItemsMargin() const { return m_margin; }
    void setGravity(Gravity gravity);
    Gravity getGravity() const { return m_gravity; }
    void setMagneticType(MagneticType type) { m_magnetic = type; }
    MagneticType getMagneticType() const { return m_magnetic; }
    // On by default: the first and last items can be centred too.
    void setMagneticAllowedOutOfBoundary(bool allowed) { m_magneticOutOfBoundary = allowed; }
    bool getMagneticAllowedOutOfBoundary() const { return m_magneticOutOfBoundary; }
    // Seconds of the automatic scrolls (to an item, and the magnetic snap).
    void setScrollDuration(float seconds) { m_scrollDuration = seconds; }
    float getScrollDuration() const { return m_scrollDuration; }

    // The item whose point at `itemAnchor` (0..1 of its box) is nearest to the point at
    // `positionRatio` (0..1 of the view); null without items.
    Widget* getClosestItemToPositionInCurrentView(const Vec2& positionRatio, const Vec2& itemAnchor) const;
    Widget* getCenterItemInCurrentView() const;
    // Puts the item's point at `itemAnchor` onto the view's point at `positionRatio`.
    void jumpToItem(int index, const Vec2& positionRatio, const Vec2& itemAnchor);
    void scrollToItem(int index, const Vec2& positionRatio, const Vec2& itemAnchor);
    void scrollToItem(int index, const Vec2& positionRatio, const Vec2& itemAnchor, float seconds);
    // The item pressed last (a tap that did not turn into a scroll); -1 before any.
    int getCurSelectedIndex() const { return m_selectedIndex; }
    void addEventListener(ItemCallback callback) { m_itemCallback = std::move(callback); }
    using ScrollView::addEventListener;

    // Lays the items out again now.
    void doLayout();
    // Marks the layout stale (what every change does).
    void requestDoLayout() { m_layoutDirty = true; }
    void setInnerContainerSize(const Size& size) override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;
    // An item removed by other means than removeItem leaves the list too.
    void onInnerChildRemoved(const Node* child) override;

protected:
    ListView() = default;
    void onScrollStopped() override;
    void getScrollRange(Vec2& minimum, Vec2& maximum) const override;
    void onSizeChanged() override;
    void layOutIfNeeded() override;
    // The inner container position that puts the item's anchor point onto the view's point.
    Vec2 positionForItem(const Widget* item, const Vec2& positionRatio, const Vec2& itemAnchor) const;
    // Where the magnetic snap would move the container now, and the item it centres.
    Widget* magneticTarget(Vec2& position) const;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void copyClonedWidgetChildren(const Widget* model) override;

private:
    void placeItems();
    Vec2 magneticRatio() const;

    std::vector<Widget*> m_items;  // children of the inner container, which keeps them alive
    float m_margin = 0;
    Gravity m_gravity = Gravity::CENTER_HORIZONTAL;
    MagneticType m_magnetic = MagneticType::NONE;
    bool m_magneticOutOfBoundary = true;
    float m_scrollDuration = 0.5f;
    int m_selectedIndex = -1;
    ItemCallback m_itemCallback;
    bool m_layingOut = false;
    bool m_layoutDirty = false;
};

}  // namespace engine::ui
