/*
 * Tests the director through a headless stage: scene changes, the end of the loop, the mapping
 * between window and design space, the order of work in a frame, and the application hooks. Most
 * tests start a scene, ask for a change and step a frame, because a requested scene change takes
 * effect at the start of the next frame and not in the call. The probe scenes write their life
 * events to a shared log, and comparing that log with an exact list pins down the order of events.
 * The log has to outlive the stage, since scenes still write to it while they are destroyed.
 */
#include "EngineTestSupport.h"

#include <engine/actions/Actions.h>
#include <engine/app/Application.h>
#include <engine/app/Director.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/scene/Scheduler.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

using engine::Director;
using enginetest::ProbeScene;

namespace {

class DirectorTest : public ::testing::Test {
protected:
    Director* director() { return Director::getInstance(); }
    ProbeScene* scene(const std::string& name) { return ProbeScene::create(name, &log); }

    // Declared before the stage so that it is destroyed after it. Scenes that die with the stage
    // still log here.
    std::vector<std::string> log;
    engine::testing::Stage stage;
};

TEST_F(DirectorTest, ReplaceTearsTheOldSceneDownOnlyAfterTheNewOneWasBuiltAndEntered) {
    stage.run(scene("a"));
    log.clear();
    director()->replaceScene(scene("b"));
    // The init entry comes from building the scene, which happens before the request is made.
    EXPECT_EQ(log, std::vector<std::string>{"b:init"}) << "nothing changes until the next frame";
    EXPECT_EQ(director()->getRunningSceneName(), "a");
    stage.stepFrames(1);
    // The old scene exits and is cleaned up before the new one enters; only its destruction waits
    // until b has entered.
    EXPECT_EQ(log, (std::vector<std::string>{"b:init", "a:exit", "a:cleanup", "b:enter", "a:destroyed"}));
    EXPECT_EQ(director()->getRunningSceneName(), "b");
}

TEST_F(DirectorTest, PushCoversWithoutCleanupAndPopUncovers) {
    stage.run(scene("list"));
    engine::RefPtr<engine::Node> keep = director()->getRunningScene();
    log.clear();
    director()->pushScene(scene("detail"));
    stage.stepFrames(1);
    // There is no list:cleanup entry: a covered scene exits but keeps what a cleanup would take
    // away.
    EXPECT_EQ(log, (std::vector<std::string>{"detail:init", "list:exit", "detail:enter"}));
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    log.clear();
    director()->popScene();
    stage.stepFrames(1);
    // The uncovered scene enters again without a new init, and the popped one is destroyed after
    // that.
    EXPECT_EQ(log, (std::vector<std::string>{"detail:exit", "detail:cleanup", "list:enter", "detail:destroyed"}));
    EXPECT_EQ(director()->getRunningSceneName(), "list");
}

// Both scenes are built at once, so the discarded one does exist. It must be destroyed without
// having entered.
TEST_F(DirectorTest, TwoChangesInOneFrameTheLastWinsAndTheOtherNeverEnters) {
    stage.run(scene("a"));
    log.clear();
    director()->replaceScene(scene("discarded"));
    director()->replaceScene(scene("winner"));
    stage.stepFrames(1);
    EXPECT_EQ(director()->getRunningSceneName(), "winner");
    EXPECT_TRUE(enginetest::entriesOf(log, "discarded:enter").empty());
    EXPECT_EQ(enginetest::entriesOf(log, "discarded:destroyed").size(), 1u);
}

TEST_F(DirectorTest, PopToRootAndReplaceEmptiesTheStack) {
    stage.run(scene("a"));
    director()->pushScene(scene("b"));
    // Applies the push first, so that the stack really holds two scenes when it is emptied.
    stage.stepFrames(1);
    director()->popToRootAndReplaceScene(scene("c"));
    stage.stepFrames(1);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    EXPECT_EQ(director()->getRunningSceneName(), "c");
    // Both the covered scene and the one that was running are released, each once.
    EXPECT_EQ(enginetest::entriesOf(log, "a:destroyed").size(), 1u);
    EXPECT_EQ(enginetest::entriesOf(log, "b:destroyed").size(), 1u);
}

TEST_F(DirectorTest, EndExitsEverySceneAndStopsTheLoop) {
    stage.run(scene("a"));
    director()->end();
    EXPECT_FALSE(director()->isEnded()) << "at the start of the next frame";
    stage.stepFrames(1);
    EXPECT_TRUE(director()->isEnded());
    EXPECT_EQ(director()->getRunningScene(), nullptr);
    // The destruction is the last entry, so nothing is reported for the scene after it.
    EXPECT_EQ(log.back(), "a:destroyed");
}

TEST_F(DirectorTest, VisibleWidthFollowsTheWindowBetweenFourThirdsAndTwentyOneNinths) {
    struct Case {
        engine::Size frame;
        float visibleWidth;
        engine::Rect viewport;
        const char* why;
    };
    // At a height of 768 points, 1920 x 1080 shows 768 * 1920 / 1080 = 1365.33 points. The width
    // stops at 768 * 21 / 9 = 1792, which fills 1792 * 1080 / 768 = 2520 pixels of 2560 and leaves
    // 20 on each side. The 1000 x 1000 window stays at 1024 points, 1000 * 768 / 1024 = 750 pixels
    // high, with 125 above and below.
    const Case cases[] = {
        {{1024, 768}, 1024, {0, 0, 1024, 768}, "the design shape"},
        {{1920, 1080}, 1365.3334f, {0, 0, 1920, 1080}, "16:9: the width follows"},
        {{2560, 1080}, 1792, {20, 0, 2520, 1080}, "wider than 21:9: pillar-boxed at 1792"},
        {{1000, 1000}, 1024, {0, 125, 1000, 750}, "narrower than 4:3: letter-boxed at 1024"},
    };
    for (const Case& c : cases) {
        director()->setHeadlessFrameSize(c.frame);
        // A running scene keeps the shape it was made with, so a new scene is needed to pick up
        // the new frame size.
        director()->replaceScene(engine::Scene::create());
        stage.stepFrames(1);
        EXPECT_NEAR(director()->getVisibleSize().width, c.visibleWidth, 1e-3f) << c.why;
        EXPECT_EQ(director()->getVisibleSize().height, 768) << c.why;
        EXPECT_EQ(director()->getVisibleOrigin(), engine::Vec2::ZERO) << c.why;
        const engine::Rect viewport = director()->getViewport();
        EXPECT_NEAR(viewport.origin.x, c.viewport.origin.x, 0.01f) << c.why;
        EXPECT_NEAR(viewport.origin.y, c.viewport.origin.y, 0.01f) << c.why;
        EXPECT_NEAR(viewport.size.width, c.viewport.size.width, 0.01f) << c.why;
        EXPECT_NEAR(viewport.size.height, c.viewport.size.height, 0.01f) << c.why;
    }
}

// Resizing changes the viewport at once, but the design size changes only with the next scene.
TEST_F(DirectorTest, AResizedWindowBoxesTheRunningSceneAndTheNextTakesTheNewShape) {
    stage.run(engine::Scene::create());
    // 1024 points at a scale of 1080 / 768 fill 1440 pixels, which leaves (1920 - 1440) / 2 = 240
    // on each side.
    director()->setHeadlessFrameSize({1920, 1080});
    // The running scene keeps its 1024 x 768 layout, pillar-boxed into the wide window.
    const engine::Rect boxed = director()->getViewport();
    EXPECT_NEAR(boxed.size.width, 1440, 0.01f);
    EXPECT_NEAR(boxed.origin.x, 240, 0.01f);
    // Pixels and design points agree through that viewport: the window's top-left is above the scene.
    const engine::Vec2 corner = director()->pixelToDesign({240, 0});
    EXPECT_NEAR(corner.x, 0, 0.01f);
    EXPECT_NEAR(corner.y, 768, 0.01f);
    // Pixel y runs down while design y runs up. At a scale of 1.40625 the rectangle is 720 x 540
    // pixels, and as it sits at the bottom of the scene its top edge is at 1080 - 540 = 540.
    const engine::Rect pixels = director()->designToPixelRect({0, 0, 512, 384});
    EXPECT_NEAR(pixels.origin.x, 240, 0.01f);
    EXPECT_NEAR(pixels.origin.y, 540, 0.01f);
    EXPECT_NEAR(pixels.size.width, 720, 0.01f);

    auto* next = engine::Scene::create();
    // The new size is taken when the scene is created, before it is handed to the director.
    EXPECT_NEAR(next->getContentSize().width, 1365.333f, 0.01f);
    director()->replaceScene(next);
    stage.stepFrames(1);
    EXPECT_NEAR(director()->getViewport().size.width, 1920, 0.01f);
}

// One piece of work of each kind is set up before a single frame, so the recorded order is the
// order inside that frame.
TEST_F(DirectorTest, TheFrameRunsActionsThenUpdatesThenTimersThenTheQueue) {
    std::vector<std::string> order;
    auto* s = ProbeScene::create("s", nullptr, [&](ProbeScene* self) {
        auto* probe = enginetest::Probe::create("p", nullptr);
        probe->onUpdate = [&](float) { order.push_back("update"); };
        probe->scheduleUpdate();
        probe->runAction(engine::CallFunc::create([&] { order.push_back("action"); }));
        // With a delay of 0 the timer is already due in the first frame.
        probe->scheduleOnce([&](float) { order.push_back("timer"); }, 0, "t");
        self->addChild(probe);
    });
    director()->runWithScene(s);
    engine::MainThreadQueue::getInstance().post([&] { order.push_back("queue"); });
    stage.stepFrames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"action", "update", "timer", "queue"}));
}

TEST_F(DirectorTest, ContentScaleFactorIsKeptAndResetToOne) {
    director()->setContentScaleFactor(2);
    EXPECT_EQ(director()->getContentScaleFactor(), 2);
    // A factor of 0 is not ignored: the value falls back to 1 and does not stay at 2.
    director()->setContentScaleFactor(0);
    EXPECT_EQ(director()->getContentScaleFactor(), 1) << "a factor must be positive";
}

// An application that records its hooks and follows the usual background policy.
class RecordingApp : public engine::Application {
public:
    // The first scene carries a timer that ends the director after 0.05 s. Without it the loop in
    // run would not return.
    bool applicationDidFinishLaunching() override {
        calls.push_back("launch");
        Director::getInstance()->runWithScene(ProbeScene::create("first", &calls, [this](ProbeScene* s) {
            s->scheduleOnce([](float) { Director::getInstance()->end(); }, 0.05f, "quit");
        }));
        return true;
    }
    // Records first and then calls the base class, whose policy is what stops the animation.
    void applicationDidEnterBackground() override {
        calls.push_back("background");
        Application::applicationDidEnterBackground();
    }
    void applicationWillEnterForeground() override {
        calls.push_back("foreground");
        Application::applicationWillEnterForeground();
    }
    // The first scene logs here too, so this has to outlive that scene.
    std::vector<std::string> calls;
};

TEST_F(DirectorTest, ApplicationRunsTheLoopAndTearsDownInOrder) {
    RecordingApp app;
    director()->setAnimationInterval(1.0 / 240);  // keeps the real-time loop short
    EXPECT_EQ(app.run(), 0);
    // The scene's destruction is already in the list when run returns, so nothing writes to calls
    // after the application object is gone.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"launch", "first:init", "first:enter", "first:exit",
                                                   "first:cleanup", "first:destroyed"}));
}

TEST_F(DirectorTest, BackgroundAndForegroundGoThroughTheApplication) {
    // The application is not handed to the stage; constructing it is enough for the hooks to reach
    // it. The scene below logs to the fixture, which keeps calls down to the two hooks.
    RecordingApp app;
    stage.run(scene("a"));
    stage.enterBackground();
    EXPECT_FALSE(director()->isAnimating());
    stage.enterForeground();
    EXPECT_TRUE(director()->isAnimating());
    EXPECT_EQ(app.calls, (std::vector<std::string>{"background", "foreground"}));
}

}  // namespace
