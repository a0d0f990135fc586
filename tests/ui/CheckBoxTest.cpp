/*
 * Checks how check boxes and radio groups change state, and which of those changes they report.
 * Taps go through the stage as a player's would, while setSelected and setSelectedButton change
 * the state from code; the recorded events show that only the taps are announced. A radio button
 * is added both to the scene, where it can be tapped, and to the group, which keeps the choice.
 */
#include <engine/ui/CheckBox.h>
#include <engine/ui/RadioButton.h>
#include <engine/ui/RadioButtonGroup.h>

#include "UiStage.h"

namespace {

using engine::ui::CheckBox;
using engine::ui::RadioButton;
using engine::ui::RadioButtonGroup;
using engine::ui::Widget;

class CheckBoxTest : public UiStageTest {
protected:
    // No image is loaded, so the explicit 60 by 60 size is what gives the button an area to tap.
    // The x values used, 100 and 200, keep two of them apart.
    RadioButton* addRadio(float x) {
        RadioButton* button = RadioButton::create();
        button->setContentSize({60, 60});
        button->setPosition(x, 300);
        scene->addChild(button);
        return button;
    }
};

TEST_F(CheckBoxTest, TapsToggleAndReportButSetSelectedIsSilent) {
    CheckBox* box = CheckBox::create(kFrame, kFrame, Widget::TextureResType::PLIST);
    box->setPosition(200, 200);
    scene->addChild(box);
    std::vector<CheckBox::EventType> events;
    box->addEventListener([&](engine::Ref*, CheckBox::EventType type) { events.push_back(type); });

    stage.tap(box);
    EXPECT_TRUE(box->isSelected());
    stage.tap(box);
    EXPECT_FALSE(box->isSelected());
    box->setSelected(true);
    EXPECT_TRUE(box->isSelected());
    // Three changes but two events: the last one, made by setSelected(true), leaves no entry.
    EXPECT_EQ(events, (std::vector<CheckBox::EventType>{CheckBox::EventType::SELECTED, CheckBox::EventType::UNSELECTED}));
}

TEST_F(CheckBoxTest, TheCrossShowsOnlyWhileSelected) {
    CheckBox* box = CheckBox::create(kFrame, kFrame, Widget::TextureResType::PLIST);
    // Counts the visible child images: one is the bare box, two is the box with its cross.
    auto visibleImages = [box] {
        int count = 0;
        for (engine::Node* child : box->getChildren()) count += child->isVisible() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(visibleImages(), 1);
    box->setSelected(true);
    EXPECT_EQ(visibleImages(), 2);
}

TEST_F(CheckBoxTest, AGroupKeepsOneChoice) {
    auto* group = RadioButtonGroup::create();
    scene->addChild(group);
    RadioButton* female = addRadio(100);
    RadioButton* male = addRadio(200);
    group->addRadioButton(female);
    group->addRadioButton(male);
    std::vector<int> picked;
    // Attached after both buttons were added, so the automatic choice of the first one is not
    // recorded here.
    group->addEventListener([&](RadioButton* button, int index, RadioButtonGroup::EventType) {
        EXPECT_EQ(group->getRadioButtonByIndex(index), button);
        picked.push_back(index);
    });
    EXPECT_EQ(group->getSelectedButtonIndex(), 0) << "without 'no selection' the first one starts selected";

    stage.tap(male);
    EXPECT_EQ(group->getSelectedButtonIndex(), 1);
    EXPECT_FALSE(female->isSelected());
    stage.tap(male);
    EXPECT_TRUE(male->isSelected()) << "a second tap does not take the choice back";
    group->setSelectedButton(0);
    EXPECT_TRUE(female->isSelected());
    EXPECT_FALSE(male->isSelected());
    // Of the steps since the listener was set, the first tap on index 1 is the only one recorded;
    // the repeated tap and setSelectedButton(0) add nothing.
    EXPECT_EQ(picked, std::vector<int>{1}) << "only the player's change is reported";
}

TEST_F(CheckBoxTest, AGroupThatAllowsNoSelection) {
    auto* group = RadioButtonGroup::create();
    // Set before any button is added, because a group otherwise selects its first button, as the
    // test above shows.
    group->setAllowedNoSelection(true);
    scene->addChild(group);
    RadioButton* a = addRadio(100);
    RadioButton* b = addRadio(200);
    group->addRadioButton(a);
    group->addRadioButton(b);
    // An index of -1 stands for no choice, and setSelectedButton takes the same value to clear
    // one.
    EXPECT_EQ(group->getSelectedButtonIndex(), -1);
    stage.tap(a);
    EXPECT_EQ(group->getSelectedButtonIndex(), 0);
    // Here a second tap on the chosen button takes the choice back, unlike in a group that must
    // keep one.
    stage.tap(a);
    EXPECT_EQ(group->getSelectedButtonIndex(), -1);
    group->setSelectedButton(1);
    group->setSelectedButton(-1);
    EXPECT_EQ(group->getSelectedButtonIndex(), -1);
}

}  // namespace
