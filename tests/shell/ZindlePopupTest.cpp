/*
 * Builds popups with different callbacks and checks which buttons appear, where they sit and what
 * a tap on them does. The callbacks given to create() decide the layout, and a button's title
 * tells the tests which one it is. A tap is answered after the touch has been handed out, then the
 * popup hides but stays in the scene, and show() makes it ready to answer again. While it is
 * visible it keeps touches from what lies behind it.
 */
#include "WidgetStage.h"

#include "shell/ui/ZindlePopup.h"

#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/ui/Button.h>

#include <string>
#include <vector>

namespace {

class ZindlePopupTest : public WidgetStage {
protected:
    struct Shown {
        std::string title;
        engine::Vec2 offset;  // from the screen centre
    };
    // Keeps the order of the children, so results can be compared by index with OK ahead of
    // Cancel. Buttons without a title are left out.
    std::vector<Shown> buttonsOf(ZindlePopup* popup) const {
        std::vector<Shown> shown;
        for (engine::Node* child : popup->getChildren()) {
            auto* button = dynamic_cast<engine::ui::Button*>(child);
            if (button && !button->getTitleText().empty()) shown.push_back({button->getTitleText(), button->getPosition()});
        }
        return shown;
    }
};

TEST_F(ZindlePopupTest, ButtonsFollowTheCallbacksGiven) {
    // Only whether a callback is empty matters for the layout; what it would do does not.
    const auto none = ZindlePopup::Callback();
    const auto some = [] {};
    struct Case {
        const char* why;
        ZindlePopup::Callback ok, back, onlyOk;
        std::vector<std::pair<const char*, engine::Vec2>> expected;
    };
    // Any OK or back callback gives two buttons at x -170 and 170. They sit at y -180 when OK has
    // a callback and at -140 when only back has one. With neither, a single OK stands in the
    // middle at x 0, whether or not the only-OK callback is set.
    const std::vector<Case> cases = {
        {"OK and back", some, some, none, {{"APP_OK", {-170, -180}}, {"APP_CANCEL", {170, -180}}}},
        {"OK alone still offers Cancel", some, none, none, {{"APP_OK", {-170, -180}}, {"APP_CANCEL", {170, -180}}}},
        {"back alone sits higher", none, some, none, {{"APP_OK", {-170, -140}}, {"APP_CANCEL", {170, -140}}}},
        {"only-OK", none, none, some, {{"APP_OK", {0, -180}}}},
        {"nothing at all", none, none, none, {{"APP_OK", {0, -180}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ZindlePopup* popup = ZindlePopup::create("Delete?", c.ok, c.back, c.onlyOk, engine::TextHAlignment::CENTER);
        ASSERT_NE(popup, nullptr);
        const auto shown = buttonsOf(popup);
        // Must hold before the loop below, which uses one index for both lists.
        ASSERT_EQ(shown.size(), c.expected.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].title, text(c.expected[i].first));
            EXPECT_EQ(shown[i].offset.x, c.expected[i].second.x);
            EXPECT_EQ(shown[i].offset.y, c.expected[i].second.y);
        }
    }
    // The titles above come from the string table, so make sure that a lookup yields real text.
    EXPECT_FALSE(text("APP_OK").empty());
}

TEST_F(ZindlePopupTest, PopupSitsAtTheScreenCentreWithItsMessageAbove) {
    ZindlePopup* popup = ZindlePopup::create("Remove this Zidederirur?", nullptr, nullptr, nullptr, engine::TextHAlignment::LEFT);
    scene->addChild(popup, 50);
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    // The popup's origin is the screen centre, which is why its children's positions read as
    // offsets from there.
    EXPECT_EQ(popup->getPosition().x, visible.width / 2);
    EXPECT_EQ(popup->getPosition().y, visible.height / 2);
    engine::Node* message = stage->findByText("Remove this Zidederirur?");
    ASSERT_NE(message, nullptr);
    // Measured from the popup's origin, so the message stands 90 above the screen centre.
    EXPECT_EQ(message->getPositionY(), 90);
    EXPECT_LE(message->getContentSize().width, visible.width * 0.7f);
}

TEST_F(ZindlePopupTest, TapRunsTheCallbackOnTheNextFrameThenHides) {
    struct Case {
        const char* why;
        // These two choose which callbacks the popup gets; an empty `expected` means that the tap
        // does nothing but hide it.
        bool withOk, withBack;
        const char* tapped;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"OK runs the OK callback", true, true, "APP_OK", {"ok"}},
        {"Cancel runs the back callback", true, true, "APP_CANCEL", {"back"}},
        {"Cancel without a back callback only hides", true, false, "APP_CANCEL", {}},
        {"OK beside a lone back callback only hides", false, true, "APP_OK", {}},
        {"Cancel beside a lone back callback runs it", false, true, "APP_CANCEL", {"back"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> ran;
        ZindlePopup::Callback ok, back;
        // Never inside the touch handler: the tap's frame runs it at its action step.
        auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
        // The entry itself records where the callback ran: inside the dispatcher it would read "ok
        // in the touch" and fail the comparison.
        if (c.withOk) ok = [&] { ran.push_back(dispatcher->isDispatching() ? "ok in the touch" : "ok"); };
        if (c.withBack) back = [&] { ran.push_back(dispatcher->isDispatching() ? "back in the touch" : "back"); };
        ZindlePopup* popup = ZindlePopup::create("Sure?", ok, back, nullptr, engine::TextHAlignment::CENTER);
        scene->addChild(popup, 50);
        stage->stepFrames(1);
        engine::Node* button = nullptr;
        for (engine::Node* child : popup->getChildren()) {
            auto* b = dynamic_cast<engine::ui::Button*>(child);
            // Found by its title, because the positions change with the callbacks given.
            if (b && b->getTitleText() == text(c.tapped)) button = b;
        }
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(stage->tap(button));
        // No further frame is stepped first: by the time tap() returns, the callback has run and
        // the popup is hidden.
        EXPECT_EQ(ran, c.expected);
        EXPECT_FALSE(popup->isVisible());
        // Hidden, not removed: it can be shown again.
        EXPECT_EQ(popup->getParent(), scene);
        popup->show(true);
        EXPECT_TRUE(popup->isVisible());
        // The cases share one scene, so a popup left here would lie over the next one.
        popup->removeFromParent();
    }
}

TEST_F(ZindlePopupTest, NothingBehindThePopupCanBeTouched) {
    int behind = 0;
    auto* button = engine::ui::Button::create("rounded-button.png", "rounded-button-tapped.png");
    // Far from the popup's own buttons, so only its blocker can stop this touch.
    button->setPosition(60, 60);
    button->addClickEventListener([&](engine::Ref*) { ++behind; });
    scene->addChild(button);
    ZindlePopup* popup = ZindlePopup::create("Sure?", nullptr, nullptr, nullptr, engine::TextHAlignment::CENTER);
    scene->addChild(popup, 50);
    stage->stepFrames(1);
    // The corner of a wide screen too: the blocker is stretched to the visible area.
    EXPECT_TRUE(stage->tap(engine::Vec2(60, 60)));
    // One more frame, in case a click was still waiting to be delivered.
    stage->stepFrames(1);
    EXPECT_EQ(behind, 0);
    popup->hide();
    stage->tap(engine::Vec2(60, 60));
    // The same point now reaches the button, which shows that the zero above was the popup's doing
    // and not a tap that missed.
    EXPECT_EQ(behind, 1);
}

}  // namespace

// Outside the unnamed namespace, yet it can use the fixture, as names from that namespace are
// visible throughout this source file.
TEST_F(ZindlePopupTest, TwoTapsInOneFrameRunTheCallbackOnceAndAShownAgainPopupAnswersAgain) {
    int ran = 0;
    ZindlePopup* popup = ZindlePopup::create("Sure?", [&] { ++ran; }, nullptr, nullptr, engine::TextHAlignment::CENTER);
    scene->addChild(popup, 50);
    stage->stepFrames(1);
    engine::Node* ok = nullptr;
    engine::Node* cancel = nullptr;
    for (engine::Node* child : popup->getChildren()) {
        auto* b = dynamic_cast<engine::ui::Button*>(child);
        if (b && b->getTitleText() == text("APP_OK")) ok = b;
        if (b && b->getTitleText() == text("APP_CANCEL")) cancel = b;
    }
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    // Both taps reach the button in one frame: only the first answers.
    EXPECT_EQ(stage->tapInOneFrame({ok, ok}), 2);
    // Several frames, so that a second queued answer would have had time to run and be counted.
    stage->stepFrames(3);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(popup->isVisible());

    // Showing the popup must also clear its answered state; otherwise the next OK would be ignored
    // and the count would stay at 1.
    popup->show(true);
    stage->stepFrames(1);
    // Cancel in the same frame as OK: the first answer stands.
    stage->tapInOneFrame({ok, cancel});
    stage->stepFrames(3);
    // One run from each showing. The later Cancel neither undid the OK nor kept it from running.
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(popup->isVisible());
}
