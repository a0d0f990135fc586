// PickerFrame: the modal frame the country and date pickers share: the dimming overlay that
// swallows touches, the box, the list area with its selection band, and Cancel and Done.
//
//   Medable::PickerFrame frame = Medable::PickerFrame::build(this, {0.6f, 0.6f});
//   frame.done->addClickEventListener([this](engine::Ref*) { onDone(); });
#pragma once

#include <engine/base/Types.h>

namespace engine {
class Node;
}
namespace engine::ui {
class Button;
class ImageView;
class ListView;
}  // namespace engine::ui

namespace Medable {

struct PickerFrame {
    engine::ui::ImageView* box = nullptr;
    engine::ui::ImageView* listArea = nullptr;
    engine::ui::Button* cancel = nullptr;
    engine::ui::Button* done = nullptr;

    // `boxFraction`: the box's size as fractions of the visible size.
    static PickerFrame build(engine::Node* picker, const engine::Size& boxFraction);
    // A vertical list without scroll bar, bouncing, centring the nearest item.
    static engine::ui::ListView* createList(const engine::Size& size, float itemHeight);
    // The height of one entry line at the pickers' font size.
    static float itemHeight();
};

}  // namespace Medable
