/*
 * Exercises the account screens' text field on a simulated stage, checking what the field shows
 * and what getText() returns. Tests that type put the field in the scene through add() and tap it
 * first, since typed keys go to the field being edited; tests of fixed properties call create()
 * alone. A recording delegate turns callbacks into strings, so that their order can be compared as
 * one vector.
 */
#include "AccountUiStage.h"

#include "cloud/ui/MedableEditBox.h"
#include "cloud/ui/UIConfig.h"

#include <engine/ui/Button.h>
#include <engine/ui/EditBox.h>

#include <string>
#include <vector>

using Medable::MedableEditBox;
using engine::ui::EditBox;

namespace {

// Records what the field tells its delegate.
struct RecordingDelegate : Medable::MedableEditBoxDelegate {
    void editBoxEditingDidBegin(MedableEditBox* box) override { events.push_back(box == expected ? "begin" : "?"); }
    void editBoxTextChanged(MedableEditBox* box, const std::string& text) override {
        events.push_back(box == expected ? "changed " + text : "?");
    }
    void editBoxReturn(MedableEditBox* box) override { events.push_back(box == expected ? "return" : "?"); }
    void editBoxEditingDidEnd(MedableEditBox* box) override { events.push_back(box == expected ? "end" : "?"); }
    MedableEditBox* expected = nullptr;
    std::vector<std::string> events;
};

class MedableEditBoxTest : public AccountUiStage {
protected:
    // Every field gets the same position, so a test that adds several takes the old one out first.
    // The frame stepped after addChild() lets the running scene take the field in before a tap.
    // The default maxLength of -1 sets no limit.
    MedableEditBox* add(MedableEditBox::EditBoxType type, int maxLength = -1) {
        MedableEditBox* box = MedableEditBox::create(type, "", "Type here", {500, 70}, maxLength);
        box->setPosition(512, 500);
        scene->addChild(box);
        stage->stepFrames(1);
        return box;
    }
};

TEST_F(MedableEditBoxTest, EachTypeSetsItsKeyboard) {
    struct Case {
        MedableEditBox::EditBoxType type;
        EditBox::InputMode mode;
        bool revealField;
    };
    // Password shares its keyboard with SingleLine, so the mode cannot tell the two apart; the
    // second, readable field is what marks it here.
    const std::vector<Case> cases = {
        {MedableEditBox::SingleLine, EditBox::InputMode::SINGLE_LINE, false},
        {MedableEditBox::Numeric, EditBox::InputMode::NUMERIC, false},
        {MedableEditBox::Email, EditBox::InputMode::EMAIL_ADDRESS, false},
        {MedableEditBox::Password, EditBox::InputMode::SINGLE_LINE, true},
        {MedableEditBox::Phone, EditBox::InputMode::PHONE_NUMBER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        MedableEditBox* box = MedableEditBox::create(c.type, "", "", {400, 60}, -1);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getInputField()->getInputMode(), c.mode);
        EXPECT_EQ(box->getRevealField() != nullptr, c.revealField);
    }
    // Masking comes from the input flag rather than from the input mode, hence the separate check.
    EXPECT_EQ(MedableEditBox::create(MedableEditBox::Password, "", "", {400, 60}, -1)->getInputField()->getInputFlag(),
              EditBox::InputFlag::PASSWORD);
    EXPECT_EQ(MedableEditBox::create(MedableEditBox::SingleLine, "", "", {400, 60}, -1)->getInputField()->getInputFlag(),
              EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
}

// A password box holds two fields, one masked and one readable, and revealing swaps them. The text
// has to be carried over at each swap or an edit made in one is lost in the other.
TEST_F(MedableEditBoxTest, RevealedPasswordEditedAndHiddenAgainKeepsTheEdit) {
    MedableEditBox* box = add(MedableEditBox::Password);
    stage->tap(box->getInputField());
    stage->type("throwaway1");
    EXPECT_EQ(box->getText(), "throwaway1");
    EXPECT_FALSE(box->isPasswordRevealed());

    box->revealPassword(true);
    EXPECT_TRUE(box->isPasswordRevealed());
    EXPECT_FALSE(box->getInputField()->isVisible());
    EXPECT_EQ(box->getRevealField()->getText(), "throwaway1");
    stage->tap(box->getRevealField());
    // The backspace removes the final 1, so "throwaway1" becomes "throwaway" and then
    // "throwaway23".
    stage->type("\b23");
    // The visible field is the one read.
    EXPECT_EQ(box->getText(), "throwaway23");
    // The masked field still holds the old text here: edits are copied back at hiding, not while
    // typing.
    EXPECT_EQ(box->getInputField()->getText(), "throwaway1");

    box->revealPassword(false);
    EXPECT_FALSE(box->isPasswordRevealed());
    EXPECT_EQ(box->getText(), "throwaway23");
    // Asking twice for the state already shown changes nothing.
    box->revealPassword(false);
    EXPECT_EQ(box->getText(), "throwaway23");
}

// The box is created without a limit, so the 32 must reach the input field that already exists. Of
// the 40 letters typed the last 8 are dropped.
TEST_F(MedableEditBoxTest, MaximumLengthSetLaterLimitsTyping) {
    MedableEditBox* box = add(MedableEditBox::Email);
    box->setMaxLength(32);
    stage->tap(box->getInputField());
    stage->type(std::string(40, 'a'));
    EXPECT_EQ(box->getText(), std::string(32, 'a'));
}

TEST_F(MedableEditBoxTest, NoMaximumLengthWhenNoneOrZeroIsGiven) {
    for (int maxLength : {-1, 0}) {
        SCOPED_TRACE(maxLength);
        MedableEditBox* box = add(MedableEditBox::SingleLine, maxLength);
        stage->tap(box->getInputField());
        stage->type(std::string(300, 'b'));
        EXPECT_EQ(box->getText().size(), 300u);
        // Editing ends before the field leaves the scene, so that the next round starts with a
        // fresh field and keyboard.
        box->getInputField()->closeKeyboard();
        box->removeFromParent();
    }
    MedableEditBox* limited = add(MedableEditBox::SingleLine, 5);
    stage->tap(limited->getInputField());
    stage->type("abcdefgh");
    EXPECT_EQ(limited->getText(), "Abcde");  // first letter of the sentence capitalised
}

TEST_F(MedableEditBoxTest, ContentSizeIsFixedAtCreation) {
    MedableEditBox* box = MedableEditBox::create(MedableEditBox::Email, "a@b.c", "E-mail", {500, 70}, -1);
    // The call is ignored: the box still reports 500 by 70 afterwards.
    box->setContentSize({100, 20});
    EXPECT_EQ(box->getContentSize().width, 500);
    EXPECT_EQ(box->getContentSize().height, 70);
    EXPECT_EQ(box->getText(), "a@b.c");
    EXPECT_EQ(box->getInputField()->getPlaceHolder(), "E-mail");
    // Anchored at its top edge, with the text inset 16 units from the left.
    EXPECT_FLOAT_EQ(box->getAnchorPoint().y, 1.0f);
    EXPECT_FLOAT_EQ(box->getInputField()->getPositionX(), 16.0f);
}

TEST_F(MedableEditBoxTest, DelegateHearsEveryEventWithTheFieldItself) {
    RecordingDelegate delegate;
    MedableEditBox* box = add(MedableEditBox::Numeric);
    // Set before the delegate is attached, because a callback from any box other than expected is
    // recorded as "?".
    delegate.expected = box;
    box->setDelegate(&delegate);
    stage->tap(box->getInputField());
    // Each digit gives one change with the whole text so far; the newline changes no text but
    // reports return and then ends the editing.
    stage->type("42\n");
    const std::vector<std::string> expected = {"begin", "changed 4", "changed 42", "return", "end"};
    EXPECT_EQ(delegate.events, expected);
}

TEST_F(MedableEditBoxTest, InvalidMarkerShowsAndHides) {
    MedableEditBox* box = add(MedableEditBox::Email);
    EXPECT_FALSE(box->getInvalidMarker()->isVisible());
    box->showInvalid(true);
    EXPECT_TRUE(box->getInvalidMarker()->isVisible());
    EXPECT_EQ(box->getInvalidMarker()->getTitleText(), "!");
    box->showInvalid(false);
    EXPECT_FALSE(box->getInvalidMarker()->isVisible());
}

}  // namespace
