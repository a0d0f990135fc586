/*
 * Draws small scenes of sprites and compares single pixels, sizes and renderer statistics with
 * values worked out by hand. Each test starts with the sheet loaded and an empty root node; it
 * adds sprites, renders the root, then samples the picture in coordinates whose y axis points up.
 * Samples lie just inside and just outside the expected edges, so a shift, a wrong flip or a wrong
 * scale changes a colour. The last tests read the counts of the latest frame to check culling and
 * batching.
 */
#include "SheetFixture.h"

#include <functional>

#include <engine/app/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Layout.h>

using engine::Sprite;
using engine::Vec2;

namespace render_test {
namespace {

class SpriteTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        writeSheet(m_dir);
        // The sheet has to be written before this load, and loaded before a test creates sprites,
        // because a name not known as a frame is looked up as a file.
        engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist");
        m_root = engine::Node::create();
    }

    // Adds a sprite whose position means its bottom-left corner, unlike a sprite's own default
    // anchor at its centre. The root's tree holds the sprite, so the returned pointer is good for
    // as long as it stays in that tree.
    Sprite* add(const std::string& name, Vec2 position, Vec2 anchor = {0, 0}) {
        Sprite* sprite = Sprite::create(name);
        sprite->setAnchorPoint(anchor);
        sprite->setPosition(position);
        m_root->addChild(sprite);
        return sprite;
    }

    // Reads the picture of the last render, so a render must come first. The comparison is a near
    // match, not an exact one.
    void expectAt(float x, float y, const engine::Color4B& want, const char* why) {
        Rgba got = at(x, y);
        EXPECT_TRUE(near(got, want)) << why << " at (" << x << ", " << y << "): " << describe(got);
    }

    engine::RefPtr<engine::Node> m_root;
};

TEST_F(SpriteTest, AFrameLandsWhereItsAnchorAndPositionSay) {
    add("red.png", {100, 50});                 // bottom-left corner at (100, 50)
    add("red.png", {60, 150}, {1, 1});         // top-right corner at (60, 150)
    add("red.png", {200, 100}, {0.5f, 0.5f});  // centred on (200, 100)
    render(m_root);
    expectAt(101, 51, kRed, "inside, near the anchor corner");
    expectAt(115, 65, kRed, "inside, far corner");
    expectAt(99, 51, kBlack, "left of it");
    expectAt(101, 49, kBlack, "below it");
    expectAt(117, 60, kBlack, "right of it");
    // With anchor (1, 1) the 16 × 16 box spans x 44 to 60 and y 134 to 150, so x 45 is just
    // inside, and 61 and 43 are just outside.
    expectAt(45, 135, kRed, "anchored top right: inside");
    expectAt(61, 140, kBlack, "anchored top right: beyond the right edge");
    expectAt(43, 140, kBlack, "anchored top right: left of its box");
    // Centred on (200, 100), the box spans x 192 to 208 and y 92 to 108.
    expectAt(193, 93, kRed, "centred: lower left");
    expectAt(207, 107, kRed, "centred: upper right");
    expectAt(209, 100, kBlack, "centred: past the right edge");
}

TEST_F(SpriteTest, RotatedAndTrimmedFramesShowTheirImageUpright) {
    add("quad.png", {10, 10});
    add("trim.png", {50, 100});
    Sprite* flipped = add("trim.png", {150, 100});
    // The flip mirrors the whole 24-wide box, not just the trimmed image: edges 12 and 20 become
    // 24 − 12 = 12 and 24 − 20 = 4.
    flipped->setFlippedX(true);
    render(m_root);
    // The upright image covers x 10 to 26 and y 10 to 18, so its quarters meet at (18, 14). A
    // frame drawn as stored would be 8 wide and leave x 23 empty.
    expectAt(13, 16, kWhite, "top-left quarter");
    expectAt(23, 16, kBlue, "top-right quarter");
    expectAt(13, 12, kGreen, "bottom-left quarter");
    expectAt(23, 12, kYellow, "bottom-right quarter");

    // The trimmed image sits at x 12..20, y 2..10 of its 24 × 16 box.
    expectAt(50 + 16, 100 + 6, kMagenta, "trimmed image");
    expectAt(50 + 6, 100 + 6, kBlack, "trimmed-away area");
    // Mirrored inside the same box: x 4..12.
    expectAt(150 + 8, 100 + 6, kMagenta, "mirrored image");
    expectAt(150 + 16, 100 + 6, kBlack, "where the unmirrored image was");
}

TEST_F(SpriteTest, AFlippedRotatedFrameMirrorsItsImageTheWayItIsFlipped) {
    // The turned frame "quad.png" (16 × 8) flipped every way: the colours of its quarters seen
    // top left, top right, bottom left and bottom right.
    struct Case {
        const char* why;
        bool flipX, flipY;
        engine::Color4B topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {"not flipped", false, false, kWhite, kBlue, kGreen, kYellow},
        {"flipped along x", true, false, kBlue, kWhite, kYellow, kGreen},
        {"flipped along y", false, true, kGreen, kYellow, kWhite, kBlue},
        {"flipped both ways", true, true, kYellow, kGreen, kBlue, kWhite},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Sprites start 40 apart and are 16 wide, so they cannot overlap and one render serves all
        // four cases.
        Sprite* sprite = add("quad.png", {10.0f + 40 * i, 10});
        sprite->setFlippedX(cases[i].flipX);
        sprite->setFlippedY(cases[i].flipY);
    }
    render(m_root);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const float x = 10.0f + 40 * i;
        SCOPED_TRACE(c.why);
        // Quarters are 8 × 4: offsets 3 and 13 fall on either side of the middle at 8, and y 16
        // and 12 on either side of 14.
        expectAt(x + 3, 16, c.topLeft, "top-left quarter");
        expectAt(x + 13, 16, c.topRight, "top-right quarter");
        expectAt(x + 3, 12, c.bottomLeft, "bottom-left quarter");
        expectAt(x + 13, 12, c.bottomRight, "bottom-right quarter");
    }
}

TEST_F(SpriteTest, AChildOfARotatedScaledParentLandsWhereTheMatricesSay) {
    engine::Node* parent = engine::Node::create();
    parent->setPosition(128, 96);
    parent->setScale(2);
    parent->setRotation(90);  // clockwise
    m_root->addChild(parent);
    Sprite* child = Sprite::create("quad.png");
    child->setAnchorPoint({0.5f, 0.5f});
    child->setPosition(0, 10);  // along the parent's y axis, which now points right (x+)
    parent->addChild(child);
    render(m_root);
    // The child's centre: (0, 10) turned clockwise is (10, 0), times 2, at (148, 96). Its quarters,
    // 4 units from its centre, turn the same way: the image's top left (−4, 2) lands at (+4, +8).
    expectAt(148 + 4, 96 + 8, kWhite, "top-left quarter");
    // Turning clockwise takes (x, y) to (y, −x). The top right (4, 2) becomes (2, −4), and doubled
    // (4, −8).
    expectAt(148 + 4, 96 - 8, kBlue, "top-right quarter");
    expectAt(148 - 4, 96 + 8, kGreen, "bottom-left quarter");
    expectAt(148 - 4, 96 - 8, kYellow, "bottom-right quarter");
    // The image's height of 8, doubled, is now its width, so it spans x 140 to 156 and 158 is
    // outside.
    expectAt(148 + 10, 96, kBlack, "beyond its turned width of 16");
}

TEST_F(SpriteTest, OpacityCascadesOnlyWhenTheParentAsksAndColourTints) {
    // The expected red is 255 scaled by the opacities that apply. With both at 128 and cascading,
    // 255 × 128/255 × 128/255 is about 64; without cascading the parent's 128 is left out.
    struct Case {
        const char* why;
        bool cascade;
        uint8_t parentOpacity;
        uint8_t childOpacity;
        int expectedRed;
    };
    const Case cases[] = {
        {"cascading parent at half", true, 128, 255, 128},
        {"both at half multiply", true, 128, 128, 64},
        {"no cascade keeps the child's own", false, 128, 255, 255},
        {"a parent at 0 hides the child", true, 0, 255, 0},
        {"a child at 0 is not drawn", false, 255, 0, 0},
    };
    for (const Case& c : cases) {
        // Sprites of earlier cases would be drawn at the same spot and mix into the sampled pixel.
        m_root->removeAllChildren();
        engine::Node* parent = engine::Node::create();
        parent->setCascadeOpacityEnabled(c.cascade);
        parent->setOpacity(c.parentOpacity);
        m_root->addChild(parent);
        Sprite* child = Sprite::create("red.png");
        child->setAnchorPoint({0, 0});
        child->setPosition(20, 20);
        child->setOpacity(c.childOpacity);
        parent->addChild(child);
        render(m_root);
        // Pure red over black makes the red channel a direct measure of the opacity; the margin of
        // 3 allows for rounding.
        EXPECT_NEAR(at(28, 28).r, c.expectedRed, 3) << c.why;
    }

    m_root->removeAllChildren();
    Sprite* tinted = add("white.png", {20, 20});
    tinted->setColor({0, 128, 255});
    render(m_root);
    expectAt(24, 24, {0, 128, 255, 255}, "white multiplied by the tint");
}

TEST_F(SpriteTest, NamesAreFramesFirstThenFilesAndMissingOnesGiveEmptySprites) {
    // The file is blue and the frame red, so the colour drawn tells which of the two the name
    // picked.
    writePng(path("red.png"), 4, 4, [](int, int) { return kBlue; });  // loses to the frame
    writePng(path("file.png"), 10, 6, [](int, int) { return kGreen; });
    Sprite* frame = add("red.png", {10, 10});
    Sprite* file = add("file.png", {60, 10});
    // An unknown name still gives a sprite, not null, so callers can place it and add it to a
    // scene without a check.
    Sprite* missing = add("nowhere.png", {110, 10});
    Sprite* empty = Sprite::create();
    m_root->addChild(empty);
    EXPECT_EQ(frame->getContentSize(), engine::Size(16, 16));
    EXPECT_EQ(file->getContentSize(), engine::Size(10, 6));
    EXPECT_EQ(missing->getContentSize(), engine::Size::ZERO);
    EXPECT_EQ(missing->getSpriteFrame(), nullptr);
    EXPECT_TRUE(logged("\"nowhere.png\""));
    EXPECT_EQ(empty->getContentSize(), engine::Size::ZERO);
    render(m_root);
    expectAt(12, 12, kRed, "the frame, not the file of the same name");
    expectAt(62, 12, kGreen, "the file");

    // Changing the frame changes the size; an unknown name leaves an empty image.
    frame->setSpriteFrame("trim.png");
    // The size follows the frame's untrimmed 24 × 16 box, not the 8 × 8 pixels stored for it.
    EXPECT_EQ(frame->getContentSize(), engine::Size(24, 16));
    frame->setSpriteFrame("absent.png");
    EXPECT_EQ(frame->getContentSize(), engine::Size::ZERO);
}

TEST_F(SpriteTest, AnImageTakenUnderAContentScaleKeepsThatPointSize) {
    writePng(path("photo.png"), 40, 20, [](int, int) { return kGreen; });
    engine::Director::getInstance()->setContentScaleFactor(2);
    Sprite* sharp = Sprite::create("photo.png");
    // Back to 1 before the second sprite and before drawing: the first must keep 40/2 × 20/2 = 20
    // × 10 points although the same file now gives 40 × 20.
    engine::Director::getInstance()->setContentScaleFactor(1);
    Sprite* plain = Sprite::create("photo.png");
    EXPECT_EQ(sharp->getContentSize(), engine::Size(20, 10));
    EXPECT_EQ(plain->getContentSize(), engine::Size(40, 20));
    EXPECT_EQ(sharp->getAnchorPoint(), Vec2(0.5f, 0.5f)) << "images are placed by their centre";
    // Placing it by its corner makes it span x 100 to 120, so 122 would be green if it had gone
    // back to 40 points wide.
    sharp->setAnchorPoint({0, 0});
    sharp->setPosition(100, 100);
    m_root->addChild(sharp);
    render(m_root);
    expectAt(118, 108, kGreen, "inside its 20 × 10 points");
    expectAt(122, 108, kBlack, "beyond them");
}

TEST_F(SpriteTest, SpritesKeepDrawingAfterTheirSheetAndTextureLeaveTheCaches) {
    add("red.png", {30, 30});
    // Both caches have to let go; with the texture still cached, the test would not show that the
    // sprite keeps its own hold on it.
    engine::SpriteFrameCache::getInstance().removeSpriteFramesFromFile("sheet.plist");
    engine::TextureCache::getInstance().removeTextureForKey("sheet.png");
    EXPECT_EQ(engine::TextureCache::getInstance().getTextureCount(), 0u);
    render(m_root);
    expectAt(35, 35, kRed, "still drawn from the held texture");
}

TEST_F(SpriteTest, SpritesOutOfSightAreCulledAndOneTextureIsOneBatch) {
    // Turned, so they go through the triangle batch on the software renderer too.
    for (int i = 0; i < 50; ++i) add(i % 2 ? "red.png" : "quad.png", {static_cast<float>(i * 4), 40})->setRotation(10);
    add("red.png", {-100, 40});   // left of the screen
    add("red.png", {300, 40});    // right of it
    add("red.png", {40, 500});    // above it
    render(m_root);
    const engine::RenderStats& stats = view().getRenderer()->getLastFrameStats();
    EXPECT_EQ(stats.culled, 3);
    EXPECT_EQ(stats.drawCalls, 1) << "frames of one sheet share one batch";
    // Fifty visible sprites at two triangles each; the three culled ones add none.
    EXPECT_EQ(stats.triangles, 100);
}

TEST_F(SpriteTest, AFadedOutOrClippedAwaySubtreeIsSkippedWholeUnlessSomethingInItCanShow) {
    // Ten sprites under one group; the group is skipped as one (one culled, nothing drawn) only
    // where none of them can show.
    struct Case {
        const char* what;
        // Builds a new group for each case, so no node is shared between scenes.
        std::function<engine::Node*()> group;
        bool ownOpacityChild;  // a sprite under a plain node that keeps its own opacity
        // Expected counts. A group skipped whole counts as 1 culled, while a group that is entered
        // has its hidden sprites counted singly.
        int culled, triangles;
    };
    auto faded = [](bool cascade) {
        engine::Node* group = engine::Node::create();
        group->setCascadeOpacityEnabled(cascade);
        group->setOpacity(0);
        return group;
    };
    // Makes a panel of 120 × 100 that clips its children; the position alone decides whether the
    // group can be seen.
    auto clipped = [](Vec2 position) {
        auto* panel = engine::ui::Layout::create();
        panel->setClippingEnabled(true);
        panel->setContentSize({120, 100});
        panel->setPosition(position);
        return static_cast<engine::Node*>(panel);
    };
    const Case cases[] = {
        {"faded out, cascading", [&] { return faded(true); }, false, 1, 0},
        {"faded out, cascading, a child keeping its own", [&] { return faded(true); }, true, 10, 2},
        {"faded out, not cascading: its children keep their opacity", [&] { return faded(false); }, false, 0, 20},
        {"a clipping panel off screen", [&] { return clipped({400, 20}); }, false, 1, 0},
        {"a clipping panel on screen", [&] { return clipped({10, 20}); }, false, 0, 20},
    };
    for (const Case& c : cases) {
        // A new root drops the previous case's scene, so the counts cover this group alone.
        m_root = engine::Node::create();
        engine::Node* group = c.group();
        m_root->addChild(group);
        for (int i = 0; i < 10; ++i) {
            Sprite* sprite = Sprite::create("red.png");
            // Centres run from x 20 to 92 at y 40, well inside the 120 × 100 panel, so on screen
            // no sprite is clipped away.
            sprite->setPosition({20.0f + 8 * i, 40});
            // The turn sends the sprite through the triangle batch, as in the culling test above,
            // so that it shows up in the triangle count.
            sprite->setRotation(10);
            group->addChild(sprite);
        }
        if (c.ownOpacityChild) {
            // The plain node takes the group's nothing; the sprite below it keeps its own.
            engine::Node* plain = engine::Node::create();
            group->addChild(plain);
            Sprite* sprite = Sprite::create("red.png");
            sprite->setPosition({20, 120});
            sprite->setRotation(10);
            plain->addChild(sprite);
        }
        render(m_root);
        const engine::RenderStats& stats = view().getRenderer()->getLastFrameStats();
        // With a child that keeps its own opacity, the group cannot be skipped as one: its ten
        // faded sprites are culled singly, and the eleventh draws 2 triangles.
        EXPECT_EQ(stats.culled, c.culled) << c.what;
        EXPECT_EQ(stats.triangles, c.triangles) << c.what;
    }
}

}  // namespace
}  // namespace render_test
