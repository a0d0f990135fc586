/*
 * Checks that the engine draws frames only when something changed and that its loop knows how long
 * it may sleep. The fixture runs a small scene on an offscreen stage and steps it until it is
 * still. The tests then compare the renderer's drawn-frame counter before and after a change, and
 * ask the director how many seconds remain until its next work. Actions, timers and closures
 * posted to the main thread are the kinds of work tried.
 */
#include "SheetFixture.h"

#include <engine/actions/ActionInterval.h>
#include <engine/app/Director.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/scene/Scheduler.h>
#include <engine/scene/Label.h>
#include <engine/render/FontCache.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include <chrono>
#include <thread>

namespace render_test {
namespace {

// A still scene on the headless stage: a sprite and a label over a background.
class IdleFrameTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        writeSheet(m_dir);
        engine::testing::StageOptions options;
        options.viewFactory = [] {
            // The view is released from the pointer `create` returns and handed to a unique_ptr of
            // the base type, so it still has exactly one owner.
            return std::unique_ptr<engine::View>(
                engine::SdlView::create("idle", 1024, 768, engine::SdlView::Mode::Offscreen).release());
        };
        m_stage = std::make_unique<engine::testing::Stage>(options);
        engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist");
        engine::Scene* scene = engine::Scene::create();
        m_sprite = engine::Sprite::create("quad.png");
        m_sprite->setPosition({100, 100});
        scene->addChild(m_sprite);
        m_label = engine::Label::createWithTTF("Still", engine::FontCache::defaultFontPath(), 20);
        m_label->setPosition({300, 300});
        scene->addChild(m_label);
        m_stage->run(scene);
        // Lets the first drawing of the new scene happen here, so the tests start from a picture
        // that is already still.
        m_stage->stepFrames(2);
    }
    void TearDown() override {
        // The stage goes before the base fixture's teardown, while what that fixture set up still
        // exists.
        m_stage.reset();
        RenderTest::TearDown();
    }

    engine::Renderer& renderer() { return *engine::Director::getInstance()->getView()->getRenderer(); }
    engine::Director& director() { return *engine::Director::getInstance(); }

    std::unique_ptr<engine::testing::Stage> m_stage;
    // Borrowed pointers: the scene holds both nodes as children, so they must not be used after
    // the stage has gone.
    engine::Sprite* m_sprite = nullptr;
    engine::Label* m_label = nullptr;
};

TEST_F(IdleFrameTest, AStillSceneIsNotDrawnAgainAndAnyChangeIsDrawnOnTheNextFrame) {
    const uint64_t drawn = renderer().getDrawnFrames();
    m_stage->stepFrames(30);
    EXPECT_EQ(renderer().getDrawnFrames(), drawn) << "nothing changed, nothing drawn";
    // At least and not exactly 30, as the counter may already include frames from before this
    // test's steps.
    EXPECT_GE(renderer().getUnchangedFrames(), 30u);
    EXPECT_GT(director().secondsUntilNextWork(), 1000) << "nothing pending: the loop may wait for input";

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // The changes build on one another in the same scene, so order matters: the label is hidden
    // last, because changing the text of a hidden label would leave nothing new to see.
    const Change changes[] = {
        {"a node moved", [&] { m_sprite->setPosition({101, 100}); }},
        {"a label's text", [&] { m_label->setString("Moved"); }},
        {"an opacity", [&] { m_sprite->setOpacity(128); }},
        {"a frame swapped", [&] { m_sprite->setSpriteFrame("red.png"); }},
        {"a node hidden", [&] { m_label->setVisible(false); }},
    };
    for (const Change& change : changes) {
        const uint64_t before = renderer().getDrawnFrames();
        change.make();
        // One frame must bring exactly one drawing, which shows that the change is neither missed
        // nor delayed.
        m_stage->stepFrames(1);
        EXPECT_EQ(renderer().getDrawnFrames(), before + 1) << change.what;
        m_stage->stepFrames(5);
        EXPECT_EQ(renderer().getDrawnFrames(), before + 1) << change.what << ": still again afterwards";
    }
}

TEST_F(IdleFrameTest, TheScreenshotOfAStillFrameIsTheLastOneDrawn) {
    m_sprite->setSpriteFrame("red.png");
    m_stage->stepFrames(1);
    m_stage->stepFrames(10);  // not drawn again
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(renderer().readPixels(rgba, width, height));
    // Red at the sprite's centre, (100, 100) with y up.
    const size_t at = (static_cast<size_t>(768 - 100) * width + 100) * 4;
    EXPECT_EQ(rgba[at], 255);
    EXPECT_EQ(rgba[at + 1], 0);
}

TEST_F(IdleFrameTest, PendingWorkKeepsTheLoopTurning) {
    // An action runs: frames follow each other.
    m_sprite->runAction(engine::MoveBy::create(1, {600, 0}));
    EXPECT_EQ(director().secondsUntilNextWork(), 0);
    const uint64_t drawn = renderer().getDrawnFrames();
    m_stage->stepFrames(10);
    // The action's first step comes the frame after it was started.
    EXPECT_GE(renderer().getDrawnFrames(), drawn + 9) << "a moving node is drawn every frame";
    // Longer than the one-second move, so the action is certain to end in this step.
    m_stage->step(1.2f);
    EXPECT_GT(director().secondsUntilNextWork(), 1000) << "the action ended";

    // A timer: the loop may wait until it is due, not longer.
    director().getScheduler()->scheduleOnce([](float) {}, this, 2.0f, "later");
    const double wait = director().secondsUntilNextWork();
    EXPECT_GT(wait, 1.9);
    EXPECT_LE(wait, 2.0);

    // A closure posted for the main thread.
    engine::MainThreadQueue::getInstance().post([] {});
    // Zero although the timer is still about two seconds away: the most urgent work decides the
    // wait.
    EXPECT_EQ(director().secondsUntilNextWork(), 0);
    m_stage->stepFrames(1);
    // The timer has not fired yet and is registered under this fixture, so it is removed before
    // the fixture is destroyed.
    director().getScheduler()->unschedule("later", this);
}

TEST_F(IdleFrameTest, AWaitingLoopWakesWhenAnotherThreadPostsWork) {
    // The wait is a minute long; the post from another thread ends it.
    const auto start = std::chrono::steady_clock::now();
    // The post may come before or after the wait begins, and the wait must end early in both
    // cases.
    std::thread poster([] { engine::MainThreadQueue::getInstance().post([] {}); });
    const bool woken = engine::MainThreadQueue::getInstance().waitForPost(60);
    // Joined before it goes out of scope, since destroying a std::thread that is still joinable
    // ends the program.
    poster.join();
    EXPECT_TRUE(woken);
    // Half the wait's limit: far more than a wake-up takes, yet short enough to tell one from a
    // timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Nothing posted: a short wait ends empty-handed.
    m_stage->stepFrames(1);
    EXPECT_FALSE(engine::MainThreadQueue::getInstance().waitForPost(0.01));
}

}  // namespace
}  // namespace render_test
