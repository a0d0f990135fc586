/*
 * Pins down how scene nodes order and own their children, convert coordinates, pass on opacity and
 * get drawn. Tests build small trees by hand, then ask the nodes directly or read a log that Probe
 * nodes write as they enter, exit, draw, are cleaned up and are destroyed. Both fixtures pair such
 * a log with a Stage; the second gives its stage an off-screen SDL view so that draw order can be
 * observed. Some tests clear or filter the log first, because setup writes to it too.
 */
#include "EngineTestSupport.h"

#include <engine/actions/Actions.h>
#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/app/SdlView.h>
#include <engine/scene/Layer.h>
#include <engine/scene/LayerColor.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

using engine::Node;
using engine::Vec2;
using enginetest::Probe;

namespace {

std::vector<std::string> names(const std::vector<Node*>& nodes) {
    std::vector<std::string> out;
    for (const Node* n : nodes) out.push_back(n->getName());
    return out;
}

Node* named(const std::string& name) {
    Node* node = Node::create();
    node->setName(name);
    return node;
}

class NodeTest : public ::testing::Test {
protected:
    // Before the stage: nodes still alive when the stage ends write to it.
    std::vector<std::string> log;
    // Members are destroyed in reverse order of declaration, so the stage ends first, while the
    // log still exists.
    engine::testing::Stage stage;
};

TEST_F(NodeTest, ChildrenSortByLocalZThenArrival) {
    Node* parent = Node::create();
    parent->addChild(named("a"), 5);
    parent->addChild(named("b"), -1);
    parent->addChild(named("c"), 5);  // same z as a: added later, so above it
    parent->addChild(named("d"), 0);
    EXPECT_EQ(names(parent->getChildren()), (std::vector<std::string>{"b", "d", "a", "c"}));

    // Re-ordering to an equal z puts the node above the ones already there.
    parent->getChildByName("d")->setLocalZOrder(5);
    EXPECT_EQ(names(parent->getChildren()), (std::vector<std::string>{"b", "a", "c", "d"}));
}

TEST_F(NodeTest, AddChildWithoutZKeepsTheChildsOwnZ) {
    Node* parent = Node::create();
    Node* box = named("box");
    box->setLocalZOrder(8888);
    parent->addChild(box);
    // 100 is below 8888, so the box stays last although it was added first; had addChild reset its
    // z to 0, "later" would end up behind it in the list.
    parent->addChild(named("later"), 100);
    EXPECT_EQ(box->getLocalZOrder(), 8888);
    EXPECT_EQ(parent->getChildren().back(), box);

    Node* overridden = named("overridden");
    overridden->setLocalZOrder(8888);
    // A z passed to addChild wins over the one set earlier.
    parent->addChild(overridden, 3);
    EXPECT_EQ(overridden->getLocalZOrder(), 3);
}

// A container that recomputes its size whenever a child arrives, as program classes do.
class Counting : public Node {
public:
    // The reference from new is handed to the autorelease pool, so the pointer stays valid without
    // a parent just until the pool is next cleared.
    static Counting* create() {
        auto* n = new Counting();
        n->autorelease();
        return n;
    }
    using Node::addChild;
    // Overriding one overload hides the others in calls through Counting, hence the using line
    // above. The base call does the actual attaching; without it the lookups by tag and name would
    // find nothing.
    void addChild(Node* child, int z) override {
        ++added;
        Node::addChild(child, z);
    }
    int added = 0;
};

TEST_F(NodeTest, EveryAddChildOverloadReachesTheOverride) {
    Counting* parent = Counting::create();
    Node* base = parent;  // called through the base, as engine code does
    base->addChild(Node::create());
    base->addChild(Node::create(), 1);
    base->addChild(Node::create(), 1, 7);
    base->addChild(Node::create(), 1, std::string("named"));
    // Four calls and a count of four mean that each overload passes through the two-argument
    // override exactly once. One that attached the child by itself would leave the count short,
    // and one that passed through twice would push it over.
    EXPECT_EQ(parent->added, 4);
    EXPECT_NE(parent->getChildByTag(7), nullptr);
    EXPECT_NE(parent->getChildByName("named"), nullptr);
}

TEST_F(NodeTest, LookupFindsTheFirstMatchAndRetagWorks) {
    Node* parent = Node::create();
    parent->addChild(named("x"), 2, 10);
    // y arrives second but has the lower z, so it comes first in child order and wins the lookup
    // while both carry tag 10.
    parent->addChild(named("y"), 1, 10);
    EXPECT_EQ(parent->getChildByTag(10)->getName(), "y");  // first in child order
    parent->getChildByName("y")->setTag(11);
    EXPECT_EQ(parent->getChildByTag(10)->getName(), "x");
    parent->removeChildByTag(11);
    EXPECT_EQ(parent->getChildByName("y"), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
}

TEST_F(NodeTest, RemovingTheLastReferenceDestroysTheNodeAtOnce) {
    Node* parent = Node::create();
    // The parent sits in the pool as well; without this reference, clearing the pool below would
    // destroy it together with its child.
    parent->retain();
    parent->addChild(Probe::create("p", &log));
    engine::AutoreleasePool::getInstance().clear();  // only the parent holds it now
    // Drops whatever setup logged, so the comparison covers the removal alone.
    log.clear();
    parent->getChildByName("p")->removeFromParent();
    EXPECT_EQ(log, (std::vector<std::string>{"p:cleanup", "p:destroyed"}));
    parent->release();
}

// Ties a node to the scene, an action, the update list, a timer and a touch listener at once, then
// removes it. If one of these held a counted reference, "busy:destroyed" would be absent from the
// log right after the removal.
TEST_F(NodeTest, NoEngineStructureKeepsARemovedBusyNodeAlive) {
    auto* scene = engine::Scene::create();
    stage.run(scene);
    Probe* busy = Probe::create("busy", &log);
    scene->addChild(busy);
    // The tap at (5, 5) has to land inside the node, so it needs a size.
    busy->setContentSize({10, 10});
    busy->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 90)));
    busy->scheduleUpdate();
    busy->scheduleOnce([](float) {}, 5, "later");
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, busy);
    stage.step(0.1f);  // the pool has let go; the action, update, timer and listener hold on
    // Proves that the listener works while the node is alive; otherwise the failed tap at the end
    // would prove nothing.
    ASSERT_TRUE(stage.tap(Vec2(5, 5)));
    log.clear();

    // The pointer dangles after this call, so the checks that follow use the log and the stage,
    // not the node.
    busy->removeFromParent();
    EXPECT_EQ(log, (std::vector<std::string>{"busy:exit", "busy:cleanup", "busy:destroyed"}))
        << "the last reference went with the parent, so the node dies within the call";
    // These frames would step the action, the update and the timer list again, and so would reach
    // the destroyed node if an entry had stayed behind.
    stage.step(0.1f);
    EXPECT_FALSE(stage.tap(Vec2(5, 5))) << "its listener went with it";
}

// Local points are taken relative to the anchor, scaled, turned clockwise and moved to the
// position. In the doubled, turned row, (100, 25) less the anchor point (50, 25) is (50, 0),
// doubled (100, 0), turned (0, -100), and moved by (100, 100) it becomes (100, 0).
TEST_F(NodeTest, ConversionsFollowScaleRotationAndAnchor) {
    struct Case {
        Vec2 position;
        Vec2 anchor;
        float scale;
        float rotation;
        Vec2 local;
        Vec2 world;
        const char* why;
    };
    // Each node has content 100 x 50 under a parent at (0, 0).
    const Case cases[] = {
        {{10, 20}, {0, 0}, 1, 0, {0, 0}, {10, 20}, "origin sits at the position"},
        {{10, 20}, {0.5f, 0.5f}, 1, 0, {50, 25}, {10, 20}, "the anchor sits at the position"},
        {{0, 0}, {0, 0}, 2, 0, {10, 10}, {20, 20}, "scale about the anchor"},
        {{0, 0}, {0, 0}, 1, 90, {10, 0}, {0, -10}, "clockwise: +x turns to -y"},
        {{100, 100}, {0.5f, 0.5f}, 2, 90, {100, 25}, {100, 0}, "right edge of a turned, doubled box"},
        {{0, 0}, {2.5f, 0.5f}, 1, 0, {250, 25}, {0, 0}, "anchors outside 0..1 work"},
    };
    for (const Case& c : cases) {
        Node* node = Node::create();
        node->setContentSize({100, 50});
        node->setAnchorPoint(c.anchor);
        node->setPosition(c.position);
        node->setScale(c.scale);
        node->setRotation(c.rotation);
        const Vec2 world = node->convertToWorldSpace(c.local);
        EXPECT_NEAR(world.x, c.world.x, 1e-3f) << c.why;
        EXPECT_NEAR(world.y, c.world.y, 1e-3f) << c.why;
        // Starts from the table's world point and not from the computed one, so an error in the
        // forward conversion cannot cancel out an equal one in the inverse.
        const Vec2 back = node->convertToNodeSpace(c.world);
        EXPECT_NEAR(back.x, c.local.x, 1e-3f) << c.why;
        EXPECT_NEAR(back.y, c.local.y, 1e-3f) << c.why;
    }
}

TEST_F(NodeTest, NestedConversionsComposeParentTransforms) {
    Node* parent = Node::create();
    parent->setPosition(200, 100);
    parent->setScale(0.5f);
    Node* child = Node::create();
    child->setPosition(40, 0);
    child->setRotation(-90);  // anticlockwise
    parent->addChild(child);
    // (10, 0) in the child turns to (0, 10), moves to (40, 10), halves to (20, 5), then shifts.
    const Vec2 world = child->convertToWorldSpace({10, 0});
    // 200 + 20 and 100 + 5: the parent's scale applies to the child's offset but not to the
    // parent's own position.
    EXPECT_NEAR(world.x, 220, 1e-3f);
    EXPECT_NEAR(world.y, 105, 1e-3f);
    // The child has no content size, so its anchor point is (0, 0) and anchor-relative coordinates
    // equal plain ones. The result is the (10, 0) the test started from.
    const Vec2 ar = child->convertToNodeSpaceAR(world);
    EXPECT_NEAR(ar.x, 10, 1e-3f);
    EXPECT_NEAR(ar.y, 0, 1e-3f);
}

// Scaling comes before turning: 100 x 50 becomes 200 x 50, then a quarter turn makes it 50 wide
// and 200 high. The other order would give 100 x 100. With the anchor in the middle, the box stays
// centred on the position.
TEST_F(NodeTest, BoundingBoxIsInTheParentSpaceAfterScaleAndRotation) {
    Node* node = Node::create();
    node->setContentSize({100, 50});
    node->setAnchorPoint({0.5f, 0.5f});
    node->setPosition(300, 200);
    node->setScale(2, 1);
    node->setRotation(90);
    const engine::Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.size.width, 50, 1e-3f);
    EXPECT_NEAR(box.size.height, 200, 1e-3f);
    EXPECT_NEAR(box.getMidX(), 300, 1e-3f);
    EXPECT_NEAR(box.getMidY(), 200, 1e-3f);
}

// The anchor is a fraction of the content size, so half of nothing shifts nothing. Once the size
// is 1600 x 1200 the same anchor moves the origin by (-800, -600), to (-288, -216), without being
// set again.
TEST_F(NodeTest, ZeroContentSizeMakesTheAnchorDoNothing) {
    Node* node = Node::create();
    node->setAnchorPoint({0.5f, 0.5f});
    node->setPosition(512, 384);
    EXPECT_EQ(node->convertToWorldSpace({0, 0}), Vec2(512, 384));
    node->setContentSize({1600, 1200});  // now the anchor centres it
    EXPECT_EQ(node->convertToWorldSpace({0, 0}), Vec2(512 - 800, 384 - 600));
}

// A layer has the full visible size from creation, so a centred anchor that counted would pull its
// origin half a screen away from the position. Both the conversion and the bounding box have to
// show the origin exactly where it was put.
TEST_F(NodeTest, LayersArePlacedByTheirOrigin) {
    engine::Layer* layer = engine::Layer::create();
    EXPECT_EQ(layer->getContentSize(), engine::Director::getInstance()->getVisibleSize());
    layer->setPosition(-100, -340);
    EXPECT_EQ(layer->convertToWorldSpace({0, 0}), Vec2(-100, -340));
    EXPECT_EQ(layer->getBoundingBox().origin, Vec2(-100, -340));
}

TEST_F(NodeTest, OpacityCascadesOnlyFromCascadingParentsAndColourDoesNot) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    child->setOpacity(255);
    EXPECT_EQ(child->getDisplayedOpacity(), 255) << "parents do not cascade unless told";
    // Takes effect on a child that is already attached, and the child's own opacity is not set
    // again.
    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    child->setOpacity(128);
    // Opacities multiply as fractions of 255: 128 * 128 / 255 is 64.25, kept as 64.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);

    // Cascading is still switched on here, so this also shows that the opacity switch does not
    // carry colour along.
    parent->setColor(engine::Color3B::RED);
    child->setColor(engine::Color3B(0, 0, 255));
    EXPECT_EQ(child->getDisplayedColor(), engine::Color3B(0, 0, 255)) << "colour keeps the child's own tint";
}

TEST_F(NodeTest, AddingUnderARunningParentEntersAndRemovingExits) {
    // The scene gets no log, so the entries compared below come from the two probes alone.
    auto* scene = enginetest::ProbeScene::create("s", nullptr);
    stage.run(scene);
    Probe* probe = Probe::create("p", &log);
    Probe* inner = Probe::create("q", &log);
    probe->addChild(inner);
    EXPECT_FALSE(inner->isRunning());
    scene->addChild(probe);
    EXPECT_TRUE(inner->isRunning());
    EXPECT_TRUE(inner->isInRunningScene());
    // Holds the probe, and through it the inner node, so that both can still be asked after the
    // removal.
    probe->retain();
    // Passing false leaves out the cleanup, which is why the expected log has exits but no cleanup
    // entries.
    probe->removeFromParentAndCleanup(false);
    EXPECT_FALSE(inner->isRunning());
    // The probe notes its entry after the base has entered its children.
    EXPECT_EQ(log, (std::vector<std::string>{"q:enter", "p:enter", "p:exit", "q:exit"}));
    probe->release();
}

// ---- drawing order, through a real off-screen view ----

class DrawOrderTest : public ::testing::Test {
protected:
    static engine::testing::StageOptions offscreen() {
        engine::testing::StageOptions options;
        // The factory hands the view over as a unique_ptr, so whoever calls it owns the view.
        options.viewFactory = [] {
            return std::unique_ptr<engine::View>(
                engine::SdlView::create("test", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return options;
    }
    // The stage member is built before SetUp runs, so the Director already shows whether a view
    // could be made. Skipping here keeps the test body from running and failing on a machine that
    // cannot make one.
    void SetUp() override {
        if (engine::Director::getInstance()->getView() == nullptr) {
            GTEST_SKIP() << "no off-screen SDL view could be made";
        }
    }
    std::vector<std::string> log;
    engine::testing::Stage stage{offscreen()};
};

// A node's children with negative z are drawn before it and the others after it, by rising z.
// Hiding a node drops its whole branch, but zero opacity drops just the node itself: "underClear"
// is still drawn because "clear" does not cascade its opacity.
TEST_F(DrawOrderTest, NegativeZBeforeParentThenTheRestHiddenAndTransparentSkipped) {
    auto* scene = enginetest::ProbeScene::create("scene", nullptr);
    Probe* parent = Probe::create("parent", &log);
    parent->addChild(Probe::create("behind", &log), -1);
    parent->addChild(Probe::create("front2", &log), 2);
    parent->addChild(Probe::create("front1", &log), 1);
    Probe* hidden = Probe::create("hidden", &log);
    hidden->setVisible(false);
    hidden->addChild(Probe::create("underHidden", &log));
    parent->addChild(hidden, 3);
    Probe* clear = Probe::create("clear", &log);
    clear->setOpacity(0);
    clear->addChild(Probe::create("underClear", &log));  // its own opacity stands
    parent->addChild(clear, 4);
    scene->addChild(parent);
    stage.run(scene);
    EXPECT_EQ(enginetest::entriesEndingWith(log, ":draw"),
              (std::vector<std::string>{"behind:draw", "parent:draw", "front1:draw", "front2:draw",
                                        "underClear:draw"}));
}

// Global z outranks both tree position and local z. "under" has the highest local z, 200, yet -1
// puts it first; "picker" sits deep inside the lowest branch, yet 5555 puts it after "top".
// "pickerItem" sets no global z of its own and moves along with its parent.
TEST_F(DrawOrderTest, GlobalZLiftsASubtreeAboveEverything) {
    auto* scene = enginetest::ProbeScene::create("scene", nullptr);
    Probe* picker = Probe::create("picker", &log);
    picker->addChild(Probe::create("pickerItem", &log));
    Probe* branch = Probe::create("branch", &log);
    branch->addChild(picker);
    scene->addChild(branch, 0);
    scene->addChild(Probe::create("top", &log), 100);
    Probe* under = Probe::create("under", &log);
    scene->addChild(under, 200);
    under->setGlobalZOrder(-1);
    picker->setGlobalZOrder(5555);
    stage.run(scene);
    EXPECT_EQ(enginetest::entriesEndingWith(log, ":draw"),
              (std::vector<std::string>{"under:draw", "branch:draw", "top:draw", "picker:draw", "pickerItem:draw"}));
}

// Compares the one flag bit over three frames, so other bits in the flags do not matter. The quiet
// frame in the middle shows that the bit is cleared again and not merely left set from the first
// frame.
TEST_F(DrawOrderTest, DrawIsToldWhenTheWorldTransformChanged) {
    auto* scene = enginetest::ProbeScene::create("scene", nullptr);
    Node* parent = Node::create();
    Probe* probe = Probe::create("p", nullptr);
    parent->addChild(probe);
    scene->addChild(parent);
    stage.run(scene);
    EXPECT_EQ(probe->lastDrawFlags & Node::FLAG_TRANSFORM_CHANGED, Node::FLAG_TRANSFORM_CHANGED) << "first frame";
    stage.stepFrames(1);
    EXPECT_EQ(probe->lastDrawFlags & Node::FLAG_TRANSFORM_CHANGED, 0u) << "nothing moved";
    parent->setPosition(5, 0);  // the parent moves, the probe's own transform does not
    stage.stepFrames(1);
    EXPECT_EQ(probe->lastDrawFlags & Node::FLAG_TRANSFORM_CHANGED, Node::FLAG_TRANSFORM_CHANGED);
}

}  // namespace
