/*
 * Drives a three-page horizontal scroller with simulated touches and checks where it comes to rest
 * and what its listener hears. A test builds the layer through show(), which hooks up the
 * fixture's recording listener and steps one frame, then swipes and lets the move settle. The
 * layer's own x position tells which page is in view: 0 for the centre, plus one width for the
 * left page, minus one width for the right.
 */
#include "WidgetStage.h"

#include "shell/ui/ScrollLayerThreePages.h"

#include <engine/app/Director.h>
#include <engine/scene/Layer.h>

#include <vector>

namespace {

struct RecordingListener : ScrollLayerThreePagesListener {
    void OnScrollFinished(ScrollDirection direction) override { directions.push_back(direction); }
    std::vector<ScrollDirection> directions;
};

class ScrollLayerThreePagesTest : public WidgetStage {
protected:
    // A page with something on it, so swipes towards it count.
    static engine::Node* page() {
        auto* layer = engine::Layer::create();
        layer->addChild(engine::Node::create());
        return layer;
    }
    ScrollLayerThreePages* show(engine::Node* left, engine::Node* centre, engine::Node* right) {
        // The last argument sizes the touch area. The touch area test depends on its height: 384
        // less and plus half of 500 gives 134 and 634.
        auto* pages = ScrollLayerThreePages::create(left, centre, right, {1024, 500});
        pages->SetEventLister(&listener);
        scene->addChild(pages);
        stage->stepFrames(1);
        return pages;
    }
    // A horizontal swipe through the middle of the screen, then time for the move to settle.
    bool swipe(float fromX, float toX, float y = 384) {
        // True means the layer took the touch, not that the page changed: a swipe that snaps back
        // is claimed too.
        const bool claimed = stage->drag({fromX, y}, {toX, y});
        stage->step(0.4f);
        return claimed;
    }
    float width() const { return engine::Director::getInstance()->getVisibleSize().width; }

    RecordingListener listener;
};

TEST_F(ScrollLayerThreePagesTest, SwipesOfThreeHundredMoveAPageAndShorterOnesSnapBack) {
    struct Case {
        const char* why;
        float from, to;
        float expectedX;  // in page widths
        std::vector<ScrollDirection> notified;
        // The counter runs against the direction of the pages: 1 at the centre, 2 on the left
        // page, 0 on the right.
        int counter;
    };
    const std::vector<Case> cases = {
        {"299 to the right snaps back", 300, 599, 0, {}, 1},
        {"300 to the right shows the left page", 300, 600, 1, {ScrollDirectionLeftPage}, 2},
        {"299 to the left snaps back", 700, 401, 0, {}, 1},
        {"300 to the left shows the right page", 700, 400, -1, {ScrollDirectionRightPage}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The fixture's listener serves every case in the loop, so what an earlier case recorded
        // has to go first.
        listener.directions.clear();
        ScrollLayerThreePages* pages = show(page(), page(), page());
        EXPECT_TRUE(swipe(c.from, c.to));
        EXPECT_FLOAT_EQ(pages->getPositionX(), c.expectedX * width());
        EXPECT_EQ(listener.directions, c.notified);
        EXPECT_EQ(pages->getPageCounter(), c.counter);
        EXPECT_EQ(pages->getCurrentPosition(), static_cast<int>(c.expectedX * width()));
        // Without this the layer would stay in the scene, and the next case's touches could reach
        // it as well.
        pages->removeFromParent();
    }
}

TEST_F(ScrollLayerThreePagesTest, SwipeTowardsAnEmptyPageSnapsBackSilently) {
    ScrollLayerThreePages* pages = show(page(), page(), engine::Layer::create());
    // 800 to the left is far past the 300 that turns a page, so the missing content alone holds it
    // back.
    EXPECT_TRUE(swipe(900, 100));
    EXPECT_FLOAT_EQ(pages->getPositionX(), 0);
    EXPECT_TRUE(listener.directions.empty());
    // The other way is still open.
    EXPECT_TRUE(swipe(100, 900));
    EXPECT_FLOAT_EQ(pages->getPositionX(), width());
}

TEST_F(ScrollLayerThreePagesTest, TouchOutsideTheTouchAreaIsNotClaimed) {
    ScrollLayerThreePages* pages = show(page(), page(), page());
    // The area is 500 high around the middle of the screen: 134 to 634, bounds included.
    EXPECT_FALSE(swipe(100, 900, 700));
    EXPECT_FLOAT_EQ(pages->getPositionX(), 0);
    // One below the lower bound of 134; the swipe at exactly 134 further down is claimed.
    EXPECT_FALSE(swipe(100, 900, 133));
    EXPECT_FLOAT_EQ(pages->getPositionX(), 0);
    EXPECT_TRUE(listener.directions.empty());
    EXPECT_TRUE(swipe(100, 900, 134));
    EXPECT_FLOAT_EQ(pages->getPositionX(), width());
}

TEST_F(ScrollLayerThreePagesTest, FingerIsFollowedHorizontallyOnly) {
    ScrollLayerThreePages* pages = show(page(), page(), page());
    ASSERT_TRUE(stage->touchDown({500, 300}));
    stage->touchMove({650, 500});
    // The finger went 150 across and 200 up; the layer takes over the 150 and leaves its y at 0.
    EXPECT_FLOAT_EQ(pages->getPositionX(), 150);
    EXPECT_FLOAT_EQ(pages->getPositionY(), 0);
    stage->touchUp({650, 500});
    stage->step(0.4f);
    // 150 is short of 300, so letting go brings the layer back to the centre.
    EXPECT_FLOAT_EQ(pages->getPositionX(), 0);
}

TEST_F(ScrollLayerThreePagesTest, NoNewSwipeWhileAMoveSettles) {
    ScrollLayerThreePages* pages = show(page(), page(), page());
    // Uses drag() directly because swipe() would wait out the very move this test needs to
    // interrupt.
    ASSERT_TRUE(stage->drag({100, 384}, {500, 384}));
    stage->step(0.1f);
    ASSERT_TRUE(pages->isMoving());
    EXPECT_FALSE(stage->drag({100, 384}, {500, 384}));
    stage->step(0.4f);
    // The refused drag is dropped, not queued: after the move settles there is one notification
    // and one page turned.
    EXPECT_EQ(listener.directions.size(), 1u);
    EXPECT_FLOAT_EQ(pages->getPositionX(), width());
}

TEST_F(ScrollLayerThreePagesTest, ListenerRebuildsThePagesAroundTheNewCentre) {
    ScrollLayerThreePages* pages = show(page(), page(), page());
    struct Rebuilder : ScrollLayerThreePagesListener {
        void OnScrollFinished(ScrollDirection) override {
            // Replaces the pages from inside the callback. page() can be called here without a
            // fixture object because it is static.
            pages->loadNewData(ScrollLayerThreePagesTest::page(), ScrollLayerThreePagesTest::page(),
                               ScrollLayerThreePagesTest::page());
        }
        ScrollLayerThreePages* pages = nullptr;
    } rebuilder;
    // Has to be set before the swipe, as the callback goes through this pointer.
    rebuilder.pages = pages;
    pages->SetEventLister(&rebuilder);
    EXPECT_TRUE(swipe(100, 600));
    // The swipe ended one width to the right; loading the new pages put the layer back to 0 with
    // the new centre in view.
    EXPECT_FLOAT_EQ(pages->getPositionX(), 0);
    EXPECT_EQ(pages->getCurrentPosition(), 0);
    ASSERT_EQ(pages->getChildrenCount(), 3u);
    EXPECT_FLOAT_EQ(pages->getLeftPage()->getPositionX(), -width());
    EXPECT_FLOAT_EQ(pages->getCenterPage()->getPositionX(), 0);
    EXPECT_FLOAT_EQ(pages->getRightPage()->getPositionX(), width());
    // The next swipe starts from the rebuilt position.
    EXPECT_TRUE(swipe(100, 600));
    EXPECT_FLOAT_EQ(pages->getPositionX(), 0);
}

TEST_F(ScrollLayerThreePagesTest, LoadingOnePageShiftsTheOthers) {
    engine::Node* left = page();
    engine::Node* centre = page();
    engine::Node* right = page();
    ScrollLayerThreePages* pages = show(left, centre, right);
    engine::Node* next = page();
    // Left, centre, right becomes centre, right, next: the old left page drops out and the new one
    // lands one width to the right.
    pages->loadRightPage(next);
    EXPECT_EQ(pages->getLeftPage(), centre);
    EXPECT_EQ(pages->getCenterPage(), right);
    EXPECT_EQ(pages->getRightPage(), next);
    EXPECT_FLOAT_EQ(next->getPositionX(), width());

    engine::Node* previous = page();
    // The reverse shift: centre, right, next becomes previous, centre, right, and next drops out.
    pages->loadLeftPage(previous);
    EXPECT_EQ(pages->getLeftPage(), previous);
    EXPECT_EQ(pages->getCenterPage(), centre);
    EXPECT_EQ(pages->getRightPage(), right);
    EXPECT_FLOAT_EQ(previous->getPositionX(), -width());

    engine::Node* only = page();
    // Replaces all three pages, so one child remains and the side pages read as null.
    pages->loadCenterPage(only);
    EXPECT_EQ(pages->getChildrenCount(), 1u);
    EXPECT_EQ(pages->getCenterPage(), only);
    EXPECT_EQ(pages->getLeftPage(), nullptr);
}

TEST_F(ScrollLayerThreePagesTest, LeavingTheSceneTakesTheTouchListenerAway) {
    ScrollLayerThreePages* pages = show(page(), page(), page());
    // Removal drops the scene's reference; this one keeps the layer alive so that it can be added
    // again.
    engine::RefPtr<ScrollLayerThreePages> kept = pages;
    pages->removeFromParent();
    EXPECT_FALSE(swipe(100, 600));
    scene->addChild(pages);
    stage->stepFrames(1);
    // Entering the scene again brings the touch handling back without building a new layer.
    EXPECT_TRUE(swipe(100, 600));
    EXPECT_FLOAT_EQ(pages->getPositionX(), width());
}

}  // namespace
