// Keeps at most one of its radio buttons selected and reports which one the player picked.
//
//   auto* group = engine::ui::RadioButtonGroup::create();
//   layer->addChild(group);
//   group->addRadioButton(female);  group->addRadioButton(male);
//   group->addEventListener([](engine::ui::RadioButton* b, int index, engine::ui::RadioButtonGroup::EventType) { ... });
#pragma once

#include <engine/ui/Widget.h>

#include <vector>

namespace engine::ui {

class RadioButton;

// The buttons stay children of whatever holds them; the group only ties their states together.
class RadioButtonGroup : public Widget {
    ENGINE_CREATABLE;

public:
    enum class EventType { SELECT_CHANGED };
    using Callback = std::function<void(RadioButton* button, int index, EventType type)>;

    static RadioButtonGroup* create();

    // Without "no selection", the first button added is selected.
    void addRadioButton(RadioButton* button);
    void removeRadioButton(RadioButton* button);
    void removeAllRadioButtons();
    int getNumberOfRadioButtons() const { return static_cast<int>(m_buttons.size()); }
    RadioButton* getRadioButtonByIndex(int index) const;
    // -1 when none is selected.
    int getSelectedButtonIndex() const;
    // Selects by code, telling nobody; -1 (or null) clears when "no selection" is allowed.
    void setSelectedButton(int index);
    void setSelectedButton(RadioButton* button);
    void setAllowedNoSelection(bool allowed);
    bool isAllowedNoSelection() const { return m_allowNoSelection; }
    void addEventListener(Callback callback) { m_callback = std::move(callback); }

    ~RadioButtonGroup() override;

protected:
    RadioButtonGroup() = default;

private:
    friend class RadioButton;
    // A tap on `button`.
    void onButtonTapped(RadioButton* button);

    std::vector<RefPtr<RadioButton>> m_buttons;
    bool m_allowNoSelection = false;
    Callback m_callback;
};

}  // namespace engine::ui
