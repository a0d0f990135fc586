/*
 * Taps and types into edit boxes through the simulated stage and checks the text they keep, the
 * events they send, who holds the focus, and how multi-line text scrolls and is clipped. A box
 * takes typed text only after it has been focused, so the typing cases tap first; setText works
 * without focus. The focused box and the dispatcher's text input target are reached through global
 * accessors, so both fixtures close the keyboard before the base teardown to keep one test's focus
 * out of the next.
 */
#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Label.h>
#include <engine/ui/EditBox.h>
#include <engine/ui/Layout.h>

#include "UiStage.h"

namespace {

using engine::ui::EditBox;
using Flag = EditBox::InputFlag;
using Mode = EditBox::InputMode;

// Writes down what the box told it, in order.
class Recorder : public engine::ui::EditBoxDelegate {
public:
    void editBoxEditingDidBegin(EditBox*) override { events.push_back("began"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override { events.push_back("changed:" + text); }
    void editBoxReturn(EditBox*) override { events.push_back("return"); }
    void editBoxEditingDidEnd(EditBox*) override { events.push_back("ended"); }
    std::vector<std::string> events;
};

class EditBoxTest : public UiStageTest {
protected:
    // The recorder goes before the stage, so no box may still talk to it then.
    void TearDown() override {
        if (EditBox* focused = EditBox::getFocusedEditBox()) focused->closeKeyboard();
        UiStageTest::TearDown();
    }

    EditBox* addBox() {
        EditBox* box = EditBox::create({400, 60}, kFrame);
        box->setPosition(512, 400);
        box->setDelegate(&recorder);
        scene->addChild(box);
        return box;
    }

    Recorder recorder;
};

TEST_F(EditBoxTest, TapFocusesThenTheDelegateHearsEachStepInOrder) {
    EditBox* box = addBox();
    stage.type("ignored");
    EXPECT_EQ(box->getText(), "") << "no focus, no typing";
    EXPECT_TRUE(stage.tap(box));
    EXPECT_TRUE(box->isEditing());
    // Each character is its own change and \b deletes the last one, hence a, ab, a. The newline
    // then ends editing in a box left in its default mode, with return reported before ended.
    stage.type("ab\b");
    stage.type("\n");
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"began", "changed:a", "changed:ab", "changed:a", "return", "ended"}));
    EXPECT_EQ(engine::Director::getInstance()->getEventDispatcher()->getTextInputTarget(), nullptr);
}

TEST_F(EditBoxTest, SetTextTellsNobody) {
    EditBox* box = addBox();
    stage.tap(box);
    recorder.events.clear();
    box->setText("restored@example.org");
    EXPECT_EQ(box->getText(), "restored@example.org");
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(EditBoxTest, StopsAtItsMaximumLengthInCharacters) {
    struct Case {
        int maxLength;
        std::string typed;
        std::string kept;
        const char* why;
    };
    // The accented letter takes two bytes in UTF-8, so the second text has 4 characters in 6
    // bytes. A limit of 3 keeps 3 characters in 5 bytes; counting bytes would stop after the
    // second letter.
    const Case cases[] = {
        {5, "abcdefgh", "abcde", "typing past the limit"},
        {3, "\xC3\xA9t\xC3\xA9s", "\xC3\xA9t\xC3\xA9", "accented letters count once, never cut in half"},
        {-1, "abcdefgh", "abcdefgh", "-1 is no limit"},
        {0, "abc", "abc", "0 is no limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EditBox* box = addBox();
        box->setMaxLength(c.maxLength);
        stage.tap(box);
        stage.type(c.typed);
        EXPECT_EQ(box->getText(), c.kept);
        box->removeFromParent();
    }
}

TEST_F(EditBoxTest, APasteIsFilteredAndCutToTheLimit) {
    EditBox* box = addBox();
    box->setInputMode(Mode::NUMERIC);
    box->setMaxLength(4);
    stage.tap(box);
    stage.type("1");
    // Ctrl+V arrives as one piece of text.
    engine::Director::getInstance()->getEventDispatcher()->handleTextInput("2a3456");
    // Filtering has to come before cutting: 2a3456 loses its a, 1 plus 23456 makes 123456, and the
    // first four remain. Cutting first would leave room for 2a3 only and end at 123.
    EXPECT_EQ(box->getText(), "1234");
    EXPECT_EQ(recorder.events.back(), "changed:1234") << "one change for the whole paste";
}

TEST_F(EditBoxTest, ModesAndFlagsShapeWhatIsTyped) {
    struct Case {
        Mode mode;
        std::optional<Flag> flag;
        std::string typed;
        std::string kept;
        const char* why;
    };
    // The sentence rule needs an ending mark followed by a space: the h of how and the f of fine
    // become capitals, while the g in e.g stays small. The phone mode drops the brackets and the x
    // but keeps the spaces around the brackets.
    const Case cases[] = {
        {Mode::SINGLE_LINE, Flag::INITIAL_CAPS_WORD, "anna de la cruz", "Anna De La Cruz", "each word"},
        {Mode::SINGLE_LINE, Flag::INITIAL_CAPS_SENTENCE, "hello there. how are you? fine", "Hello there. How are you? Fine",
         "each sentence"},
        {Mode::SINGLE_LINE, Flag::INITIAL_CAPS_SENTENCE, "e.g", "E.g", "a dot with no space after it ends no sentence"},
        {Mode::SINGLE_LINE, Flag::INITIAL_CAPS_ALL_CHARACTERS, "ab1c", "AB1C", "everything"},
        {Mode::SINGLE_LINE, Flag::INITIAL_CAPS_WORD, "\xC3\xA9lise", "\xC3\x89lise", "accented initials too"},
        {Mode::EMAIL_ADDRESS, std::nullopt, "Some.One@Example.org", "Some.One@Example.org", "no flag: as typed"},
        {Mode::NUMERIC, std::nullopt, "12a3-4", "1234", "digits only"},
        {Mode::PHONE_NUMBER, std::nullopt, "+44 (20) 7946-0000x", "+44 20 7946-0000", "digits, plus, spaces, dashes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EditBox* box = addBox();
        box->setInputMode(c.mode);
        if (c.flag) box->setInputFlag(*c.flag);
        stage.tap(box);
        stage.type(c.typed);
        EXPECT_EQ(box->getText(), c.kept);
        box->removeFromParent();
    }
}

TEST_F(EditBoxTest, PasswordsShowBulletsAndPlaceholdersShowWhenEmpty) {
    EditBox* box = addBox();
    box->setPlaceHolder("Password");
    box->setInputFlag(Flag::PASSWORD);
    EXPECT_EQ(box->getShownText(), "Password");
    stage.tap(box);
    // The literal is split because a hex escape takes in every hex digit that follows, and the c
    // of cret would otherwise become part of it.
    stage.type("s\xC3\xA9" "cret");
    EXPECT_EQ(box->getText(), "s\xC3\xA9" "cret");
    // Six bullets for six characters, although the password is seven bytes long.
    EXPECT_EQ(box->getShownText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
}

TEST_F(EditBoxTest, EnterStartsANewLineInFreeTextAndBackspaceRemovesWholeCharacters) {
    EditBox* box = addBox();
    box->setInputMode(Mode::ANY);
    stage.tap(box);
    // The last letter is two bytes, and the single \b must remove both, or half a character would
    // stay behind.
    stage.type("one\ntw\xC3\xB6\b");
    EXPECT_EQ(box->getText(), "one\ntw");
    EXPECT_TRUE(box->isEditing());
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "return"), 0);
}

TEST_F(EditBoxTest, LosesTheFocus) {
    struct Case {
        const char* why;
        std::function<void(engine::testing::Stage&, EditBox*)> act;
    };
    const Case cases[] = {
        {"a tap elsewhere", [](engine::testing::Stage& s, EditBox*) { s.tap(engine::Vec2(50, 50)); }},
        {"hidden", [](engine::testing::Stage&, EditBox* b) { b->setVisible(false); }},
        {"a hidden parent",
         [](engine::testing::Stage& s, EditBox* b) {
             // Hiding the parent makes no call on the box itself, so this case runs a short step
             // before the focus is checked; the other cases get no such step.
             b->getParent()->setVisible(false);
             s.step(0.05f);
         }},
        {"disabled", [](engine::testing::Stage&, EditBox* b) { b->setEnabled(false); }},
        {"removed from the scene", [](engine::testing::Stage&, EditBox* b) { b->removeFromParent(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The extra parent lets one case hide an ancestor without hiding the whole scene, and
        // removing it at the end clears the box away too.
        auto* holder = engine::Node::create();
        scene->addChild(holder);
        EditBox* box = EditBox::create({400, 60}, kFrame);
        box->setPosition(512, 400);
        holder->addChild(box);
        stage.tap(box);
        // Without this, a tap that never focused the box would let the checks below pass.
        ASSERT_EQ(EditBox::getFocusedEditBox(), box);
        c.act(stage, box);
        // The box may be gone by now in the case that removes it, so nothing from here on goes
        // through its pointer.
        EXPECT_EQ(EditBox::getFocusedEditBox(), nullptr);
        EXPECT_EQ(engine::Director::getInstance()->getEventDispatcher()->getTextInputTarget(), nullptr);
        holder->removeFromParent();
    }
}

TEST_F(EditBoxTest, KeepsTheSizeItWasCreatedWith) {
    EditBox* box = addBox();
    box->setContentSize({10, 10});
    EXPECT_EQ(box->getContentSize(), engine::Size(400, 60));
}

TEST_F(EditBoxTest, TappingAnotherBoxMovesTheFocus) {
    EditBox* first = addBox();
    EditBox* second = EditBox::create({400, 60}, kFrame);
    second->setPosition(512, 200);
    scene->addChild(second);
    stage.tap(first);
    stage.type("a");
    stage.tap(second);
    stage.type("b");
    EXPECT_EQ(first->getText(), "a");
    EXPECT_EQ(second->getText(), "b");
    // Only the first box has the recorder as its delegate, so this last event is the first box
    // losing its focus; the b typed into the second is not recorded.
    EXPECT_EQ(recorder.events.back(), "ended");
}

}  // namespace

namespace {

using engine::ui::EditBox;

class MultiLineEditBoxTest : public UiStageTest {
protected:
    void TearDown() override {
        if (EditBox* focused = EditBox::getFocusedEditBox()) focused->closeKeyboard();
        UiStageTest::TearDown();
    }
    // The label that shows `text`, among the box's descendants.
    engine::Node* shown(const std::string& text) const {
        auto found = stage.findAll([&text](const engine::Node* n) {
            return dynamic_cast<const engine::Label*>(n) && n->getShownText() == text;
        });
        return found.empty() ? nullptr : found.front();
    }
};

TEST_F(MultiLineEditBoxTest, TypedLinesScrollSoTheCaretsLineStaysInsideTheFrame) {
    // Room for about four lines of the default face at 20 points.
    EditBox* box = EditBox::create({400, 120}, kFrame);
    box->setInputMode(EditBox::InputMode::ANY);
    box->setFont("", 20);
    box->setPosition(512, 400);
    scene->addChild(box);
    ASSERT_TRUE(stage.tap(box));
    // This rectangle is in scene coordinates while the caret's is relative to the box, hence
    // frame.getMinY() is added below before the caret is compared with the label. With the frame's
    // bottom at 340, a caret at 10 matches a label bottom of 350.
    const engine::Rect frame = box->getBoundingBox();
    struct Step {
        const char* typed;
        const char* lastLine;  // what stands before the caret on its line
    };
    // Each piece is added to what was typed before. With room for about four lines, five is the
    // one that forces scrolling; the last piece continues on the empty line and wraps, and its
    // null lastLine says that the exact caret x is not predicted.
    const Step steps[] = {{"one", "one"},     {"\ntwo", "two"},   {"\nthree", "three"},
                          {"\nfour", "four"}, {"\nfive", "five"}, {"\n", ""},
                          {"a long line that has to wrap at the width of the box", nullptr}};
    std::string text;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        stage.type(s.typed);
        text += s.typed;
        ASSERT_EQ(box->getText(), text);
        engine::Node* label = shown(text);
        ASSERT_NE(label, nullptr);
        const engine::Rect caret = box->getCaretRect();
        // The caret's line, the last, is inside the frame: the text moved up when it had to.
        const float labelBottom = label->convertToWorldSpace(engine::Vec2::ZERO).y;
        EXPECT_GE(labelBottom, frame.getMinY()) << "the last line is cut or invisible";
        EXPECT_GE(caret.getMinY(), 0);
        EXPECT_LE(caret.getMaxY(), frame.size.height);
        EXPECT_NEAR(caret.getMinY() + frame.getMinY(), labelBottom, 0.5f) << "the caret sits on the last line";
        if (s.lastLine) {
            // Right after the last glyph, not at the wrap width.
            const float lineWidth = engine::Label::createWithTTF(s.lastLine, "", 20)->getContentSize().width;
            EXPECT_NEAR(caret.getMinX(), 10 + lineWidth, 2);
        } else {
            EXPECT_LT(caret.getMaxX(), frame.size.width - 4);
        }
    }
}

TEST_F(MultiLineEditBoxTest, TheTextIsClippedInsideTheFramesBorder) {
    EditBox* box = EditBox::create({400, 120}, kFrame);
    box->setInputMode(EditBox::InputMode::ANY);
    box->setPosition(512, 400);
    scene->addChild(box);
    box->setText("1\n2\n3\n4\n5\n6\n7\n8");
    engine::Node* label = shown("1\n2\n3\n4\n5\n6\n7\n8");
    ASSERT_NE(label, nullptr);
    // The label's nearest clipping ancestor is inside the box by the border on every side.
    const engine::ui::Layout* clip = nullptr;
    // The walk stops at the box, so clipping done by the box itself does not count.
    for (engine::Node* n = label->getParent(); n && n != box; n = n->getParent()) {
        auto* layout = dynamic_cast<engine::ui::Layout*>(n);
        if (layout && layout->isClippingEnabled()) clip = layout;
    }
    ASSERT_NE(clip, nullptr) << "the text is only clipped by the box's outer edge, over the border";
    const engine::Rect inner = clip->getBoundingBox();
    // The comparisons are strict, so a clipping area as large as the 400 by 120 box would fail.
    EXPECT_GT(inner.getMinX(), 0);
    EXPECT_GT(inner.getMinY(), 0);
    EXPECT_LT(inner.getMaxX(), 400);
    EXPECT_LT(inner.getMaxY(), 120);
}

TEST_F(MultiLineEditBoxTest, SetTextKeepsToTheMaximumLength) {
    struct Case {
        const char* why;
        int maxLength;
        std::string set;
        std::string kept;
    };
    const Case cases[] = {
        {"longer than the limit", 4, "abcdef", "abcd"},
        {"counted in characters", 3, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"at the limit", 3, "abc", "abc"},
        {"no limit", -1, "abcdef", "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // These boxes are neither in the scene nor focused, so the limit has to act inside setText
        // and setMaxLength alone.
        EditBox* box = EditBox::create({400, 60}, kFrame);
        box->setMaxLength(c.maxLength);
        box->setText(c.set);
        EXPECT_EQ(box->getText(), c.kept);
    }
    EditBox* box = EditBox::create({400, 60}, kFrame);
    box->setText("abcdef");
    box->setMaxLength(2);
    EXPECT_EQ(box->getText(), "ab") << "a limit set later cuts the text already there";
}

}  // namespace
