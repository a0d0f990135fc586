/*
 * Drives a three-page pager with simulated touches and with calls from code, and checks which page
 * it reports, which page is really in view and which turn events it sent. The fixture's listener
 * notes the page index at each event in a shared vector, so a test can compare the whole history
 * of turns. Scrolls take time, so the stage is stepped past the scroll duration before their
 * results are checked.
 */
#include <engine/ui/Layout.h>
#include <engine/ui/PageView.h>

#include <cmath>

#include "UiStage.h"

namespace {

using engine::Vec2;
using engine::ui::Layout;
using engine::ui::PageView;

// Three pages of 400 × 300 in a 400 × 300 view at the origin.
class PageViewTest : public UiStageTest {
protected:
    void SetUp() override {
        // The base set-up has to come first: it creates the scene that the pager is added to
        // below.
        UiStageTest::SetUp();
        pager = PageView::create();
        pager->setContentSize({400, 300});
        // Shorter than the 1.0 step taken after each gesture, so one step is enough to finish a
        // scroll.
        pager->setScrollDuration(0.3f);
        for (int i = 0; i < 3; ++i) pager->addPage(Layout::create());
        pager->addEventListener([this](engine::Ref*, PageView::EventType) { turns.push_back(pager->getCurrentPageIndex()); });
        scene->addChild(pager);
    }

    // The page whose left edge is at the view's left edge, or -1.
    int shownPage() const {
        // Goes by world positions, not by the pager's own index, so a pager that reports one page
        // but shows another is caught. With page 1 in view the left edges are at -400, 0 and 400,
        // and just the second is within 0.5 of zero. Between two pages the result is -1.
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(pager->getPages()[static_cast<size_t>(i)]->convertToWorldSpace(Vec2::ZERO).x) < 0.5f) return i;
        }
        return -1;
    }

    PageView* pager = nullptr;
    std::vector<int> turns;
};

TEST_F(PageViewTest, PagesWithoutASizeFillTheView) {
    ASSERT_EQ(pager->getPages().size(), 3u);
    EXPECT_EQ(pager->getPages()[1]->getContentSize(), engine::Size(400, 300));
    EXPECT_EQ(pager->getCurrentPageIndex(), 0);
    EXPECT_EQ(shownPage(), 0);
}

TEST_F(PageViewTest, DragsTurnPagesOnlyPastHalfAPage) {
    struct Case {
        float dragX;
        int page;
        const char* why;
    };
    // The cases run in order on one pager, each starting from the page the last one left. Half a
    // page is 200, so 150 falls short of it while 230 and 250 pass it.
    const Case cases[] = {
        {-150, 0, "less than half a page: back to the same page"},
        {-250, 1, "more than half a page to the left: the next page"},
        {-250, 2, "and again"},
        {-250, 2, "past the last page: it stays"},
        {230, 1, "to the right: the previous page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        stage.touchDown({200, 150});
        // The finger moves in two parts: for a drag of -250 it goes from x = 200 to 75 and then to
        // -50, outside the view.
        stage.touchMove({200 + c.dragX / 2, 150});
        stage.touchMove({200 + c.dragX, 150});
        stage.touchUp({200 + c.dragX, 150});
        stage.step(1.0f);
        EXPECT_EQ(pager->getCurrentPageIndex(), c.page);
        EXPECT_EQ(shownPage(), c.page);
    }
    // One event per change of page, none for a snap back or a refused turn.
    EXPECT_EQ(turns, (std::vector<int>{1, 2, 1}));
}

TEST_F(PageViewTest, ScrollingToAPageReportsTheTurnWhenItArrives) {
    pager->scrollToPage(2);
    // The index names the target page at once, while the event waits until the scroll has ended.
    EXPECT_EQ(pager->getCurrentPageIndex(), 2);
    EXPECT_TRUE(turns.empty());
    stage.step(1.0f);
    EXPECT_EQ(turns, std::vector<int>{2});
    EXPECT_EQ(shownPage(), 2);
    pager->scrollToPage(2);
    stage.step(1.0f);
    EXPECT_EQ(turns, std::vector<int>{2}) << "no turn without a change of page";
    pager->setCurrentPageIndex(0);
    // No step is run before this check: setting the index must move the page at once, without a
    // scroll.
    EXPECT_EQ(shownPage(), 0);
    stage.step(0.5f);
    EXPECT_EQ(turns, std::vector<int>{2}) << "setting the page by code tells nobody";
}

// A release step of its own: any leftward drag turns to the next page, as a flick would.
class EagerPager : public PageView {
public:
    static EagerPager* create() {
        auto* pager = new EagerPager();
        pager->init();
        pager->autorelease();
        return pager;
    }

protected:
    void handleReleaseLogic(engine::Touch* touch) override {
        // The base runs first, so its own choice of page is already in the current index when the
        // offset is taken.
        PageView::handleReleaseLogic(touch);
        // How far the content still is from the place where the current page is centred. After a
        // drag of 30 to the left on page 0 the content is at -30, so the offset is 30 and the page
        // turns. If the base has already chosen page 1 after a drag of 250, the offset is -400 +
        // 250 = -150 and no second turn follows.
        const Vec2 offset = getPageCenteredPosition(getCurrentPageIndex()) - getInnerContainerPosition();
        if (offset.x > 1 && getCurrentPageIndex() + 1 < static_cast<int>(getPages().size()))
            scrollToPage(getCurrentPageIndex() + 1);
    }
};

TEST_F(PageViewTest, ASubclassCanDecideTheReleaseItself) {
    auto* eager = EagerPager::create();
    eager->setContentSize({400, 300});
    // Placed above the fixture's pager, which covers y from 0 to 300, so touches at y = 550 reach
    // this one alone.
    eager->setPosition(0, 400);
    for (int i = 0; i < 3; ++i) eager->addPage(Layout::create());
    int turnsSeen = 0;
    eager->addEventListener([&](engine::Ref*, PageView::EventType) { ++turnsSeen; });
    scene->addChild(eager);
    stage.touchDown({200, 550});
    stage.touchMove({190, 550});
    // The drag is 30 in all, far below the 200 at which the plain pager turns, so a turn here can
    // come only from the override.
    stage.touchMove({170, 550});
    stage.touchUp({170, 550});
    stage.step(1.0f);
    EXPECT_EQ(eager->getCurrentPageIndex(), 1);
    EXPECT_EQ(turnsSeen, 1);
}

}  // namespace
