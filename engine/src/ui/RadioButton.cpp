/*
 * Makes radio buttons and routes a tap, either to the group in m_group, which settles the whole
 * set, or to the button itself when it stands alone.
 */
#include <engine/ui/RadioButton.h>

#include <engine/ui/RadioButtonGroup.h>

namespace engine::ui {

RadioButton* RadioButton::create() {
    return engine::create<RadioButton>();
}

RadioButton* RadioButton::create(const std::string& background, const std::string& cross, TextureResType type) {
    RadioButton* button = create();
    button->loadTextures(background, cross, type);
    return button;
}

void RadioButton::releaseUpEvent() {
    // A button without a group can be turned on by a tap but not off again.
    if (m_group) {
        m_group->onButtonTapped(this);
    } else if (!isSelected()) {
        select(true);
    }
}

Widget* RadioButton::createCloneInstance() const { return RadioButton::create(); }

}  // namespace engine::ui
