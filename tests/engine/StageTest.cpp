/*
 * Tests the Stage helper, which runs scenes frame by frame under a fake clock and lets a test look
 * up nodes, tap them and take screenshots. Each case builds its own Stage, because a Stage takes
 * over process-wide state such as the clock and gives it back when it goes out of scope. A scene
 * has to be handed to run() before it can be searched, tapped or drawn. Only the screenshot case
 * supplies a view factory.
 */
#include "EngineTestSupport.h"
#include "support/TempDir.h"

#include <engine/base/Clock.h>
#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>
#include <engine/scene/LayerColor.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

// A node that shows a text, as labels do.
class Caption : public engine::Node {
public:
    static Caption* create(const std::string& text) {
        auto* caption = new Caption(text);
        caption->autorelease();
        return caption;
    }
    std::string getShownText() const override { return m_text; }

private:
    explicit Caption(std::string text) : m_text(std::move(text)) {}
    std::string m_text;
};

TEST(StageTest, FindsNodesByNameTagAndShownTextInTheRunningScene) {
    engine::testing::Stage stage;
    auto* scene = engine::Scene::create();
    auto* menu = engine::Node::create();
    menu->setName("menu");
    menu->addChild(Caption::create("Play"), 0, 12);
    menu->addChild(Caption::create("Help"), 1, 12);
    scene->addChild(menu);
    stage.run(scene);
    EXPECT_EQ(stage.findByName("menu"), menu);
    // Both captions carry tag 12. The lookup yields Play, which was added first and has the lower
    // z-order, 0 against 1.
    EXPECT_EQ(stage.findByTag(12)->getShownText(), "Play");
    EXPECT_EQ(stage.findByText("Help")->getTag(), 12);
    EXPECT_EQ(stage.findByText("Quit"), nullptr);
    EXPECT_EQ(stage.findAll([](const engine::Node* n) { return n->getTag() == 12; }).size(), 2u);
}

TEST(StageTest, TapHitsTheCentreOfANodeInWorldSpace) {
    engine::testing::Stage stage;
    auto* scene = engine::Scene::create();
    auto* holder = engine::Node::create();
    holder->setPosition(300, 200);
    holder->setScale(2);
    auto* button = engine::Node::create();
    button->setContentSize({50, 20});
    button->setPosition(10, 10);
    holder->addChild(button);
    scene->addChild(holder);
    stage.run(scene);
    engine::Vec2 pressedAt;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch* t, engine::Event*) {
        pressedAt = t->getLocation();
        // The bounding box is in the parent's coordinates, so the world point goes through the
        // parent's conversion, not the button's own. The result says whether the touch is claimed,
        // and tap() hands that answer back to the test.
        return button->getBoundingBox().containsPoint(button->getParent()->convertToNodeSpace(t->getLocation()));
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, button);
    EXPECT_TRUE(stage.tap(button));
    // The 50 by 20 button has its centre at (10 + 25, 10 + 10) = (35, 20) inside the holder.
    // Doubled and then shifted by (300, 200), that is (370, 240) in the world.
    EXPECT_EQ(pressedAt, engine::Vec2(300 + 2 * (10 + 25), 200 + 2 * (10 + 10)));
    EXPECT_FALSE(stage.tap(engine::Vec2(10, 10)));
}

TEST(StageTest, TheFakeClockMovesWithTheFramesAndIsRestoredAfterwards) {
    int64_t before = 0;
    {
        engine::testing::StageOptions options;
        options.startTimeMs = 1'000'000;
        options.frameTime = 0.1f;
        engine::testing::Stage stage(options);
        EXPECT_EQ(engine::Clock::nowMs(), 1'000'000);
        // One second at 0.1 s a frame must move the clock by exactly 1000 ms, with no rounding
        // drift from the fractional frame time.
        stage.step(1);
        EXPECT_EQ(engine::Clock::nowMs(), 1'001'000);
        before = stage.nowMs();
    }
    EXPECT_GT(engine::Clock::nowMs(), before) << "the real clock is back";
}

TEST(StageTest, ScreenshotNeedsAViewAndWritesAPng) {
    {
        engine::testing::Stage headless;
        EXPECT_FALSE(headless.screenshot("/tmp/never-written.png"));
    }
    engine::testing::StageOptions options;
    options.viewFactory = [] {
        return std::unique_ptr<engine::View>(
            engine::SdlView::create("test", 1024, 768, engine::SdlView::Mode::Offscreen));
    };
    engine::testing::Stage stage(options);
    // The factory can come back empty on a machine where SDL offers no off-screen view, so that is
    // a skip and not a failure.
    if (engine::Director::getInstance()->getView() == nullptr) {
        GTEST_SKIP() << "no off-screen SDL view could be made";
    }
    auto* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create({236, 231, 231, 255}));
    stage.run(scene);
    const TempDir dir("stage-shot");
    const std::string path = (dir / "frame.png").string();
    EXPECT_TRUE(stage.screenshot(path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    // The colour layer filled the frame.
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(engine::Director::getInstance()->getView()->getRenderer()->readPixels(rgba, width, height));
    // Pixels take four bytes and rows follow one another. At 1024 by 768 the middle pixel starts
    // at (384 * 1024 + 512) * 4 = 1574912.
    const size_t centre = (static_cast<size_t>(height / 2) * static_cast<size_t>(width) + static_cast<size_t>(width / 2)) * 4;
    EXPECT_EQ(rgba[centre], 236);
    EXPECT_EQ(rgba[centre + 1], 231);
    EXPECT_EQ(rgba[centre + 2], 231);
}

}  // namespace
