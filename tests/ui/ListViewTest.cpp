#include <engine/ui/Button.h>
#include <engine/ui/Layout.h>
#include <engine/ui/ListView.h>

#include <cmath>

#include "UiStage.h"

namespace {

using engine::Vec2;
using engine::ui::Button;
using engine::ui::Layout;
using engine::ui::ListView;
using engine::ui::ScrollView;
using engine::ui::Widget;

// Six rows of 200 × 50, 10 apart, in a 200 × 150 view whose lower-left corner is at (100, 100):
// the view's centre is at y = 175 on the screen.
class ListViewTest : public UiStageTest {
protected:
    void SetUp() override {
        UiStageTest::SetUp();
        list = ListView::create();
        list->setContentSize({200, 150});
        list->setPosition(100, 100);
        list->setItemsMargin(10);
        list->setMagneticType(ListView::MagneticType::CENTER);
        list->setScrollDuration(0.3f);
        for (int i = 0; i < 6; ++i) {
            Layout* row = Layout::create();
            row->setContentSize({200, 50});
            row->setTag(i);
            list->pushBackCustomItem(row);
        }
        list->addEventListener([this](engine::Ref*, ScrollView::EventType type) {
            if (type == ScrollView::EventType::CONTAINER_MOVED) moves.push_back(list->getInnerContainerPosition());
        });
        scene->addChild(list);
        // Entering laid the rows out, which placed the container: the cases count their own moves.
        moves.clear();
    }

    float screenCentreY(int index) const {
        Widget* item = list->getItem(index);
        return item->convertToWorldSpace(Vec2(0, 25)).y;
    }

    // Index of the item whose centre sits on the view's centre line, or -1.
    int centredItem() const {
        for (int i = 0; i < 6; ++i) {
            if (std::fabs(screenCentreY(i) - 175) < 0.5f) return i;
        }
        return -1;
    }

    ListView* list = nullptr;
    std::vector<Vec2> moves;
};

TEST_F(ListViewTest, LaysItemsOutFromTheTopAndShowsTheTopFirst) {
    EXPECT_EQ(list->getInnerContainerSize(), engine::Size(200, 350));
    // Layouts are anchored at their lower-left corner; the first row is at the top.
    EXPECT_EQ(list->getItem(0)->getPosition(), Vec2(0, 300));
    EXPECT_EQ(list->getItem(5)->getPosition(), Vec2(0, 0));
    // A centre-anchored, scaled item is placed by its box.
    Button* wide = Button::create();
    wide->setContentSize({50, 20});
    wide->setScale(2);
    list->pushBackCustomItem(wide);
    EXPECT_EQ(list->getInnerContainerSize(), engine::Size(200, 400));
    EXPECT_EQ(list->getItem(0)->getPosition(), Vec2(0, 350));
    EXPECT_EQ(wide->getPosition(), Vec2(100, 20));
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -250));
    EXPECT_EQ(list->getIndex(list->getItem(3)), 3);
}

TEST_F(ListViewTest, ItemsRemovedFromOutsideLeaveTheList) {
    list->getItem(2)->removeFromParent();
    ASSERT_EQ(list->getItems().size(), 5u);
    EXPECT_EQ(list->getItem(2)->getTag(), 3);
    EXPECT_EQ(list->getInnerContainerSize(), engine::Size(200, 290));
    list->removeItem(0);
    EXPECT_EQ(list->getItem(0)->getTag(), 1);
    list->getInnerContainer()->removeAllChildren();
    EXPECT_TRUE(list->getItems().empty());
    EXPECT_EQ(list->getCenterItemInCurrentView(), nullptr);
}

TEST_F(ListViewTest, ReleasedDragSnapsTheNearestItemToTheCentre) {
    list->setInertiaScrollEnabled(false);
    // Up by 37: the centre line then lies 27 from row 1 and 33 from row 2.
    stage.touchDown({200, 175});
    stage.touchMove({200, 190});
    stage.touchMove({200, 212});
    stage.touchUp({200, 212});
    EXPECT_EQ(list->getCenterItemInCurrentView(), list->getItem(1));
    stage.step(1.0f);
    EXPECT_EQ(centredItem(), 1);
    EXPECT_FALSE(list->isAutoScrolling());
    EXPECT_EQ(list->getCenterItemInCurrentView(), list->getItem(1));
}

TEST_F(ListViewTest, AFlickGlidesThenStillEndsCentred) {
    EXPECT_TRUE(stage.drag({200, 120}, {200, 240}, 4));
    stage.step(2.0f);
    const int centred = centredItem();
    EXPECT_GE(centred, 0) << "after gliding, some row must rest on the centre line";
    EXPECT_FALSE(list->isAutoScrolling());
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), list->getInnerContainerPosition()) << "every move is reported, the last one too";
}

TEST_F(ListViewTest, WithoutMagnetismTheListStaysWhereItWasLeft) {
    list->setMagneticType(ListView::MagneticType::NONE);
    list->setInertiaScrollEnabled(false);
    stage.touchDown({200, 175});
    stage.touchMove({200, 190});
    stage.touchMove({200, 212});
    stage.touchUp({200, 212});
    stage.step(1.0f);
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -163));
}

TEST_F(ListViewTest, JumpsAndScrollsToItemsAndReportsTheMoves) {
    list->jumpToItem(3, {0.5f, 0.5f}, {0.5f, 0.5f});
    EXPECT_EQ(centredItem(), 3) << "a jump takes no frame";
    ASSERT_EQ(moves.size(), 1u) << "a jump is a move too";

    // The first and last rows can be centred as well, beyond the ends of the content.
    list->scrollToItem(0, {0.5f, 0.5f}, {0.5f, 0.5f});
    EXPECT_NE(centredItem(), 0) << "a scroll takes time";
    stage.step(0.5f);
    EXPECT_EQ(centredItem(), 0);
    EXPECT_GT(moves.size(), 3u);
    list->jumpToItem(5, {0.5f, 0.5f}, {0.5f, 0.5f});
    EXPECT_EQ(centredItem(), 5);
    stage.step(1.0f);
    EXPECT_EQ(centredItem(), 5) << "no bounce away from a centred end row";
}

TEST_F(ListViewTest, AListenerCanScrollAgainFromInsideAMove) {
    // As the day list of a date picker does when the centred day is not valid.
    list->addEventListener([this](engine::Ref*, ScrollView::EventType type) {
        if (type == ScrollView::EventType::CONTAINER_MOVED && list->getCenterItemInCurrentView() == list->getItem(4))
            list->scrollToItem(2, {0.5f, 0.5f}, {0.5f, 0.5f});
    });
    list->jumpToItem(4, {0.5f, 0.5f}, {0.5f, 0.5f});
    stage.step(1.0f);
    EXPECT_EQ(centredItem(), 2);
}

TEST_F(ListViewTest, ButtonsInsideTapButDragsScrollInstead) {
    Button* button = Button::create();
    button->setContentSize({200, 50});
    int clicks = 0;
    button->addClickEventListener([&](engine::Ref*) { ++clicks; });
    list->getItem(0)->addChild(button);
    button->setPosition(100, 25);
    list->setInertiaScrollEnabled(false);
    const Vec2 onButton = engine::testing::Stage::centreOf(button);
    ASSERT_FLOAT_EQ(onButton.y, 225);

    EXPECT_TRUE(stage.tap(onButton));
    EXPECT_EQ(clicks, 1);

    const Vec2 before = list->getInnerContainerPosition();
    stage.drag(onButton, onButton + Vec2(0, -30), 3);
    EXPECT_EQ(clicks, 1) << "a drag that began on the button is a scroll, not a tap";
    EXPECT_NE(list->getInnerContainerPosition(), before);
}

TEST_F(ListViewTest, RowsOutsideTheViewCannotBeTapped) {
    Button* button = Button::create();
    button->setContentSize({200, 50});
    int clicks = 0;
    button->addClickEventListener([&](engine::Ref*) { ++clicks; });
    list->getItem(5)->addChild(button);
    button->setPosition(100, 25);
    // The last row lies below the view (y 25 - 200 + 100 = -75 on the screen).
    EXPECT_LT(engine::testing::Stage::centreOf(button).y, 100);
    stage.tap(engine::testing::Stage::centreOf(button));
    EXPECT_EQ(clicks, 0);
}

TEST(ScrollViewBounds, WithoutBounceTheContentNeverLeavesTheView) {
    engine::testing::Stage stage;
    auto* scene = engine::Scene::create();
    stage.run(scene);
    auto* view = ScrollView::create();
    view->setDirection(ScrollView::Direction::VERTICAL);
    view->setContentSize({300, 200});
    view->setInnerContainerSize({300, 1000});
    scene->addChild(view);
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -800)) << "shown from the top";
    std::vector<float> positions;
    view->addEventListener([&](engine::Ref*, ScrollView::EventType type) {
        if (type == ScrollView::EventType::CONTAINER_MOVED) positions.push_back(view->getInnerContainerPosition().y);
    });
    stage.drag({150, 100}, {150, 20}, 4);  // pulls the top down: already at the top end
    stage.step(1.0f);
    stage.drag({150, 20}, {150, 190}, 4);
    stage.step(2.0f);
    for (float y : positions) {
        EXPECT_GE(y, -800);
        EXPECT_LE(y, 0);
    }
    EXPECT_GT(view->getInnerContainerPosition().y, -800) << "the upward drag scrolled";
    view->jumpToBottom();
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
    view->jumpToPercentVertical(50);
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -400));
}

}  // namespace

namespace {

TEST(ScrollViewBounds, WithBounceAPullPastTheEndSpringsBack) {
    engine::testing::Stage stage;
    auto* scene = engine::Scene::create();
    stage.run(scene);
    auto* view = ScrollView::create();
    view->setDirection(ScrollView::Direction::VERTICAL);
    view->setBounceEnabled(true);
    view->setContentSize({300, 200});
    view->setInnerContainerSize({300, 1000});
    scene->addChild(view);
    bool bounced = false;
    view->addEventListener([&](engine::Ref*, ScrollView::EventType type) {
        bounced |= type == ScrollView::EventType::BOUNCE_TOP || type == ScrollView::EventType::BOUNCE_BOTTOM;
    });
    // At the top end already; pulling down drags the content past it, at half speed.
    stage.touchDown({150, 150});
    stage.touchMove({150, 100});
    stage.touchMove({150, 50});
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, -800 - 50);
    stage.touchUp({150, 50});
    stage.step(1.0f);
    EXPECT_TRUE(bounced);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, -800);
}

}  // namespace

namespace {

// Five columns of 50 × 100, 10 apart, in a 150 × 100 view at (100, 100): the centre is x = 175.
TEST(HorizontalListView, LaysColumnsOutFromTheLeftAndCentresTheNearestAfterADrag) {
    engine::testing::Stage stage;
    auto* scene = engine::Scene::create();
    stage.run(scene);
    auto* list = ListView::create();
    // Items first and the direction after: the columns follow the direction they end up with.
    for (int i = 0; i < 5; ++i) {
        Layout* column = Layout::create();
        column->setContentSize({50, 100});
        list->pushBackCustomItem(column);
    }
    list->setDirection(ScrollView::Direction::HORIZONTAL);
    list->setContentSize({150, 100});
    list->setPosition(100, 100);
    list->setItemsMargin(10);
    list->setMagneticType(ListView::MagneticType::CENTER);
    list->setScrollDuration(0.3f);
    list->setInertiaScrollEnabled(false);
    scene->addChild(list);

    EXPECT_EQ(list->getInnerContainerSize(), engine::Size(290, 100));
    EXPECT_EQ(list->getItem(0)->getPosition(), Vec2(0, 0));
    EXPECT_EQ(list->getItem(4)->getPosition(), Vec2(240, 0));
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0)) << "shown from the left";

    // Left by 37, with a vertical wobble that must not count: the centre line then lies 27 from
    // column 1's centre (85) and 33 from column 2's (145).
    stage.touchDown({175, 150});
    stage.touchMove({160, 160});
    stage.touchMove({138, 140});
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(-37, 0));
    stage.touchUp({138, 140});
    stage.step(1.0f);
    EXPECT_EQ(list->getCenterItemInCurrentView(), list->getItem(1));
    EXPECT_FLOAT_EQ(list->getItem(1)->convertToWorldSpace(Vec2(25, 50)).x, 175);
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, 0);

    list->jumpToItem(4, {0.5f, 0.5f}, {0.5f, 0.5f});
    EXPECT_FLOAT_EQ(list->getItem(4)->convertToWorldSpace(Vec2(25, 50)).x, 175);

    // Turned back into a column with nothing else changed: the items follow at once.
    list->setDirection(ScrollView::Direction::VERTICAL);
    EXPECT_EQ(list->getInnerContainerSize(), engine::Size(150, 540));
    EXPECT_EQ(list->getItem(0)->getPosition(), Vec2(50, 440));
    EXPECT_EQ(list->getItem(4)->getPosition(), Vec2(50, 0));
}

}  // namespace
