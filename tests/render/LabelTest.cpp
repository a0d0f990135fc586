/*
 * Draws labels and rich text into the off-screen frame and checks both the sizes they report and
 * where their pixels land. SetUp installs a copy of the default font, so labels can be built from
 * the bare name Test.ttf, hung under m_root and passed to render(). inkBox() then turns the frame
 * kept by the fixture into a rectangle that can be compared with a label's box. Checks of line
 * counts, layout counts and UTF-8 decoding work without a frame. The font cache's pixel scale
 * outlives a test, so the one that changes it puts it back.
 */
#include "RenderFixture.h"

#include <engine/render/FontCache.h>
#include <engine/scene/Label.h>
#include <engine/scene/RichText.h>

#include <cmath>

using engine::Label;
using engine::TextHAlignment;
using engine::TextLayout;
using engine::TextVAlignment;

namespace render_test {
namespace {

// Dark in every channel, so white text differs from it by far more than the tolerance of 40 used
// in inkBox().
const engine::Color4B kBackground{20, 30, 60, 255};

class LabelTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // A fatal failure here returns from SetUp and keeps the test body from running; otherwise
        // the copy below would throw on an empty source path.
        ASSERT_FALSE(engine::FontCache::defaultFontPath().empty()) << "the tests need DejaVu Sans";
        // The test's own copy, found through a search path like the game's fonts.
        engine::FileUtils::getInstance().createDirectory(path("fonts"));
        // The directory has to exist first, and copy_file throws if the target is already there,
        // so this relies on each test having a fresh resource directory.
        std::filesystem::copy_file(engine::FontCache::defaultFontPath(), path("fonts/Test.ttf"));
        engine::FileUtils::getInstance().setSearchPaths({"fonts"});
        m_root = engine::Node::create();
    }

    // The bounding box of everything drawn that is not the background, in design units.
    engine::Rect inkBox() const {
        // The limits start inverted, so the first inked pixel sets all four; if they are still
        // inverted after the scan, nothing was drawn.
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Half a unit in is the middle of the pixel, which keeps the truncation in at()
                // from landing on a neighbour.
                Rgba c = at(x + 0.5f, y + 0.5f);
                // Faint antialiased edges count as background: white at 10% coverage shifts red by
                // about 23 and is skipped, while 20% shifts it by 47 and counts as ink.
                if (near(c, kBackground, 40)) continue;
                minX = std::min(minX, static_cast<float>(x));
                // The far edge of the pixel, not its index: a single inked pixel at x = 5 gives a
                // box from 5 to 6, one unit wide.
                maxX = std::max(maxX, x + 1.0f);
                minY = std::min(minY, static_cast<float>(y));
                maxY = std::max(maxY, y + 1.0f);
            }
        if (maxX < minX) return engine::Rect::ZERO;
        return {minX, minY, maxX - minX, maxY - minY};
    }

    engine::RefPtr<engine::Node> m_root;
};

// The slack lets ink stick out by that many units on each side, for antialiasing and for glyph
// edges that fall between whole pixels.
bool inside(const engine::Rect& inner, const engine::Rect& outer, float slack = 1) {
    return inner.getMinX() >= outer.getMinX() - slack && inner.getMaxX() <= outer.getMaxX() + slack &&
           inner.getMinY() >= outer.getMinY() - slack && inner.getMaxY() <= outer.getMaxY() + slack;
}

TEST_F(LabelTest, InkStaysInsideTheLabelsBoxWhereverItIsAnchored) {
    struct Case {
        const char* why;
        engine::Vec2 anchor;
        engine::Vec2 position;
        const char* text;
    };
    const Case cases[] = {
        {"bottom-left anchor", {0, 0}, {20, 20}, "Hello, jumpy"},
        {"centred", {0.5f, 0.5f}, {128, 96}, "Gauche Élan ÄÖÜ"},
        {"top-right anchor, two lines", {1, 1}, {250, 180}, "Top line\nqyjg"},
    };
    for (const Case& c : cases) {
        // Removes the previous case's label, whose ink would otherwise be counted in this case's
        // box.
        m_root->removeAllChildren();
        Label* label = Label::createWithTTF(c.text, "Test.ttf", 24);
        label->setAnchorPoint(c.anchor);
        label->setPosition(c.position);
        label->setTextColor({255, 255, 255, 255});
        m_root->addChild(label);
        render(m_root, kBackground);
        // m_root is never moved or scaled, so a box in its space can be compared directly with the
        // design units of inkBox().
        const engine::Rect box = label->getBoundingBox();
        const engine::Rect ink = inkBox();
        // The lower bounds matter as much as the containment check below: ink squeezed into one
        // corner of the box would still count as inside it.
        EXPECT_GT(ink.size.width, box.size.width * 0.6f) << c.why << ": the text is drawn across its box";
        EXPECT_GT(ink.size.height, 10) << c.why;
        EXPECT_TRUE(inside(ink, box)) << c.why << ": ink " << ink.getMinX() << "," << ink.getMinY() << " "
                                      << ink.size.width << "x" << ink.size.height << " box " << box.getMinX()
                                      << "," << box.getMinY() << " " << box.size.width << "x" << box.size.height;
    }
}

TEST_F(LabelTest, SizesAreKnownAtOnceAndFollowLinesAndWrapping) {
    Label* label = Label::createWithTTF("one", "Test.ttf", 20);
    // Later heights are expected as exact multiples of this value, with no extra spacing between
    // lines.
    const float line = label->getFont()->getLineHeight();
    ASSERT_GT(line, 15);
    EXPECT_EQ(label->getContentSize().height, line);
    const float oneWidth = label->getContentSize().width;
    EXPECT_GT(oneWidth, 20);

    label->setString("one\ntwo\n\nfour");
    EXPECT_EQ(label->getStringNumLines(), 4) << "an empty line counts";
    EXPECT_EQ(label->getContentSize().height, 4 * line);

    label->setString("the quick brown fox jumps over the lazy dog");
    // Wider than 300 unwrapped, as checked below, the text cannot fit on two lines of 100, hence
    // the expectation of at least three.
    const float unwrapped = label->getContentSize().width;
    label->setMaxLineWidth(100);
    // A wrapped label reports the wrap width itself, not the width of its longest line.
    EXPECT_EQ(label->getContentSize().width, 100);
    EXPECT_GE(label->getStringNumLines(), 3);
    EXPECT_EQ(label->getContentSize().height, label->getStringNumLines() * line);
    EXPECT_GT(unwrapped, 300);

    // A word longer than the line is broken rather than overflowing.
    label->setString("Unbreakablewordthatislong");
    EXPECT_GE(label->getStringNumLines(), 2);
    // The label reports only its overall size, so the same text is laid out directly to look at
    // single glyph boxes; 101 allows one unit of overhang.
    auto layout = TextLayout::layout({{label->getFont(), "Unbreakablewordthatislong", engine::Color4B::WHITE}}, 100,
                                     TextHAlignment::LEFT);
    for (const auto& glyph : layout.glyphs) EXPECT_LE(glyph.box.getMaxX(), 101) << "inside the wrap width";

    // A fixed box keeps its size whatever the text.
    label->setDimensions(150, 80);
    EXPECT_EQ(label->getContentSize(), engine::Size(150, 80));
    // Zero turns wrapping off, so the word that needed at least two lines at width 100 is back on
    // one line, although the fixed box is still set.
    label->setMaxLineWidth(0);
    EXPECT_EQ(label->getStringNumLines(), 1);
}

TEST_F(LabelTest, AlignmentPlacesTheInkInsideAFixedBox) {
    // Which edge or middle of the ink meets which of the 200 × 100 box, placed at (20, 40).
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
    };
    const Case cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP},
        {TextHAlignment::CENTER, TextVAlignment::CENTER},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM},
    };
    for (const Case& c : cases) {
        m_root->removeAllChildren();
        Label* label = Label::createWithTTF("HHHH", "Test.ttf", 20, {200, 100}, c.h, c.v);
        // With the anchor in the corner, the position is the box's lower left, so the box covers x
        // from 20 to 220 and y from 40 to 140.
        label->setAnchorPoint({0, 0});
        label->setPosition(20, 40);
        m_root->addChild(label);
        render(m_root, kBackground);
        const engine::Rect ink = inkBox();
        const float line = label->getFont()->getLineHeight();
        SCOPED_TRACE(static_cast<int>(c.h));
        const float edge = c.h == TextHAlignment::LEFT     ? ink.getMinX()
                           : c.h == TextHAlignment::CENTER ? ink.getMidX()
                                                           : ink.getMaxX();
        // The left edge is 20, the middle 20 + 200 / 2 = 120 and the right edge 20 + 200 = 220;
        // the tolerance of 3 leaves room for the blank margin beside an H.
        const float expected = c.h == TextHAlignment::LEFT ? 20 : c.h == TextHAlignment::CENTER ? 120 : 220;
        EXPECT_NEAR(edge, expected, 3);
        // Capital letters sit inside their line; the line sits at the top, middle or bottom.
        const float lineBottom = c.v == TextVAlignment::TOP ? 140 - line : c.v == TextVAlignment::CENTER ? 90 - line / 2 : 40;
        // With a line height of 24, for example, the line spans 116 to 140 at the top, 78 to 102
        // in the middle and 40 to 64 at the bottom.
        EXPECT_GE(ink.getMinY(), lineBottom - 1);
        EXPECT_LE(ink.getMaxY(), lineBottom + line + 1);
    }
}

TEST_F(LabelTest, OnlyTextFontSizeOrBoxChangesLayTheLabelOutAgain) {
    Label* label = Label::createWithTTF("steady", "Test.ttf", 20);
    // Read after creation, so that layouts done while building the label are not counted.
    const int start = label->getLayoutCount();
    label->setTextColor({255, 0, 0, 255});
    label->setColor({10, 20, 30});
    label->setOpacity(100);
    label->setString("steady");
    label->setFontSize(20);
    label->setPosition(5, 5);
    EXPECT_EQ(label->getLayoutCount(), start) << "tints, moves and unchanged values cost nothing";
    label->setString("changed");
    label->setFontSize(22);
    // This is the same file under another name, and it still counts as a change.
    label->setFontFile("fonts/Test.ttf");
    label->setMaxLineWidth(50);
    // Four changes with no size read between them must give four layouts; putting the work off
    // until the next read would change this count.
    EXPECT_EQ(label->getLayoutCount(), start + 4);
}

TEST_F(LabelTest, AMissingFontFallsBackToTheDefaultFaceAndStillShowsText) {
    Label* label = Label::createWithTTF("Fallback", "nowhere/Missing.ttf", 24);
    EXPECT_TRUE(logged("\"nowhere/Missing.ttf\" not found"));
    ASSERT_NE(label->getFont(), nullptr);
    EXPECT_EQ(label->getFont()->getPath(), engine::FontCache::defaultFontPath());
    EXPECT_GT(label->getContentSize().width, 40);
    // Found through the search path but not parsable, so this takes the unreadable branch rather
    // than the not-found one above.
    writeText("fonts/Broken.ttf", "not a font");
    Label* broken = Label::createWithTTF("Fallback", "Broken.ttf", 24);
    EXPECT_TRUE(logged("\"Broken.ttf\" cannot be read"));
    // Both labels fall back to the same face with equal text and size, so their sizes must match
    // exactly.
    EXPECT_EQ(broken->getContentSize(), label->getContentSize());
    broken->setPosition(100, 100);
    m_root->addChild(broken);
    render(m_root, kBackground);
    EXPECT_GT(inkBox().size.width, 40);
}

TEST_F(LabelTest, Utf8DecodingReplacesMalformedBytes) {
    struct Case {
        const char* why;
        std::string bytes;
        std::vector<uint32_t> expected;
    };
    // Each byte that cannot be part of a valid sequence becomes its own U+FFFD: the three
    // surrogate bytes, which would decode to U+D800, give three. A hex escape in a literal runs on
    // through any following hex digits; "\x80x" works because x is not one.
    const Case cases[] = {
        {"ASCII", "Ab", {'A', 'b'}},
        {"two-byte", "\xC3\xA9", {0xE9}},
        {"three-byte", "\xE2\x82\xAC", {0x20AC}},
        {"four-byte", "\xF0\x9F\x98\x80", {0x1F600}},
        {"lone continuation", "\x80x", {0xFFFD, 'x'}},
        {"truncated at the end", "a\xE2\x82", {'a', 0xFFFD, 0xFFFD}},
        {"overlong", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"invalid lead", "\xFF", {0xFFFD}},
    };
    for (const Case& c : cases) EXPECT_EQ(TextLayout::decodeUtf8(c.bytes), c.expected) << c.why;
}

TEST_F(LabelTest, RichTextJoinsElementsAndBoldIsWider) {
    auto* regular = engine::RichText::create();
    regular->pushBackElement({1, engine::Color3B::WHITE, 255, "Paused", "Test.ttf", 30, false});
    auto* bold = engine::RichText::create();
    bold->pushBackElement({1, engine::Color3B::WHITE, 255, "Paused", "Test.ttf", 30, true});
    EXPECT_GT(bold->getContentSize().width, regular->getContentSize().width);
    EXPECT_EQ(bold->getContentSize().height, regular->getContentSize().height);

    auto* joined = engine::RichText::create();
    joined->pushBackElement({1, engine::Color3B::WHITE, 255, "Pau", "Test.ttf", 30, false});
    joined->pushBackElement({2, {255, 0, 0}, 255, "sed", "Test.ttf", 30, false});
    EXPECT_EQ(joined->getShownText(), "Paused");
    // The tolerance allows for a small difference in spacing where the two elements meet.
    EXPECT_NEAR(joined->getContentSize().width, regular->getContentSize().width, 3);

    // It follows its parent's cascaded opacity, as a menu title fading in does.
    engine::Node* parent = engine::Node::create();
    parent->setCascadeOpacityEnabled(true);
    parent->addChild(joined);
    joined->setPosition(100, 60);
    m_root->addChild(parent);
    render(m_root, kBackground);
    EXPECT_GT(inkBox().size.width, 40);
    // Only the parent's opacity changes, so the ink can vanish only if the opacity cascades;
    // inkBox() then returns the zero rectangle.
    parent->setOpacity(0);
    render(m_root, kBackground);
    EXPECT_EQ(inkBox().size.width, 0);
}

TEST_F(LabelTest, OnAnOutputWithTwiceThePixelsGlyphsComeFromATwiceFinerFace) {
    // 128 × 96 design units on the 256 × 192 output: two pixels a unit, as in a HiDPI window.
    struct Restore {
        ~Restore() { engine::FontCache::getInstance().setPixelScale(1); }
    } restore;
    engine::Renderer& renderer = *view().getRenderer();
    struct Shot {
        engine::Size size;
        int ink = 0;
        int lone = 0;  // inked pixels unlike both their left and their right neighbour
    };
    Shot shots[2];
    const float scales[2] = {1, 2};
    for (int i = 0; i < 2; ++i) {
        // Set before the label is created, because the label takes its font from the cache at the
        // scale in force then.
        engine::FontCache::getInstance().setPixelScale(scales[i]);
        m_root = engine::Node::create();
        Label* label = Label::createWithTTF("Wave 42", "Test.ttf", 20);
        label->setAnchorPoint({0, 0});
        label->setPosition({10, 30});
        m_root->addChild(label);
        // Replaces the one-pixel-per-unit viewport that view() sets up when it first creates the
        // view; the view is dropped in TearDown, so this does not spread.
        renderer.setViewport({128, 96}, {0, 0, 256, 192});
        render(m_root.get(), kBackground);
        EXPECT_EQ(label->getFont()->getPixelScale(), scales[i]);
        shots[i].size = label->getContentSize();
        // Indexes raw output pixels, four bytes each, because at() takes design units and one unit
        // now covers two pixels.
        auto pixel = [&](int x, int y) { return &m_pixels[(static_cast<size_t>(y) * m_frameWidth + x) * 4]; };
        auto same = [](const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; };
        // Columns run from 1 to width - 2, so both horizontal neighbours exist.
        for (int y = 0; y < m_frameHeight; ++y)
            for (int x = 1; x + 1 < m_frameWidth; ++x) {
                const uint8_t* c = pixel(x, y);
                // The summed difference over three channels is stricter than near(), so soft glyph
                // edges count as ink here too.
                if (std::abs(c[0] - kBackground.r) + std::abs(c[1] - kBackground.g) + std::abs(c[2] - kBackground.b) < 30) continue;
                ++shots[i].ink;
                if (!same(c, pixel(x - 1, y)) && !same(c, pixel(x + 1, y))) ++shots[i].lone;
            }
    }
    // Glyphs at one pixel a point, doubled: every pixel has its twin beside it.
    EXPECT_EQ(shots[0].lone, 0);
    // A finer face has edges one pixel wide, which match neither neighbour; more than a tenth of
    // the ink must be such pixels.
    EXPECT_GT(shots[1].lone, shots[1].ink / 10) << "of " << shots[1].ink << " inked pixels";
    // The same text at the same size: the layout does not follow the window.
    EXPECT_EQ(shots[1].size.width, shots[0].size.width);
    EXPECT_EQ(shots[1].size.height, shots[0].size.height);
    // Integer division gives a 20% margin: 1000 inked pixels in the first shot allow 800 to 1200
    // in the second.
    EXPECT_NEAR(shots[1].ink, shots[0].ink, shots[0].ink / 5);
}

}  // namespace
}  // namespace render_test
