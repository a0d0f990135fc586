/*
 * Checks the placing rules of engine::ui::arrange against boxes worked out by hand. Nodes of known
 * size are put under a scene or container, a rule moves them inside an area, and their boxes are
 * read back and compared. Y grows upwards, so stacking from the top means falling y values. Most
 * tests run on the shared UiStageTest scene and clear or detach their nodes between cases; the
 * last one starts a stage of its own for each window shape.
 */
#include "UiStage.h"

#include <engine/scene/Label.h>
#include <engine/scene/Node.h>
#include <engine/ui/Arrange.h>
#include <engine/ui/Text.h>

#include <string>

namespace {

namespace arrange = engine::ui::arrange;
using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;

// A node of `size` with an anchor and scale of its own: placing goes by its box, whatever they are.
Node* box(engine::Node* parent, Size size, Vec2 anchor = {0.5f, 0.5f}, float scale = 1) {
    Node* node = Node::create();
    node->setContentSize(size);
    node->setAnchorPoint(anchor);
    node->setScale(scale);
    node->setPosition({333, 444});  // anywhere: the rule moves it
    parent->addChild(node);
    return node;
}

// The expected box is in the coordinates of the node's parent, with its origin at the lower-left
// corner. `what` names the case, since a failure is reported at these lines and not at the
// caller's.
void expectBox(const Node* node, Rect expected, const std::string& what) {
    const Rect got = arrange::boxOf(node);
    EXPECT_NEAR(got.getMinX(), expected.getMinX(), 0.01f) << what;
    EXPECT_NEAR(got.getMinY(), expected.getMinY(), 0.01f) << what;
    EXPECT_NEAR(got.size.width, expected.size.width, 0.01f) << what;
    EXPECT_NEAR(got.size.height, expected.size.height, 0.01f) << what;
}

using ArrangeTest = UiStageTest;

TEST_F(ArrangeTest, APinnedBoxSitsOnItsSpotMovedInwardsWhateverItsAnchorAndScale) {
    const Rect area(100, 50, 400, 300);  // x 100..500, y 50..350
    struct Case {
        const char* spot;
        Vec2 at;
        Vec2 corner;  // where a 40 x 20 box's lower-left corner goes with 10 / 5 inwards
    };
    // For top right, x = 500 - 40 - 10 = 450 and y = 350 - 20 - 5 = 325. For the centre, x = 100 +
    // (400 - 40) / 2 = 280 and y = 50 + (300 - 20) / 2 = 190, with the inward move ignored on both
    // axes.
    const Case cases[] = {
        {"bottom left", arrange::BOTTOM_LEFT, {110, 55}},
        {"top right", arrange::TOP_RIGHT, {450, 325}},
        {"top", arrange::TOP, {280, 325}},         // centred across: no inward move there
        {"left", arrange::LEFT, {110, 190}},       // centred up
        {"centre", arrange::CENTRE, {280, 190}},
        {"bottom right", arrange::BOTTOM_RIGHT, {450, 55}},
    };
    for (const Case& c : cases) {
        for (const auto& [anchor, scale] : {std::pair{Vec2(0.5f, 0.5f), 1.0f}, std::pair{Vec2(0, 1), 2.0f},
                                            std::pair{Vec2(1, 0), 0.5f}}) {
            // The same 40 x 20 on screen, whatever size and scale give it.
            Node* node = box(scene, {40 / scale, 20 / scale}, anchor, scale);
            arrange::pin(node, area, c.at, {10, 5});
            expectBox(node, {c.corner, {40, 20}}, std::string(c.spot) + ", scale " + std::to_string(scale));
            // The rule has to reach the spot by moving the node; changing the anchor would upset
            // whatever else relies on it.
            EXPECT_EQ(node->getAnchorPoint(), anchor) << "a node keeps its anchor";
            node->removeFromParent();
        }
    }
}

TEST_F(ArrangeTest, AColumnStacksFromTheTopWithItsSpacingAndAHiddenNodeTakesNoRoom) {
    const Rect area(0, 0, 300, 500);
    struct Case {
        const char* align;
        float alignX;
        float x[3];  // left edges of the 100-, 200- and 50-wide boxes
    };
    // Each box is aligned by its own width: centred, the 200-wide one starts at (300 - 200) / 2 =
    // 50, and to the right at 300 - 200 = 100.
    const Case cases[] = {
        {"left", 0, {0, 0, 0}},
        {"centred", 0.5f, {100, 50, 125}},
        {"right", 1, {200, 100, 250}},
    };
    for (const Case& c : cases) {
        Node* a = box(scene, {100, 40}, {0, 0});
        // If it took room, the boxes after it would drop by its height and one more gap, 90 + 10 =
        // 100.
        Node* hidden = box(scene, {300, 90});
        hidden->setVisible(false);
        Node* b = box(scene, {100, 30}, {1, 1}, 2);  // 200 x 60 on screen
        Node* d = box(scene, {50, 20});
        // Tops and gaps run down from 500: 500 - 40 = 460, then 460 - 10 - 60 = 390, then 390 - 10
        // - 20 = 360. That last lower edge is also the result, so a caller can go on below it. The
        // null entry is skipped like the hidden node.
        const float bottom = arrange::column({a, hidden, nullptr, b, d}, area, 10, c.alignX);
        expectBox(a, {c.x[0], 460, 100, 40}, c.align);
        expectBox(b, {c.x[1], 390, 200, 60}, c.align);
        expectBox(d, {c.x[2], 360, 50, 20}, c.align);
        EXPECT_FLOAT_EQ(bottom, 360) << c.align;
        scene->removeAllChildren();
    }
}

TEST_F(ArrangeTest, ARowAndASpreadShareTheWidthAsTheirRuleSays) {
    const Rect area(0, 100, 600, 80);
    Node* a = box(scene, {100, 40});
    Node* b = box(scene, {200, 80}, {0, 1});
    Node* c = box(scene, {60, 20});

    struct Case {
        const char* how;
        float alignX;
        float alignY;
        float x[3];
        float y[3];
    };
    // Centred, the row starts at (600 - 380) / 2 = 110, and the next boxes at 110 + 100 + 10 = 220
    // and 220 + 200 + 10 = 430. Upwards each box is aligned alone in 100..180: the 40-high one
    // sits at 100 + (80 - 40) / 2 = 120, or at 180 - 40 = 140 for the top.
    const Case rows[] = {
        // 100 + 10 + 200 + 10 + 60 = 380 wide.
        {"centred", 0.5f, 0.5f, {110, 220, 430}, {120, 100, 130}},
        {"left, bottom", 0, 0, {0, 110, 320}, {100, 100, 100}},
        {"right, top", 1, 1, {220, 330, 540}, {140, 100, 160}},
    };
    for (const Case& r : rows) {
        // The result is the width taken, gaps included, whatever the alignment. The same three
        // nodes serve every case because each call places them afresh.
        EXPECT_FLOAT_EQ(arrange::row({a, b, c}, area, 10, r.alignX, r.alignY), 380) << r.how;
        expectBox(a, {r.x[0], r.y[0], 100, 40}, r.how);
        expectBox(b, {r.x[1], r.y[1], 200, 80}, r.how);
        expectBox(c, {r.x[2], r.y[2], 60, 20}, r.how);
    }

    // Three shares of 200: each centred in its own.
    arrange::spread({a, b, c}, area, 0.5f);
    // 600 / 3 = 200 each, whatever the box widths: the first starts at (200 - 100) / 2 = 50, the
    // second fills 200..400, and the third starts at 400 + (200 - 60) / 2 = 470.
    expectBox(a, {50, 120, 100, 40}, "spread");
    expectBox(b, {200, 100, 200, 80}, "spread");
    expectBox(c, {470, 130, 60, 20}, "spread");
}

TEST_F(ArrangeTest, AFlowWrapsBeforeCrossingTheRightEdgeAndAlignsEachLine) {
    const Rect area(0, 0, 250, 400);
    struct Case {
        const char* what;
        std::vector<float> widths;
        std::vector<Vec2> corners;  // where each 20-high box's lower-left corner goes
        float bottom;
    };
    // Each line is centred on its own: 210 wide starts at (250 - 210) / 2 = 20, a lone 100 at 75.
    // The second line lies at 380 - 5 - 20 = 355. A 300-wide node starts at (250 - 300) / 2 = -25,
    // sticking out equally on both sides.
    const Case cases[] = {
        {"all on one line, centred", {50, 60, 40}, {{40, 380}, {100, 380}, {170, 380}}, 380},
        // 100 + 10 + 100 + 10 + 100 = 320 > 250: the third goes to a second line, 5 below.
        {"wraps once", {100, 100, 100}, {{20, 380}, {130, 380}, {75, 355}}, 355},
        {"a node wider than the area stands alone", {300, 40}, {{-25, 380}, {105, 355}}, 355},
    };
    for (const Case& c : cases) {
        std::vector<Node*> nodes;
        for (float width : c.widths) nodes.push_back(box(scene, {width, 20}));
        EXPECT_FLOAT_EQ(arrange::flow(nodes, area, 10, 5, 0.5f), c.bottom) << c.what;
        for (size_t i = 0; i < nodes.size(); ++i) {
            expectBox(nodes[i], {c.corners[i], {c.widths[i], 20}}, std::string(c.what) + ", node " + std::to_string(i));
        }
        scene->removeAllChildren();
    }
    // Mixed heights on a line share its middle.
    Node* tall = box(scene, {50, 40});
    Node* small = box(scene, {50, 10});
    arrange::flow({tall, small}, area, 10, 5, 0);
    // The line is as high as its tallest node, 360..400, so the 10-high one sits at 360 + (40 -
    // 10) / 2 = 375.
    expectBox(tall, {0, 360, 50, 40}, "the tall one");
    expectBox(small, {60, 375, 50, 10}, "the small one, on the tall one's middle");
}

TEST_F(ArrangeTest, AContainerWrappedAroundAWrappingRowHoldsItExactly) {
    // A row of pieces that wraps in 250, inside a container centred under y = 500.
    Node* container = Node::create();
    // Anchored at its top centre, the container grows down and to both sides once it gets a size.
    container->setAnchorPoint({0.5f, 1});
    container->setPosition({400, 500});
    scene->addChild(container);
    std::vector<Node*> pieces;
    for (float width : {100.0f, 100.0f, 100.0f}) pieces.push_back(box(container, {width, 20}));
    // Large enough to swell the container visibly if its bounds were counted.
    Node* hidden = box(container, {900, 900});
    hidden->setVisible(false);
    pieces.push_back(hidden);
    arrange::flow(pieces, {0, 0, 250, 1000}, 10, 5, 0);
    // The flow left the lines at y = 980 and 955, under the top of the 1000-high area. Wrapping
    // shifts the pieces so that the lowest edge is 0, which brings the first line to 25, and sizes
    // the container to 20 + 5 + 20 = 45 high.
    arrange::wrap(container, pieces);
    EXPECT_EQ(container->getContentSize(), Size(210, 45)) << "two lines of 210 and 100, 5 apart; the hidden one left out";
    expectBox(pieces[0], {0, 25, 100, 20}, "first line, in the container");
    expectBox(pieces[2], {0, 0, 100, 20}, "second line");
    // x = 400 - 210 / 2 = 295 and y = 500 - 45 = 455.
    expectBox(container, {295, 455, 210, 45}, "the container, still centred under its anchor");
    EXPECT_EQ(arrange::boundsOf({}), Rect()) << "nothing bounds nothing";
}

TEST_F(ArrangeTest, TextFitsItsBoxByWrappingThenShrinkingAndNeverGrows) {
    const std::string longText = "one two three four five six seven eight nine ten eleven twelve";
    struct Case {
        const char* what;
        std::string text;
        Size box;
        bool wraps;
        bool shrinks;
    };
    // A height of 0 means no limit, so the last text may wrap but must not shrink.
    const Case cases[] = {
        {"fits already", "short", {400, 100}, false, false},
        {"too wide: wraps and its lines fit", longText, {200, 400}, true, false},
        {"too wide and then too tall: shrinks too", longText, {200, 30}, true, true},
        {"one line, no height limit", longText, {200, 0}, true, false},
    };
    for (const Case& c : cases) {
        for (bool widget : {false, true}) {
            const std::string what = std::string(c.what) + (widget ? ", text widget" : ", label");
            Node* text = widget ? static_cast<Node*>(engine::ui::Text::create(c.text, "", 20))
                                : static_cast<Node*>(engine::Label::createWithTTF(c.text, "", 20));
            scene->addChild(text);
            // Measured before fitting, as the one-line size that the results are compared with.
            const Size natural = arrange::boxOf(text).size;
            const float scale = arrange::fitText(text, c.box);
            const Size fitted = arrange::boxOf(text).size;
            EXPECT_LE(fitted.width, c.box.width + 0.01f) << what;
            if (c.box.height > 0) {
                EXPECT_LE(fitted.height, c.box.height + 0.01f) << what;
            }
            // Content size leaves scale out, so a greater height here can come from wrapping but
            // not from shrinking.
            EXPECT_EQ(text->getContentSize().height > natural.height, c.wraps) << what;
            EXPECT_EQ(scale < 1, c.shrinks) << what;
            EXPECT_LE(scale, 1) << what;
            if (!c.wraps) {
                EXPECT_FLOAT_EQ(fitted.width, natural.width) << what << ": a text that fits keeps its width";
            }
            text->removeFromParent();
        }
    }
    // A plain node is only shrunk, keeping its proportions.
    Node* picture = box(scene, {400, 100});
    // The tighter side decides: 200 / 400 = 0.5 across against 200 / 100 = 2 up.
    EXPECT_FLOAT_EQ(arrange::fit(picture, {200, 200}), 0.5f);
    // The origin is taken from the picture itself, so this checks its size alone.
    expectBox(picture, {arrange::boxOf(picture).origin, {200, 50}}, "a picture");
    EXPECT_FLOAT_EQ(arrange::fit(picture, {1000, 1000}), 0.5f) << "never grows back";
}

// Uses no fixture, because each window size needs its own stage. The visible height stays 768 and
// the width follows the window's proportions: 1600 x 900 gives 768 * 1600 / 900 = 1365.33.
TEST(ArrangeVisibleAreaTest, ThingsPinnedToTheVisibleAreaFollowTheWindowsShape) {
    for (const auto& [frame, width] : {std::pair{Size(1024, 768), 1024.0f}, std::pair{Size(1792, 768), 1792.0f},
                                       std::pair{Size(1600, 900), 1365.33f}}) {
        engine::testing::StageOptions options;
        options.frameSize = frame;
        engine::testing::Stage stage(options);
        engine::Scene* scene = engine::Scene::create();
        stage.run(scene);
        const Rect visible = arrange::visibleArea();
        EXPECT_NEAR(visible.size.width, width, 0.01f);
        EXPECT_FLOAT_EQ(visible.size.height, 768);
        Node* skip = box(scene, {120, 40});
        arrange::pin(skip, visible, arrange::BOTTOM_RIGHT, {20, 23});
        // The left edge is width - 20 - 120 = width - 140.
        expectBox(skip, {width - 140, 23, 120, 40}, "the bottom-right button at " + std::to_string(int(frame.width)));
        // The room left under a heading at the top.
        const Rect room = arrange::below(arrange::inset(visible, 10, 10), 700);
        // The inset takes 10 off every side, then the top is lowered to 700; the bottom edge stays
        // at 10.
        EXPECT_FLOAT_EQ(room.getMaxY(), 700);
        EXPECT_FLOAT_EQ(room.getMinY(), 10);
        EXPECT_NEAR(room.size.width, width - 20, 0.01f);
    }
}

}  // namespace
