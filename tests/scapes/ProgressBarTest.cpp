/*
 * Checks a segmented bar by reading back the opacity of each segment's fill after a value is set,
 * along with the geometry the bar reports. A value passed to UpdateCumRel shows up as one opacity
 * per segment, which a small helper gathers in order for comparison with a whole expected row. The
 * other tests cover segment bounds and positions, scaling to a width, a bar with no segments, and
 * how added children widen the content box. Each case creates its own bar, so no value or scale
 * carries over between cases.
 */
#include "OverlayStage.h"

#include "scapes/ui/ProgressBar.h"

#include <engine/scene/Sprite.h>

#include <string>
#include <vector>

namespace {

using ProgressBarTest = OverlayStage;

// Returns one opacity per segment in element order, from 0 for empty to 255 for full, so a single
// comparison covers the whole bar.
std::vector<int> fills(const ProgressBar* bar) {
    std::vector<int> out;
    for (const auto* element : bar->getElements()) out.push_back(element->getFill()->getOpacity());
    return out;
}

TEST_F(ProgressBarTest, SegmentsFillOneAfterAnother) {
    struct Case {
        const char* why;
        int segments;
        float maximum, value;
        std::vector<int> expected;
    };
    // Five segments over 10 span 2 each. A value of 3 is halfway through the second, and 255 * 0.5
    // = 127.5 is cut to 127; 2.02 gives 255 * 0.01 = 2.55, cut to 2. With a maximum of 0 a segment
    // has no span to divide by, so the expected fill is all or nothing.
    const std::vector<Case> cases = {
        {"a new bar is empty", 5, 10, -1, {0, 0, 0, 0, 0}},
        {"zero", 5, 10, 0, {0, 0, 0, 0, 0}},
        {"half of the second, truncated", 5, 10, 3, {255, 127, 0, 0, 0}},
        {"at a bound: the lower segment full, the upper empty", 5, 10, 2, {255, 0, 0, 0, 0}},
        {"just past a bound", 5, 10, 2.02f, {255, 2, 0, 0, 0}},
        {"full", 5, 10, 10, {255, 255, 255, 255, 255}},
        {"past the maximum", 5, 10, 12, {255, 255, 255, 255, 255}},
        // Summed steps of 10/7 and 10/14 end just above 10; the last segment still shows full.
        {"seven segments at the maximum", 7, 10, 10, {255, 255, 255, 255, 255, 255, 255}},
        {"fourteen segments at the maximum", 14, 10, 10, std::vector<int>(14, 255)},
        {"one segment", 1, 10, 2.5f, {63}},
        {"a bar without range is empty at zero", 3, 0, 0, {0, 0, 0}},
        {"and full past it", 3, 0, 0.5f, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ProgressBar* bar = ProgressBar::create(c.segments, c.maximum);
        ASSERT_NE(bar, nullptr);
        // A negative value means no update at all, so that case sees the bar just as create left
        // it.
        if (c.value >= 0) bar->UpdateCumRel(c.value);
        EXPECT_EQ(fills(bar), c.expected);
        for (const auto* element : bar->getElements()) {
            // The base has to be the first child and a different sprite from the fill; only the
            // fill's opacity follows the value.
            const auto* base = dynamic_cast<const engine::Sprite*>(element->getChildren().front());
            ASSERT_NE(base, nullptr);
            EXPECT_NE(base, element->getFill());
            EXPECT_EQ(base->getOpacity(), 255) << "the base never fades";
        }
    }
}

// Going from 7.5 to 1.25 on one bar must clear the third to eighth segments too, not just set the
// one the value now falls in: 0.25 * 255 = 63.75 gives 63 in the second.
TEST_F(ProgressBarTest, FillGoesBackDownWithTheValue) {
    ProgressBar* bar = ProgressBar::create(10, 10);
    bar->UpdateCumRel(7.5f);
    EXPECT_EQ(fills(bar), (std::vector<int>{255, 255, 255, 255, 255, 255, 255, 127, 0, 0}));
    bar->UpdateCumRel(1.25f);
    EXPECT_EQ(fills(bar), (std::vector<int>{255, 63, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ProgressBarTest, SegmentsLieSideBySideAndCoverTheRange) {
    for (const int segments : {1, 5, 7, 10}) {
        SCOPED_TRACE(segments);
        ProgressBar* bar = ProgressBar::create(segments, 10);
        ASSERT_EQ(bar->getNumElements(), segments);
        const auto& elements = bar->getElements();
        ASSERT_EQ(static_cast<int>(elements.size()), segments);
        ASSERT_EQ(bar->getChildrenCount(), elements.size());
        const engine::Size segment = elements[0]->getContentSize();
        // With a zero width the position checks below would compare 0 with 0 and prove nothing.
        ASSERT_GT(segment.width, 0) << "the segment images are loaded";
        ASSERT_GT(segment.height, 0);
        float lower = 0;
        for (int i = 0; i < segments; ++i) {
            EXPECT_FLOAT_EQ(elements[i]->getPositionX(), i * segment.width);
            EXPECT_FLOAT_EQ(elements[i]->getPositionY(), 0);
            EXPECT_EQ(elements[i]->getContentSize(), segment);
            // Compared exactly, as is the last upper bound below, so a rounding difference between
            // neighbours or at 10 fails the test.
            EXPECT_EQ(elements[i]->getLower(), lower) << "no gap between segments";
            EXPECT_GT(elements[i]->getUpper(), elements[i]->getLower());
            lower = elements[i]->getUpper();
        }
        EXPECT_EQ(elements.back()->getUpper(), 10.0f);
        EXPECT_FLOAT_EQ(bar->getContentSize().width, segments * segment.width);
        EXPECT_FLOAT_EQ(bar->getContentSize().height, segment.height);
    }
}

TEST_F(ProgressBarTest, ScaleToFitUsesTheBarsOwnWidth) {
    struct Case {
        const char* why;
        int segments;
        float width;
    };
    const std::vector<Case> cases = {
        {"shrunk", 10, 300},
        {"grown", 3, 900},
        {"a bar of other segments", 7, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ProgressBar* bar = ProgressBar::create(c.segments, 10);
        bar->ScaleToFit(c.width);
        // The content size is unscaled, so it still gives the divisor after the call; the bounding
        // box includes the scale.
        EXPECT_FLOAT_EQ(bar->getScale(), c.width / bar->getContentSize().width);
        EXPECT_NEAR(bar->getBoundingBox().size.width, c.width, 0.01f);
    }
}

// A negative count behaves like zero. The content width is then 0, and dividing 600 by it would
// give no usable scale, so the scale must stay at 1.
TEST_F(ProgressBarTest, BarWithoutSegmentsIsEmptyAndKeepsItsScale) {
    for (const int segments : {0, -3}) {
        SCOPED_TRACE(segments);
        ProgressBar* bar = ProgressBar::create(segments, 10);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->getNumElements(), 0);
        EXPECT_EQ(bar->getChildrenCount(), 0u);
        EXPECT_EQ(bar->getContentSize(), engine::Size(0, 0));
        bar->UpdateCumRel(5);
        bar->ScaleToFit(600);
        EXPECT_EQ(bar->getScale(), 1.0f);
    }
}

TEST_F(ProgressBarTest, AddingAnyChildGrowsTheBox) {
    struct Case {
        const char* why;
        bool withZ;
        engine::Vec2 at;
    };
    const std::vector<Case> cases = {
        {"without a z, right of the bar", false, {1500, 5}},
        {"with a z, above the bar", true, {10, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ProgressBar* bar = ProgressBar::create(2, 10);
        const engine::Size before = bar->getContentSize();
        auto* marker = engine::Node::create();
        marker->setContentSize({20, 30});
        marker->setPosition(c.at);
        // Both addChild overloads must grow the box. Each axis grows on its own: the marker at
        // (1500, 5) needs a width of 1520 but a height of only 35, so the larger of that and the
        // old size is expected.
        if (c.withZ) bar->addChild(marker, 3);
        else bar->addChild(marker);
        EXPECT_FLOAT_EQ(bar->getContentSize().width, std::max(before.width, c.at.x + 20));
        EXPECT_FLOAT_EQ(bar->getContentSize().height, std::max(before.height, c.at.y + 30));
    }
}

}  // namespace
