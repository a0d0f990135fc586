/*
 * Renders DrawNode shapes and compares chosen pixels with the expected colours. The fixture makes
 * a fresh node for a test, the test adds shapes to it, and `expectProbes` renders the node and
 * reads the points back. Probes sit just inside and just outside an edge, so a wrong angle, offset
 * or border shows up as a wrong colour. Coordinates have y pointing up.
 */
#include "RenderFixture.h"

#include <engine/scene/DrawNode.h>

using engine::Color4F;
using engine::DrawNode;
using engine::Vec2;

namespace render_test {
namespace {

const engine::Color4B kFill{200, 40, 40, 255};
const engine::Color4B kEdge{40, 200, 40, 255};
const engine::Color4B kBack{0, 0, 0, 255};
// The same colours as the byte versions above, scaled to 0..1: shapes are drawn with these and
// pixels are compared with the bytes.
const Color4F kFillF{200 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1};
const Color4F kEdgeF{40 / 255.0f, 200 / 255.0f, 40 / 255.0f, 1};

class DrawNodeTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        m_shapes = DrawNode::create();
    }

    struct Probe {
        const char* why;
        Vec2 point;
        engine::Color4B expected;
    };
    // Renders once and then checks the points, so a failure at one point does not hide the others.
    void expectProbes(std::initializer_list<Probe> probes) {
        render(m_shapes);
        for (const Probe& p : probes) {
            Rgba got = at(p.point.x, p.point.y);
            EXPECT_TRUE(near(got, p.expected)) << p.why << " at (" << p.point.x << ", " << p.point.y << "): " << describe(got);
        }
    }

    engine::RefPtr<DrawNode> m_shapes;
};

TEST_F(DrawNodeTest, PieWedgesRunClockwiseFromStraightUp) {
    const Vec2 c(128, 96);
    m_shapes->drawSolidPie(c, 60, 0, 90, kFillF);       // the upper-right quarter
    // The last two numbers are a start angle and a sweep, not an end angle: this wedge covers 180
    // to 225 degrees. The probe at (-8, -45) lies at about 190 degrees and is inside, while (-45,
    // -8) lies at about 260 and is outside.
    m_shapes->drawSolidPie(c, 60, 180, 45, kEdgeF);     // from straight down towards the left
    expectProbes({
        {"upper right, inside the first wedge", c + Vec2(30, 30), kFill},
        {"near straight up, just clockwise of it", c + Vec2(4, 50), kFill},
        {"near the right, just before 90 degrees", c + Vec2(50, 4), kFill},
        {"upper left, not covered", c + Vec2(-30, 30), kBack},
        {"lower right, not covered", c + Vec2(30, -30), kBack},
        {"beyond the radius", c + Vec2(50, 50), kBack},
        {"just clockwise of straight down", c + Vec2(-8, -45), kEdge},
        {"just anticlockwise of straight down", c + Vec2(8, -45), kBack},
        {"past 225 degrees", c + Vec2(-45, -8), kBack},
    });
}

TEST_F(DrawNodeTest, PolygonsFillConcaveOutlinesAndDrawTheirBorders) {
    // An L: the notch at the upper right must stay empty.
    const Vec2 ell[] = {{20, 20}, {120, 20}, {120, 60}, {60, 60}, {60, 160}, {20, 160}};
    m_shapes->drawPolygon(ell, 6, kFillF, 6, kEdgeF);
    expectProbes({
        {"foot of the L", {100, 40}, kFill},
        {"stem of the L", {40, 140}, kFill},
        {"the notch", {100, 120}, kBack},
        {"bottom border", {80, 20}, kEdge},
        {"inner corner border", {60, 100}, kEdge},
        {"outside", {140, 40}, kBack},
    });
}

TEST_F(DrawNodeTest, RectanglesSegmentsAndCirclesLandWhereTheyAreSaid) {
    // The probes below are in screen space and include this offset: the first rectangle covers
    // (10, 10) to (50, 40), and the solid circle is centred on (170, 130).
    m_shapes->setPosition(10, 10);  // shapes are in the node's own space
    m_shapes->drawSolidRect({0, 0}, {40, 30}, {0, 0, 0, 1});
    m_shapes->drawRect({60, 0}, {100, 30}, kEdgeF, 2);
    m_shapes->drawSegment({120, 10}, {200, 10}, 4, kFillF);
    m_shapes->drawSolidCircle({160, 120}, 20, kEdgeF);
    m_shapes->drawCircle({60, 120}, 30, 32, kFillF, 3);
    engine::RefPtr<engine::Node> root = engine::Node::create();
    DrawNode* backdrop = DrawNode::create();
    // A white backdrop makes the black rectangle visible. It is added before the shapes so that
    // they are drawn over it.
    backdrop->drawSolidRect({0, 0}, {256, 192}, {1, 1, 1, 1});
    root->addChild(backdrop);
    root->addChild(m_shapes);
    render(root);
    const engine::Color4B white{255, 255, 255, 255};
    struct Probe {
        const char* why;
        Vec2 point;
        engine::Color4B expected;
    } probes[] = {
        {"black filled rectangle", {30, 25}, {0, 0, 0, 255}},
        {"right of it", {55, 25}, white},
        {"outline edge", {70, 11}, kEdge},
        {"inside the outline", {90, 25}, white},
        {"on the segment", {170, 20}, kFill},
        {"beside the segment", {170, 26}, white},
        {"inside the solid circle", {175, 135}, kEdge},
        {"ring of the outlined circle", {100, 130}, kFill},
        {"inside the ring", {70, 130}, white},
    };
    for (const Probe& p : probes) {
        Rgba got = at(p.point.x, p.point.y);
        EXPECT_TRUE(near(got, p.expected)) << p.why << ": " << describe(got);
    }
}

TEST_F(DrawNodeTest, ShapesTakeTheNodesOpacityAndColourAndClearEmptiesThem) {
    // White leaves the node's colour unchanged when the two are multiplied. With blue at opacity
    // 128 over black, the blue channel becomes 255 * 128 / 255 = 128.
    m_shapes->drawSolidRect({10, 10}, {50, 50}, {1, 1, 1, 1});
    m_shapes->setColor({0, 0, 255});
    m_shapes->setOpacity(128);
    expectProbes({{"tinted and half transparent over black", {30, 30}, {0, 0, 128, 255}}});
    // One filled rectangle is two triangles.
    EXPECT_EQ(m_shapes->getTriangleCount(), 2u);
    m_shapes->clear();
    EXPECT_EQ(m_shapes->getTriangleCount(), 0u);
    // Rendering again shows that the cleared shapes are gone from the picture too, not just from
    // the count.
    expectProbes({{"cleared", {30, 30}, kBack}});
}

}  // namespace
}  // namespace render_test
