/*
 * Checks the help scene's tabs, its scrolling and the way a JSON file of strings becomes a stack
 * of labels. Most tests show the scene, act through taps, keys or the wheel, and read opacities,
 * visibility and the scroll view's inner position; the paragraph tests call
 * HelpScene::DisplayHelpText directly with files they write or name themselves. Scroll positions
 * count from the bottom: an inner y of 0 is the end of the text, and the view height minus the
 * text height is its top.
 */
#include "ShellSceneStage.h"

#include "shell/ui/HelpScene.h"
#include "shell/ui/SceneFactories.h"

#include <engine/base/AppInfo.h>
#include <engine/ui/MenuItemLabel.h>
#include <engine/ui/ScrollView.h>

#include <gmock/gmock.h>

#include <fstream>

namespace {

class HelpSceneTest : public ShellSceneStage {
protected:
    HelpScene* help() const {
        return running() && !running()->getChildren().empty()
                   ? dynamic_cast<HelpScene*>(running()->getChildren().front())
                   : nullptr;
    }
    // Covers all four tabs, whereas layersShown covers three, because the last tab opens the guide
    // scene and has no layer of its own here.
    std::vector<int> tabOpacities() const {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i) out.push_back(help()->getTab(i)->getOpacity());
        return out;
    }
    std::vector<bool> layersShown() const {
        return {help()->getHowToLayer()->isVisible(), help()->getAboutLayer()->isVisible(),
                help()->getPairingLayer()->isVisible()};
    }
};

TEST_F(HelpSceneTest, ThreeTabsOfFixedHeightsAndTheGuide) {
    show(Scenes::help());
    EXPECT_THAT(analyticsEvents(), ::testing::ElementsAre("Help Scene"));
    EXPECT_EQ(help()->getHowToView()->getInnerContainerSize().height, 3000);
    EXPECT_EQ(help()->getAboutView()->getInnerContainerSize().height, 1700);
    EXPECT_EQ(help()->getPairingView()->getInnerContainerSize().height, 1000);
    // The selected tab is fully opaque at 255 and the others are dimmed to 100.
    EXPECT_EQ(tabOpacities(), (std::vector<int>{255, 100, 100, 100}));
    EXPECT_EQ(layersShown(), (std::vector<bool>{true, false, false}));

    ASSERT_TRUE(stage->tap(help()->getTab(1)));
    EXPECT_EQ(tabOpacities(), (std::vector<int>{100, 255, 100, 100}));
    EXPECT_EQ(layersShown(), (std::vector<bool>{false, true, false}));
    ASSERT_TRUE(stage->tap(help()->getTab(2)));
    EXPECT_EQ(layersShown(), (std::vector<bool>{false, false, true}));

    // A tab shows its text from the top again.
    help()->scrollShownText(5);
    EXPECT_NE(help()->getPairingView()->getInnerContainerPosition().y,
              help()->getPairingView()->getContentSize().height - 1000);
    ASSERT_TRUE(stage->tap(help()->getTab(2)));
    EXPECT_EQ(help()->getPairingView()->getInnerContainerPosition().y,
              help()->getPairingView()->getContentSize().height - 1000);

    ASSERT_TRUE(stage->tap(help()->getTab(3)));
    // The scene change needs frames to take effect before the running scene's name can be read.
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "GuideInfoScene");
}

TEST_F(HelpSceneTest, TheWheelAndArrowKeysScrollTheShownTextWithinItsEnds) {
    show(Scenes::help());
    engine::ui::ScrollView* view = help()->getHowToView();
    // With a view 600 high this would be 600 - 3000 = -2400, and scrolling down raises y from
    // there towards 0.
    const float top = view->getContentSize().height - 3000;
    EXPECT_EQ(view->getInnerContainerPosition().y, top);
    help()->scrollShownText(-3);  // up past the top: stays
    EXPECT_EQ(view->getInnerContainerPosition().y, top);
    help()->scrollShownText(2);
    EXPECT_EQ(view->getInnerContainerPosition().y, top + 2 * HelpScene::SCROLL_STEP);
    stage->pressKey(engine::KeyCode::Down);
    stage->releaseKey(engine::KeyCode::Down);
    EXPECT_EQ(view->getInnerContainerPosition().y, top + 3 * HelpScene::SCROLL_STEP);
    // A wheel value of 2 moves the text by one step, and -1 below moves it one step back, so the
    // sign gives the direction and the size adds nothing.
    stage->scrollWheel(2);
    EXPECT_EQ(view->getInnerContainerPosition().y, top + 4 * HelpScene::SCROLL_STEP);
    stage->scrollWheel(-1);
    EXPECT_EQ(view->getInnerContainerPosition().y, top + 3 * HelpScene::SCROLL_STEP);
    // Far more steps than the text has, so the position must stop exactly at the bottom end.
    help()->scrollShownText(1000);
    EXPECT_EQ(view->getInnerContainerPosition().y, 0);
}

TEST_F(HelpSceneTest, ParagraphsAreMarkedUpAndStackedDownwards) {
    const std::string file = (dir / "help_test.json").string();
    {
        std::ofstream out(file);
        // The entries cover centring, wrapping, an item that is not a string, and a repeated
        // version tag. The number 12 must be skipped without ending the list, which leaves three
        // labels from four entries.
        out << R"({"strings": [
            {"string": "<center>Zindle <center>version <version>"},
            {"string": "A plain paragraph that is long enough to wrap onto a second line at this width, surely."},
            {"string": 12},
            {"string": "Last <version> and <version>"}
        ]})";
    }
    // The inner block above has closed the stream by now, so the whole file is on disk before it
    // is read.
    auto* node = engine::Node::create();
    scene->addChild(node);
    HelpScene::DisplayHelpText(1000, node, file, 400);
    const auto& labels = node->getChildren();
    ASSERT_EQ(labels.size(), 3u);
    auto* first = dynamic_cast<engine::Label*>(labels[0]);
    auto* second = dynamic_cast<engine::Label*>(labels[1]);
    auto* third = dynamic_cast<engine::Label*>(labels[2]);
    EXPECT_EQ(first->getString(), "Zindle version " + engine::versionText());
    EXPECT_EQ(first->getAnchorPoint(), engine::Vec2(0.5f, 0.0f));
    // A centred paragraph is anchored at its middle and placed at half the width, 400 / 2 = 200; a
    // plain one starts at x 0.
    EXPECT_EQ(first->getPositionX(), 200);
    EXPECT_EQ(second->getAnchorPoint(), engine::Vec2(0.0f, 0.0f));
    EXPECT_EQ(second->getPositionX(), 0);
    EXPECT_EQ(third->getString(), "Last " + engine::versionText() + " and " + engine::versionText());
    // Each bottom sits its height below the top; the next top is int(height + 20) lower.
    float top = 1000;
    for (engine::Node* label : labels) {
        const float height = label->getContentSize().height;
        EXPECT_FLOAT_EQ(label->getPositionY(), top - height);
        // The whole sum is truncated, not just the height. A label 24.5 high has its bottom at
        // 975.5, and the next top is 1000 - int(44.5) = 956.
        top -= static_cast<float>(static_cast<int>(height + 20));
    }
    EXPECT_GT(second->getContentSize().height, first->getContentSize().height);
}

TEST_F(HelpSceneTest, AMissingOrBrokenFileShowsNoParagraphs) {
    const std::string broken = (dir / "broken.json").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is used below.
    std::ofstream(broken) << "{\"strings\": [ {\"string\": \"cut";
    const std::string noArray = (dir / "noarray.json").string();
    std::ofstream(noArray) << "{\"pages\": []}";
    // Three different failures: no file at all, JSON cut off in the middle of a string, and valid
    // JSON that lacks the "strings" array.
    for (const std::string& file : {std::string("no-such-help.json"), broken, noArray}) {
        auto* node = engine::Node::create();
        HelpScene::DisplayHelpText(1000, node, file, 400);
        EXPECT_TRUE(node->getChildren().empty()) << file;
    }
}

TEST_F(HelpSceneTest, EscapeGoesBackToTheMainMenu) {
    show(Scenes::help());
    stage->pressKey(engine::KeyCode::Escape);
    stage->releaseKey(engine::KeyCode::Escape);
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "MainMenuScene");
}

TEST_F(HelpSceneTest, ItsLayoutIsCleanOnEachTabInEachLanguageAtEachAspect) {
    for (const engine::Size frame : {engine::Size(1024, 768), engine::Size(1792, 768)}) {
        engine::testing::StageOptions stageOptions;
        stageOptions.frameSize = frame;
        // The frame size belongs to the stage, so each aspect needs a new stage before the
        // language is set and the scene is shown.
        startStage(screenshots::withView(stageOptions));
        for (const char* language : {"en_GB", "fr_FR", "de_DE"}) {
            const std::string where = std::string(language) + " at " + std::to_string(int(frame.width));
            useLanguage(language);
            show(Scenes::help());
            // Stops before the fourth tab, which would leave the help scene.
            for (int tab = 0; tab < 3; ++tab) {
                ASSERT_TRUE(stage->tap(help()->getTab(tab)));
                stage->stepFrames(1);
                snapshot("help-tab" + std::to_string(tab) + "-" + where);
                expectCleanLayout(running(), "help tab " + std::to_string(tab) + ", " + where);
            }
        }
    }
}

}  // namespace
