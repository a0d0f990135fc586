#include <engine/base/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/ui/EditBox.h>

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
    stage.type("s\xC3\xA9" "cret");
    EXPECT_EQ(box->getText(), "s\xC3\xA9" "cret");
    EXPECT_EQ(box->getShownText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
}

TEST_F(EditBoxTest, EnterStartsANewLineInFreeTextAndBackspaceRemovesWholeCharacters) {
    EditBox* box = addBox();
    box->setInputMode(Mode::ANY);
    stage.tap(box);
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
             b->getParent()->setVisible(false);
             s.step(0.05f);
         }},
        {"disabled", [](engine::testing::Stage&, EditBox* b) { b->setEnabled(false); }},
        {"removed from the scene", [](engine::testing::Stage&, EditBox* b) { b->removeFromParent(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto* holder = engine::Node::create();
        scene->addChild(holder);
        EditBox* box = EditBox::create({400, 60}, kFrame);
        box->setPosition(512, 400);
        holder->addChild(box);
        stage.tap(box);
        ASSERT_EQ(EditBox::getFocusedEditBox(), box);
        c.act(stage, box);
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
    EXPECT_EQ(recorder.events.back(), "ended");
}

}  // namespace
