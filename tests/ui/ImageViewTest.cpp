/*
 * Checks how image views and texts arrive at their size, from their content or from a size they
 * are given, and what the node that draws the image does with it. Sizes are read right after each
 * setter, with no frame in between.
 */
#include <engine/ui/ImageView.h>
#include <engine/ui/Text.h>

#include "UiStage.h"

namespace {

using engine::Size;
using engine::ui::ImageView;
using engine::ui::Text;
using engine::ui::Widget;

// The image node an image view draws with.
engine::Node* picture(ImageView* view) { return view->getVirtualRenderer(); }

TEST_F(UiStageTest, AnImageViewFollowsItsImageUntilGivenASize) {
    ImageView* view = ImageView::create(kFrame, Widget::TextureResType::PLIST);
    EXPECT_EQ(view->getContentSize(), Size(20, 10));
    EXPECT_EQ(view->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));

    view->setContentSize({40, 40});
    EXPECT_EQ(view->getContentSize(), Size(40, 40));
    // The 20 × 10 image is stretched on each axis by itself: 40 / 20 = 2 across and 40 / 10 = 4
    // up.
    EXPECT_FLOAT_EQ(picture(view)->getScaleX(), 2);
    EXPECT_FLOAT_EQ(picture(view)->getScaleY(), 4);
    EXPECT_EQ(view->getVirtualRendererSize(), Size(20, 10));

    // Nine slices resize the image instead of scaling it.
    view->setScale9Enabled(true);
    EXPECT_EQ(picture(view)->getContentSize(), Size(40, 40));
    EXPECT_FLOAT_EQ(picture(view)->getScaleX(), 1);
    view->setContentSize({300, 60});
    EXPECT_EQ(picture(view)->getContentSize(), Size(300, 60));
}

TEST_F(UiStageTest, AnImageViewWithAMissingImageIsEmptyNotBroken) {
    ImageView* view = ImageView::create("/nonexistent/thumbnail.png");
    EXPECT_EQ(view->getContentSize(), Size(0, 0));
    scene->addChild(view);
    stage.step(0.05f);
}

TEST_F(UiStageTest, TextSizeFollowsTheTextAndWrapsInItsArea) {
    Text* text = Text::create("one two three four five six seven", "", 20);
    const Size oneLine = text->getContentSize();
    // Wider than the 100 set below, or the text would have no need to wrap.
    EXPECT_GT(oneLine.width, 100);
    EXPECT_EQ(text->getShownText(), "one two three four five six seven");

    // A height of 0 leaves the height to the text, while the width is fixed.
    text->setTextAreaSize({100, 0});
    EXPECT_FLOAT_EQ(text->getContentSize().width, 100);
    EXPECT_GT(text->getContentSize().height, oneLine.height * 2) << "wrapped onto several lines";

    text->setString("");
    EXPECT_FLOAT_EQ(text->getContentSize().width, 100) << "the area stays when the text is empty";
}

}  // namespace
