// The mouse wheel over scroll views: the innermost view under the pointer that can move takes the
// turn, one at its end passes it outwards, and what no view takes reaches the scene's keys.
#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/ui/Layout.h>
#include <engine/ui/ListView.h>
#include <engine/ui/PageView.h>
#include <engine/ui/ScrollView.h>

#include <cmath>

#include "UiStage.h"

namespace {

using engine::Vec2;
using engine::ui::Layout;
using engine::ui::ListView;
using engine::ui::PageView;
using engine::ui::ScrollView;

// Three 400 × 300 pages at the origin, the first holding a 300 × 200 list at (50, 50) of ten rows
// 60 high (600 in all: 400 to scroll); beside them a 200 × 100 view across, 600 wide inside.
class MouseWheelTest : public UiStageTest {
protected:
    void SetUp() override {
        UiStageTest::SetUp();
        pager = PageView::create();
        pager->setContentSize({400, 300});
        pager->setScrollDuration(0.2f);
        for (int i = 0; i < 3; ++i) pager->addPage(Layout::create());
        list = ListView::create();
        list->setContentSize({300, 200});
        list->setPosition(50, 50);
        for (int i = 0; i < 10; ++i) {
            Layout* row = Layout::create();
            row->setContentSize({300, 60});
            list->pushBackCustomItem(row);
        }
        pager->getPages()[0]->addChild(list);
        scene->addChild(pager);

        across = ScrollView::create();
        across->setDirection(ScrollView::Direction::HORIZONTAL);
        across->setContentSize({200, 100});
        across->setInnerContainerSize({600, 100});
        across->setPosition(500, 0);
        scene->addChild(across);

        auto* keys = engine::EventListenerKeyboard::create();
        keys->onMouseScroll = [this](float lines, engine::Event*) { sceneHeard.push_back(lines); };
        engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
        stage.step(0.1f);
    }

    // How far the list has scrolled from its top.
    float listScrolled() const { return list->getInnerContainerPosition().y - (200 - 600); }
    // The page whose left edge is at the view's left edge, or -1.
    int shownPage() const {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(pager->getPages()[static_cast<size_t>(i)]->convertToWorldSpace(Vec2::ZERO).x) < 0.5f) return i;
        return -1;
    }

    PageView* pager = nullptr;
    ListView* list = nullptr;
    ScrollView* across = nullptr;
    std::vector<float> sceneHeard;
};

TEST_F(MouseWheelTest, TheInnermostViewThatCanMoveTakesTheTurn) {
    struct Step {
        const char* what;
        float lines;
        Vec2 at;
        float listScrolled;
        int page;
        float acrossX;
        size_t sceneHeard;
    };
    const float line = ScrollView::kWheelLine;
    const Step steps[] = {
        {"over the list: the list scrolls, not the pages", 1, {200, 150}, line, 0, 0, 0},
        {"three lines more", 3, {200, 150}, 4 * line, 0, 0, 0},
        {"back up", -2, {200, 150}, 2 * line, 0, 0, 0},
        {"past the top: held at the top", -5, {200, 150}, 0, 0, 0, 0},
        {"at the top, up again: the first page cannot go back, so the scene hears it", -1, {200, 150}, 0, 0, 0, 1},
        {"to the list's end", 20, {200, 150}, 400, 0, 0, 1},
        {"at its end: the pages turn", 1, {200, 150}, 400, 1, 0, 1},
        {"over the page beside the list: the pages turn again", 1, {20, 280}, 400, 2, 0, 1},
        {"over the view across: it moves sideways", 2, {600, 50}, 400, 2, -2 * line, 1},
        {"over nothing: the scene hears it", 1, {800, 600}, 400, 2, -2 * line, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        stage.scrollWheel(s.lines, s.at);
        stage.step(0.5f);
        EXPECT_NEAR(listScrolled(), s.listScrolled, 0.01f);
        EXPECT_EQ(pager->getCurrentPageIndex(), s.page);
        EXPECT_EQ(shownPage(), s.page);
        EXPECT_NEAR(across->getInnerContainerPosition().x, s.acrossX, 0.01f);
        EXPECT_EQ(sceneHeard.size(), s.sceneHeard);
    }
}

TEST_F(MouseWheelTest, AHiddenOrClippedAwayViewLetsTheTurnBy) {
    // The list lies on the first page; with the second page shown it is outside the pager's clip.
    pager->scrollToPage(1, 0);
    stage.step(0.5f);
    stage.scrollWheel(1, {200, 150});
    stage.step(0.5f);
    EXPECT_EQ(listScrolled(), 0) << "the list is not on the page shown";
    EXPECT_EQ(pager->getCurrentPageIndex(), 2) << "the pager under the pointer turned instead";

    across->setVisible(false);
    stage.scrollWheel(1, {600, 50});
    EXPECT_EQ(across->getInnerContainerPosition().x, 0);
    EXPECT_EQ(sceneHeard, std::vector<float>{1});

    // Without a pointer location (a script's wheel), the scene's keys hear it as before.
    stage.scrollWheel(-1);
    EXPECT_EQ(sceneHeard, (std::vector<float>{1, -1}));
}

}  // namespace
