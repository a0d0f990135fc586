// What both play scenes show around their landscape: the saved sensor's icon with its lights.
#include "PlayStage.h"

#include "connection/ui/KivSprite.h"
#include "platform/kiv/KivBridge.h"
#include "scapes/ui/PauseMenu.h"
#include "scapes/ui/PlaySceneBase.h"

#include <engine/scene/Sprite.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

struct IconCase {
    const char* level;  // "SessionScene" for the built-in level, else the pack
    float xFromCentre;  // the built-in level places it from the centre, a pack from the left edge
    bool fromCentre;
    int z;
};

class PlaySceneIconTest : public PlayStage, public ::testing::WithParamInterface<IconCase> {
protected:
    void SetUp() override {
        PlayStage::SetUp();
        if (std::string(GetParam().level) != "SessionScene") installPack(GetParam().level);
    }
};

TEST_P(PlaySceneIconTest, ShowsTheSavedSensorWithItsLights) {
    play(GetParam().level);
    auto* scene = layer<PlaySceneBase>();
    ASSERT_NE(scene, nullptr);
    KivSprite* icon = scene->getKivSprite();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getParent(), scene);
    EXPECT_EQ(icon->getLocalZOrder(), GetParam().z);
    EXPECT_EQ(icon->getKivID(), kKivID) << "the saved sensor";
    EXPECT_TRUE(icon->isConnected());
    EXPECT_FLOAT_EQ(icon->getScale(), 0.5f);
    const float w = engine::Director::getInstance()->getVisibleSize().width;
    const float x = GetParam().fromCentre ? w / 2 + GetParam().xFromCentre : GetParam().xFromCentre;
    EXPECT_FLOAT_EQ(icon->getPositionX(), x);
    EXPECT_FLOAT_EQ(icon->getPositionY(), icon->getContentSize().height / 4 + 10);

    // The held sensor's outputs reach the icon: its lights come up.
    EXPECT_EQ(icon->getLightLevel(), 0.0f);
    EXPECT_TRUE(runUntil([&] { return icon->getLightLevel() == 1.0f; }, 30));
}

// The black overlay fades out over the first second and is then not drawn; the closed pause
// menu is not drawn either. Both cover the screen exactly when shown, never many times over.
TEST_P(PlaySceneIconTest, FullScreenLayersCoverTheScreenOnceAndOnlyWhenSeen) {
    play(GetParam().level);
    auto* scene = layer<PlaySceneBase>();
    ASSERT_NE(scene, nullptr);
    const engine::Size screen = engine::Director::getInstance()->getVisibleSize();
    engine::Sprite* overlay = scene->getFadeOverlay();
    ASSERT_NE(overlay, nullptr);
    const engine::Rect box = overlay->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), 0, 0.5f);
    EXPECT_NEAR(box.getMinY(), 0, 0.5f);
    EXPECT_NEAR(box.getMaxX(), screen.width, 0.5f);
    EXPECT_NEAR(box.getMaxY(), screen.height, 0.5f);
    stage->step(0.5f);
    EXPECT_NEAR(overlay->getOpacity(), 128, 8);
    EXPECT_TRUE(overlay->isVisible());
    stage->step(0.6f);
    EXPECT_EQ(overlay->getOpacity(), 0);
    EXPECT_FALSE(overlay->isVisible()) << "faded out, it is not drawn";
    EXPECT_FALSE(scene->getPauseMenu()->isVisible()) << "the closed menu is not drawn";
}

// The top reached while the sensor is down: the end waits through the open and the closing
// menu, its second counting meanwhile, and comes on the very frame the menu is closed.
TEST_P(PlaySceneIconTest, TheEndWaitsForThePauseMenuToClose) {
    play(GetParam().level);
    auto* scene = layer<PlaySceneBase>();
    ASSERT_NE(scene, nullptr);
    PauseMenu* menu = scene->getPauseMenu();
    Corvane::KivSdk::kivGetBridge()->setHeld(false);
    ASSERT_TRUE(runUntil([&] { return menu->getStatus() == PauseMenu::Open; }, 30));
    scene->setCumulativeRelaxationForTest(10.0f);
    std::vector<int> waitedThrough;
    auto note = [&] {
        if (waitedThrough.empty() || waitedThrough.back() != menu->getStatus()) waitedThrough.push_back(menu->getStatus());
    };
    for (int frame = 0; frame < 120; ++frame) {  // two seconds, twice what the end needs
        stage->stepFrames(1);
        note();
        ASSERT_FALSE(scene->isFinished()) << "ended under the open menu";
    }
    Corvane::KivSdk::kivGetBridge()->setHeld(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (menu->getStatus() != PauseMenu::Closed) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the menu never closed";
        ASSERT_FALSE(scene->isFinished()) << "ended while the menu was " << menu->getStatus();
        stage->stepFrames(1);
        note();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the sensor's outputs come in
    }
    EXPECT_TRUE(scene->isFinished()) << "the frame the menu closed ends the session";
    EXPECT_EQ(waitedThrough, (std::vector<int>{PauseMenu::Open, PauseMenu::Closing, PauseMenu::Closed}));
}

INSTANTIATE_TEST_SUITE_P(Levels, PlaySceneIconTest,
                         ::testing::Values(IconCase{"SessionScene", -460, true, 200},
                                           IconCase{"mountain", 60, false, PlaySceneBase::Z_SENSOR}),
                         [](const ::testing::TestParamInfo<IconCase>& param) { return std::string(param.param.level); });

}  // namespace
