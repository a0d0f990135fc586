// A chapter of the journey with a real skin-conductance board: zindle-sensor-sim on a
// pseudo-terminal each, through the serial bridge (`zindle --sensor serial`). The wizard finds two
// boards, the player picks one up (the simulator's grab) and the wizard takes the one held; a
// session is played on its signal to the results, stored and uploaded.
#include "PlayerMachine.h"
#include "platform/SensorSimProcess.h"
#include "platform/kiv/SerialKivBridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

const char* const SIGN_IN = R"(
log "step: sign-in"
wait-scene SignInScene 60
tap @MEDABLE_SIGNIN_EMAIL
type "{EMAIL}"
tap @MEDABLE_SIGNIN_PASSWORD
type "{PASSWORD}"
tap @MEDABLE_SIGNIN_SIGN_IN
wait-scene MainMenuScene 60
)";

const char* const FIRST_START = R"(
wait-text @APP_SKIP_LOWER 60
tap @APP_SKIP_LOWER
wait-scene GuideInfoScene 20
key Right
sleep 1
key Right
sleep 1
key Right
wait-text @APP_CONTINUE 10
tap @APP_CONTINUE
)";

// The wizard with two boards: the player holds the second and tells them apart by its disc, which
// clears on the board in the hand; then a session on the built-in level with that board.
const char* const BOARDS = R"(
log "step: the wizard looks for the boards"
tap @APP_NEW_SESSION
wait-text @KIV_CONN_START 20
sleep 1
screenshot boards-setup
tap @KIV_CONN_START
wait-text @KIV_CONN_MULTIPLE_KIVS 60
sleep 1
screenshot two-boards-found
tap @KIV_CONN_NEXT
wait-text @KIV_CONN_KIV_SELECTION 20
log "step: pick the second board up"
wait-file "{DIR}/grabbed" 20
sleep 3
screenshot first-board-not-held
tap @KIV_CONN_NO
sleep 3
screenshot held-board-clears
tap @KIV_CONN_YES
wait-text @KIV_CONN_SUCCESS 20
sleep 1
screenshot board-connected
tap @KIV_CONN_NEXT
wait-scene LevelSelectionScene 20
log "step: a session on the board's signal"
tap @APP_CONTINUE
wait-scene SessionScene 30
sleep 5
screenshot playing-with-board
wait-scene-tapping SessionResultsScene @MEDABLE_BUTTON_RETRY 300
sleep 2
screenshot board-results
)";

bool waitForLog(const std::string& file, const std::string& text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (readWholeFile(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(SerialSensorJourneyTest, TheWizardTakesTheBoardInTheHandAndASessionIsPlayedOnItsSignal) {
    PlayerMachine machine("e2e-serial-journey");
    // Two boards on the table, found on the ports the settings name.
    const std::string table = machine.scratchDir() + "/gsr-table";
    const std::string desk = machine.scratchDir() + "/gsr-desk";
    machine.setKivExtra(R"( "serial": {"ports": [")" + table + R"(", ")" + desk +
                        R"("], "scanSystemPorts": false, "probeMs": 1500},)");
    ASSERT_TRUE(machine.startCloud());
    CloudTestServer& cloud = machine.cloud();
    ASSERT_TRUE(registerAccount(cloud, PlayerMachine::kEmail, PlayerMachine::kPassword));
    // The first start on this machine: the guide, then the sign-in from a new location.
    std::string location = std::string(FIRST_START) + SIGN_IN;
    location.replace(location.rfind("MainMenuScene"), 13, "VerificationScene");
    auto first = machine.play("00-location", location);
    ASSERT_TRUE(first.playedThrough()) << first.message << first.log;
    ASSERT_TRUE(verifyLocation(cloud, PlayerMachine::kEmail, PlayerMachine::kPassword,
                               machine.storedSetting("fingerprint"), cloud.lastMailedCode(PlayerMachine::kEmail)));

    SensorSimProcess tableBoard(table, {"--name", "Table Board", "--phase", "stress"});
    SensorSimProcess deskBoard(desk, {"--name", "Desk Board", "--phase", "relax"});
    ASSERT_FALSE(tableBoard.path().empty());
    ASSERT_FALSE(deskBoard.path().empty());
    auto zindle = machine.launch("12-serial-boards", std::string(SIGN_IN) + BOARDS, {"--sensor", "serial"});
    ASSERT_NE(zindle, nullptr);
    const std::string log = machine.scratchDir() + "/12-serial-boards.log";
    ASSERT_TRUE(waitForLog(log, "script: step: pick the second board up", 180)) << readWholeFile(log);
    deskBoard.send("grab");
    std::ofstream(machine.scratchDir() + "/grabbed") << "yes\n";
    const int status = zindle->wait(600000);
    EXPECT_EQ(status, 0) << readWholeFile(log);

    int stored = 0;
    int uploaded = 0;
    ASSERT_TRUE(machine.exportSessions(&stored, &uploaded));
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(uploaded, 1) << "the session reached the cloud";
    EXPECT_EQ(machine.storedSetting("kivid"), std::to_string(Corvane::SerialKivBridge::idForKey("path:" + desk))) << "the board in the hand is the saved sensor";
    machine.writeJourneyIndex();
}

}  // namespace
