// CorvaneListView: a list view whose content stays pinned to its top left, even when shorter than
// the view.
//
//   auto* list = CorvaneListView::create();
//   list->setContentSize({400, 300});
//   list->setInnerContainerSize({400, 3 * itemHeight});   // kept, though smaller than the view
#pragma once

#include <engine/ui/ListView.h>

// The engine's list never lets its content be smaller than the view; the language picker wants
// its content as tall as its items, seen from the top.
class CorvaneListView : public engine::ui::ListView {
public:
    static CorvaneListView* create();

    // The width grows to the view's, the height is taken as asked; the content's top-left corner
    // is moved onto the view's top-left corner.
    void setInnerContainerSize(const engine::Size& size) override;

protected:
    CorvaneListView() = default;
    engine::ui::Widget* createCloneInstance() const override;
};
