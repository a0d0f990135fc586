/*
 * Renders small trees of coloured layouts and reads single pixels back to check where backgrounds
 * and children land. Each test builds its own root, hangs layouts below it, draws the tree with
 * render() and samples the picture with at(). Sizes, positions and clipping must be set before the
 * render, because the samples come from that picture.
 */
#include <engine/ui/Layout.h>

#include "RenderFixture.h"

namespace render_test {
namespace {

using engine::Color3B;
using engine::Color4B;
using engine::ui::Layout;

const Color4B kRed(255, 0, 0, 255);
const Color4B kBlue(0, 0, 255, 255);
const Color4B kBlack(0, 0, 0, 255);

// Sets the type as well as the colour, since a layout with no background type draws nothing. The
// result is a raw pointer, which the tests add below a root held in a RefPtr.
Layout* solid(const engine::Size& size, const Color3B& colour, uint8_t opacity = 255) {
    Layout* layout = Layout::create();
    layout->setContentSize(size);
    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    layout->setBackGroundColor(colour);
    layout->setBackGroundColorOpacity(opacity);
    return layout;
}

class LayoutTest : public RenderTest {};

TEST_F(LayoutTest, BackgroundFillsTheContentRectangleAtItsOpacity) {
    engine::RefPtr<engine::Node> root = engine::Node::create();
    Layout* panel = solid({100, 60}, Color3B(255, 0, 0));
    panel->setPosition(40, 40);  // placed by its lower-left corner
    root->addChild(panel);
    Layout* faint = solid({40, 40}, Color3B(255, 0, 0), 128);
    faint->setPosition(180, 40);
    root->addChild(faint);
    Layout* bare = Layout::create();  // no background type: draws nothing
    bare->setContentSize({40, 40});
    bare->setPosition(180, 120);
    root->addChild(bare);
    render(root);

    struct Case { float x, y; Color4B want; const char* why; };
    // The panel covers x 40 to 140 and y 40 to 100, so (139, 99) is one unit inside its corner and
    // (90, 101) one above its top. Over black the faint square gives 255 × 128 / 255 = 128 red.
    const Case cases[] = {
        {41, 41, kRed, "just inside the lower-left corner"},
        {139, 99, kRed, "just inside the upper-right corner"},
        {39, 41, kBlack, "left of the panel"},
        {90, 101, kBlack, "above the panel"},
        {200, 60, Color4B(128, 0, 0, 255), "half opacity blends over the black"},
        {200, 140, kBlack, "a layout without a background type"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(near(at(c.x, c.y), c.want)) << c.why << ": " << describe(at(c.x, c.y));
    }
}

TEST_F(LayoutTest, ClippingCutsChildrenAtTheEdgesOnlyWhenAsked) {
    for (const bool clipping : {true, false}) {
        SCOPED_TRACE(clipping ? "clipping" : "not clipping");
        engine::RefPtr<engine::Node> root = engine::Node::create();
        Layout* frame = solid({100, 60}, Color3B(255, 0, 0));
        frame->setPosition(60, 60);
        frame->setClippingEnabled(clipping);
        root->addChild(frame);
        // A child twice the frame's size, hanging out on every side.
        Layout* inner = solid({200, 120}, Color3B(0, 0, 255));
        inner->setPosition(-50, -30);
        frame->addChild(inner);
        render(root);

        EXPECT_TRUE(near(at(110, 90), kBlue)) << "inside the frame the child shows";
        EXPECT_TRUE(near(at(61, 61), kBlue));
        const Color4B outside = clipping ? kBlack : kBlue;
        // The child spans x 10 to 210 and y 30 to 150, the frame only 60 to 160 and 60 to 120.
        // Each point is inside the child but past a different side of the frame.
        for (const engine::Vec2 p : {engine::Vec2(40, 90), engine::Vec2(180, 90), engine::Vec2(110, 50),
                                     engine::Vec2(110, 130)}) {
            EXPECT_TRUE(near(at(p.x, p.y), outside)) << "(" << p.x << ", " << p.y << "): " << describe(at(p.x, p.y));
        }
    }
}

}  // namespace
}  // namespace render_test
