/*
 * Checks the geometry and colour types against results worked out by hand. Points pass through
 * transforms and are compared with a small tolerance, while values that come out exact are
 * compared for equality.
 */
#include <engine/base/Types.h>

#include <gtest/gtest.h>

using engine::AffineTransform;
using engine::Rect;
using engine::Vec2;

namespace {

// The tolerance is absolute, so it suits coordinates up to some hundreds; `why` names the failing
// case in the output.
void expectNear(const Vec2& actual, const Vec2& expected, const char* why) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << why;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << why;
}

TEST(AffineTransformTest, RotationIsClockwiseWithYUp) {
    struct Case {
        float degrees;
        Vec2 in;
        Vec2 out;
        const char* why;
    };
    const Case cases[] = {
        {90, {1, 0}, {0, -1}, "a quarter turn clockwise sends +x to -y"},
        {90, {0, 1}, {1, 0}, "and +y to +x"},
        {-90, {1, 0}, {0, 1}, "negative degrees turn anticlockwise"},
        {180, {2, 3}, {-2, -3}, "half a turn mirrors through the origin"},
        {30, {0, 1}, {0.5f, 0.8660254f}, "straight up leans right by 30 degrees"},
    };
    for (const Case& c : cases) {
        expectNear(AffineTransform::rotation(c.degrees).apply(c.in), c.out, c.why);
    }
}

TEST(AffineTransformTest, ConcatAppliesInnerFirst) {
    const AffineTransform scale = AffineTransform::scaling(2, 3);
    const AffineTransform move = AffineTransform::translation(10, 20);
    // Scale then move: (1, 1) -> (2, 3) -> (12, 23); the other order gives (22, 63).
    expectNear(AffineTransform::concat(scale, move).apply({1, 1}), {12, 23}, "scale, then move");
    expectNear(AffineTransform::concat(move, scale).apply({1, 1}), {22, 63}, "move, then scale");
}

TEST(AffineTransformTest, InvertUndoesTheMap) {
    // Unequal scales, a turn and a shift are combined, so an inverse that undid them in the wrong
    // order would miss the points.
    const AffineTransform t = AffineTransform::concat(
        AffineTransform::concat(AffineTransform::scaling(0.35f, 2), AffineTransform::rotation(37)),
        AffineTransform::translation(-5, 8));
    const Vec2 points[] = {{0, 0}, {1, 2}, {-300, 125.5f}};
    for (const Vec2& p : points) {
        expectNear(t.invert().apply(t.apply(p)), p, "inverse after map is the identity");
    }
}

TEST(AffineTransformTest, SingularMapInvertsToZeroNotInfinity) {
    // The determinant is 0 * 1 = 0, and dividing by it would give infinity or NaN. Finite
    // coordinates are required instead.
    const AffineTransform collapsed = AffineTransform::scaling(0, 1);
    EXPECT_TRUE(collapsed.isSingular());
    const Vec2 p = collapsed.invert().apply({5, 5});
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(AffineTransformTest, RectMapsToItsAxisAlignedBox) {
    // A 100 x 50 box turned by 90 degrees becomes 50 x 100 below the x axis.
    const Rect box = AffineTransform::rotation(90).apply(Rect(0, 0, 100, 50));
    // The turn sends (x, y) to (y, -x), so the corner (100, 50) lands on (50, -100).
    EXPECT_NEAR(box.getMinX(), 0, 1e-4f);
    EXPECT_NEAR(box.getMaxX(), 50, 1e-4f);
    EXPECT_NEAR(box.getMinY(), -100, 1e-4f);
    EXPECT_NEAR(box.getMaxY(), 0, 1e-4f);
}

TEST(RectTest, ContainsItsEdgesAndUnionCoversBoth) {
    const Rect r(10, 10, 20, 20);
    EXPECT_TRUE(r.containsPoint({10, 10}));
    EXPECT_TRUE(r.containsPoint({30, 30}));
    EXPECT_FALSE(r.containsPoint({30.01f, 20}));
    // The first box spans 10 to 30 both ways. Joined with the small one it runs from (-5, 0) to
    // (30, 30), which is 35 wide and 30 high.
    EXPECT_EQ(r.unionWithRect(Rect(-5, 0, 1, 1)), Rect(-5, 0, 35, 30));
}

TEST(ColorTest, FloatColourRoundsAndClamps) {
    // 0.5 * 255 = 127.5 rounds up to 128, while 1.2 and -0.1 are cut to the ends of the range.
    EXPECT_EQ(engine::Color4F(1.2f, 0.5f, -0.1f, 1).toColor4B(), engine::Color4B(255, 128, 0, 255));
}

}  // namespace
