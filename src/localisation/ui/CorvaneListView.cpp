/*
 * Sizes the inner container of a list to the requested height, then shifts the rows and the
 * container so that the top edge stays in place.
 */
#include "localisation/ui/CorvaneListView.h"

#include <algorithm>

CorvaneListView* CorvaneListView::create() {
    auto* list = new CorvaneListView();
    list->init();
    list->autorelease();
    return list;
}

void CorvaneListView::setInnerContainerSize(const engine::Size& size) {
    engine::ui::Layout* inner = getInnerContainer();
    const engine::Size& view = getContentSize();
    const engine::Size resized(std::max(view.width, size.width), size.height);
    const float grownBy = resized.height - inner->getContentSize().height;
    inner->setContentSize(resized);
    // Items are laid out from the container's top: keep them there as its height changes.
    for (engine::ui::Widget* item : getItems()) item->setPositionY(item->getPositionY() + grownBy);

    const engine::Vec2& anchor = inner->getAnchorPoint();
    engine::Vec2 position = inner->getPosition();
    if (position.x - anchor.x * resized.width != 0) position.x = anchor.x * resized.width;
    // The container's top edge lies at position.y + (1 - anchor.y) * height. With a view 300 high,
    // anchor.y 0 and a container 120 high, position.y becomes 180, so the top edge meets 300.
    if (position.y + (1 - anchor.y) * resized.height != view.height) {
        position.y = view.height - (1 - anchor.y) * resized.height;
    }
    setInnerContainerPosition(position);
    refreshScrollBar();
}

engine::ui::Widget* CorvaneListView::createCloneInstance() const { return CorvaneListView::create(); }
