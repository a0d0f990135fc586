// A menu entry that shows a label (or any text node), as large as the label.
//
//   auto* back = engine::MenuItemLabel::create(engine::Label::createWithTTF("Back", font, 30),
//                                              [](engine::Ref*) { goBack(); });
#pragma once

#include <engine/ui/MenuItem.h>

namespace engine {

// The label sits at the item's origin with its lower-left anchor. No press feedback of its own.
class MenuItemLabel : public MenuItem {
    ENGINE_CREATABLE;

public:
    static MenuItemLabel* create(Node* label, Callback callback = nullptr);

    // Replaces the label; the item takes the new label's size.
    void setLabel(Node* label);
    Node* getLabel() const { return m_label; }
    // For a Label: changes its text and gives the item the label's new size.
    void setString(const std::string& text);

protected:
    MenuItemLabel() = default;

private:
    Node* m_label = nullptr;  // a child of the item
};

}  // namespace engine
