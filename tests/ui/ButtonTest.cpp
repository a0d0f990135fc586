/*
 * Drives engine buttons with simulated touches and checks what a user or a listener would notice:
 * clicks, touch events, size, tint and zoom. Several tests use the fixture's helper to put a 200
 * by 80 button into the scene, send touches at a node or a point through the stage, and let
 * listeners write into locals captured by reference. Those locals must outlive the button's time
 * in the scene, so the table-driven tests take their buttons out at the end of each pass.
 */
#include <engine/ui/Button.h>
#include <engine/scene/Label.h>

#include "UiStage.h"

namespace {

using engine::ui::Button;
using engine::ui::Widget;
using Touch = Widget::TouchEventType;

class ButtonTest : public UiStageTest {
protected:
    Button* addButton(const engine::Vec2& at) {
        Button* button = Button::create(kFrame, "", "", Widget::TextureResType::PLIST);
        button->setScale9Enabled(true);
        button->setContentSize({200, 80});
        button->setPosition(at);
        scene->addChild(button);
        return button;
    }
};

TEST_F(ButtonTest, ATapRunsTheClickOnceAfterBeganAndEnded) {
    Button* button = addButton({300, 300});
    int clicks = 0;
    std::vector<Touch> events;
    button->addClickEventListener([&](engine::Ref* sender) {
        ++clicks;
        EXPECT_EQ(sender, button);
    });
    button->addTouchEventListener([&](engine::Ref*, Touch type) { events.push_back(type); });

    EXPECT_TRUE(stage.tap(button));
    stage.step(0.1f);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(events, (std::vector<Touch>{Touch::BEGAN, Touch::ENDED}));
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ButtonTest, PressesThatDoNotCountAsTaps) {
    struct Case {
        const char* why;
        std::function<void(Button*)> prepare;
        std::function<bool(engine::testing::Stage&, Button*)> act;
    };
    // The button is 200 by 80 around (300, 300), so it spans x 200 to 400 and y 260 to 340. The
    // press at y = 341 misses the top edge by one unit, and the drag starts inside but is released
    // 200 beyond the right edge.
    const Case cases[] = {
        {"disabled", [](Button* b) { b->setEnabled(false); },
         [](engine::testing::Stage& s, Button* b) { return s.tap(b); }},
        {"touch turned off", [](Button* b) { b->setTouchEnabled(false); },
         [](engine::testing::Stage& s, Button* b) { return s.tap(b); }},
        {"hidden", [](Button* b) { b->setVisible(false); },
         [](engine::testing::Stage& s, Button* b) { return s.tap(b); }},
        {"a press just outside the edge", [](Button*) {},
         [](engine::testing::Stage& s, Button*) { return s.tap(engine::Vec2(300, 300 + 41)); }},
        {"dragged off before release", [](Button*) {},
         [](engine::testing::Stage& s, Button*) { return s.drag({300, 300}, {600, 300}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Button* button = addButton({300, 300});
        int clicks = 0;
        button->addClickEventListener([&](engine::Ref*) { ++clicks; });
        c.prepare(button);
        c.act(stage, button);
        stage.step(0.1f);
        EXPECT_EQ(clicks, 0);
        // The next pass puts its button on the same spot, so this one has to go first, and its
        // listener refers to a counter that ends with this pass.
        button->removeFromParent();
    }
}

TEST_F(ButtonTest, ADisabledButtonTakesNoTapsUntilEnabledAgain) {
    Button* button = Button::create(kFrame, kFrame, kFrame, Widget::TextureResType::PLIST);
    button->setPosition(200, 200);
    scene->addChild(button);
    int clicks = 0;
    button->addClickEventListener([&](engine::Ref*) { ++clicks; });
    button->setEnabled(false);
    EXPECT_FALSE(stage.tap(button)) << "a disabled button must not even claim the touch";
    button->setEnabled(true);
    EXPECT_TRUE(stage.tap(button));
    // The counter is not reset between the taps, so 1 also proves that the refused tap added
    // nothing.
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, SizeFollowsTheImageOrTheTitleUntilOneIsGiven) {
    Button* image = Button::create(kFrame, "", "", Widget::TextureResType::PLIST);
    EXPECT_EQ(image->getContentSize(), engine::Size(20, 10));
    EXPECT_EQ(image->getNormalTextureSize(), engine::Size(20, 10));

    Button* titled = Button::create();
    titled->setTitleFontSize(30);
    titled->setTitleText("!");
    // Without this the equality below would also hold for two empty sizes.
    EXPECT_GT(titled->getContentSize().width, 0);
    EXPECT_EQ(titled->getContentSize(), titled->getTitleRenderer()->getContentSize());

    image->setContentSize({100, 40});
    image->setTitleText("a longer title than the image");
    EXPECT_EQ(image->getContentSize(), engine::Size(100, 40)) << "a given size stays";
}

TEST_F(ButtonTest, TintColoursTheImagesNotTheTitle) {
    Button* button = Button::create(kFrame, "", "", Widget::TextureResType::PLIST);
    button->setTitleText("OK");
    button->setTitleColor(engine::Color3B::WHITE);
    button->setColor(engine::Color3B(10, 20, 30));
    // Guards the loop: if the title were the only child, no tint check would run and the test
    // would pass for nothing.
    bool sawImage = false;
    for (engine::Node* child : button->getChildren()) {
        if (child == button->getTitleRenderer()) {
            EXPECT_EQ(child->getColor(), engine::Color3B::WHITE);
        } else {
            EXPECT_EQ(child->getColor(), engine::Color3B(10, 20, 30));
            sawImage = true;
        }
    }
    EXPECT_TRUE(sawImage);
}

TEST_F(ButtonTest, ZoomsWhilePressedWhenAsked) {
    Button* button = addButton({300, 300});
    button->setTitleText("Go");
    button->setPressedActionEnabled(true);
    button->setZoomScale(0.05f);
    // Reads the scale of the visible child that is not the title; if several are visible the last
    // one wins, and 0 means none was found.
    auto shownScale = [button] {
        float scale = 0;
        for (engine::Node* child : button->getChildren()) {
            if (child->isVisible() && child != button->getTitleRenderer()) scale = child->getScaleX();
        }
        return scale;
    };
    // The image may already be scaled to fill the button, so the press is checked as a ratio: a
    // resting scale of 2 must become 2.1. The title rests at 1 and must reach 1.05.
    const float resting = shownScale();
    stage.touchDown({300, 300});
    EXPECT_FLOAT_EQ(shownScale(), resting * 1.05f);
    EXPECT_FLOAT_EQ(button->getTitleRenderer()->getScale(), 1.05f);
    stage.touchUp({300, 300});
    EXPECT_FLOAT_EQ(shownScale(), resting);
    EXPECT_FLOAT_EQ(button->getTitleRenderer()->getScale(), 1.0f);
}

TEST_F(ButtonTest, ASwallowingOverlayBlocksWhatIsUnderIt) {
    struct Case {
        bool swallow;
        bool visible;
        bool underHears;
        const char* why;
    };
    const Case cases[] = {
        {true, true, false, "a modal blocker takes the tap"},
        {false, true, true, "an overlay that lets touches through"},
        {true, false, true, "a hidden overlay is not there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Button* under = addButton({300, 300});
        int underClicks = 0;
        under->addClickEventListener([&](engine::Ref*) { ++underClicks; });
        // A full-screen button with no action, drawn above.
        Button* overlay = Button::create();
        // Centred on (512, 384) this covers x 0 to 1024 and y 0 to 768, so the tap at (300, 300)
        // falls on both buttons.
        overlay->setContentSize({1024, 768});
        overlay->setPosition(512, 384);
        overlay->setSwallowTouches(c.swallow);
        overlay->setVisible(c.visible);
        scene->addChild(overlay, 10);
        stage.tap(engine::Vec2(300, 300));
        EXPECT_EQ(underClicks, c.underHears ? 1 : 0);
        overlay->removeFromParent();
        under->removeFromParent();
    }
}

TEST_F(ButtonTest, AClickThatRemovesItsOwnButtonIsSafe) {
    Button* button = addButton({300, 300});
    int clicks = 0;
    button->addClickEventListener([&](engine::Ref* sender) {
        // Counting comes first because the removal may destroy the button and this closure with
        // it.
        ++clicks;
        static_cast<engine::Node*>(static_cast<Button*>(sender))->removeFromParent();
    });
    // Tapping a point instead of the button keeps the test from using the pointer once the click
    // has removed it.
    stage.tap(engine::Vec2(300, 300));
    stage.step(0.1f);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(scene->getChildren().empty());
}

}  // namespace
