/*
 * Stretches nine-part images to various box sizes and probes single points to see which part of
 * the source landed there. The test image gives each corner its own colour, so a wrong size, order
 * or orientation shows up as a wrong colour. The tests add boxes to the shared root, draw it once
 * set up, and check points counted from the bottom left, while the source image is described from
 * its top row down.
 */
#include "SheetFixture.h"

#include <engine/scene/Scale9Sprite.h>

using engine::Scale9Sprite;

namespace render_test {
namespace {

const engine::Color4B kGray{128, 128, 128, 255};

// 30 × 30: 10-pixel corners red (top left), green (top right), blue (bottom left), yellow
// (bottom right); gray edges; a white middle.
engine::Color4B ninePixel(int x, int y) {
    // Whole-number division sorts the pixel into a 3 × 3 grid: x 0 to 9 gives column 0, 10 to 19
    // column 1 and 20 to 29 column 2. Row 0 is the image's top.
    const int col = x / 10, row = y / 10;
    if (row == 0 && col == 0) return kRed;
    if (row == 0 && col == 2) return kGreen;
    if (row == 2 && col == 0) return kBlue;
    if (row == 2 && col == 2) return kYellow;
    if (row == 1 && col == 1) return kWhite;
    return kGray;
}

class Scale9SpriteTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        writePng(path("nine.png"), 30, 30, ninePixel);
        m_root = engine::Node::create();
    }

    void expectAt(float x, float y, const engine::Color4B& want, const char* why) {
        Rgba got = at(x, y);
        EXPECT_TRUE(near(got, want)) << why << " at (" << x << ", " << y << "): " << describe(got);
    }

    engine::RefPtr<engine::Node> m_root;
};

TEST_F(Scale9SpriteTest, CornersKeepTheirSizeWhileEdgesAndMiddleStretch) {
    Scale9Sprite* box = Scale9Sprite::create("nine.png");
    EXPECT_EQ(box->getContentSize(), engine::Size(30, 30)) << "starts at the image's size";
    // From (20, 20) the box reaches (140, 80), with its left corners ending at x 30. If the
    // corners grew with the box they would be 40 wide, and the probe at x 32 would be blue instead
    // of gray.
    box->setContentSize({120, 60});
    box->setAnchorPoint({0, 0});
    box->setPosition(20, 20);
    m_root->addChild(box);
    render(m_root);
    expectAt(25, 25, kBlue, "bottom-left corner");
    expectAt(135, 25, kYellow, "bottom-right corner");
    expectAt(25, 75, kRed, "top-left corner");
    expectAt(135, 75, kGreen, "top-right corner");
    expectAt(32, 25, kGray, "bottom edge just past the corner: corners stay 10 wide");
    expectAt(80, 75, kGray, "top edge, stretched");
    expectAt(80, 50, kWhite, "middle, stretched");
    expectAt(141, 50, kBlack, "outside the box");
}

TEST_F(Scale9SpriteTest, PiecesMeetWithoutAGapAtFractionalEdges) {
    // A one-colour image: any background pixel inside the box is a seam between two pieces.
    writePng(path("solid.png"), 30, 30, [](int, int) { return kWhite; });
    for (const float offset : {0.0f, 0.3f, 0.5f, 0.7f}) {
        m_root->removeAllChildren();
        Scale9Sprite* box = Scale9Sprite::create("solid.png");
        box->setAnchorPoint({0, 0});
        // The offset changes both size and position, so the two edges fall at different fractions:
        // x 20.6 to 122.0 at offset 0, and 21.1 to 123.0 at 0.5.
        box->setContentSize({101.4f + offset, 63.6f - offset});
        box->setPosition(20.6f + offset, 20.4f + offset);
        m_root->addChild(box);
        render(m_root);
        // Stays more than a pixel inside the box, because its own outer edges may fall within a
        // pixel. At offset 0.3 the box spans x 20.9 to 122.6 and this area 22.3 to 120.3.
        const engine::Rect inside(22.0f + offset, 22.0f + offset, 98.0f, 60.0f - 2 * offset);
        EXPECT_EQ(inkCount(inside, kWhite), 0) << "a seam shows the background at offset " << offset;
        engine::AutoreleasePool::getInstance().clear();
    }
}

TEST_F(Scale9SpriteTest, InsetsCanBeGivenAndCornersShrinkInATinyBox) {
    Scale9Sprite* custom = Scale9Sprite::create("nine.png");
    // The middle 20 source pixels stretch over 90 units, 4.5 times. The 5 blue pixels left outside
    // the corner therefore cover x 15 to 37.5, which is why x 17 is still blue.
    custom->setCapInsets({5, 5, 20, 20});  // 5-pixel corners: half of each coloured square
    custom->setContentSize({100, 40});
    custom->setAnchorPoint({0, 0});
    custom->setPosition(10, 10);
    m_root->addChild(custom);
    Scale9Sprite* tiny = Scale9Sprite::create("nine.png");
    // Two 10-pixel corners need 20 units and the box has 12, so they must shrink to about 6 each.
    // The probes at 202 and 210 then fall in opposite corners.
    tiny->setContentSize({12, 12});  // smaller than both corners together
    tiny->setAnchorPoint({0, 0});
    tiny->setPosition(200, 100);
    m_root->addChild(tiny);
    render(m_root);
    expectAt(12, 12, kBlue, "custom corner");
    expectAt(17, 12, kBlue, "the stretched part begins with the rest of the blue square");
    expectAt(60, 30, kWhite, "custom middle");
    expectAt(202, 102, kBlue, "shrunk bottom-left corner");
    expectAt(210, 110, kGreen, "shrunk top-right corner");
}

TEST_F(Scale9SpriteTest, FramesStoredTurnedInASheetSliceUpright) {
    writeSheet(m_dir);
    engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist");
    Scale9Sprite* quad = Scale9Sprite::createWithSpriteFrameName("quad.png");
    quad->setContentSize({64, 32});
    quad->setAnchorPoint({0, 0});
    quad->setPosition(50, 50);
    m_root->addChild(quad);
    Scale9Sprite* missing = Scale9Sprite::createWithSpriteFrameName("nothing.png");
    EXPECT_TRUE(logged("\"nothing.png\""));
    // The result for an unknown frame name is still added and drawn, so it has to be something
    // that the tree can hold and render.
    m_root->addChild(missing);
    render(m_root);
    expectAt(52, 80, kWhite, "top-left quarter");
    expectAt(112, 80, kBlue, "top-right quarter");
    expectAt(52, 52, kGreen, "bottom-left quarter");
    expectAt(112, 52, kYellow, "bottom-right quarter");
}

}  // namespace
}  // namespace render_test
