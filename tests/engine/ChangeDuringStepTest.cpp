// The tree, the actions and the scene stack changed from inside a frame's own steps: a node that
// removes itself while it draws or updates, a call that takes its node away in the middle of a
// sequence, a push and a pop in one frame.
#include "EngineTestSupport.h"

#include <engine/actions/Actions.h>
#include <engine/app/Director.h>
#include <engine/app/SdlView.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

#include <algorithm>

using engine::Node;
using engine::RefPtr;
using enginetest::Probe;

namespace {

engine::Director* director() { return engine::Director::getInstance(); }

// Matches whole entries, so "a:draw" is counted while "a:update" is not. The cast gives an int
// that compares with plain literals without a signedness warning.
int countOf(const std::vector<std::string>& log, const std::string& entry) {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// A probe that runs a hook from inside its own draw.
class DrawingProbe : public Probe {
public:
    // The pool owns the first reference. A probe that should outlast the frame needs a parent or a
    // RefPtr.
    static DrawingProbe* create(const std::string& name, std::vector<std::string>* log) {
        auto* probe = new DrawingProbe(name, log);
        probe->autorelease();
        return probe;
    }
    // The hook goes last, so the draw is already in the log when the hook takes this node out of
    // the tree.
    void draw(engine::Renderer& renderer, const engine::AffineTransform& world, uint32_t flags) override {
        Probe::draw(renderer, world, flags);
        if (onDraw) onDraw();
    }
    std::function<void()> onDraw;

private:
    DrawingProbe(const std::string& name, std::vector<std::string>* log) : Probe(name, log) {}
};

class ChangeDuringStepTest : public ::testing::Test {
protected:
    // The draw cases need a view to draw into, so the stage gets a factory that makes an
    // off-screen one.
    static engine::testing::StageOptions offscreen() {
        engine::testing::StageOptions options;
        options.viewFactory = [] {
            return std::unique_ptr<engine::View>(
                engine::SdlView::create("test", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return options;
    }
    void SetUp() override {
        scene = engine::Scene::create();
        stage.run(scene);
    }
    // Declared before the stage and so destroyed after it: probes that die with the stage still
    // append their "destroyed" entry here.
    std::vector<std::string> log;
    engine::testing::Stage stage{offscreen()};
    engine::Scene* scene = nullptr;
};

// Each case builds four siblings, lets b change the tree from inside its own step, and counts what
// the others did in that same frame.
TEST_F(ChangeDuringStepTest, ANodeThatRemovesNodesWhileItDrawsOrUpdatesLeavesTheRestOfTheFrameWhole) {
    struct Case {
        const char* why;
        bool inDraw;  // else in its update
        // What the second of four siblings (a, b, c, d) removes.
        std::function<void(Node* parent, Node* self)> remove;
        std::vector<std::string> alsoDone;  // siblings still drawn or updated in that frame
    };
    // The siblings share one z order and are stepped in the order they were added. So a has had
    // its turn before b acts and is expected in each case, while c and d are expected only where b
    // leaves them in the tree.
    const Case cases[] = {
        {"itself, in draw", true, [](Node*, Node* self) { self->removeFromParent(); }, {"a", "c", "d"}},
        {"itself, in update", false, [](Node*, Node* self) { self->removeFromParent(); }, {"a", "c", "d"}},
        {"itself and the next sibling, in draw", true,
         [](Node* parent, Node* self) {
             // c is due right after b, so the walk over the children loses the very node it would
             // visit next.
             parent->removeChildByName("c");
             self->removeFromParent();
         },
         {"a", "d"}},
        {"every sibling and itself, in draw", true, [](Node* parent, Node*) { parent->removeAllChildren(); }, {"a"}},
        {"every sibling and itself, in update", false, [](Node* parent, Node*) { parent->removeAllChildren(); },
         {"a"}},
    };
    if (director()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view could be made";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Node* parent = Node::create();
        scene->addChild(parent);
        for (const char* name : {"a", "b", "c", "d"}) {
            DrawingProbe* probe = DrawingProbe::create(name, &log);
            probe->setContentSize({10, 10});
            parent->addChild(probe);
            probe->scheduleUpdate();
            if (std::string(name) == "b") {
                // The name is read through a raw pointer after the removal, which works only if
                // the node's memory outlives the call. The closure is stored in the probe as well,
                // so its captures depend on the same rule.
                auto act = [&c, parent, probe] {
                    c.remove(parent, probe);
                    // The node is still whole until its own step is over.
                    EXPECT_EQ(probe->getName(), "b");
                };
                if (c.inDraw) {
                    probe->onDraw = act;
                } else {
                    // The update hook is passed the frame time, which the removal has no use for.
                    probe->onUpdate = [act](float) { act(); };
                }
            }
        }
        // Drops what the earlier cases logged, so the counts below belong to one frame.
        log.clear();
        stage.stepFrames(1);
        const std::string event = c.inDraw ? ":draw" : ":update";
        for (const std::string& sibling : c.alsoDone) {
            EXPECT_EQ(countOf(log, sibling + event), 1) << sibling;
        }
        // The removed node is gone by the end of the frame it was removed in, and is destroyed
        // once, not twice.
        EXPECT_EQ(countOf(log, "b:destroyed"), 1);
        // Another frame over what is left of the tree. Nothing is counted here; it only has to
        // run.
        stage.stepFrames(1);
        // Without this the a of this case would still draw in the next one, and its count there
        // would be 2.
        parent->removeFromParent();
    }
}

// A call inside an action removes its own node. The test then checks that nothing of that node
// runs while it is out, and how much of the interrupted action is made up once it is back.
TEST_F(ChangeDuringStepTest, ACallThatTakesItsNodeOutStopsTheRestOfItsActionsUntilItIsBack) {
    struct Case {
        const char* why;
        // Built with the call that takes the node out (without cleanup) and the call that must wait.
        std::function<engine::Action*(engine::FiniteTimeAction* out, engine::FiniteTimeAction* rest)> build;
        int restWhenBack;  // how often the rest ran after the node came back
    };
    const Case cases[] = {
        {"the rest of a sequence",
         [](auto* out, auto* rest) { return engine::Sequence::create({out, engine::DelayTime::create(0.1f), rest}); },
         1},
        {"the next call of a zero-length sequence (it is over with its step)",
         [](auto* out, auto* rest) { return engine::Sequence::create({out, rest}); }, 0},
        {"a part of a spawn", [](auto* out, auto* rest) { return engine::Spawn::create({out, rest}); }, 0},
        {"a repeat's next loop", [](auto* out, auto* rest) {
             // Loop 1 stops at out, which takes the node away before rest is reached. Loops 2 and
             // 3 then run rest once each, which gives 2.
             return engine::Repeat::create(engine::Sequence::create({engine::DelayTime::create(0.05f), out, rest}), 3);
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Node* holder = Node::create();
        scene->addChild(holder);
        // While the node is out of the tree its parent no longer holds it, so this reference keeps
        // it alive until it is added back.
        RefPtr<Node> node(Node::create());
        holder->addChild(node);
        int rest = 0;
        int other = 0;
        bool outOnce = false;
        // Captures the raw pointer on purpose. A RefPtr here would close a cycle: the node holds
        // the action, the action holds the closure, and the closure would hold the node.
        auto* out = engine::CallFunc::create([&outOnce, node = node.get()] {
            // Removal without cleanup leaves the actions in place to go on later. The flag matters
            // for the repeat, whose later loops call this again and must not take the node out a
            // second time.
            if (!outOnce) node->removeFromParentAndCleanup(false);
            outOnce = true;
        });
        node->runAction(c.build(out, engine::CallFunc::create([&rest] { ++rest; })));
        // A second, unrelated action on the same node shows that the whole node stops, not just
        // the action that made the call.
        node->runAction(engine::RepeatForever::create(engine::CallFunc::create([&other] { ++other; })));
        stage.step(0.5f);
        EXPECT_EQ(rest, 0) << "ran after its node was taken out";
        // Read after the first step, because the counter may have moved during the step in which
        // the node left.
        const int otherBefore = other;
        stage.step(0.2f);
        EXPECT_EQ(other, otherBefore) << "another action of the node kept running";
        holder->addChild(node);
        // Half a second covers what is still owed: the 0.1 s delay of the sequence, or two loops
        // of 0.05 s each.
        stage.step(0.5f);
        EXPECT_EQ(rest, c.restWhenBack);
        EXPECT_GT(other, otherBefore);
        // The counters are locals of this loop body and the endless action writes to one of them
        // by reference, so the node has to leave the running scene before they go out of scope.
        holder->removeFromParent();
        node->removeFromParent();
    }
}

// Several requests made before the next frame are settled into one result. Each case starts from
// the stack root, under.
TEST_F(ChangeDuringStepTest, SceneChangesAskedForInOneFrame) {
    struct Case {
        const char* why;
        std::function<void(engine::Scene* a, engine::Scene* b)> ask;
        size_t stackSize;
        const char* running;
    };
    // From root, under: a push and its pop cancel out and leave 2 scenes. With another push after
    // them, b lands on top and makes 3. A pop after a replace drops the replace and takes under
    // off, which leaves root alone.
    const Case cases[] = {
        {"a push then a pop: the push is taken back", [](auto* a, auto*) {
             director()->pushScene(a);
             director()->popScene();
         },
         2, "under"},
        {"a push, a pop, another push", [](auto* a, auto* b) {
             director()->pushScene(a);
             director()->popScene();
             director()->pushScene(b);
         },
         3, "b"},
        {"a replace then a pop: the pop wins", [](auto* a, auto*) {
             director()->pushScene(a);
             director()->replaceScene(a);
             director()->popScene();
         },
         1, "root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        engine::Scene* root = engine::Scene::create();
        root->setName("root");
        // Throws away whatever stack the previous case left, so each case begins with root alone.
        director()->popToRootAndReplaceScene(root);
        // Lets the change take effect before the next request. Asked for in the same frame, the
        // two would be settled together.
        stage.stepFrames(1);
        engine::Scene* under = engine::Scene::create();
        under->setName("under");
        director()->pushScene(under);
        stage.stepFrames(1);
        engine::Scene* a = engine::Scene::create();
        a->setName("a");
        engine::Scene* b = engine::Scene::create();
        b->setName("b");
        c.ask(a, b);
        stage.stepFrames(1);
        EXPECT_FALSE(director()->isEnded());
        // The stack was root, under.
        EXPECT_EQ(director()->getSceneStackSize(), c.stackSize);
        EXPECT_EQ(director()->getRunningSceneName(), c.running);
    }
}

// An action object carries the state of one run, so starting it again while it is running must
// neither move it to another node nor step it twice.
TEST_F(ChangeDuringStepTest, OneActionObjectRunsOnOneNodeAtATime) {
    Node* first = Node::create();
    Node* second = Node::create();
    scene->addChild(first);
    scene->addChild(second);
    // Holds the action beyond its first run, so that the same object can be started again below.
    RefPtr<engine::MoveBy> move(engine::MoveBy::create(1, {60, 0}));
    first->runAction(move);
    second->runAction(move);
    first->runAction(move);
    // Half of a 1 s move by 60 is 30. Had the repeated start on the first node counted, two steps
    // a frame would have brought it near 60.
    stage.step(0.5f);
    EXPECT_NEAR(first->getPositionX(), 30, 1) << "stepped once a frame";
    EXPECT_EQ(second->getPositionX(), 0);
    EXPECT_EQ(second->getNumberOfRunningActions(), 0u);
    // 0.5 s + 0.6 s is past the duration of 1 s, so the first run is over.
    stage.step(0.6f);
    // Done, it may run again.
    second->runAction(move);
    stage.step(1.1f);
    EXPECT_NEAR(second->getPositionX(), 60, 0.01);
}

// The probe asks for a frame from its own update. If that frame ran, it would update the probe
// again and the depth would reach 2.
TEST_F(ChangeDuringStepTest, AFrameAskedForFromInsideAFrameIsRefused) {
    Probe* probe = Probe::create("p", &log);
    scene->addChild(probe);
    probe->scheduleUpdate();
    int depth = 0;
    int deepest = 0;
    probe->onUpdate = [&](float dt) {
        ++depth;
        deepest = std::max(deepest, depth);
        // A refused call still returns true.
        EXPECT_TRUE(director()->mainLoop(dt));
        --depth;
    };
    // Three outer frames give three updates, so the inner requests added none.
    stage.stepFrames(3);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(countOf(log, "p:update"), 3);
}

}  // namespace
