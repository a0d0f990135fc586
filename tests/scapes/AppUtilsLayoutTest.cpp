/*
 * Checks how AppUtils::updateNodeContentSize works out a node's size from its children. Each table
 * row builds a parent with the listed children, runs the call and compares the resulting size.
 */
#include "shell/ui/AppUtils.h"

#include <engine/scene/Node.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AppUtilsLayoutTest, ContentSizeIsTheBoxOfTheChildrenAndTheOrigin) {
    struct Child {
        engine::Vec2 position;
        engine::Size size;
        engine::Vec2 anchor{0, 0};
        float scale = 1;
    };
    struct Case {
        const char* why;
        std::vector<Child> children;
        engine::Size expected;
    };
    // The expected size spans the children's boxes joined with the point (0, 0). A child at (-10,
    // -5) sized 20 by 10 reaches from -10 to 10 and from -5 to 5, so the origin adds nothing and
    // the size stays 20 by 10.
    const std::vector<Case> cases = {
        {"no children", {}, {0, 0}},
        {"the origin is always inside", {{{10, 20}, {30, 40}}}, {40, 60}},
        {"left of and below the origin", {{{-10, -5}, {20, 10}}}, {20, 10}},
        {"wholly below and left", {{{-50, -60}, {10, 10}}}, {50, 60}},
        {"two children side by side", {{{0, 0}, {30, 40}}, {{30, 0}, {30, 40}}}, {60, 40}},
        {"one above another", {{{0, 0}, {30, 40}}, {{15, 40}, {10, 10}}}, {30, 50}},
        {"anchors are not counted", {{{10, 20}, {30, 40}, {0.5f, 0.5f}}}, {40, 60}},
        {"scales are not counted", {{{10, 20}, {30, 40}, {0, 0}, 3}}, {40, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        engine::RefPtr<engine::Node> node(engine::Node::create());
        node->setContentSize({999, 999});  // replaced, not grown
        for (const Child& wanted : c.children) {
            auto* child = engine::Node::create();
            child->setPosition(wanted.position);
            child->setContentSize(wanted.size);
            child->setAnchorPoint(wanted.anchor);
            child->setScale(wanted.scale);
            node->addChild(child);
        }
        AppUtils::updateNodeContentSize(node.get());
        EXPECT_EQ(node->getContentSize(), c.expected);
    }
    // A null node has to be accepted; getting past this call is the whole check.
    AppUtils::updateNodeContentSize(nullptr);
}

}  // namespace
