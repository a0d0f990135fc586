#include "AccountUiStage.h"

#include "cloud/ui/BusyBox.h"

#include <engine/scene/Sprite.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Text.h>

#include <cmath>
#include <string>
#include <vector>

using Medable::BusyBox;

namespace {

class BusyBoxTest : public AccountUiStage {
protected:
    std::vector<int> spokeOpacities(BusyBox* box) const {
        std::vector<int> values;
        for (int j = 0; j < BusyBox::SPOKES; ++j) values.push_back(box->getSpoke(j)->getOpacity());
        return values;
    }
};

// A tenth of a second per frame makes the closing phases fall on whole frames.
class SlowFrameBusyBoxTest : public BusyBoxTest {
protected:
    engine::testing::StageOptions options() const override {
        engine::testing::StageOptions o;
        o.frameTime = 0.1f;
        return o;
    }
};

TEST_F(BusyBoxTest, RequestCloseHoldsThenFadesThenCallsBackOnce) {
    int calls = 0;
    engine::RefPtr<BusyBox> box;
    box = BusyBox::create("Signing in", [&] {
        ++calls;
        box->close();
    });
    scene->addChild(box.get());
    box->requestClose();

    // Sampled each frame: full for the first half second, then falling to 0 by one second.
    float t = 0;
    int lastOpacity = 255;
    while (box->getParent() && t < 2.0f) {
        stage->stepFrames(1);
        t += 1.0f / 60;
        if (!box->getParent()) break;
        const int opacity = box->getBackground()->getOpacity();
        if (t < 0.5f - 1e-3f) {
            EXPECT_EQ(opacity, 255) << "at " << t;
        }
        EXPECT_LE(opacity, lastOpacity) << "at " << t;
        lastOpacity = opacity;
        if (t < 1.0f - 1e-3f) {
            EXPECT_EQ(calls, 0) << "at " << t;
        }
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastOpacity, 0);
    EXPECT_GE(t, 1.0f);
    EXPECT_LT(t, 1.1f);
}

TEST_F(SlowFrameBusyBoxTest, CallbackRunsTheFrameAfterTheFadeEndsAndRepeatsUntilRemoved) {
    int calls = 0;
    BusyBox* box = BusyBox::create("Uploading", [&] { ++calls; });
    scene->addChild(box);
    box->requestClose();
    // Frame 1 starts the close (t = 0); frame 6 reaches t = 0.5, frame 11 t = 1.0.
    stage->stepFrames(6);
    EXPECT_EQ(box->getBackground()->getOpacity(), 255);
    stage->stepFrames(1);
    // (1 - 2 x 0.1) x 255, truncated after summing float frame times
    EXPECT_NEAR(box->getBackground()->getOpacity(), 204, 1);
    stage->stepFrames(4);
    EXPECT_EQ(box->getBackground()->getOpacity(), 0);
    EXPECT_EQ(calls, 0);  // asked for in the update, run at the next action step
    stage->stepFrames(1);
    EXPECT_EQ(calls, 1);
    // A callback that does not remove the box is asked again every frame.
    stage->stepFrames(2);
    EXPECT_EQ(calls, 3);
    box->close();
    stage->stepFrames(2);
    EXPECT_EQ(calls, 3);
}

TEST_F(SlowFrameBusyBoxTest, WithoutCallbackTheBoxRemovesItself) {
    engine::RefPtr<BusyBox> box = BusyBox::create("Saving", nullptr);
    scene->addChild(box.get());
    box->requestClose();
    stage->stepFrames(12);
    EXPECT_EQ(box->getParent(), nullptr);
}

TEST_F(SlowFrameBusyBoxTest, SpinnerStepsOncePerFrameAfterATenthOfASecond) {
    BusyBox* box = BusyBox::create("Connecting", nullptr);
    scene->addChild(box);
    EXPECT_EQ(spokeOpacities(box), std::vector<int>(12, 255));
    // The first frame of 0.1 s is not "more than 0.1 s": still all opaque.
    stage->stepFrames(1);
    EXPECT_EQ(spokeOpacities(box), std::vector<int>(12, 255));
    stage->stepFrames(1);
    const std::vector<int> first = {255, 222, 190, 157, 125, 92, 60, 60, 60, 60, 60, 60};
    EXPECT_EQ(spokeOpacities(box), first);
    EXPECT_EQ(box->getCounter(), 1);
    stage->stepFrames(1);
    std::vector<int> second = {60, 255, 222, 190, 157, 125, 92, 60, 60, 60, 60, 60};
    EXPECT_EQ(spokeOpacities(box), second);
}

TEST_F(BusyBoxTest, LongFramesStillStepTheSpinnerOnlyOnce) {
    BusyBox* box = BusyBox::create("Connecting", nullptr);
    scene->addChild(box);
    stage->stepFrames(1);
    // One frame of half a second: one step, not five.
    box->update(0.5f);
    EXPECT_EQ(box->getCounter(), 1);
    box->update(0.05f);
    EXPECT_EQ(box->getCounter(), 1);
}

TEST_F(BusyBoxTest, LayoutSizesTheBoxAndTheSpokes) {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    BusyBox* box = BusyBox::create("Loading", {200, 10, 10}, nullptr);
    scene->addChild(box);
    const float width = visible.width * 0.6f;
    const float radius = visible.height * 0.051f;
    EXPECT_NEAR(box->getBackground()->getContentSize().width, width, 0.01f);
    EXPECT_NEAR(box->getBackground()->getContentSize().height, visible.height * 0.3f, 0.01f);
    for (int j = 0; j < BusyBox::SPOKES; ++j) {
        SCOPED_TRACE(j);
        engine::Sprite* spoke = box->getSpoke(j);
        EXPECT_FLOAT_EQ(spoke->getRotation(), 30.0f * j);
        EXPECT_EQ(spoke->getColor(), engine::Color3B(200, 10, 10));
        // Each spoke reaches from 0.45 r to r from the indicator's centre.
        EXPECT_NEAR(spoke->getContentSize().width * spoke->getScaleX(), 0.55f * radius, 0.01f);
        const engine::Vec2 fromCentre(spoke->getPositionX() - radius, spoke->getPositionY() - radius);
        EXPECT_NEAR(std::hypot(fromCentre.x, fromCentre.y), 0.45f * radius, 0.01f);
    }
    // Spoke 3 points straight down: angle -90 degrees.
    EXPECT_NEAR(box->getSpoke(3)->getPositionX(), radius, 0.01f);
    EXPECT_NEAR(box->getSpoke(3)->getPositionY(), radius - 0.45f * radius, 0.01f);
}

TEST_F(BusyBoxTest, SetMessageKeepsTheBoxSize) {
    BusyBox* box = BusyBox::create("Wait", nullptr);
    scene->addChild(box);
    const engine::Size before = box->getBackground()->getContentSize();
    std::string longer;
    for (int i = 0; i < 30; ++i) longer += "Still waiting for the cloud. ";
    box->setMessage(longer);
    EXPECT_NE(stage->findByText(longer), nullptr);
    EXPECT_EQ(box->getBackground()->getContentSize().width, before.width);
    EXPECT_EQ(box->getBackground()->getContentSize().height, before.height);
}

TEST_F(BusyBoxTest, DestroyingTheBoxGivesTheGameScaleBack) {
    BusyBox* box = BusyBox::create("Wait", nullptr);
    scene->addChild(box);
    EXPECT_FLOAT_EQ(contentScale(), 2.0f);
    box->close();
    // The box dies when the frame's pool lets go of it.
    stage->stepFrames(1);
    EXPECT_FLOAT_EQ(contentScale(), 1.0f);
}

}  // namespace
