/*
 * Keeps a set of radio buttons in which one choice excludes the others. The group holds its
 * buttons in m_buttons and each button points back through m_group, so joining, leaving and
 * destruction must update both sides. Taps arrive in onButtonTapped, which is where m_callback is
 * called; the setters change the selection without that callback. With m_allowNoSelection off, a
 * group that has buttons picks one itself when none is selected.
 */
#include <engine/ui/RadioButtonGroup.h>

#include <engine/ui/RadioButton.h>

#include <algorithm>

namespace engine::ui {

RadioButtonGroup* RadioButtonGroup::create() {
    return engine::create<RadioButtonGroup>();
}

RadioButtonGroup::~RadioButtonGroup() {
    // The buttons may outlive the group, so their back pointers are cleared here.
    for (auto& button : m_buttons) button->m_group = nullptr;
}

void RadioButtonGroup::addRadioButton(RadioButton* button) {
    if (!button || button->m_group == this) return;
    // A button belongs to one group at a time; the old group lets go first and may select another
    // button in its place.
    if (button->m_group) button->m_group->removeRadioButton(button);
    button->m_group = this;
    m_buttons.emplace_back(button);
    // The new button is already last in the list here. With button 1 of three selected, adding a
    // selected fourth finds index 1 instead of 3, so the newcomer is deselected.
    if (getSelectedButtonIndex() < 0 && !m_allowNoSelection) {
        button->setSelected(true);
    } else if (button->isSelected() && getSelectedButtonIndex() != getNumberOfRadioButtons() - 1) {
        button->setSelected(false);
    }
}

void RadioButtonGroup::removeRadioButton(RadioButton* button) {
    auto it = std::find_if(m_buttons.begin(), m_buttons.end(), [button](const auto& b) { return b.get() == button; });
    if (it == m_buttons.end()) return;
    // Cleared before the erase, because the erase drops the group's hold on the button.
    button->m_group = nullptr;
    m_buttons.erase(it);
    if (!m_allowNoSelection && getSelectedButtonIndex() < 0 && !m_buttons.empty()) m_buttons.front()->setSelected(true);
}

void RadioButtonGroup::removeAllRadioButtons() {
    for (auto& button : m_buttons) button->m_group = nullptr;
    m_buttons.clear();
}

RadioButton* RadioButtonGroup::getRadioButtonByIndex(int index) const {
    if (index < 0 || index >= getNumberOfRadioButtons()) return nullptr;
    return m_buttons[static_cast<size_t>(index)].get();
}

int RadioButtonGroup::getSelectedButtonIndex() const {
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i]->isSelected()) return static_cast<int>(i);
    }
    return -1;
}

void RadioButtonGroup::setSelectedButton(int index) {
    if (index < 0 || index >= getNumberOfRadioButtons()) {
        if (!m_allowNoSelection) return;
        for (auto& button : m_buttons) button->setSelected(false);
        return;
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) m_buttons[i]->setSelected(static_cast<int>(i) == index);
}

void RadioButtonGroup::setSelectedButton(RadioButton* button) {
    auto it = std::find_if(m_buttons.begin(), m_buttons.end(), [button](const auto& b) { return b.get() == button; });
    // A button outside the group, or null, becomes -1, which clears the selection where that is
    // allowed and otherwise changes nothing.
    setSelectedButton(it == m_buttons.end() ? -1 : static_cast<int>(it - m_buttons.begin()));
}

void RadioButtonGroup::setAllowedNoSelection(bool allowed) {
    m_allowNoSelection = allowed;
    if (!allowed && getSelectedButtonIndex() < 0 && !m_buttons.empty()) m_buttons.front()->setSelected(true);
}

void RadioButtonGroup::onButtonTapped(RadioButton* button) {
    // Listeners run below and may drop the last outside reference to the group.
    RefPtr<RadioButtonGroup> keep(this);
    auto it = std::find_if(m_buttons.begin(), m_buttons.end(), [button](const auto& b) { return b.get() == button; });
    if (it == m_buttons.end()) return;
    const int index = static_cast<int>(it - m_buttons.begin());
    if (button->isSelected()) {
        // A selected choice is taken back only where "none" is a valid answer.
        if (!m_allowNoSelection) return;
        button->select(false);
    } else {
        // The others go off before the tapped one goes on, so two are not selected at once.
        for (auto& other : m_buttons) {
            if (other.get() != button && other->isSelected()) other->select(false);
        }
        button->select(true);
    }
    if (m_callback) m_callback(button, index, EventType::SELECT_CHANGED);
}

}  // namespace engine::ui
