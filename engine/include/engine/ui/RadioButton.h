// One choice of a RadioButtonGroup: a check box that a tap selects but does not unselect.
//
//   auto* female = engine::ui::RadioButton::create();
//   female->setContentSize({60, 60});    // its look can be children added by the program
//   genderGroup->addRadioButton(female);
#pragma once

#include <engine/ui/CheckBox.h>

namespace engine::ui {

class RadioButtonGroup;

class RadioButton : public CheckBox {
    ENGINE_CREATABLE;

public:
    static RadioButton* create();
    static RadioButton* create(const std::string& background, const std::string& cross,
                               TextureResType type = TextureResType::LOCAL);

    RadioButtonGroup* getGroup() const { return m_group; }

protected:
    RadioButton() = default;
    void releaseUpEvent() override;
    Widget* createCloneInstance() const override;

private:
    friend class RadioButtonGroup;
    RadioButtonGroup* m_group = nullptr;
};

}  // namespace engine::ui
