/*
 * Checks when scheduled callbacks, node updates and closures posted to the main thread run,
 * counted in stage frames. Tests schedule directly on the Director's scheduler or through a node,
 * step an exact number of frames and compare counters or order lists. Within a frame the action
 * step comes before the timers, and the timers before the queue is drained; several expectations
 * rest on that order. At the default 60 frames a second, a delay of 0.1 s means six frames.
 */
#include "EngineTestSupport.h"

#include <engine/actions/ActionInstant.h>
#include <engine/app/Director.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/scene/Scheduler.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

#include <thread>

using enginetest::Probe;

namespace {

class SchedulerTest : public ::testing::Test {
protected:
    engine::Scheduler* scheduler() { return engine::Director::getInstance()->getScheduler(); }

    std::vector<std::string> log;
    engine::testing::Stage stage;
    // Its address serves as the target; together with the key it identifies a timer, and the value
    // is not used.
    int observer = 0;  // a target that is not a node
};

TEST_F(SchedulerTest, OneShotFiresOnTheFirstFrameWhoseTimeReachesTheDelay) {
    struct Case {
        float delay;
        int framesBeforeFiring;  // at 60 frames per second
        const char* why;
    };
    const Case cases[] = {
        {0, 1, "no delay: the next frame, never inside the scheduling call"},
        {0.01f, 1, "shorter than a frame: the next frame"},
        {0.1f, 6, "6 x 1/60 reaches 0.1 despite float sums"},
        {0.25f, 15, "quarter second"},
    };
    for (const Case& c : cases) {
        int fired = 0;
        scheduler()->scheduleOnce([&](float) { ++fired; }, &observer, c.delay, "key");
        EXPECT_EQ(fired, 0) << c.why;
        // Stops one frame short of the expected one, so a timer that fires early is caught as well
        // as one that fires late.
        stage.stepFrames(c.framesBeforeFiring - 1);
        EXPECT_EQ(fired, 0) << c.why;
        stage.stepFrames(1);
        EXPECT_EQ(fired, 1) << c.why;
        // The next case uses the same target and key again, which works because the finished
        // one-shot is out of the way.
        stage.stepFrames(20);
        EXPECT_EQ(fired, 1) << c.why << ": a one-shot fires once";
    }
}

TEST_F(SchedulerTest, ATimerScheduledDuringAFrameCountsFromTheNextFrame) {
    auto* scene = enginetest::ProbeScene::create("s", nullptr);
    stage.run(scene);
    int fired = 0;
    // Scheduled in the action step, before this frame's timers: the frame's time passed before it.
    scene->runAction(engine::CallFunc::create([&] { scheduler()->scheduleOnce([&](float) { ++fired; }, &observer, 0, "k"); }));
    // This frame runs the action that schedules the timer; although the delay is 0, the timer has
    // to sit out the timer step that follows in the same frame.
    stage.stepFrames(1);
    EXPECT_EQ(fired, 0);
    stage.stepFrames(1);
    EXPECT_EQ(fired, 1);
}

// 0.05 s is three frames. The first timer would fire on frame 3, but its replacement after frame 2
// is due on frame 5: nothing has fired after four frames, and just the second has after six.
TEST_F(SchedulerTest, SchedulingAPendingKeyReplacesIt) {
    std::vector<std::string> fired;
    scheduler()->scheduleOnce([&](float) { fired.push_back("first"); }, &observer, 0.05f, "SwitchScene");
    stage.stepFrames(2);
    scheduler()->scheduleOnce([&](float) { fired.push_back("second"); }, &observer, 0.05f, "SwitchScene");
    stage.stepFrames(2);
    EXPECT_TRUE(fired.empty()) << "the replacement starts its delay again";
    stage.stepFrames(2);
    EXPECT_EQ(fired, std::vector<std::string>{"second"});
}

// The increments tell the outcomes apart: 1 means that the other target's timer alone was removed,
// 11 that none was, 10 that the wrong one was, and 0 that both were.
TEST_F(SchedulerTest, KeysAreTheirTargetsOwn) {
    int other = 0;
    int fired = 0;
    scheduler()->scheduleOnce([&](float) { fired += 1; }, &observer, 0, "k");
    scheduler()->scheduleOnce([&](float) { fired += 10; }, &other, 0, "k");
    scheduler()->unschedule("k", &other);
    stage.stepFrames(1);
    EXPECT_EQ(fired, 1);
}

TEST_F(SchedulerTest, ARepeatingTimerCanUnscheduleItselfFromItsCallback) {
    int calls = 0;
    scheduler()->schedule(
        [&](float) {
            // Removes the timer while the scheduler is still running its callback; the seven
            // frames left would add to the count if it survived.
            if (++calls == 3) scheduler()->unschedule("tick", &observer);
        },
        &observer, 0, engine::Scheduler::REPEAT_FOREVER, 0, "tick");
    stage.stepFrames(10);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(scheduler()->isScheduled("tick", &observer));
}

TEST_F(SchedulerTest, ACallbackCanRescheduleItsOwnKey) {
    int calls = 0;
    // A named std::function, because a lambda cannot refer to itself and the callback has to pass
    // itself on.
    std::function<void(float)> again = [&](float) {
        ++calls;
        scheduler()->scheduleOnce(again, &observer, 0, "again");
    };
    scheduler()->scheduleOnce(again, &observer, 0, "again");
    stage.stepFrames(4);
    EXPECT_EQ(calls, 4) << "once per frame: the new timer waits for the next frame";
}

TEST_F(SchedulerTest, RepeatCountAndIntervalAreHonoured) {
    std::vector<float> elapsed;
    // The arguments after the target are interval, repeat count and delay, so the calls fall due
    // at about 0.05, 0.15 and 0.25 s. Repeats come on top of the first call, which makes three in
    // all.
    scheduler()->schedule([&](float dt) { elapsed.push_back(dt); }, &observer, 0.1f, 2, 0.05f, "r");
    // Far longer than the 0.25 s needed, so a timer that failed to stop would show up as extra
    // entries.
    stage.step(2);
    ASSERT_EQ(elapsed.size(), 3u) << "first after the delay, then two repeats";
    // Timers fire on whole frames, so the elapsed time can overshoot by up to 1/60 s, about 0.017;
    // the tolerance has to be wider than that.
    EXPECT_NEAR(elapsed[0], 0.05f, 0.02f);
    EXPECT_NEAR(elapsed[1], 0.1f, 0.02f);
}

TEST_F(SchedulerTest, NodeTimersAndUpdatesWaitUntilTheNodeRuns) {
    auto* scene = enginetest::ProbeScene::create("s", nullptr);
    stage.run(scene);
    engine::RefPtr<Probe> probe = Probe::create("p", &log);  // kept past the frames' pool
    int fired = 0;
    probe->scheduleOnce([&](float) { ++fired; }, 0, "AddListener");
    probe->scheduleUpdate();
    // Five frames are plenty for a delay of 0, so the timer is held back by the node not running
    // and not by its delay.
    stage.stepFrames(5);
    EXPECT_EQ(fired, 0) << "not running yet";
    EXPECT_TRUE(enginetest::entriesEndingWith(log, ":update").empty());
    scene->addChild(probe);
    stage.stepFrames(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(enginetest::entriesEndingWith(log, ":update").size(), 1u);
}

TEST_F(SchedulerTest, CleanupAndDestructionDropANodesTimers) {
    auto* scene = enginetest::ProbeScene::create("s", nullptr);
    stage.run(scene);
    Probe* probe = Probe::create("p", &log);
    scene->addChild(probe);
    int fired = 0;
    probe->schedule([&](float) { ++fired; }, 0, "tick");
    probe->scheduleUpdate();
    stage.stepFrames(1);
    // The probe is gone after this call; the counter and the log belong to the test and can still
    // be read.
    probe->removeFromParent();  // cleanup, then destruction: nothing may call it again
    stage.stepFrames(3);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(enginetest::entriesEndingWith(log, ":update").size(), 1u);
}

TEST_F(SchedulerTest, TimersRunBeforeTheQueueDrainInTheSameFrame) {
    std::vector<std::string> order;
    auto* scene = enginetest::ProbeScene::create("s", nullptr, [&](enginetest::ProbeScene* s) {
        // The scene sends a request in init and registers its listener 0.01 s later.
        s->scheduleOnce([&](float) { order.push_back("listener registered"); }, 0.01f, "AddListener");
    });
    // Goes through the Director because stage.run already runs a frame, and the answer has to be
    // posted before the first one.
    engine::Director::getInstance()->runWithScene(scene);
    // The answer arrives before the scene's first frame.
    engine::MainThreadQueue::getInstance().post([&] { order.push_back("answer delivered"); });
    stage.stepFrames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"listener registered", "answer delivered"}));
}

// Order is promised for each posting thread by itself, not between threads, so every thread gets
// its own list. The closures run on the thread that steps the frames, so the lists need no lock.
TEST_F(SchedulerTest, ClosuresFromManyThreadsRunOnFramesInOrderAndNoneIsLost) {
    constexpr int THREADS = 6;
    constexpr int PER_THREAD = 500;
    std::vector<std::vector<int>> seen(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < PER_THREAD; ++i) {
                engine::Scheduler::performFunctionInMainThread([t, i, &seen] { seen[t].push_back(i); });
            }
        });
    }
    // Frames run while the threads post.
    for (int frame = 0; frame < 50; ++frame) stage.stepFrames(1);
    // Joining first means that all posts have been made, so a single further frame has to deliver
    // whatever is left.
    for (auto& thread : threads) thread.join();
    stage.stepFrames(1);
    for (int t = 0; t < THREADS; ++t) {
        // Stops the test on a short list before the loop below reads past its end.
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(PER_THREAD)) << "thread " << t;
        for (int i = 0; i < PER_THREAD; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(SchedulerTest, ClosuresWaitWhileTheLoopIsStoppedAndTheFirstDtAfterIsZero) {
    auto* scene = enginetest::ProbeScene::create("s", nullptr);
    Probe* probe = Probe::create("p", nullptr);
    probe->scheduleUpdate();
    scene->addChild(probe);
    stage.run(scene);
    int ran = 0;
    stage.enterBackground();
    engine::MainThreadQueue::getInstance().post([&] { ++ran; });
    // Five seconds pass for the stopped loop without draining the queue or reaching the probe's
    // update.
    stage.step(5);
    EXPECT_EQ(ran, 0);
    stage.enterForeground();
    stage.stepFrames(1);
    EXPECT_EQ(probe->lastDt, 0.0f) << "the time spent in the background is not a frame";
    EXPECT_EQ(ran, 0) << "a frame without time delivers nothing new: a listener's timer has not run yet";
    stage.stepFrames(1);
    EXPECT_NEAR(probe->lastDt, 1.0f / 60, 1e-6f);
    EXPECT_EQ(ran, 1);
}

}  // namespace
