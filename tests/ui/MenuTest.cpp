/*
 * Drives menus with simulated touches and checks two results: which item callbacks ran, and
 * whether the stage reported the touch as taken. Most tests get a menu with one item from the
 * fixture, change its state or geometry, then touch fixed world points around it. The table-driven
 * tests build a new menu for each case and take it out again at the end, so a case meets only its
 * own item. The last two build their own image items to check the pressed look and the choice
 * between overlapping items.
 */
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemImage.h>
#include <engine/ui/MenuItemLabel.h>
#include <engine/ui/MenuItemSprite.h>

#include "UiStage.h"

namespace {

using engine::Label;
using engine::Menu;
using engine::MenuItem;
using engine::MenuItemLabel;
using engine::MenuItemSprite;
using engine::Vec2;

class MenuTest : public UiStageTest {
protected:
    // A 100 × 40 label item with its lower-left corner at (100, 100).
    MenuItemLabel* addLabelItem(int* taps) {
        // The label's size is given, so the item measures 100 × 40 whatever the font makes of the
        // text.
        auto* label = Label::createWithTTF("Back", "", 20, {100, 40});
        // The callback keeps the pointer, so the counter must live for as long as the item can be
        // tapped.
        auto* item = MenuItemLabel::create(label, [taps](engine::Ref*) { ++*taps; });
        item->setAnchorPoint({0, 0});
        item->setPosition(100, 100);
        menu = Menu::create({item});
        scene->addChild(menu);
        return item;
    }

    // A plain pointer to the menu last added. After removeFromParent it must not be used until a
    // new menu is stored here.
    Menu* menu = nullptr;
};

TEST_F(MenuTest, StartsAtTheOriginSoItemsUseTheParentsCoordinates) {
    EXPECT_EQ(Menu::create()->getPosition(), Vec2(0, 0));
    EXPECT_TRUE(Menu::create()->isCascadeOpacityEnabled());
}

TEST_F(MenuTest, TouchesOnItems) {
    struct Case {
        const char* why;
        std::function<void(engine::testing::Stage&)> act;
        int taps;
    };
    // The item covers 100 to 200 across and 100 to 140 up. So (200, 140) is its far corner, which
    // still counts as a hit, and (210, 120) is 10 past its right side.
    const Case cases[] = {
        {"a tap inside the item", [](engine::testing::Stage& s) { s.tap(Vec2(150, 120)); }, 1},
        {"a tap on the item's edge", [](engine::testing::Stage& s) { s.tap(Vec2(200, 140)); }, 1},
        {"a tap beside the item", [](engine::testing::Stage& s) { s.tap(Vec2(210, 120)); }, 0},
        {"pressed, moved off and released outside", [](engine::testing::Stage& s) { s.drag({150, 120}, {400, 400}); }, 0},
        {"pressed, moved off and back, released on it",
         [](engine::testing::Stage& s) {
             // Where the finger is at release decides: it leaves the item for (400, 400) but is
             // back inside at (160, 110) before it lifts, so the tap counts.
             s.touchDown({150, 120});
             s.touchMove({400, 400});
             s.touchMove({160, 110});
             s.touchUp({160, 110});
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        int taps = 0;
        addLabelItem(&taps);
        c.act(stage);
        stage.step(0.05f);
        EXPECT_EQ(taps, c.taps);
        // Otherwise this item would stay under the next case's touches, with a callback that
        // points at a counter gone out of scope.
        menu->removeFromParent();
    }
}

TEST_F(MenuTest, ItemsThatCannotBeHit) {
    struct Case {
        const char* why;
        std::function<void(MenuItem*, Menu*)> prepare;
    };
    // The first three cases change the item and the last two the menu, whose state has to hold for
    // the items in it.
    const Case cases[] = {
        {"a disabled item", [](MenuItem* item, Menu*) { item->setEnabled(false); }},
        {"a hidden item", [](MenuItem* item, Menu*) { item->setVisible(false); }},
        {"an item scaled to nothing", [](MenuItem* item, Menu*) { item->setScale(0); }},
        {"a disabled menu", [](MenuItem*, Menu* m) { m->setEnabled(false); }},
        {"a hidden menu", [](MenuItem*, Menu* m) { m->setVisible(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        int taps = 0;
        MenuItem* item = addLabelItem(&taps);
        c.prepare(item, menu);
        // A menu that took the touch without running the callback would leave taps at 0, so the
        // result of tap is checked as well.
        EXPECT_FALSE(stage.tap(Vec2(150, 120))) << "the touch must stay free for what lies below";
        EXPECT_EQ(taps, 0);
        menu->removeFromParent();
    }
}

TEST_F(MenuTest, AFadedOutMenuStillTakesTouches) {
    int taps = 0;
    addLabelItem(&taps);
    // Opacity 0 is not the same as hidden: the menu is still visible as far as touches go, unlike
    // after setVisible(false).
    menu->setOpacity(0);
    EXPECT_TRUE(stage.tap(Vec2(150, 120)));
    EXPECT_EQ(taps, 1);
}

TEST_F(MenuTest, EnlargingTheTouchAreaKeepsThePictureInPlace) {
    int taps = 0;
    // Anchored at its centre, as the top-bar items are, so growing moves the item's corner.
    MenuItemLabel* item = addLabelItem(&taps);
    item->setAnchorPoint({0.5f, 0.5f});
    item->setPosition(150, 120);
    // The label's lower-left corner in the world, (100, 100): the centre (150, 120) less half of
    // 100 × 40.
    const Vec2 labelBefore = item->getLabel()->convertToWorldSpace(Vec2::ZERO);
    item->enlargeTouchArea(50);

    // The 50 is added once to each dimension, 25 on every side. The item now spans 75 to 225
    // across and 75 to 165 up, and the label at (25, 25) inside it is again at (100, 100) in the
    // world.
    EXPECT_EQ(item->getContentSize(), engine::Size(150, 90));
    EXPECT_EQ(item->getLabel()->getPosition(), Vec2(25, 25));
    EXPECT_TRUE(item->getLabel()->convertToWorldSpace(Vec2::ZERO).fuzzyEquals(labelBefore, 1e-3f));
    // 20 beyond the label's right edge and 20 below it: now inside the item.
    EXPECT_TRUE(stage.tap(Vec2(220, 80)));
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(stage.tap(Vec2(230, 120))) << "26 beyond the edge is outside even the larger area";
}

TEST_F(MenuTest, SpriteItemShowsTheSelectedImageWhilePressed) {
    int taps = 0;
    auto* normal = engine::Sprite::createWithSpriteFrameName(kFrame);
    auto* pressed = engine::Sprite::createWithSpriteFrameName(kFrame);
    auto* item = MenuItemSprite::create(normal, pressed, nullptr, [&](engine::Ref*) { ++taps; });
    item->setPosition(300, 300);
    menu = Menu::create({item});
    scene->addChild(menu);
    // The item takes its size from the normal sprite, here the 20 × 10 test frame.
    EXPECT_EQ(item->getContentSize(), engine::Size(20, 10));
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
    stage.touchDown({300, 300});
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(pressed->isVisible());
    stage.touchUp({300, 300});
    EXPECT_TRUE(normal->isVisible());
    EXPECT_EQ(taps, 1);
}

TEST_F(MenuTest, TheTopmostOfOverlappingItemsWins) {
    std::vector<int> order;
    auto* low = engine::MenuItemImage::create(kFrame, "", "", [&](engine::Ref*) { order.push_back(1); });
    auto* high = engine::MenuItemImage::create(kFrame, "", "", [&](engine::Ref*) { order.push_back(2); });
    low->setPosition(300, 300);
    high->setPosition(305, 300);
    menu = Menu::create();
    menu->addChild(low, 0);
    // Frames 20 wide and 5 apart overlap by 15. The higher order puts this item on top, and the
    // list of calls must hold just its 2: a 1 would mean the touch also reached the item below.
    menu->addChild(high, 10);
    scene->addChild(menu);
    stage.tap(Vec2(302, 300));
    EXPECT_EQ(order, std::vector<int>{2});
}

}  // namespace
