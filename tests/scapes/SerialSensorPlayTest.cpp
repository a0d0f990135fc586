// The play scene with a real serial board (the device simulator on a pseudo-terminal): pulling
// its cable shows the disconnect screen within a second, and plugging it back in lets the session
// go on to its end.
#include "PlayStage.h"

#include "platform/SensorSimProcess.h"
#include "platform/kiv/SerialKivBridge.h"
#include "scapes/ui/PauseMenu.h"
#include "scapes/ui/PlaySceneBase.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

class SerialSensorPlayTest : public PlayStage {
protected:
    void SetUp() override {
        PlayStage::SetUp();
        board = std::make_unique<SensorSimProcess>((boardDir / "board").string(),
                                                   std::vector<std::string>{"--held", "--rate", "32"});
        ASSERT_FALSE(board->path().empty());
        // The simulated sensor gives way to the serial bridge, as `zindle --sensor serial:PATH`.
        KivInterface::getInstance()->removeEventListener(KivListener::GetInstance());
        KivInterface::releaseInstance();
        engine::MainThreadQueue::getInstance().clear();
        Corvane::SerialKivBridgeSettings settings;
        settings.ports = {board->link()};
        settings.scanSystemPorts = false;
        settings.probeMs = 1000;
        Corvane::KivSdk::setBridgeFactory([settings] { return std::make_unique<Corvane::SerialKivBridge>(settings); });
        KivInterface* kiv = KivInterface::getInstance(KivListener::GetInstance());
        kivID = Corvane::SerialKivBridge::idForKey("path:" + board->link());
        AppUtils::setLocalSetting("kivid", std::to_string(kivID));
        kiv->discoverKivs();
        ASSERT_TRUE(program->pumpUntil([&] {
            int found = 0;
            kiv->getNumDiscoveredKivs(found);
            return found == 1;
        }));
        kiv->connectKiv(kivID);
        ASSERT_TRUE(program->pumpUntil([&] {
            bool connected = false;
            return kiv->isKivConnected(kivID, connected) == KivResultSuccess && connected;
        }));
        kiv->requestStartStream(kivID);
    }

    // Frames at the pace of the clock, as a board streams in real time, until `done` holds; false
    // after `seconds`.
    bool inRealTime(const std::function<bool()>& done, double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        auto last = Clock::now();
        while (Clock::now() < until) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            const auto now = Clock::now();
            stage->step(std::chrono::duration<float>(now - last).count());
            last = now;
        }
        return done();
    }

    TempDir boardDir{"serial-play"};
    std::unique_ptr<SensorSimProcess> board;
    int kivID = -1;
};

TEST_F(SerialSensorPlayTest, PullingTheCableShowsTheDisconnectScreenWithinASecondAndPluggingItInGoesOn) {
    play("SessionScene");
    auto* scene = layer<PlaySceneBase>();
    ASSERT_NE(scene, nullptr);
    const auto status = [&] { return scene->getPauseMenu()->getStatus(); };
    // Playing: outputs arrive once a second of the clock.
    ASSERT_FALSE(inRealTime([] { return false; }, 4));
    ASSERT_EQ(status(), PauseMenu::Closed) << "held, connected: no menu";

    const auto pulled = Clock::now();
    board->send("unplug");
    ASSERT_TRUE(inRealTime([&] { return status() != PauseMenu::Closed; }, 3));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pulled).count(), 1000);
    ASSERT_TRUE(inRealTime([&] { return status() == PauseMenu::Open; }, 3));
    EXPECT_NE(shownText("APP_UNEXPECTED_KIV_DISCON"), nullptr) << "the disconnect screen, not the pause";

    board->send("plug");
    ASSERT_FALSE(board->readLine(3000).empty());
    ASSERT_TRUE(inRealTime([&] { return status() == PauseMenu::Closed; }, 30))
        << "the session asks the board back and goes on";
    EXPECT_EQ(layer<PlaySceneBase>(), scene) << "the same session";
}

}  // namespace
