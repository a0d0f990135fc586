/*
 * Checks the account message box as the player meets it: its layout, its taps and keys, and the
 * content scale it holds while it lives. Most tests build a box with create(), add it to the
 * stage's scene, step a frame, then tap or close and look at what is left. Closing and callbacks
 * are tied to frames, so results are mostly read after a step. The content scale and the
 * AccountUiScale live count are shared by the whole program, so the last tests follow them from
 * the first object made to the last one gone.
 */
#include "AccountUiStage.h"

#include "cloud/ui/AccountUiScale.h"
#include "cloud/ui/BusyBox.h"
#include "cloud/ui/MessageBox.h"

#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/ui/Button.h>
#include <engine/ui/EditBox.h>
#include <engine/ui/Layout.h>
#include <engine/ui/Text.h>

#include <string>
#include <vector>

using Medable::MessageBox;

namespace {

class MessageBoxTest : public AccountUiStage {
protected:
    // The buttons of a box, in tag order.
    std::vector<engine::ui::Button*> buttonsOf(MessageBox* box) const {
        // The stage search matches tags anywhere, so a node counts only if it is a Button whose
        // grandparent is this box's background: the buttons sit in a row node, and the row sits on
        // the background. That keeps out other tagged nodes, such as the buttons of an earlier
        // box. Put the box in the scene before calling this.
        std::vector<engine::ui::Button*> found;
        for (int tag = 0; tag < 3; ++tag) {
            for (engine::Node* node : stage->findAll([&](const engine::Node* n) { return n->getTag() == tag; })) {
                auto* button = dynamic_cast<engine::ui::Button*>(node);
                if (button && button->getParent() && button->getParent()->getParent() == box->getBackground()) {
                    found.push_back(button);
                }
            }
        }
        return found;
    }
    const engine::Size visible() const { return engine::Director::getInstance()->getVisibleSize(); }
};

TEST_F(MessageBoxTest, ButtonsSitLeftCentreRightByCount) {
    struct Case {
        size_t count;
        std::vector<float> anchors;
    };
    // Each number serves as both the button's anchor and its place along the row, so the end
    // buttons stay inside it. For a box 1000 wide the margin is 30 and the row 940: three buttons
    // of about 285.7 sit at x 0, 470 and 940, which leaves gaps of about 41.
    const std::vector<Case> cases = {
        {1, {0.5f}},             // one button in the middle of the row
        {2, {0.0f, 1.0f}},       // two at the row's ends
        {3, {0.0f, 0.5f, 1.0f}}, // left, centre, right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<MessageBox::ButtonInfo> infos;
        for (size_t i = 0; i < c.count; ++i) infos.emplace_back("B" + std::to_string(i), nullptr);
        MessageBox* box = MessageBox::create("Saved.", infos);
        ASSERT_NE(box, nullptr);
        scene->addChild(box);
        const auto buttons = buttonsOf(box);
        // Stops here on a wrong count, since the loop below indexes both lists up to count.
        ASSERT_EQ(buttons.size(), c.count);
        const float width = visible().width * 0.6f;
        const float margin = width * 0.03f;
        const float rowWidth = width - 2 * margin;
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(buttons[i]->getTitleText(), "B" + std::to_string(i));
            EXPECT_FLOAT_EQ(buttons[i]->getAnchorPoint().x, c.anchors[i]);
            EXPECT_FLOAT_EQ(buttons[i]->getPositionX(), c.anchors[i] * rowWidth);
            EXPECT_NEAR(buttons[i]->getContentSize().width, width / 3.5f, 0.01f);
            EXPECT_NEAR(buttons[i]->getContentSize().height, visible().height * 0.08f, 0.01f);
        }
        box->close();
    }
}

TEST_F(MessageBoxTest, ShortMessageKeepsTheMinimumHeightAndALongOneGrowsTheBox) {
    // Neither box in this test joins a scene, so the sizes must be final when create() returns.
    MessageBox* small = MessageBox::create("OK.", MessageBox::ButtonInfo("OK", nullptr));
    ASSERT_NE(small, nullptr);
    EXPECT_NEAR(small->getBackground()->getContentSize().height, visible().height * 0.25f, 0.01f);
    EXPECT_NEAR(small->getBackground()->getContentSize().width, visible().width * 0.6f, 0.01f);

    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "The session could not be sent to your account. ";
    MessageBox* tall = MessageBox::create(longText, MessageBox::ButtonInfo("OK", nullptr));
    ASSERT_NE(tall, nullptr);
    const float width = visible().width * 0.6f;
    const float margin = width * 0.03f;
    const float row = visible().height * 0.08f;
    const float messageHeight = tall->getMessageLabel()->getContentSize().height;
    EXPECT_GT(tall->getBackground()->getContentSize().height, visible().height * 0.25f);
    // Three margins: under the button row, between row and message, and above the message. On a
    // 1000 by 500 screen the box is 600 wide, the margin 18 and the row 40, so a message 300 high
    // gives 54 + 300 + 40 = 394, well over the minimum of 125.
    EXPECT_NEAR(tall->getBackground()->getContentSize().height, 3 * margin + messageHeight + row, 0.01f);
    // The message sits midway between the button row's top and the box's top margin.
    const float height = tall->getBackground()->getContentSize().height;
    // With those numbers the middle is (58 + 376) / 2 = 217.
    EXPECT_NEAR(tall->getMessageLabel()->getPositionY(), ((row + margin) + (height - margin)) / 2, 0.01f);
    // The box is centred on the screen.
    EXPECT_NEAR(tall->getBackground()->getPositionX(), visible().width / 2, 0.01f);
    EXPECT_NEAR(tall->getBackground()->getPositionY(), visible().height / 2, 0.01f);
}

TEST_F(MessageBoxTest, MoreThanThreeButtonsIsRefused) {
    const MessageBox::ButtonInfo b("B", nullptr);
    // Refusal is a null result, so a caller that builds its button list at run time has to check
    // for it.
    EXPECT_EQ(MessageBox::create("Too many", std::vector<MessageBox::ButtonInfo>{b, b, b, b}), nullptr);
}

TEST_F(MessageBoxTest, TappedButtonRunsItsCallbackOnTheNextFrameThenTheBoxGoes) {
    std::vector<std::string> events;
    // The RefPtr keeps the box alive after it leaves the scene, because the callback and the last
    // check both ask for its parent. The callback captures the variable by reference and reads it
    // only once it has been assigned.
    engine::RefPtr<MessageBox> box = MessageBox::create(
        "Retry?", MessageBox::ButtonInfo("Retry", [&] {
            // Never inside the touch handler: the tap's frame runs it at its action step.
            if (engine::Director::getInstance()->getEventDispatcher()->isDispatching()) events.push_back("in the touch");
            events.push_back(box->getParent() ? "callback in scene" : "callback after removal");
        }),
        MessageBox::ButtonInfo("Cancel", [&] { events.push_back("cancel"); }));
    scene->addChild(box.get());
    stage->step(0.1f);

    ASSERT_TRUE(stage->tap(stage->findByText("Retry")));
    // Comparing the whole list also rules out a second run, a cancel, or a call made inside the
    // touch. No step follows the tap, so the tap's own frame must both run the callback and remove
    // the box.
    EXPECT_EQ(events, std::vector<std::string>{"callback in scene"});
    EXPECT_EQ(box->getParent(), nullptr);
}

TEST_F(MessageBoxTest, ButtonWithoutCallbackOnlyCloses) {
    MessageBox* box = MessageBox::create("Done.", MessageBox::ButtonInfo("OK", nullptr));
    scene->addChild(box);
    stage->step(0.1f);
    ASSERT_TRUE(stage->tap(stage->findByText("OK")));
    stage->stepFrames(1);
    // Looked up by its text, not through the pointer, which nothing here keeps alive once the box
    // has left the scene.
    EXPECT_EQ(stage->findByText("Done."), nullptr);
}

TEST_F(MessageBoxTest, SecondTapBeforeTheBoxClosesIsIgnored) {
    int retries = 0;
    int cancels = 0;
    MessageBox* box = MessageBox::create("Retry?", MessageBox::ButtonInfo("Retry", [&] { ++retries; }),
                                         MessageBox::ButtonInfo("Cancel", [&] { ++cancels; }));
    scene->addChild(box);
    stage->step(0.1f);
    engine::Node* retry = stage->findByText("Retry");
    engine::Node* cancel = stage->findByText("Cancel");
    // Three taps in one frame, before the box is gone: only the first answers.
    stage->tapInOneFrame({retry, retry, cancel});
    stage->step(0.1f);
    // Exactly one: the first tap must not be lost, and the second must not count again.
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(cancels, 0);
}

TEST_F(MessageBoxTest, BoxWithoutButtonsStaysUntilClosedAndRunsNothing) {
    int taps = 0;
    auto* behind = engine::ui::Button::create();
    behind->setTitleFontName("HelveticaNeueLt.ttf");
    behind->setTitleFontSize(30);
    behind->setTitleText("Behind");
    behind->setPosition(40, 40);
    behind->addClickEventListener([&](engine::Ref*) { ++taps; });
    scene->addChild(behind);

    engine::RefPtr<MessageBox> box = MessageBox::create("Please wait for the sensor.");
    ASSERT_TRUE(box);
    scene->addChild(box.get());
    stage->step(0.1f);
    // The overlay takes every tap, on the box or beside it.
    EXPECT_TRUE(stage->tap(engine::Vec2(40, 40)));
    EXPECT_TRUE(stage->tap(stage->findByText("Please wait for the sensor.")));
    // Gives a late click time to arrive, and the box time to vanish if it closed by itself.
    stage->step(0.5f);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(box->getParent(), scene);

    box->close();
    stage->step(0.1f);
    EXPECT_EQ(box->getParent(), nullptr);
    stage->tap(engine::Vec2(40, 40));
    // The same point now reaches the button, which proves the zero above came from the box and not
    // from a badly placed button.
    EXPECT_EQ(taps, 1);
}

TEST_F(MessageBoxTest, OpeningABoxEndsTypingAndTakesEscapeFromTheScene) {
    auto* field = engine::ui::EditBox::create({300, 60}, "ma_textfield_bk.png");
    field->setPosition(200, 100);
    scene->addChild(field);
    int backs = 0;
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [&](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Escape) ++backs;
    };
    // The listener hangs on the scene itself, the box's parent, so the box has to take Escape
    // before its own parent sees it.
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
    stage->step(0.1f);
    field->openKeyboard();
    ASSERT_TRUE(field->isEditing());

    MessageBox* box = MessageBox::create("Signed out.", MessageBox::ButtonInfo("OK", nullptr));
    // Typing must end in create() already, before the box is in the scene.
    EXPECT_FALSE(field->isEditing());
    scene->addChild(box);
    stage->step(0.1f);
    stage->type("abc");
    EXPECT_EQ(field->getText(), "");
    stage->pressKey(engine::KeyCode::Escape);
    stage->releaseKey(engine::KeyCode::Escape);
    EXPECT_EQ(backs, 0);

    box->close();
    stage->step(0.1f);
    stage->pressKey(engine::KeyCode::Escape);
    stage->releaseKey(engine::KeyCode::Escape);
    // One, not two: the Escape released while the box was open is not delivered late.
    EXPECT_EQ(backs, 1);
}

TEST_F(MessageBoxTest, ContentScaleIsTheAccountsWhileABoxLivesAndTheGamesForItsCallback) {
    ASSERT_FLOAT_EQ(contentScale(), 1.0f);
    // Starts at 0 so that a callback that never ran fails the check for 1.0.
    float scaleInCallback = 0;
    MessageBox* box = MessageBox::create("Play?", MessageBox::ButtonInfo("Play", [&] { scaleInCallback = contentScale(); }));
    scene->addChild(box);
    EXPECT_FLOAT_EQ(contentScale(), 2.0f);
    stage->step(0.1f);
    stage->tap(stage->findByText("Play"));
    stage->stepFrames(1);
    // The box must give up its scale before calling back, so that whatever the callback builds is
    // built at the game's scale.
    EXPECT_FLOAT_EQ(scaleInCallback, 1.0f);
    EXPECT_FLOAT_EQ(contentScale(), 1.0f);

    // A box taken away without a tap gives the game its scale back too.
    MessageBox* other = MessageBox::create("Gone");
    scene->addChild(other);
    EXPECT_FLOAT_EQ(contentScale(), 2.0f);
    other->close();
    stage->stepFrames(1);
    EXPECT_FLOAT_EQ(contentScale(), 1.0f);
}

TEST_F(MessageBoxTest, OverlappingAccountObjectsKeepTheAccountScaleUntilTheLastGoes) {
    // A busy box still up while an account scene is built; the old scene's box goes first.
    auto* busy = Medable::BusyBox::create("Posting", nullptr);
    scene->addChild(busy);
    // Held by pointer so that the test can end its life at a chosen moment, after the busy box.
    auto account = std::make_unique<Medable::AccountUiScale>();
    EXPECT_EQ(Medable::AccountUiScale::liveCount(), 2);
    busy->close();
    stage->stepFrames(1);
    EXPECT_EQ(Medable::AccountUiScale::liveCount(), 1);
    EXPECT_FLOAT_EQ(contentScale(), 2.0f);
    account.reset();
    // No frame is needed here: destroying the last holder restores the scale at once.
    EXPECT_FLOAT_EQ(contentScale(), 1.0f);
    EXPECT_EQ(Medable::AccountUiScale::liveCount(), 0);
}

}  // namespace

#include "support/LayoutCheck.h"

namespace {

// The longest captions the game gives its boxes, in the three languages, fit their buttons.
TEST_F(MessageBoxTest, LongCaptionsFitTheirButtons) {
    // A button is the box's width divided by 3.5 whatever its caption, so a long word gets no
    // extra room. Three buttons per box is also the fullest row allowed.
    const std::vector<std::vector<std::string>> rows = {
        {"Try again", "Settings", "Cancel"},
        {"Réessayer", "Paramètres", "Annuler"},
        {"Erneut versuchen", "Einstellungen", "Abbrechen"},
    };
    for (const auto& captions : rows) {
        SCOPED_TRACE(captions[0]);
        MessageBox* box = MessageBox::create("Bluetooth is off.", {captions[0], nullptr}, {captions[1], nullptr},
                                             {captions[2], nullptr});
        ASSERT_NE(box, nullptr);
        scene->addChild(box);
        stage->step(0.1f);
        expectCleanLayout(box, "message box, " + captions[0]);
        box->close();
        // Lets this box leave the scene before the next language's box is added.
        stage->step(0.1f);
    }
}

}  // namespace
