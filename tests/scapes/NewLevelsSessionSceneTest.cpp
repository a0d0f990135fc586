// The rules by which a downloaded level places its pieces and keeps to its pack's folder.
#include "scapes/ui/NewLevelsSessionScene.h"
#include "scapes/ui/ProgressBar.h"

#include "OverlayStage.h"

#include <gtest/gtest.h>

namespace {

TEST(NewLevelsSessionPlacementTest, FractionsAndPointsFollowTheirRule) {
    const engine::Size level(1024, 768);  // a 2048 × 1536 level at scale 0.5
    struct Case {
        float x, y;
        engine::Vec2 ruleA, ruleB;
        const char* why;
    };
    const Case cases[] = {
        {0.5f, 0.25f, {512, 192}, {512, 192}, "fractions inside the level, both rules"},
        {1.0f, 0.5f, {0.5f, 0.25f}, {1024, 384}, "1.0 is a point for sprites, a fraction for animations"},
        {300, 200, {150, 100}, {300, 200}, "points: scaled for sprites, raw for animations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const engine::Vec2 a = NewLevelsSessionScene::placeRuleA(c.x, c.y, level, 0.5f);
        const engine::Vec2 b = NewLevelsSessionScene::placeRuleB(c.x, c.y, level);
        EXPECT_FLOAT_EQ(a.x, c.ruleA.x);
        EXPECT_FLOAT_EQ(a.y, c.ruleA.y);
        EXPECT_FLOAT_EQ(b.x, c.ruleB.x);
        EXPECT_FLOAT_EQ(b.y, c.ruleB.y);
    }
    // Particles take the scaled form for points, as rule A does: 300 × 0.5 = 150.
    const engine::Vec2 particles = NewLevelsSessionScene::placeParticles(300, 200, level, 0.5f);
    EXPECT_FLOAT_EQ(particles.x, 150) << "particle points are scaled";
}

TEST(NewLevelsSessionPlacementTest, PackNamesStayInsideThePack) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Two dots are refused wherever they stand, even in "x..y" where they are no path segment; a
    // single dot, as in a file's extension, passes.
    const Case cases[] = {{"mountain_0", true}, {"bird.plist", true}, {"../cacheEnc.db", false}, {"/etc/passwd", false},
                          {"a\\b", false},      {"", false},          {"x..y", false}};
    for (const Case& c : cases) EXPECT_EQ(NewLevelsSessionScene::isSafePackName(c.name), c.safe) << c.name;
}

class ProgressBarSizeTest : public GameStage {};

// A hostile level asks for millions of segments; the bar stops at its bound, built in one pass.
TEST_F(ProgressBarSizeTest, SegmentsAreBoundedAndTheBarIsSizedOnce) {
    auto* bar = ProgressBar::create(8'000'000, 10);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getNumElements(), ProgressBar::MAX_SEGMENTS);
    const float segment = bar->getElements().front()->getContentSize().width;
    EXPECT_FLOAT_EQ(bar->getContentSize().width, segment * ProgressBar::MAX_SEGMENTS);
    // Segments lie edge to edge from x = 0, so the last starts one segment width before the bar's
    // end.
    EXPECT_FLOAT_EQ(bar->getElements().back()->getPositionX(), segment * (ProgressBar::MAX_SEGMENTS - 1));
}

}  // namespace
