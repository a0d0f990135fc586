// What a scene hears does not depend on the frame rate, and the test stage delivers its input where
// the window does: in the frame's input phase.
#include <engine/actions/Actions.h>
#include <engine/app/Director.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

engine::Director* director() { return engine::Director::getInstance(); }

// A scene that sends a request from its init and starts listening 0.01 s after it entered, as the
// account scenes do; the "server" answers at once from another thread, the way the HTTP client
// delivers (posted by its worker, then handed on once more on the main thread).
class AskingScene : public engine::Scene {
public:
    static AskingScene* create(bool* heard) {
        auto* scene = new AskingScene(heard);
        scene->init();
        scene->autorelease();
        return scene;
    }
    bool init() override {
        if (!Scene::init()) return false;
        bool* listening = &m_listening;
        bool* heard = m_heard;
        std::thread([listening, heard] {
            auto& queue = engine::MainThreadQueue::getInstance();
            queue.post([listening, heard, &queue] { queue.post([listening, heard] { *heard = *listening; }); });
        }).join();
        scheduleOnce([this](float) { m_listening = true; }, 0.01f, "AddListener");
        return true;
    }

private:
    explicit AskingScene(bool* heard) : m_heard(heard) {}
    bool* m_heard;
    bool m_listening = false;
};

TEST(FrameTimingTest, AnAnswerToARequestSentBeforeListeningIsHeardAtAnyFrameRate) {
    struct Case {
        const char* why;
        float frameTime;
        bool backgroundRightAway;  // the app goes to the background before the listener's timer
    };
    const Case cases[] = {
        {"30 frames a second", 1.0f / 30, false},   {"60 frames a second", 1.0f / 60, false},
        {"120 frames a second", 1.0f / 120, false}, {"240 frames a second", 1.0f / 240, false},
        {"60, across a background", 1.0f / 60, true}, {"240, across a background", 1.0f / 240, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        engine::testing::StageOptions options;
        options.frameTime = c.frameTime;
        engine::testing::Stage stage(options);
        stage.run(engine::Scene::create());
        bool heard = false;
        // Built in an action step, as a scene reached through a fade is.
        director()->getRunningScene()->runAction(engine::CallFunc::create(
            [&heard] { director()->replaceScene(AskingScene::create(&heard)); }));
        stage.stepFrames(1);
        if (c.backgroundRightAway) {
            stage.enterBackground();
            stage.step(2);
            stage.enterForeground();
        }
        stage.step(0.2f);
        EXPECT_TRUE(heard);
        engine::MainThreadQueue::getInstance().clear();
    }
}

TEST(FrameTimingTest, TheStageDeliversInputInTheFramesInputPhase) {
    engine::testing::Stage stage;
    stage.run(engine::Scene::create());
    auto* node = engine::Node::create();
    node->setContentSize({100, 100});
    director()->getRunningScene()->addChild(node);
    uint64_t handledIn = 0;
    uint64_t timerIn = 0;
    int actionSteps = 0;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch*, engine::Event*) { return true; };
    listener->onTouchEnded = [&](engine::Touch*, engine::Event*) {
        handledIn = director()->getTotalFrames();
        node->scheduleOnce([&](float) { timerIn = director()->getTotalFrames(); }, 0, "next");
        // Started in the input phase, stepped by the same frame's action step.
        node->runAction(engine::CallFunc::create([&] { ++actionSteps; }));
    };
    director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
    ASSERT_TRUE(stage.tap(engine::Vec2(50, 50)));
    EXPECT_EQ(actionSteps, 1) << "the tap's own frame ran its action step after the input";
    EXPECT_EQ(timerIn, 0u) << "a zero-delay timer waits for the next frame";
    stage.stepFrames(1);
    EXPECT_EQ(timerIn, handledIn + 1) << "the frame after the one that handled the tap, as in the game";
}

}  // namespace
