/*
 * Runs instant and timed actions on nodes of a live scene and checks positions, opacity, shown
 * frames and the order of calls after a set number of frames. Tests put a probe under the scene,
 * give it actions, then advance the stage, because actions make progress when the stage steps and
 * not when they are started. A frame is a sixtieth of a second, so 30 frames are 0.5 s. Callbacks
 * leave their names in one list and probes report their lives in another, and the tests read both
 * to tell what ran and what was destroyed.
 */
#include "EngineTestSupport.h"

#include <engine/actions/Actions.h>
#include <engine/app/Director.h>
#include <engine/render/SpriteFrame.h>
#include <engine/render/Texture.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

#include <cmath>

using engine::CallFunc;
using engine::DelayTime;
using engine::FiniteTimeAction;
using engine::Node;
using engine::Sequence;
using engine::Vec2;
using enginetest::Probe;

namespace {

// Each test gets its own stage, scene and empty lists. Tables of cases inside one test share them,
// so such a test has to remove its probe, and clear the calls where it counts them, before the
// next case.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = enginetest::ProbeScene::create("scene", nullptr);
        stage.run(scene);
    }
    // A running node under the scene.
    Probe* addProbe(const std::string& name) {
        // The probe writes to the fixture's log through this pointer. The scene keeps the probe
        // alive once it is added, so the returned pointer must not be used after the probe is
        // removed, unless the test holds a reference of its own.
        Probe* probe = Probe::create(name, &log);
        scene->addChild(probe);
        return probe;
    }
    CallFunc* note(const std::string& what) {
        // The text is captured by value, since the action runs frames after this method has
        // returned; the entry appears when the action runs, not when it is made.
        return CallFunc::create([this, what] { calls.push_back(what); });
    }

    // Declared before the stage so that it is destroyed after it: probes that die with the stage
    // can still write here.
    std::vector<std::string> log;
    std::vector<std::string> calls;
    engine::testing::Stage stage;
    engine::Scene* scene = nullptr;
};

TEST_F(ActionTest, ZeroAndNegativeDurationsFinishInOneStepAtTheEnd) {
    struct Case {
        // A factory rather than a ready action, so each case's action is made just before its own
        // probe runs it.
        std::function<FiniteTimeAction*()> make;
        std::function<bool(const Node*)> atEnd;
        const char* why;
    };
    const Case cases[] = {
        {[] { return engine::FadeTo::create(0, 0); }, [](const Node* n) { return n->getOpacity() == 0; }, "fade of 0 s"},
        {[] { return engine::FadeOut::create(-2); }, [](const Node* n) { return n->getOpacity() == 0; }, "negative fade"},
        {[] { return engine::MoveBy::create(0, {10, 0}); }, [](const Node* n) { return n->getPositionX() == 10; }, "move of 0 s"},
        {[] { return engine::ScaleTo::create(-1, 3); }, [](const Node* n) { return n->getScale() == 3; }, "negative scale"},
        {[] { return DelayTime::create(-5); }, [](const Node*) { return true; }, "negative delay counts as 0"},
    };
    for (const Case& c : cases) {
        Probe* probe = addProbe("p");
        FiniteTimeAction* action = c.make();
        // Negative lengths are clamped to 0 at creation, so a fade of -2 s reports 0 here and not
        // -2.
        EXPECT_EQ(action->getDuration(), 0) << c.why;
        probe->runAction(action);
        stage.stepFrames(1);
        EXPECT_TRUE(c.atEnd(probe)) << c.why;
        // Reaching the end value is not enough: the finished action must also have left the node
        // within that same frame.
        EXPECT_EQ(probe->getNumberOfRunningActions(), 0u) << c.why;
        probe->removeFromParent();
    }
}

TEST_F(ActionTest, InstantActionsOfASequenceAllRunInOneStepInOrderNeverInsideRunAction) {
    Probe* probe = addProbe("p");
    // The zero delay in the middle must not cost a frame: "c" has to run in the same step as "a"
    // and "b".
    probe->runAction(Sequence::create({note("a"), note("b"), DelayTime::create(0), note("c")}));
    EXPECT_TRUE(calls.empty()) << "a call is deferred to the next action step";
    stage.stepFrames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ActionTest, AnActionStartedDuringTheActionStepWaitsForTheNextFrame) {
    Probe* probe = addProbe("p");
    Probe* other = addProbe("q");
    // The callback starts one action on its own node and one on a node whose turn in the step may
    // still be ahead. Both must wait for the next frame, so the result does not depend on the
    // order in which nodes are visited.
    probe->runAction(CallFunc::create([this, probe, other] {
        calls.push_back("outer");
        probe->runAction(note("same target"));
        other->runAction(note("other target"));
    }));
    stage.stepFrames(1);
    EXPECT_EQ(calls, std::vector<std::string>{"outer"});
    stage.stepFrames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "same target", "other target"}));
}

TEST_F(ActionTest, SequencePartsStartWhenThePreviousEnds) {
    Probe* probe = addProbe("p");
    probe->runAction(Sequence::create({engine::MoveBy::create(0.5f, {100, 0}), note("moved"),
                                       engine::MoveBy::create(0.5f, {0, 100}), note("done")}));
    // The first move lasts 30 frames; after 29 it is at about 96.7 of 100, so the call behind it
    // must not have run yet.
    stage.stepFrames(29);
    EXPECT_TRUE(calls.empty());
    EXPECT_LT(probe->getPositionX(), 100);
    stage.stepFrames(1);
    EXPECT_EQ(calls, std::vector<std::string>{"moved"});
    EXPECT_FLOAT_EQ(probe->getPositionX(), 100);
    // Frame 30 ends the first move exactly and runs the call, with no time left over for the
    // second move, so y is still 0.
    EXPECT_FLOAT_EQ(probe->getPositionY(), 0);
    stage.stepFrames(30);
    EXPECT_EQ(calls, (std::vector<std::string>{"moved", "done"}));
    EXPECT_NEAR(probe->getPositionY(), 100, 1e-3f);
}

TEST_F(ActionTest, TheSameActionTwiceInASequenceRestarts) {
    Probe* probe = addProbe("p");
    auto* step = engine::MoveBy::create(0.1f, {10, 0});
    // One object fills both places, so its second start has to forget the first and take the
    // position reached by then: 0 to 10, then 10 to 20. Keeping the old start would end at 10.
    probe->runAction(Sequence::create({step, step}));
    stage.step(0.3f);
    EXPECT_NEAR(probe->getPositionX(), 20, 1e-3f);
}

TEST_F(ActionTest, RepeatCounts) {
    struct Case {
        unsigned times;
        bool delayed;  // each loop waits 0.1 s before its call
        int frames;
        size_t calls;
        const char* why;
    };
    // At 0.1 s, or 6 frames, a loop, 12 frames complete two loops and the third call is still due;
    // 60 frames would have room for ten loops, yet the count stops at 3.
    const Case cases[] = {
        {0, false, 5, 0, "0 loops do nothing"},
        {3, false, 1, 3, "instant loops all run in one step"},
        {3, true, 12, 2, "two loops of 0.1 s in 0.2 s"},
        {3, true, 60, 3, "no more than asked"},
    };
    for (const Case& c : cases) {
        calls.clear();
        Probe* probe = addProbe("p");
        // The cast gives both branches of the conditional a common type, as a sequence and a call
        // have no implicit conversion to each other.
        FiniteTimeAction* inner = c.delayed ? static_cast<FiniteTimeAction*>(
                                                  Sequence::create({DelayTime::create(0.1f), note("x")}))
                                            : note("x");
        probe->runAction(engine::Repeat::create(inner, c.times));
        stage.stepFrames(c.frames);
        EXPECT_EQ(calls.size(), c.calls) << c.why;
        probe->removeFromParent();
    }
}

TEST_F(ActionTest, RepeatForeverOfAZeroLengthActionRunsOncePerFrame) {
    Probe* probe = addProbe("p");
    // A loop of no length uses up no time, so repeating until the frame's time is spent would
    // never end; one loop a frame is the rule that prevents it.
    probe->runAction(engine::RepeatForever::create(Sequence::create({DelayTime::create(0), note("tick")})));
    stage.stepFrames(5);
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(ActionTest, RepeatForeverCarriesLeftoverTimeIntoTheNextLoop) {
    Probe* probe = addProbe("p");
    // The spinner: 5 degrees every 0.01 s, shorter than a frame.
    probe->runAction(engine::RepeatForever::create(engine::RotateBy::create(0.01f, 5)));
    stage.step(1);
    // 5 degrees each 0.01 s make 500 in a second. Starting just one loop a frame would give about
    // 300. The tolerance of 5 is one loop, which rounding may add or drop at the end.
    EXPECT_NEAR(probe->getRotation(), 500, 5);
}

TEST_F(ActionTest, EaseCurves) {
    struct Case {
        bool easeIn;
        float rate;
        float expectedAtHalf;
        const char* why;
    };
    // Halfway through the second, the three curves put the node at about 66, 25 and 87 of 100.
    const Case cases[] = {
        {true, 0.6f, std::pow(0.5f, 0.6f), "ease in: t^rate"},
        {true, 2, 0.25f, "ease in of rate 2 is slow at first"},
        {false, 5, std::pow(0.5f, 0.2f), "ease out: t^(1/rate)"},
    };
    for (const Case& c : cases) {
        Probe* probe = addProbe("p");
        auto* move = engine::MoveBy::create(1, {100, 0});
        engine::ActionInterval* eased = c.easeIn ? static_cast<engine::ActionInterval*>(engine::EaseIn::create(move, c.rate))
                                                 : engine::EaseOut::create(move, c.rate);
        probe->runAction(eased);
        stage.stepFrames(30);
        EXPECT_NEAR(probe->getPositionX(), 100 * c.expectedAtHalf, 0.05f) << c.why;
        stage.stepFrames(30);
        // Whatever the rate, the curve maps the end of the time to the end of the move.
        EXPECT_NEAR(probe->getPositionX(), 100, 1e-3f) << c.why;
        probe->removeFromParent();
    }
}

TEST_F(ActionTest, ACallbackThatRemovesItsTargetEndsEverythingOfThatTarget) {
    Probe* probe = addProbe("box");
    // Removing the node destroys it while its own sequence is still being stepped. The engine must
    // then drop the rest of that sequence and the node's other actions without touching the dead
    // node.
    probe->runAction(Sequence::create({note("before"), CallFunc::create([probe] { probe->removeFromParent(); }),
                                       note("after")}));
    probe->runAction(engine::RepeatForever::create(note("other")));  // started second: it would run after
    stage.stepFrames(1);
    EXPECT_EQ(calls, std::vector<std::string>{"before"});
    EXPECT_EQ(log.back(), "box:destroyed") << "dead within the frame that removed it";
    stage.stepFrames(3);
    EXPECT_EQ(calls, std::vector<std::string>{"before"});
}

TEST_F(ActionTest, AParentsCallbackCanRemoveAChildWhoseActionsRunLater) {
    Probe* parent = addProbe("parent");
    Probe* child = Probe::create("child", &log);
    parent->addChild(child);
    // The parent's action is started first and so steps first; the child is gone before its turn
    // in the same frame, and the step has to skip it.
    parent->runAction(CallFunc::create([child] { child->removeFromParent(); }));
    child->runAction(engine::RepeatForever::create(note("child acts")));
    stage.stepFrames(2);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log.back(), "child:destroyed");
}

TEST_F(ActionTest, ActionsWaitUntilTheNodeRunsAndPauseWhenItLeaves) {
    // This reference keeps the probe alive while no parent holds it, both before it enters and
    // between its two stays in the scene.
    engine::RefPtr<Probe> probe = Probe::create("p", &log);
    probe->runAction(engine::MoveBy::create(1, {60, 0}));
    stage.stepFrames(10);
    EXPECT_EQ(probe->getPositionX(), 0) << "built but not yet entered";
    scene->addChild(probe);
    stage.stepFrames(10);
    EXPECT_NEAR(probe->getPositionX(), 10, 1e-3f);
    // Passing false keeps the unfinished move on the node, so it goes on from 10 when the node
    // returns; 60 units a second are 1 unit a frame.
    probe->removeFromParentAndCleanup(false);
    stage.stepFrames(10);
    EXPECT_NEAR(probe->getPositionX(), 10, 1e-3f) << "paused while out of the scene";
    scene->addChild(probe);
    stage.stepFrames(10);
    EXPECT_NEAR(probe->getPositionX(), 20, 1e-3f);
}

TEST_F(ActionTest, ActionsOnOneTargetStepInStartOrderSoTheLaterWins) {
    Probe* probe = addProbe("p");
    probe->runAction(engine::FadeTo::create(1, 0));
    probe->runAction(engine::FadeTo::create(0.5f, 255));
    // After 0.25 s the first fade alone would show about 191. The second runs from 255 to 255,
    // which requires that it read its start value before the first fade had changed anything.
    stage.stepFrames(15);
    EXPECT_EQ(probe->getOpacity(), 255) << "the later fade sets the value each frame";
}

TEST_F(ActionTest, TagsFindAndStopActions) {
    Probe* probe = addProbe("p");
    auto* animate = engine::RepeatForever::create(note("frame"));
    animate->setTag(1000);
    probe->runAction(animate);
    EXPECT_EQ(probe->getActionByTag(1000), animate);
    stage.stepFrames(1);
    probe->stopActionByTag(1000);
    stage.stepFrames(2);
    // One call from the frame before the stop and none from the two after it.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(probe->getActionByTag(1000), nullptr);
}

TEST_F(ActionTest, ARetainedActionCanRunAgainAndClonesAreIndependent) {
    Probe* first = addProbe("a");
    Probe* second = addProbe("b");
    // The reference lets the move outlive its first run, so that it can be started again below.
    engine::RefPtr<engine::MoveBy> move = engine::MoveBy::create(0.1f, {10, 0});
    first->runAction(move);
    // A running action keeps its own target and progress, so the second node needs a clone; it
    // runs once and stays at 10 while the first goes on to 20.
    second->runAction(move->clone());
    stage.step(0.2f);
    first->runAction(move);  // restarts from the current position
    stage.step(0.2f);
    EXPECT_NEAR(first->getPositionX(), 20, 1e-3f);
    EXPECT_NEAR(second->getPositionX(), 10, 1e-3f);
}

TEST_F(ActionTest, ReversesUndo) {
    Probe* probe = addProbe("p");
    auto* there = Sequence::create({engine::MoveBy::create(0.1f, {30, 0}), engine::RotateBy::create(0.1f, 45)});
    // Out and back take 0.4 s in all, within the 0.5 s stepped below: 30 units and 45 degrees are
    // added, then taken away again.
    probe->runAction(Sequence::create({there, there->reverse()}));
    stage.step(0.5f);
    EXPECT_NEAR(probe->getPositionX(), 0, 1e-3f);
    EXPECT_NEAR(probe->getRotation(), 0, 1e-3f);
    EXPECT_EQ(engine::MoveTo::create(1, {0, 0})->reverse(), nullptr) << "an absolute move has no reverse";
}

// A program-defined interval action, like the one that grows a field.
class SizeTo : public engine::ActionInterval {
public:
    // The caller does not own the result: autorelease gives up the creation reference, so an
    // action that is not run, wrapped or retained soon dies.
    static SizeTo* create(float duration, const engine::Size& size) {
        auto* action = new SizeTo(duration, size);
        action->autorelease();
        return action;
    }
    void startWithTarget(Node* target) override {
        // The base call comes first, as update() relies on the target it sets. The starting size
        // is read here and not at creation, so the action begins from the size the node has when
        // it starts.
        ActionInterval::startWithTarget(target);
        m_from = target->getContentSize();
    }
    void update(float t) override {
        // Here t is the fraction of the way, already bent by an ease wrapped around the action.
        // With an ease out of rate 5, half time arrives as about 0.87, so a width growing from 0
        // to 200 is about 174.
        getTarget()->setContentSize({m_from.width + (m_to.width - m_from.width) * t,
                                     m_from.height + (m_to.height - m_from.height) * t});
    }
    // The clone takes the length and the goal but not the starting size, which it reads from its
    // own target when it starts.
    SizeTo* clone() const override { return create(getDuration(), m_to); }

private:
    SizeTo(float duration, const engine::Size& size) : ActionInterval(duration), m_to(size) {}
    engine::Size m_from;
    engine::Size m_to;
};

TEST_F(ActionTest, ProgramDefinedIntervalActionsWrapInEaseAndSpawn) {
    Probe* probe = addProbe("field");
    probe->runAction(engine::Spawn::create({engine::EaseOut::create(SizeTo::create(0.5f, {200, 40}), 5),
                                            engine::TintTo::create(0.25f, engine::Color3B::RED)}));
    stage.stepFrames(15);
    // The spawn lasts as long as its longest part, 0.5 s; the tint of 0.25 s is complete after 15
    // frames while the size still grows.
    EXPECT_EQ(probe->getColor(), engine::Color3B::RED) << "the shorter part has finished";
    EXPECT_GT(probe->getContentSize().width, 170) << "ease out of rate 5 is nearly there at half time";
    stage.stepFrames(15);
    EXPECT_EQ(probe->getContentSize(), engine::Size(200, 40));
    // The class defines no reverse of its own, and the inherited one answers null.
    EXPECT_EQ(SizeTo::create(1, {})->reverse(), nullptr);
}

TEST_F(ActionTest, AnimateShowsFramesInTurnAndRestoresTheOriginal) {
    const uint8_t pixel[4] = {255, 255, 255, 255};
    engine::RefPtr<engine::Texture> texture = engine::Texture::createFromRGBA(1, 1, pixel);
    ASSERT_TRUE(texture);
    std::vector<engine::RefPtr<engine::SpriteFrame>> frames;
    for (int i = 0; i < 4; ++i) frames.emplace_back(engine::SpriteFrame::createWithTexture(texture, 1));
    Probe* probe = addProbe("sprite");
    // The frame shown beforehand is one that the animation does not contain, so its return at the
    // end can only come from the restoring.
    probe->shownFrame = frames[3];

    auto* animation = engine::Animation::create({frames[0], frames[1], frames[2]}, 0.1f, 2);
    animation->setRestoreOriginalFrame(true);
    auto* animate = engine::Animate::create(animation);
    // Three frames of 0.1 s, played twice.
    EXPECT_NEAR(animate->getDuration(), 0.6f, 1e-6f);
    probe->runAction(animate);
    struct Step {
        int frames;
        engine::SpriteFrame* shown;
    };
    // The steps add up to frames 1, 7, 13, 19 and 37. With 6 frames to a picture, each check falls
    // one frame past a change, clear of rounding; 19 is in the second loop, and 37 is past the end
    // at 36, where the original is back.
    const Step steps[] = {{1, frames[0]}, {6, frames[1]}, {6, frames[2]}, {6, frames[0]}, {18, frames[3]}};
    for (const Step& s : steps) {
        stage.stepFrames(s.frames);
        EXPECT_EQ(probe->shownFrame, s.shown);
    }

    // Without frames, or without delay, it ends at once and divides by nothing.
    probe->runAction(engine::Animate::create(engine::Animation::create({}, 0.1f)));
    // Without delay the animation jumps to its last picture, and with no restoring asked for, that
    // picture stays.
    probe->runAction(engine::Animate::create(engine::Animation::create({frames[0], frames[1]}, 0)));
    stage.stepFrames(1);
    EXPECT_EQ(probe->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(probe->shownFrame, frames[1]);

    // The reverse plays the pictures from last to first, so it opens with the second one.
    auto* backwards = engine::Animate::create(engine::Animation::create({frames[0], frames[1]}, 0.1f))->reverse();
    probe->runAction(backwards);
    stage.stepFrames(1);
    EXPECT_EQ(probe->shownFrame, frames[1]);
}

}  // namespace
