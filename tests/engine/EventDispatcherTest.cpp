/*
 * Tests how touches, keys and typed text find their receivers. The fixture runs a scene, hangs
 * full-screen nodes with recording listeners under it, and sends input through the stage; what the
 * listeners heard is then compared with an exact list. Because the nodes cover the same area,
 * drawing order, priorities and claims decide who hears a touch, not its position. Several tests
 * change the tree, the listeners or the scene from inside a callback, or while a touch is held.
 * Listeners left over from one case would answer in the next, so tests that loop over cases remove
 * their nodes or listeners each time round.
 */
#include "EngineTestSupport.h"

#include <engine/app/Director.h>
#include <engine/events/Event.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/events/TextInputTarget.h>
#include <engine/base/Touch.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

using engine::EventListenerTouchOneByOne;
using engine::Node;
using engine::Touch;
using engine::Vec2;

namespace {

class EventDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = enginetest::ProbeScene::create("scene", nullptr);
        stage.run(scene);
    }
    engine::EventDispatcher* dispatcher() { return engine::Director::getInstance()->getEventDispatcher(); }

    // A full-screen node under `parent` whose listener records began/moved/ended with its name.
    EventListenerTouchOneByOne* listen(Node* node, bool claims, bool swallows) {
        // The claims flag is what began returns, and so decides whether the listener goes on to
        // hear moved and ended. The name is copied into the callbacks, so they do not read the
        // node, which may be gone by then.
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallows);
        const std::string name = node->getName();
        listener->onTouchBegan = [this, name, claims](Touch*, engine::Event*) {
            heard.push_back(name + ":began");
            return claims;
        };
        listener->onTouchMoved = [this, name](Touch*, engine::Event*) { heard.push_back(name + ":moved"); };
        listener->onTouchEnded = [this, name](Touch*, engine::Event*) { heard.push_back(name + ":ended"); };
        dispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }
    // The parent's reference keeps the node alive, so removing it from the tree normally destroys
    // it, unless a test holds a RefPtr.
    Node* child(Node* parent, const std::string& name, int z = 0) {
        Node* node = Node::create();
        node->setName(name);
        node->setContentSize({1024, 768});
        parent->addChild(node, z);
        return node;
    }

    // Before the stage, which may destroy scenes that write to them.
    std::vector<std::string> heard;
    // The log of scenes that take over from the first one.
    std::vector<std::string> life;
    engine::testing::Stage stage;
    engine::Scene* scene = nullptr;
};

// The three listeners stand in one column under the touch. Top never claims, so each case turns on
// what middle does.
TEST_F(EventDispatcherTest, TopmostFirstAndASwallowingClaimStopsTheRest) {
    struct Case {
        bool middleClaims;
        bool middleSwallows;
        std::vector<std::string> heard;
        const char* why;
    };
    // Top is set to swallow but does not claim, and the search still goes on below it: swallowing
    // counts only together with a claim. Ended then goes to the claimers alone, in the order in
    // which they claimed.
    const std::vector<Case> cases = {
        {false, true, {"top:began", "middle:began", "bottom:began", "bottom:ended"},
         "an unclaimed touch goes on down"},
        {true, true, {"top:began", "middle:began", "middle:ended"}, "a swallowing claim ends the search"},
        {true, false, {"top:began", "middle:began", "bottom:began", "middle:ended", "bottom:ended"},
         "a claim that does not swallow lets lower listeners claim too"},
    };
    for (const Case& c : cases) {
        heard.clear();
        Node* root = child(scene, "root");
        // Drawing order: bottom (z -1), middle (z 0), top (z 0 but its child is drawn last).
        Node* bottom = child(root, "bottom", -1);
        Node* middle = child(root, "middle", 0);
        // The holder shares z 0 with middle but is added later, so it and its child are drawn
        // after middle and asked before it.
        Node* holder = child(root, "holder", 0);
        Node* top = child(holder, "top", 0);
        listen(bottom, true, true);
        listen(middle, c.middleClaims, c.middleSwallows);
        listen(top, false, true);
        stage.tap(Vec2(100, 100));
        EXPECT_EQ(heard, c.heard) << c.why;
        // Takes the listeners away with their nodes, or the next case would hear each name twice.
        root->removeFromParent();
    }
}

// The z of 1000 shows that no drawing order puts a node ahead of a negative priority. None of the
// listeners claims, so the touch reaches all four.
TEST_F(EventDispatcherTest, NegativeFixedPriorityComesBeforeTheSceneGraphAndPositiveAfter) {
    Node* node = child(scene, "node", 1000);
    listen(node, false, false);
    auto fixed = [this](int priority, const std::string& name) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this, name](Touch*, engine::Event*) {
            heard.push_back(name);
            return false;
        };
        dispatcher()->addEventListenerWithFixedPriority(listener, priority);
    };
    // Registered out of order, so the expected order can come only from the priorities.
    fixed(5, "fixed+5");
    fixed(-1, "fixed-1");
    fixed(-128, "fixed-128");
    stage.tap(Vec2(1, 1));
    EXPECT_EQ(heard, (std::vector<std::string>{"fixed-128", "fixed-1", "node:began", "fixed+5"}));
}

TEST_F(EventDispatcherTest, GlobalZPutsANodeFirstForTouches) {
    Node* picker = child(child(scene, "branch", 0), "picker");
    Node* cover = child(scene, "cover", 100);
    // Both listeners claim and swallow, so whichever is asked first is the only one to hear the
    // touch.
    listen(picker, true, true);
    listen(cover, true, true);
    stage.tap(Vec2(1, 1));
    EXPECT_EQ(heard.front(), "cover:began");
    heard.clear();
    // The picker sits in a branch that is drawn below the cover. Its global z lifts it past that,
    // regardless of where its parent stands.
    picker->setGlobalZOrder(5555);
    stage.tap(Vec2(1, 1));
    EXPECT_EQ(heard, (std::vector<std::string>{"picker:began", "picker:ended"}));
}

TEST_F(EventDispatcherTest, HiddenScaledToZeroOrNotRunningNodesAreNeverHit) {
    struct Case {
        // Gets the node and its parent, because a state of the parent must hide the node from
        // touches as well.
        std::function<void(Node* node, Node* parent)> change;
        const char* why;
    };
    const Case cases[] = {
        {[](Node* n, Node*) { n->setVisible(false); }, "hidden"},
        {[](Node*, Node* p) { p->setVisible(false); }, "hidden ancestor"},
        {[](Node* n, Node*) { n->setScale(0); }, "scaled to 0"},
        {[](Node*, Node* p) { p->setScaleY(0); }, "ancestor squashed to 0"},
        {[](Node* n, Node*) { n->pause(); }, "paused"},
    };
    for (const Case& c : cases) {
        heard.clear();
        Node* parent = child(scene, "parent");
        Node* node = child(parent, "node");
        listen(node, true, true);
        c.change(node, parent);
        // The tap reports whether anything claimed it. The listener would have, so false means
        // that it was not asked.
        EXPECT_FALSE(stage.tap(Vec2(5, 5))) << c.why;
        EXPECT_TRUE(heard.empty()) << c.why;
        parent->removeFromParent();
    }
    // Built but not in the running scene.
    engine::RefPtr<Node> loose = Node::create();
    loose->setName("loose");
    listen(loose, true, true);
    EXPECT_FALSE(stage.tap(Vec2(5, 5)));
}

// The list of listeners changes while it is being worked through: a removal counts at once, an
// addition from the next touch on.
TEST_F(EventDispatcherTest, ListenersChangedDuringADispatchAreSafe) {
    Node* top = child(scene, "top", 2);
    Node* below = child(scene, "below", 1);
    auto* belowListener = listen(below, true, true);
    auto* topListener = EventListenerTouchOneByOne::create();
    topListener->onTouchBegan = [&](Touch*, engine::Event*) {
        heard.push_back("top:began");
        dispatcher()->removeEventListener(belowListener);  // removed: not called again
        // At z 3 the new node lies above top and would be asked first, so its absence from the
        // first tap is down to timing and not to order.
        listen(child(scene, "added", 3), true, true);      // added: from the next touch on
        return false;
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(topListener, top);
    stage.tap(Vec2(5, 5));
    EXPECT_EQ(heard, std::vector<std::string>{"top:began"});
    heard.clear();
    stage.tap(Vec2(5, 5));
    // The new node claims and swallows before top is asked. The callback above therefore does not
    // run again, and the listener it removed is not removed twice.
    EXPECT_EQ(heard, (std::vector<std::string>{"added:began", "added:ended"}));
}

// The callback destroys the node that owns the touch, and with it the listener being called. The
// later move and the release must find nobody.
TEST_F(EventDispatcherTest, TheClaimerCanDestroyItsNodeAndItsListenerHearsNoMore) {
    Node* button = child(scene, "button");
    auto* listener = listen(button, true, true);
    listener->onTouchMoved = [&](Touch*, engine::Event*) {
        heard.push_back("moved");
        button->removeFromParent();  // the node dies with its listener mid-touch
    };
    stage.touchDown(Vec2(5, 5));
    stage.touchMove(Vec2(6, 6));
    stage.touchMove(Vec2(7, 7));
    stage.touchUp(Vec2(7, 7));
    EXPECT_EQ(heard, (std::vector<std::string>{"button:began", "moved"}));
    // The listener went with its node, without a call to remove it.
    EXPECT_EQ(dispatcher()->getListenerCount(), 0u);
}

// The dispatcher sits above the scene and hears of a node's cleanup and death without the node
// knowing it: each way a node leaves the tree while it holds the touch.
TEST_F(EventDispatcherTest, ANodesCleanupAndDeathLetGoOfItsListeners) {
    struct Case {
        const char* how;
        bool cleanup;
        bool keepAlive;
        size_t listenersLeft;
        std::vector<std::string> heardOnLeaving;
        bool hitWhenBack;
    };
    // Cleanup takes the listener away and tells it that the touch was cancelled. Without cleanup a
    // node that lives on keeps its listener and can be hit again once it is back in the scene. A
    // node that dies without cleanup loses its listener with no callback.
    const Case cases[] = {
        {"removed with cleanup, kept alive", true, true, 0, {"button:cancelled"}, false},
        {"removed with cleanup, and so destroyed", true, false, 0, {"button:cancelled"}, false},
        {"removed without cleanup, kept alive", false, true, 1, {}, true},
        // Quietly: parts of a dying node are gone, so none of its callbacks may run.
        {"destroyed without a cleanup", false, false, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        heard.clear();
        Node* button = child(scene, "button");
        auto* listener = listen(button, true, true);
        listener->onTouchCancelled = [this](Touch*, engine::Event*) { heard.push_back("button:cancelled"); };
        // Empty when the case wants the node to die, which leaves the tree's reference as the last
        // lasting one.
        engine::RefPtr<Node> kept(c.keepAlive ? button : nullptr);
        stage.touchDown(Vec2(5, 5));
        // Drops the began entry, so that only what is heard on leaving gets compared.
        heard.clear();
        button->removeFromParentAndCleanup(c.cleanup);
        // Ends the frame, so that a node without a holder is really destroyed before the checks.
        stage.stepFrames(1);
        EXPECT_EQ(heard, c.heardOnLeaving);
        EXPECT_EQ(dispatcher()->getListenerCount(), c.listenersLeft);
        // Ends the held touch, so that the tap below starts a new one.
        stage.touchUp(Vec2(5, 5));
        if (c.keepAlive) {
            scene->addChild(button);
            heard.clear();
            stage.tap(Vec2(5, 5));
            EXPECT_EQ(!heard.empty(), c.hitWhenBack);
            button->removeFromParent();
        }
        // The node that was kept without cleanup still has its listener, which would spoil the
        // count of the next case.
        dispatcher()->removeAllEventListeners();
    }
}

// The change is only asked for inside the handler and takes place in the next frame, so the button
// and its listener are still there when the handler returns.
TEST_F(EventDispatcherTest, ReplacingTheSceneInsideATouchHandlerIsSafe) {
    Node* button = child(scene, "button");
    auto* listener = listen(button, true, true);
    listener->onTouchEnded = [&](Touch* touch, engine::Event* event) {
        heard.push_back("ended at " + std::to_string(static_cast<int>(touch->getLocation().x)));
        // The event names the node that the listener was registered with.
        EXPECT_EQ(event->getCurrentTarget(), button);
        engine::Director::getInstance()->replaceScene(enginetest::ProbeScene::create("next", &life));
    };
    stage.tap(Vec2(40, 5));
    EXPECT_EQ(heard, (std::vector<std::string>{"button:began", "ended at 40"}));
    stage.stepFrames(1);
    EXPECT_EQ(engine::Director::getInstance()->getRunningSceneName(), "next");
    EXPECT_EQ(dispatcher()->getListenerCount(), 0u) << "the old scene's cleanup removed its listeners";
    EXPECT_FALSE(stage.tap(Vec2(40, 5)));
}

TEST_F(EventDispatcherTest, TouchCarriesPreviousAndStartLocations) {
    Node* pad = child(scene, "pad");
    auto* listener = listen(pad, true, true);
    std::vector<Vec2> seen;
    listener->onTouchMoved = [&](Touch* t, engine::Event*) {
        // Overwritten by each move, so the last one stays: start (10, 10), previous (20, 15), now
        // (35, 5), and the delta (35 - 20, 5 - 15) = (15, -10).
        seen = {t->getStartLocation(), t->getPreviousLocation(), t->getLocation(), t->getDelta()};
    };
    stage.touchDown({10, 10});
    stage.touchMove({20, 15});
    stage.touchMove({35, 5});
    stage.touchUp({35, 5});
    EXPECT_EQ(seen, (std::vector<Vec2>{{10, 10}, {20, 15}, {35, 5}, {15, -10}}));
}

// An edit box stand-in.
class FakeField : public engine::TextInputTarget {
public:
    void insertText(const std::string& text) override { this->text += text; }
    // Calling pop_back on an empty string is undefined, hence the check.
    void deleteBackward() override {
        if (!text.empty()) text.pop_back();
    }
    void returnKey() override { returned = true; }
    // Receives keys that are neither text, backspace nor return, such as Escape below.
    void keyPressed(engine::KeyCode key) override { others.push_back(key); }
    std::string text;
    bool returned = false;
    std::vector<engine::KeyCode> others;
};

// The keyboard listener should hear one press and one release of Space, and nothing of what goes
// to the field in between.
TEST_F(EventDispatcherTest, KeysGoToListenersUnlessAFieldHasTheFocusAndFocusLossReleasesThem) {
    std::vector<std::string> keys;
    auto* keyboard = engine::EventListenerKeyboard::create();
    keyboard->onKeyPressed = [&](engine::KeyCode k, engine::Event*) { keys.push_back("down " + std::to_string(int(k))); };
    keyboard->onKeyReleased = [&](engine::KeyCode k, engine::Event*) { keys.push_back("up " + std::to_string(int(k))); };
    dispatcher()->addEventListenerWithSceneGraphPriority(keyboard, scene);

    stage.pressKey(engine::KeyCode::Space);
    // Space is still held from the line above, so this adds no second "down 32".
    stage.pressKey(engine::KeyCode::Space);  // auto-repeat is not a new press
    FakeField field;
    dispatcher()->setTextInputTarget(&field);
    // The text grows to "ab", the backspace leaves "a", the c makes "ac", and the newline arrives
    // as the return key and not as text.
    stage.type("ab\bc\n");
    stage.pressKey(engine::KeyCode::Escape);
    EXPECT_EQ(field.text, "ac");
    EXPECT_TRUE(field.returned);
    EXPECT_EQ(field.others, std::vector<engine::KeyCode>{engine::KeyCode::Escape});
    // The field is a local object that the dispatcher knows by pointer, so it is detached before
    // it goes out of scope.
    dispatcher()->setTextInputTarget(nullptr);
    // The release reaches the listener although no key event came for it, which gives "up 32" and
    // leaves no key stuck as held.
    dispatcher()->releaseAllKeys();  // the window lost the focus while Space was held
    EXPECT_EQ(keys, (std::vector<std::string>{"down 32", "up 32"}));
    EXPECT_FALSE(dispatcher()->isKeyPressed(engine::KeyCode::Space));
}

TEST_F(EventDispatcherTest, TypedTextArrivesOneCharacterAtATimeIncludingMultibyte) {
    FakeField field;
    std::vector<std::string> pieces;
    // Keeps each call apart. The base class joins the pieces into one string, which would hide how
    // the text was split.
    struct Recorder : FakeField {
        std::vector<std::string>* pieces;
        void insertText(const std::string& t) override { pieces->push_back(t); }
    } recorder;
    recorder.pieces = &pieces;
    dispatcher()->setTextInputTarget(&recorder);
    // In UTF-8 these characters take 2, 3 and 1 bytes. Three calls, not six, show that the split
    // follows characters and not bytes.
    stage.type("é€x");
    // The recorder is about to go out of scope, so the dispatcher must stop pointing at it.
    dispatcher()->setTextInputTarget(nullptr);
    EXPECT_EQ(pieces, (std::vector<std::string>{"é", "€", "x"}));
}

}  // namespace
