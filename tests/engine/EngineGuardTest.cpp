// The engine refuses what would corrupt its tree, and makes every object through one path.
#include "EngineTestSupport.h"

#include <engine/base/Log.h>
#include <engine/base/Ref.h>
#include <engine/scene/Scheduler.h>
#include <engine/base/ThreadCheck.h>
#include <engine/app/Director.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

#include <thread>

using engine::Node;

namespace {

class EngineGuardTest : public ::testing::Test {
protected:
    // Sends the engine's log lines to this fixture, so a test can check that a refusal was
    // reported and what it said.
    void SetUp() override {
        engine::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    // The sink captures this fixture, so it has to be replaced before the fixture is destroyed.
    void TearDown() override { engine::setLogSink({}); }
    std::vector<std::string> lines;
    engine::testing::Stage stage;
};

// The node is held by the pool alone until it gets a parent, so it lasts until the frame ends. The
// tests that use it step no frame.
Node* named(const std::string& name) {
    Node* node = Node::create();
    node->setName(name);
    return node;
}

// Each refusal must leave the tree as it was and log one line that names both nodes and how they
// are related.
TEST_F(EngineGuardTest, AddChildRefusesAChildThatWouldCloseALoop) {
    struct Case {
        const char* why;
        // In a tree root > middle > leaf (the root has no parent), who adds whom.
        const char* parent;
        const char* child;
        const char* said;
    };
    const Case cases[] = {
        {"a node added to itself", "root", "root", "the same node as"},
        {"the root added to its child", "middle", "root", "an ancestor of"},
        {"the root added to its grandchild", "leaf", "root", "an ancestor of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        lines.clear();
        Node* root = named("root");
        Node* middle = named("middle");
        Node* leaf = named("leaf");
        root->addChild(middle);
        middle->addChild(leaf);
        // Any name other than root and middle stands for the leaf.
        auto byName = [&](const std::string& name) { return name == "root" ? root : name == "middle" ? middle : leaf; };
        Node* parent = byName(c.parent);
        // Taken before the refused call, as the parents start with different counts: root and
        // middle have one child, leaf has none.
        const size_t children = parent->getChildrenCount();
        parent->addChild(byName(c.child));
        EXPECT_EQ(root->getParent(), nullptr);
        EXPECT_EQ(parent->getChildrenCount(), children);
        // Finding the scene means following the parents upwards, which would not end in a tree
        // with a loop.
        EXPECT_EQ(leaf->getScene(), nullptr) << "the walk to the root ends";
        // Asserted, not just expected, because the checks below read the first line.
        ASSERT_EQ(lines.size(), 1u);
        // The quotes make the search match a whole name in the message.
        EXPECT_NE(lines[0].find(std::string("\"") + c.child + "\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(std::string("\"") + c.parent + "\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
    }
}

TEST_F(EngineGuardTest, AChildWithAParentIsRefusedNamingBothParents) {
    Node* first = named("first");
    Node* second = named("second");
    Node* child = named("child");
    first->addChild(child);
    second->addChild(child);
    // The refused call must not move the child: the first parent keeps it.
    EXPECT_EQ(child->getParent(), first);
    ASSERT_EQ(lines.size(), 1u);
    for (const char* name : {"\"first\"", "\"second\"", "\"child\""}) {
        EXPECT_NE(lines[0].find(name), std::string::npos) << lines[0];
    }
}

// A node whose init fails, counting its destructions.
class FailingNode : public Node {
    // Lets engine::create reach the protected constructor.
    ENGINE_CREATABLE;

public:
    static int destroyed;
    // The base class is initialised first, and its failure counts as a failure here too.
    bool init() override { return Node::init() && m_succeed; }

protected:
    explicit FailingNode(bool succeed) : m_succeed(succeed) {}
    ~FailingNode() override { ++destroyed; }

private:
    bool m_succeed;
};
int FailingNode::destroyed = 0;

TEST_F(EngineGuardTest, CreateRunsInitAndDeletesWhatFailedIt) {
    // The counter is static and so keeps its value between runs of the test in one process.
    FailingNode::destroyed = 0;
    EXPECT_EQ(engine::create<FailingNode>(false), nullptr);
    EXPECT_EQ(FailingNode::destroyed, 1) << "a failed init leaves no object behind";
    // The pool may already hold other objects, so the check below compares with this size and not
    // with 0.
    const size_t pooled = engine::AutoreleasePool::getInstance().size();
    FailingNode* made = engine::create<FailingNode>(true);
    ASSERT_NE(made, nullptr);
    // The one reference is the pool's.
    EXPECT_EQ(made->getReferenceCount(), 1u);
    EXPECT_EQ(engine::AutoreleasePool::getInstance().size(), pooled + 1) << "owned by the frame's pool";
    stage.stepFrames(1);
    // The frame empties the pool, which drops the last reference: one destruction from the failed
    // create and one from this makes 2.
    EXPECT_EQ(FailingNode::destroyed, 2);
}

#ifndef NDEBUG
TEST(EngineGuardDeathTest, MainThreadEntryPointsRefuseOtherThreadsInDebugBuilds) {
    // This style runs the test binary afresh for each death check instead of only forking, which
    // suits statements that start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    engine::testing::Stage stage;
    EXPECT_TRUE(engine::isMainThread());
    struct Case {
        const char* function;
        std::function<void()> call;
    };
    Node* parent = Node::create();
    Node* child = Node::create();
    const Case cases[] = {
        {"Node::addChild", [parent, child] { parent->addChild(child); }},
        {"Ref::autorelease", [] { Node::create(); }},
        {"Director::replaceScene", [] { engine::Director::getInstance()->replaceScene(nullptr); }},
        {"Scheduler::schedule",
         [] { engine::Director::getInstance()->getScheduler()->scheduleOnce([](float) {}, nullptr, 1, "k"); }},
    };
    for (const auto& c : cases) {
        // The call runs on a second thread inside the child process, and the join keeps that
        // process waiting for it. The function name must appear in the error output, so dying for
        // another reason does not pass.
        EXPECT_DEATH(std::thread(c.call).join(), c.function) << c.function;
    }
}
#endif

}  // namespace
