// Presses during which the game changes the tree or a widget's state under the player's finger:
// a menu or list removed and added again, a button disabled while its request runs, a row removed.
#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/scene/Label.h>
#include <engine/ui/Button.h>
#include <engine/ui/Layout.h>
#include <engine/ui/ListView.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemLabel.h>

#include "UiStage.h"

namespace {

using engine::Menu;
using engine::MenuItemLabel;
using engine::Node;
using engine::RefPtr;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Layout;
using engine::ui::ListView;
using engine::ui::ScrollView;
using engine::ui::Widget;

// The dispatcher belongs to the director, not to a test, so the tests compare its listener count
// before and after instead of expecting a fixed number.
engine::EventDispatcher* dispatcher() { return engine::Director::getInstance()->getEventDispatcher(); }

// The helpers add a fresh widget to the scene at a known place, so the tests can touch fixed
// points. The button from addButton and the menu item both count into clicks, while the buttons in
// the list's rows have no click handler.
class PressUnderChangeTest : public UiStageTest {
protected:
    // A 200 × 80 button centred on (300, 300).
    Button* addButton(Node* parent) {
        Button* button = Button::create(kFrame, "", "", Widget::TextureResType::PLIST);
        // Lets the 20 × 10 frame stretch to the 200 × 80 set next.
        button->setScale9Enabled(true);
        button->setContentSize({200, 80});
        button->setPosition({300, 300});
        // The count runs on across buttons, so a test that loops over cases has to reset clicks
        // itself.
        button->addClickEventListener([this](engine::Ref*) { ++clicks; });
        parent->addChild(button);
        return button;
    }

    // A menu with one 100 × 40 label item whose lower-left corner is at (100, 100).
    Menu* addMenu() {
        auto* item = MenuItemLabel::create(engine::Label::createWithTTF("Resume", "", 20, {100, 40}),
                                           [this](engine::Ref*) { ++clicks; });
        item->setAnchorPoint({0, 0});
        item->setPosition(100, 100);
        Menu* menu = Menu::create({item});
        scene->addChild(menu);
        return menu;
    }

    // A 200 × 150 vertical list at (100, 100) of six 200 × 50 rows, each holding a 60 × 40 button
    // at its left end; the rest of a row is background the list scrolls from.
    ListView* addList() {
        ListView* list = ListView::create();
        list->setContentSize({200, 150});
        list->setPosition(100, 100);
        // Without this the list could glide on after the release, and the distance scrolled would
        // no longer equal the distance dragged.
        list->setInertiaScrollEnabled(false);
        // Six rows of 50 make 300 in a view 150 high, which leaves 150 to scroll, enough for the
        // drag of 80 made later.
        for (int i = 0; i < 6; ++i) {
            Layout* row = Layout::create();
            row->setContentSize({200, 50});
            Button* button = Button::create(kFrame, "", "", Widget::TextureResType::PLIST);
            button->setScale9Enabled(true);
            button->setContentSize({60, 40});
            // The button covers 0 to 60 across its row, so a touch further right than that lands
            // on the row's background.
            button->setPosition({30, 25});
            row->addChild(button);
            list->pushBackCustomItem(row);
        }
        scene->addChild(list);
        return list;
    }

    int clicks = 0;
};

// What happens to the widget or its tree between the press and the release.
struct Change {
    const char* why;
    std::function<void(Button*, Node* holder)> during;
};

TEST_F(PressUnderChangeTest, AButtonChangedDuringItsPressDoesNotClickOrStayPressed) {
    const Change changes[] = {
        {"disabled (its request is under way)", [](Button* b, Node*) { b->setEnabled(false); }},
        {"hidden", [](Button* b, Node*) { b->setVisible(false); }},
        {"its holder hidden", [](Button*, Node* holder) { holder->setVisible(false); }},
        {"its touch switched off", [](Button* b, Node*) { b->setTouchEnabled(false); }},
        {"scaled to nothing", [](Button* b, Node*) { b->setScale(0); }},
        {"moved from under the finger", [](Button* b, Node*) { b->setPosition({700, 600}); }},
        {"removed and added back", [](Button* b, Node* holder) {
             // Removal may drop the last reference, so this one keeps the button alive until it is
             // added back.
             RefPtr<Button> keep(b);
             b->removeFromParent();
             holder->addChild(b);
         }},
        {"its holder taken out without cleanup and put back", [](Button*, Node* holder) {
             RefPtr<Node> keep(holder);
             // Has to be read before the removal, after which the holder has no parent to ask.
             Node* parent = holder->getParent();
             holder->removeFromParentAndCleanup(false);
             parent->addChild(holder);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.why);
        clicks = 0;
        Node* holder = Node::create();
        scene->addChild(holder);
        Button* button = addButton(holder);
        // Both checks make sure a press is really under way. Without one, the absence of a click
        // at the end would prove nothing.
        ASSERT_TRUE(stage.touchDown({300, 300}));
        ASSERT_TRUE(button->isHighlighted());
        c.during(button, holder);
        // The finger lifts where it went down. Apart from the button moved to (700, 600), which
        // now starts at x = 600, the geometry alone would not always rule out a click, so the
        // change itself has to end the press.
        stage.touchUp({300, 300});
        stage.step(0.1f);
        EXPECT_EQ(clicks, 0);
        EXPECT_FALSE(button->isHighlighted());
        holder->removeFromParent();
    }
}

TEST_F(PressUnderChangeTest, AButtonEnabledAgainAfterAPressThatWasCutShortTakesTheNextTap) {
    // Each change is undone straight away, so by the release the button looks as it did at the
    // press. It has to drop the press at the first of the two calls.
    const Change changes[] = {
        {"disabled and enabled again", [](Button* b, Node*) {
             b->setEnabled(false);
             b->setEnabled(true);
         }},
        {"touch off and on", [](Button* b, Node*) {
             b->setTouchEnabled(false);
             b->setTouchEnabled(true);
         }},
        {"removed and added back", [](Button* b, Node* holder) {
             RefPtr<Button> keep(b);
             b->removeFromParent();
             holder->addChild(b);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.why);
        Node* holder = Node::create();
        scene->addChild(holder);
        Button* button = addButton(holder);
        ASSERT_TRUE(stage.touchDown({300, 300}));
        c.during(button, holder);
        // Checked before the finger lifts: the change must end the press, not the release that
        // follows.
        EXPECT_FALSE(button->isHighlighted());
        stage.touchUp({300, 300});
        // Reset after the release, so that only the new tap is counted.
        clicks = 0;
        // This fails if the button still holds on to the touch that was cut short.
        EXPECT_TRUE(stage.tap(Vec2(300, 300)));
        stage.step(0.1f);
        EXPECT_EQ(clicks, 1);
        holder->removeFromParent();
    }
}

TEST_F(PressUnderChangeTest, AKeptMenuRemovedWhilePressedTakesTapsWhenAddedAgain) {
    struct Case {
        const char* why;
        bool cleanup;
    };
    for (const Case& c : {Case{"removed with cleanup (the pause menu)", true}, Case{"removed without cleanup", false}}) {
        SCOPED_TRACE(c.why);
        clicks = 0;
        // The menu is out of the tree between removal and adding, and this reference keeps it
        // alive meanwhile.
        RefPtr<Menu> menu(addMenu());
        ASSERT_TRUE(stage.touchDown({150, 120}));
        menu->removeFromParentAndCleanup(c.cleanup);
        // The release comes while the menu is outside the scene, so the menu cannot count on it to
        // clear its selected item.
        stage.touchUp({150, 120});
        EXPECT_EQ(menu->getSelectedItem(), nullptr);
        EXPECT_EQ(clicks, 0);
        scene->addChild(menu);
        stage.step(0.1f);
        // The second tap shows that the first left the menu ready for more. One click per tap also
        // rules out a menu registered twice, which would count 2 after the first tap.
        for (int tap = 1; tap <= 2; ++tap) {
            EXPECT_TRUE(stage.tap(Vec2(150, 120)));
            stage.step(0.1f);
            EXPECT_EQ(clicks, tap);
        }
        menu->removeFromParent();
    }
}

TEST_F(PressUnderChangeTest, AMenuItemChangedDuringItsPressIsNotActivated) {
    struct Case {
        const char* why;
        std::function<void(Menu*)> during;
    };
    // Index 0 is the single item that addMenu puts in the menu.
    const Case cases[] = {
        {"the item disabled", [](Menu* m) { static_cast<engine::MenuItem*>(m->getChildren()[0])->setEnabled(false); }},
        {"the item hidden", [](Menu* m) { m->getChildren()[0]->setVisible(false); }},
        {"the menu disabled", [](Menu* m) { m->setEnabled(false); }},
        {"the menu hidden", [](Menu* m) { m->setVisible(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        clicks = 0;
        Menu* menu = addMenu();
        ASSERT_TRUE(stage.touchDown({150, 120}));
        c.during(menu);
        // The release is at the point of the press, inside the item's area, so only the change can
        // keep the callback from running.
        stage.touchUp({150, 120});
        stage.step(0.1f);
        EXPECT_EQ(clicks, 0);
        menu->removeFromParent();
    }
}

TEST_F(PressUnderChangeTest, AKeptScrollViewRemovedWhilePressedScrollsWhenAddedAgain) {
    for (bool cleanup : {true, false}) {
        SCOPED_TRACE(cleanup ? "with cleanup" : "without cleanup");
        RefPtr<ScrollView> view(ScrollView::create());
        view->setDirection(ScrollView::Direction::VERTICAL);
        view->setInertiaScrollEnabled(false);
        view->setContentSize({200, 150});
        view->setInnerContainerSize({200, 600});
        view->setPosition(100, 100);
        scene->addChild(view);
        ASSERT_TRUE(stage.touchDown({200, 150}));
        // A move of 30 before the removal, so the view is taken out in the middle of a drag and
        // not just after a touch.
        stage.touchMove({200, 180});
        view->removeFromParentAndCleanup(cleanup);
        stage.touchUp({200, 180});
        scene->addChild(view);
        stage.step(0.1f);
        // Read after the view is back and a frame has passed, so whatever the interrupted drag
        // scrolled is left out of the comparison.
        const float before = view->getInnerContainerPosition().y;
        EXPECT_TRUE(stage.drag({200, 150}, {200, 230}));
        stage.step(0.1f);
        // The content must follow the finger by the full 80 (230 - 150). There is room for it: 600
        // of content in a view of 150 leaves 450 to scroll.
        EXPECT_NEAR(view->getInnerContainerPosition().y - before, 80, 1);
        view->removeFromParent();
    }
}

TEST_F(PressUnderChangeTest, AListScrollsFromItsRowsAfterThePressedRowWasRemoved) {
    struct Case {
        const char* why;
        std::function<void(ListView*, Widget* row)> during;
    };
    // Some cases go through the list and others take the row out directly, so the list must let go
    // of the press either way.
    const Case cases[] = {
        {"removed through the list", [](ListView* l, Widget* row) { l->removeItem(l->getIndex(row)); }},
        {"removed from its parent", [](ListView*, Widget* row) { row->removeFromParent(); }},
        {"all items removed", [](ListView* l, Widget*) { l->removeAllItems(); }},
        {"taken out without cleanup", [](ListView*, Widget* row) { row->removeFromParentAndCleanup(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ListView* list = addList();
        // Gives the list a frame to lay out its rows before a row's world position is read.
        stage.step(0.1f);
        // The top row's button.
        Widget* row = list->getItem(0);
        // (30, 25) is the centre of the button in its row. The top row starts at y = 200 (100 +
        // 150 - 50), so the touch lands at (130, 225).
        const Vec2 onRow = row->convertToWorldSpace({30, 25});
        ASSERT_TRUE(stage.touchDown(onRow));
        // Holds the row through its removal, since the press is still under way when it goes.
        RefPtr<Widget> keep(row);
        c.during(list, row);
        stage.touchUp(onRow);
        // The cases leave the list with different numbers of rows, none at all after
        // removeAllItems. Filling it up to six gives 300 of content again, because a list shorter
        // than its view would have nothing to scroll.
        while (list->getItems().size() < 6) {
            Layout* filler = Layout::create();
            filler->setContentSize({200, 50});
            list->pushBackCustomItem(filler);
        }
        stage.step(0.1f);
        const float before = list->getInnerContainerPosition().y;
        // x = 250 is 150 into the row, well past the button's 60, so the drag starts on a row's
        // background.
        EXPECT_TRUE(stage.drag({250, 120}, {250, 200}));
        stage.step(0.1f);
        EXPECT_NEAR(list->getInnerContainerPosition().y - before, 80, 1);
        list->removeFromParent();
    }
}

TEST_F(PressUnderChangeTest, AListenerRemovedAndAddedAgainInOneDispatchIsHeardOnce) {
    struct Case {
        const char* why;
        // Called from inside the first tap's handler; returns the counter of what the next tap hears.
        std::function<void(engine::EventListenerTouchOneByOne*, Node*)> inHandler;
    };
    // Each case changes the registration while the dispatcher is still delivering a touch to that
    // same listener.
    const Case cases[] = {
        {"scene-graph listener", [](engine::EventListenerTouchOneByOne* l, Node* n) {
             dispatcher()->removeEventListener(l);
             dispatcher()->addEventListenerWithSceneGraphPriority(l, n);
         }},
        {"fixed priority listener", [](engine::EventListenerTouchOneByOne* l, Node*) {
             dispatcher()->removeEventListener(l);
             dispatcher()->addEventListenerWithFixedPriority(l, 5);
         }},
        {"its node cleaned up, then registered again", [](engine::EventListenerTouchOneByOne* l, Node* n) {
             n->cleanup();
             dispatcher()->addEventListenerWithSceneGraphPriority(l, n);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Node* node = Node::create();
        node->setContentSize({100, 100});
        scene->addChild(node);
        int heard = 0;
        // Limits the change to the first call, so the second tap meets a settled registration.
        bool changeNow = true;
        RefPtr<engine::EventListenerTouchOneByOne> listener(engine::EventListenerTouchOneByOne::create());
        // The callback captures this plain pointer because a RefPtr to the listener inside its own
        // callback would be a cycle, and the listener would never be freed.
        engine::EventListenerTouchOneByOne* raw = listener.get();
        listener->onTouchBegan = [&heard, &changeNow, &c, raw, node](engine::Touch*, engine::Event*) {
            ++heard;
            if (changeNow) {
                // Cleared before the change, so that a further call caused by it cannot start
                // another one.
                changeNow = false;
                c.inHandler(raw, node);
            }
            return true;
        };
        dispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
        // Taken with the listener registered once. An equal count at the end means the old entry
        // is gone and the new one was added once.
        const size_t count = dispatcher()->getListenerCount();
        stage.tap(Vec2(50, 50));
        // What the first tap delivered is not judged; the count starts again for the second.
        heard = 0;
        stage.tap(Vec2(50, 50));
        EXPECT_EQ(heard, 1);
        EXPECT_EQ(dispatcher()->getListenerCount(), count);
        // The callback refers to variables of this loop pass, so it must not stay registered
        // beyond it.
        dispatcher()->removeEventListener(listener);
        node->removeFromParent();
    }
}

TEST_F(PressUnderChangeTest, AButtonMovedToAnotherParentInItsClickHandlerClicksOncePerTap) {
    Node* first = Node::create();
    Node* second = Node::create();
    scene->addChild(first);
    scene->addChild(second);
    Button* button = addButton(first);
    // Takes the place of the handler set by addButton. If both ran, each tap would count twice.
    button->addClickEventListener([&](engine::Ref*) {
        ++clicks;
        RefPtr<Button> keep(button);
        // Chosen before the removal, because afterwards getParent no longer tells which node held
        // the button.
        Node* other = button->getParent() == first ? second : first;
        button->removeFromParent();
        other->addChild(button);
    });
    const size_t count = dispatcher()->getListenerCount();
    // Three taps take the button to second, back to first and to second again. Both parents stand
    // at the origin, so it remains at (300, 300) for every tap.
    for (int tap = 1; tap <= 3; ++tap) {
        EXPECT_TRUE(stage.tap(Vec2(300, 300)));
        stage.step(0.1f);
        EXPECT_EQ(clicks, tap);
    }
    // A move that left its old listener behind would raise this count with each tap.
    EXPECT_EQ(dispatcher()->getListenerCount(), count);
}

}  // namespace
