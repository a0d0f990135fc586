/*
 * Checks an action that changes a node's content size over time, by stepping the stage and
 * measuring the node midway and after the end.
 */
#include "AccountUiStage.h"

#include "cloud/ui/SizeTo.h"

#include <engine/scene/Node.h>

namespace {

class SizeToTest : public AccountUiStage {};

TEST_F(SizeToTest, GrowsFromTheSizeAtStartToTheEndSize) {
    auto* panel = engine::Node::create();
    panel->setContentSize({100, 50});
    scene->addChild(panel);
    panel->runAction(Medable::SizeTo::create(1.0f, {300, 150}));
    // Halfway, the width is 100 + 200 / 2 = 200 and the height 50 + 100 / 2 = 100; the tolerances
    // allow for frame timing.
    stage->step(0.5f);
    EXPECT_NEAR(panel->getContentSize().width, 200, 5);
    EXPECT_NEAR(panel->getContentSize().height, 100, 3);
    stage->step(0.6f);
    EXPECT_FLOAT_EQ(panel->getContentSize().width, 300);
    EXPECT_FLOAT_EQ(panel->getContentSize().height, 150);
}

TEST_F(SizeToTest, CloneStartsFromItsOwnTargetAndThereIsNoReverse) {
    // Held by a RefPtr because only its clone is run, and the original is still needed for the
    // last check.
    engine::RefPtr<Medable::SizeTo> action = Medable::SizeTo::create(0.2f, {40, 40});
    auto* other = engine::Node::create();
    other->setContentSize({10, 10});
    scene->addChild(other);
    other->runAction(action->clone());
    stage->step(0.3f);
    EXPECT_FLOAT_EQ(other->getContentSize().width, 40);
    EXPECT_EQ(action->reverse(), nullptr);
}

}  // namespace
