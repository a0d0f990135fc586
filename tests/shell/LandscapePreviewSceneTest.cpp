/*
 * Plays the built-in landscape without a window, driven by one simulated sensor, until the session
 * is finished or the sensor has been put down. SetUp prepares files, sprite sheets, the bridge
 * factory and the listener before a test creates its scene. Two clocks are involved: the scene
 * advances by the stage's frames, while sensor outputs come in real time from the bridge's thread,
 * so the tests alternate batches of frames with short sleeps. The second fixture changes one
 * thing, starting with the sensor not held.
 */
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "platform/kiv/SimulatedKivBridge.h"
#include "shell/ui/LandscapePreviewScene.h"
#include "shell/app/ZindleApplication.h"
#include "support/TempDir.h"

#include <engine/base/FileUtils.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/render/Sprite.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The built-in landscape played from start to end by a calm simulated player on the headless stage.
class LandscapePreviewSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(std::string(ZINDLE_BINARY_DIR) + "/data");
        files.setSearchPaths(ZindleApplication::searchPaths());
        // The writable path is a temporary folder, so whatever the session saves stays apart from
        // a real player's data.
        files.setWritablePath(dir.path());

        // The sheets have to be loaded before a scene is created, because its sprites take their
        // pictures from this shared cache.
        for (const char* sheet : ZindleApplication::gameSheets()) engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet);
        Corvane::SimulatedKivBridgeSettings settings;
        Corvane::SimulatedKivSensor sensor;
        sensor.kivID = 1;
        sensor.name = "Kiv Blue";
        settings.sensors = {sensor};
        // A virtual call is fine here because SetUp runs on the finished object; from the base
        // constructor it would miss the derived fixture's answer.
        settings.held = held();
        settings.outputIntervalMs = 2;
        settings.discoveryIntervalMs = 2;
        settings.connectDelayMs = 2;
        settings.seed = 3;
        engine::MainThreadQueue::getInstance().clear();
        Corvane::KivSdk::setBridgeFactory([settings] { return std::make_unique<Corvane::SimulatedKivBridge>(settings); });
        KivInterface::getInstance(KivListener::GetInstance());
        KivDataManager::GetInstance()->SetDifficultyLevel(0);
    }
    void TearDown() override {
        // The listener is taken off while the interface still exists, and the factory is reset
        // after the interface has been released.
        KivInterface::getInstance()->removeEventListener(KivListener::GetInstance());
        KivInterface::releaseInstance();
        Corvane::KivSdk::setBridgeFactory({});
        engine::MainThreadQueue::getInstance().clear();
    }

    // Whether the simulated player holds the sensor from the start.
    virtual bool held() const { return true; }

    TempDir dir{"preview"};
};

class LandscapePreviewSpaceKeyTest : public LandscapePreviewSceneTest {
protected:
    bool held() const override { return false; }
};

TEST_F(LandscapePreviewSceneTest, ASessionTurnsWinterIntoSummerAndEndsWithAScore) {
    engine::testing::StageOptions options;
    options.frameSize = engine::Size(1366, 768);
    // A local stage is destroyed when the test body ends, before TearDown releases the sensor
    // interface, so no scene is left running without it.
    engine::testing::Stage stage(options);
    LandscapePreviewScene::Options previewOptions;
    auto* scene = LandscapePreviewScene::createScene(previewOptions);
    auto* preview = dynamic_cast<LandscapePreviewScene*>(scene->getChildren().at(0));
    ASSERT_NE(preview, nullptr);
    stage.run(scene);

    // Every image box holds its picture; winter pieces start shown, summer ones hidden.
    const auto winter = stage.findAll([](const engine::Node* n) { return n->getTag() == 10 && dynamic_cast<const engine::Sprite*>(n); });
    const auto summer = stage.findAll([](const engine::Node* n) { return n->getTag() == 12 && dynamic_cast<const engine::Sprite*>(n); });
    ASSERT_FALSE(winter.empty());
    ASSERT_FALSE(summer.empty());
    EXPECT_GT(winter.front()->getOpacity(), 0);

    // Sensor outputs come from the bridge's own thread every 2 ms; a second of frames runs per
    // output or so, the pace of a real sensor.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The limit is real time, so a session that stops making progress fails after a minute instead
    // of hanging; the message then says how far it got.
    while (!preview->isFinished() && std::chrono::steady_clock::now() < deadline) {
        stage.stepFrames(60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(preview->isFinished()) << "relaxation reached " << preview->getCumulativeRelaxation();
    // Three more seconds of scene time let the ending play out before the score text and the
    // summer pieces are read.
    stage.step(3.0f);

    // Ten is the goal of the session, the same figure the scene shows in its "0.0 / 10" line.
    EXPECT_GE(preview->getCumulativeRelaxation(), 10.0f);
    const SessionData* session = KivDataManager::GetInstance()->GetKivDataForKivID(preview->getSensorId())->GetSessionData();
    EXPECT_GT(session->GetScore(), 0.0);
    EXPECT_GT(session->numRelaxEvents, 0);
    int shownSummer = 0;
    for (const auto* node : summer) shownSummer += node->getDisplayedOpacity() > 0 ? 1 : 0;
    EXPECT_GT(shownSummer, 0) << "summer pieces fade in by the end";
    char expected[64];
    // The format rounds to a whole number, so a score of 812.4 is looked for as "812"; the scene's
    // text has to round in the same way.
    std::snprintf(expected, sizeof expected, "Session complete: score %.0f", session->GetScore());
    EXPECT_NE(stage.findByText(expected), nullptr) << "the score is shown";
}

// In a window the player holds the simulated sensor with Space: relaxation grows only while held.
TEST_F(LandscapePreviewSpaceKeyTest, RelaxationGrowsOnlyWhileSpaceIsHeld) {
    engine::testing::Stage stage;
    auto* scene = LandscapePreviewScene::createScene({});
    auto* preview = dynamic_cast<LandscapePreviewScene*>(scene->getChildren().at(0));
    stage.run(scene);
    // One round is 60 frames, a second of scene time, followed by 2 ms of real time for the
    // sensor's thread. Twenty such seconds therefore take far less than twenty real ones.
    auto runFor = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            stage.stepFrames(60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    runFor(20);
    // The id is -1 until a sensor has been connected. Checking it first shows that the zero
    // relaxation below comes from nobody holding the sensor and not from a missing one.
    ASSERT_NE(preview->getSensorId(), -1) << "the sensor is found and connected";
    EXPECT_FLOAT_EQ(preview->getCumulativeRelaxation(), 0.0f) << "nobody holds the sensor yet";
    EXPECT_NE(stage.findByText("Relaxation 0.0 / 10   (hold the Kiv: Space)"), nullptr);

    stage.pressKey(engine::KeyCode::Space);
    runFor(40);
    const float whileHeld = preview->getCumulativeRelaxation();
    EXPECT_GT(whileHeld, 0.0f);

    stage.releaseKey(engine::KeyCode::Space);
    // Outputs already on their way when the key goes up may still count, so five seconds pass
    // before the reference value is taken. The 30 seconds after it must then add nothing.
    runFor(5);
    const float released = preview->getCumulativeRelaxation();
    runFor(30);
    EXPECT_FLOAT_EQ(preview->getCumulativeRelaxation(), released) << "put down, the session is paused";
}

}  // namespace
