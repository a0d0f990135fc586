/*
 * Checks the text helpers and widget factories of AppUtils in three ways. Plain tests call the
 * string and colour functions directly; the WidgetStage tests build widgets and inspect their
 * sizes, children and reaction to taps; the last fixture draws into an off-screen view and reads
 * pixels back. The drawn test is there because a button's colour property alone does not tell what
 * reaches the screen. Widgets that are to be tapped or drawn must be in the scene first, and a
 * frame has to run before pixels are read.
 */
#include "WidgetStage.h"

#include "shell/ui/AppUtils.h"
#include "shell/ui/UISettings.h"

#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/app/View.h>
#include <engine/scene/Label.h>
#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>
#include <engine/scene/RichText.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Button.h>
#include <engine/ui/Menu.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class AppUtilsWidgetsTest : public WidgetStage {};

TEST(AppUtilsTextTest, FindAndReplaceGoesOnAfterEachReplacement) {
    struct Case {
        const char* why;
        std::string text, what, with, expected;
        bool replaced;
    };
    // The search resumes behind the inserted text. In the first row "abab" becomes "xabxab", where
    // starting over would find the new "ab" again without end. In the last, "aaaa" gives "a" +
    // "a"; starting over would shrink it to a single "a". The empty pattern needs its own rule
    // because std::string::find reports a match for it at once, wherever it starts.
    const std::vector<Case> cases = {
        {"a replacement holding the pattern is not replaced again", "abab", "ab", "xab", "xabxab", true},
        {"no occurrence", "abab", "cd", "x", "abab", false},
        {"removal", "a-b-c", "-", "", "abc", true},
        {"empty pattern matches nothing", "abc", "", "x", "abc", false},
        {"shrinking replacement next to the next match", "aaaa", "aa", "a", "aa", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // FindAndReplace works in place, so it gets a copy and the table keeps its input.
        std::string text = c.text;
        EXPECT_EQ(AppUtils::FindAndReplace(text, c.what, c.with), c.replaced);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(AppUtilsTextTest, IconColoursByIndexWithBlueForUnknownOnes) {
    // Index 0 has the same blue that stands in for unknown indices, here 7 and -1, so a caller
    // cannot tell the two apart by colour.
    const std::vector<std::pair<int, engine::Color3B>> cases = {
        {0, {79, 162, 255}}, {1, {99, 164, 42}},  {2, {174, 66, 205}}, {3, {235, 62, 98}},
        {4, {59, 176, 158}}, {5, {239, 164, 3}}, {7, {79, 162, 255}}, {-1, {79, 162, 255}},
    };
    for (const auto& [index, colour] : cases) EXPECT_EQ(AppUtils::getScreenColorIconColor(index), colour) << index;
}

TEST_F(AppUtilsWidgetsTest, FullPathIsUnderTheWritableDirectory) {
    EXPECT_EQ(AppUtils::getFullPathForFile("events/1.txt"), engine::FileUtils::getInstance().getWritablePath() + "events/1.txt");
}

TEST_F(AppUtilsWidgetsTest, ButtonWidthsFollowTitleStyleAndMinimum) {
    const std::string longTitle = "Verbindung zum Sensor wiederherstellen";
    struct Case {
        const char* why;
        bool solid;
        std::string title;
        float minimum;
        // Long titles have no fixed number, because their width depends on the font as rendered.
        float expected;  // 0: title width + padding
    };
    const std::vector<Case> cases = {
        {"short outline title: the style's width", false, "OK", 0, 260},
        {"short solid title: the style's width", true, "OK", 0, 230},
        {"caller's width wins when larger", false, "OK", 400, 400},
        {"solid with a larger minimum", true, "OK", 300, 300},
        {"long outline title grows the button", false, longTitle, 0, 0},
        {"long solid title grows the button", true, longTitle, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        engine::ui::Button* button = c.solid ? AppUtils::CreateSolidButton(c.title, 30, UISettings::COL_SOLID_BUTTON_GREY, c.minimum)
                                             : AppUtils::CreateOutlineButton(c.title, c.minimum);
        ASSERT_NE(button, nullptr);
        const float titleWidth = button->getTitleRenderer()->getContentSize().width;
        // For rows with 0 the width is measured on the button's own title: a title 500 wide would
        // give 530 for a solid button and 540 for an outline one.
        const float expected = c.expected > 0 ? c.expected : titleWidth + (c.solid ? 30 : 40);
        EXPECT_FLOAT_EQ(button->getContentSize().width, expected);
        // The height stays that of the normal image; a long title or a larger minimum stretches
        // the button in width alone.
        EXPECT_FLOAT_EQ(button->getContentSize().height, button->getNormalTextureSize().height);
        EXPECT_EQ(button->getTitleColor(), engine::Color3B::WHITE);
        EXPECT_EQ(button->getTitleFontName(), c.solid ? UISettings::FontHNMed : UISettings::FontHNThn);
        // The tint colours the body only.
        EXPECT_EQ(button->getColor(), c.solid ? UISettings::COL_SOLID_BUTTON_GREY : engine::Color3B::WHITE);
        EXPECT_TRUE(button->isTouchEnabled());
    }
}

TEST_F(AppUtilsWidgetsTest, ButtonSpriteKeepsItsImageSizeWhateverTheText) {
    engine::Sprite* normal = AppUtils::CreateButtonSprite("Short", false, 28);
    engine::Sprite* tapped = AppUtils::CreateButtonSprite("A much longer label than the image", true, 28);
    EXPECT_GT(normal->getContentSize().width, 0);
    EXPECT_EQ(normal->getContentSize().width, tapped->getContentSize().width);
    // The second argument selects another image for the tapped state. Both images must be equally
    // wide, or the button would jump in size under the finger.
    EXPECT_NE(normal->getSpriteFrame(), tapped->getSpriteFrame());
    EXPECT_TRUE(normal->isCascadeOpacityEnabled());
    auto* label = dynamic_cast<engine::Label*>(normal->getChildren().at(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getPositionX(), normal->getContentSize().width / 2);
}

TEST_F(AppUtilsWidgetsTest, RichTextBoldIsOneWhiteBoldElement) {
    engine::RichText* rich = AppUtils::createRichTextBold("Statistics", UISettings::FontHNMed, 40);
    // Stops the test when the count is wrong, as the next line reads element 0.
    ASSERT_EQ(rich->getElements().size(), 1u);
    const auto& element = rich->getElements()[0];
    EXPECT_TRUE(element.bold);
    EXPECT_EQ(element.color, engine::Color3B::WHITE);
    EXPECT_EQ(element.opacity, 255);
    EXPECT_EQ(element.text, "Statistics");
    EXPECT_EQ(element.fontSize, 40);
}

TEST_F(AppUtilsWidgetsTest, TopBarSitsAtTheTopAndItsBackItemCallsBack) {
    int backs = 0;
    // The function adds the bar to the scene and returns its height, from which the expected
    // positions are worked out. The lambda holds backs by reference, so each press shows up in the
    // counter.
    const float height = AppUtils::createTopBarWithBackButton("Options", [&](engine::Ref*) { ++backs; }, scene);
    EXPECT_GT(height, 0);
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    engine::Node* title = stage->findByText("Options");
    ASSERT_NE(title, nullptr);
    EXPECT_FLOAT_EQ(title->getPositionX(), visible.width / 2);
    // The y axis points up: in a view 768 high, a bar of 100 has its middle at 718.
    EXPECT_FLOAT_EQ(title->getPositionY(), visible.height - height / 2);
    // The back item is on its own menu, above the bar.
    engine::Node* back = stage->findByText(text("APP_BACK"));
    ASSERT_NE(back, nullptr);
    // The search finds the text node, which lies two levels below the menu item; the item's parent
    // is the menu. Another wrapper around the label would break this chain and the one further
    // down.
    auto* menu = dynamic_cast<engine::Menu*>(back->getParent()->getParent()->getParent());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getLocalZOrder(), 11);
    stage->stepFrames(1);
    EXPECT_TRUE(stage->tap(back));
    EXPECT_EQ(backs, 1);
    // The item's box starts at x = 30 and reaches 25 beyond what the player sees.
    const float barY = visible.height - height / 2;
    engine::Node* item = back->getParent()->getParent();
    EXPECT_FLOAT_EQ(item->getBoundingBox().origin.x, 30);
    EXPECT_TRUE(stage->tap(engine::Vec2(31, barY)));
    EXPECT_EQ(backs, 2);
    // One unit outside the left edge of 30, where x = 31 was one unit inside. The count staying at
    // 2 is what proves the miss.
    stage->tap(engine::Vec2(29, barY));
    EXPECT_EQ(backs, 2);
}

}  // namespace

namespace {

// The widgets drawn into an off-screen view, for what the player sees.
class DrawnWidgetsTest : public WidgetStage {
protected:
    // Gives the stage a view of 1024 x 768 that renders without a window, so that readPixels has a
    // real picture to return.
    engine::testing::StageOptions options() const override {
        engine::testing::StageOptions o;
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(
                engine::SdlView::create("widgets", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }
    // Returns the colour shown at a point in design coordinates. It first runs one frame, so that
    // a node added just before is drawn, and then reads the whole picture back. A pixel takes 4
    // bytes and rows follow one another: at a width of 1024, pixel (412, 384) starts at byte (384
    // * 1024 + 412) * 4 = 1574512. The fourth byte is dropped.
    engine::Color3B drawnAt(const engine::Vec2& point) {
        stage->step(1.0f / 60);
        engine::Renderer* renderer = engine::Director::getInstance()->getView()->getRenderer();
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and do
        // not compile in a function that returns a colour.
        EXPECT_TRUE(renderer->readPixels(pixels, width, height));
        const engine::Vec2 p = renderer->designToPixels(point);
        const uint8_t* c = &pixels[(static_cast<size_t>(p.y) * static_cast<size_t>(width) + static_cast<size_t>(p.x)) * 4];
        return {c[0], c[1], c[2]};
    }
};

TEST_F(DrawnWidgetsTest, ASolidButtonShowsTheColourItIsTintedWith) {
    struct Case {
        engine::Color3B tint;
        const char* what;
    };
    const std::vector<Case> cases = {
        {UISettings::COL_SOLID_BUTTON_GREY, "the grey of the statistics and results buttons"},
        {engine::Color3B(72, 167, 122), "a green"},
        {engine::Color3B(60, 139, 202), "a blue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The minimum of 300 makes the body wide enough to be sampled 100 to the left of its
        // middle, beside the short title.
        engine::ui::Button* button = AppUtils::CreateSolidButton("OK", 30, c.tint, 300);
        button->setPosition({512, 384});
        scene->addChild(button);
        // On the body, clear of the title and of the rounded ends.
        const engine::Color3B seen = drawnAt({512 - 100, 384});
        // The tolerance allows for shading in the button image and still tells the tints apart:
        // the green one has 122 in its blue channel and the blue one 202, 80 apart with 24 allowed
        // on either side.
        EXPECT_NEAR(seen.r, c.tint.r, 24);
        EXPECT_NEAR(seen.g, c.tint.g, 24);
        EXPECT_NEAR(seen.b, c.tint.b, 24);
        // Taken out before the next round, which puts its button in the same place.
        button->removeFromParent();
    }
}

}  // namespace
