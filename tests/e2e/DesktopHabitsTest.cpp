// What a Linux desktop expects of the program, seen from outside as a player meets it: one copy
// per data folder, a clear word and status 2 without a display, and a cloud that cannot be
// trusted named as such.
#include "CloudTestServer.h"
#include "ZindleProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Reads the whole file again every 50 ms until the text turns up, since another process is still
// writing it. The steady clock keeps the limit unaffected by changes to the system time. False
// means the time ran out; with 0 seconds the file is not read at all.
bool waitForText(const std::string& file, const std::string& text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (readWholeFile(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// googletest builds a new fixture for each test, so each works in a TempDir object of its own.
// home() and player() only name folders below it and create nothing.
class DesktopHabitsTest : public ::testing::Test {
protected:
    TempDir dir{"desktop-habits"};
    std::string home() const { return dir.path() + "/home"; }
    std::string player() const { return dir.path() + "/player"; }
    // Settings that name no cloud the game would start: these tests are about the program itself.
    std::string offlineConfig() {
        const std::string path = dir.path() + "/offline.json";
        // The temporary stream is closed at the end of this statement, so the settings are fully
        // written before a program is started with the returned path.
        std::ofstream(path) << R"({"cloud": {"apiBaseUrl": "https://127.0.0.1:9/kivcloud/v2", "clientKey": "k"},
                                  "kiv": {"bridge": "simulated"}})";
        return path;
    }
};

TEST_F(DesktopHabitsTest, ASecondCopyOnTheSameDataFolderSaysSoAndEndsWithOne) {
    fs::create_directories(home());
    // The order matters: index 4 is the value after --data-dir, which the run with another folder
    // overwrites below.
    const std::vector<std::string> args = {"--headless", "--config", offlineConfig(), "--data-dir", player()};
    auto firstArgs = args;
    // Long enough to hold the folder while the other copies come and go; kill() ends this one
    // early.
    firstArgs.insert(firstArgs.end(), {"--seconds", "120"});
    ZindleProcess first(ZINDLE_EXE, firstArgs, headlessEnvironment(home()));
    const std::string firstLog = dir.path() + "/first.log";
    ASSERT_TRUE(first.start(firstLog));
    // The second copy may start only once the first is up, or the two would race for the folder
    // and either could be refused.
    ASSERT_TRUE(waitForText(firstLog, "view:", 30)) << readWholeFile(firstLog);

    // Runs without --seconds, so it has to end by itself because the folder is taken.
    ZindleProcess second(ZINDLE_EXE, args, headlessEnvironment(home()));
    const std::string secondLog = dir.path() + "/second.log";
    ASSERT_TRUE(second.start(secondLog));
    EXPECT_EQ(second.wait(30000), 1);
    EXPECT_NE(readWholeFile(secondLog).find("Zindle is already running for " + player()), std::string::npos)
        << readWholeFile(secondLog);
    EXPECT_TRUE(first.running()) << "the first copy plays on";

    // Another data folder is another player: that one starts.
    auto otherArgs = args;
    otherArgs[4] = dir.path() + "/other-player";
    otherArgs.insert(otherArgs.end(), {"--seconds", "1"});
    ZindleProcess other(ZINDLE_EXE, otherArgs, headlessEnvironment(home()));
    ASSERT_TRUE(other.start(dir.path() + "/other.log"));
    EXPECT_EQ(other.wait(60000), 0) << readWholeFile(dir.path() + "/other.log");

    // A copy that dies leaves no lock behind: the kernel lets go of it.
    first.kill();
    auto thirdArgs = args;
    thirdArgs.insert(thirdArgs.end(), {"--seconds", "1"});
    ZindleProcess third(ZINDLE_EXE, thirdArgs, headlessEnvironment(home()));
    ASSERT_TRUE(third.start(dir.path() + "/third.log"));
    EXPECT_EQ(third.wait(60000), 0) << readWholeFile(dir.path() + "/third.log");
}

TEST_F(DesktopHabitsTest, WithoutADisplayItSuggestsHeadlessAndEndsWithTwo) {
    fs::create_directories(home());
    auto environment = headlessEnvironment(home());
    // No display of any kind, and no off-screen driver asked for by name.
    environment["SDL_VIDEODRIVER"] = "";
    environment["DISPLAY"] = "";
    environment["WAYLAND_DISPLAY"] = "";
    // Runs without --headless, the option the message is expected to suggest.
    ZindleProcess zindle(ZINDLE_EXE, {"--config", offlineConfig(), "--data-dir", player()}, environment);
    const std::string log = dir.path() + "/zindle.log";
    ASSERT_TRUE(zindle.start(log));
    EXPECT_EQ(zindle.wait(30000), 2) << readWholeFile(log);
    const std::string said = readWholeFile(log);
    EXPECT_NE(said.find("no display"), std::string::npos) << said;
    EXPECT_NE(said.find("--headless"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(player() + "/cacheSettings.db")) << "nothing was started";
}

TEST_F(DesktopHabitsTest, WithoutASoundDeviceOneLineSaysTheMusicIsSilent) {
    // With the error code, a missing /dev/snd gives an empty range instead of an exception, and
    // the test goes on. ALSA names its playback and capture devices like pcmC0D0p, and rfind at
    // position 0 is a prefix test for them; controlC0 or timer alone does not cause a skip.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/snd", ec)) {
        if (entry.path().filename().string().rfind("pcmC", 0) == 0) GTEST_SKIP() << "this machine has a sound card";
    }
    // A fresh runtime folder holds no socket of a sound server, so one running on the desktop is
    // not found through it.
    fs::create_directories(home() + "/run");
    auto environment = headlessEnvironment(home());
    environment["SDL_AUDIODRIVER"] = "";
    environment["PULSE_SERVER"] = "";
    environment["XDG_RUNTIME_DIR"] = home() + "/run";
    ZindleProcess zindle(ZINDLE_EXE, {"--headless", "--seconds", "2", "--config", offlineConfig(), "--data-dir", player()},
                         environment);
    const std::string log = dir.path() + "/zindle.log";
    ASSERT_TRUE(zindle.start(log));
    EXPECT_EQ(zindle.wait(60000), 0) << readWholeFile(log);
    const std::string said = readWholeFile(log);
    EXPECT_NE(said.find("the music stays silent"), std::string::npos) << said;
    EXPECT_EQ(said.find("ALSA"), std::string::npos) << "none of the sound library's own complaints:\n" << said;
}

// In a real window (an X server of the test's own): the window comes back at the size it was left.
TEST_F(DesktopHabitsTest, TheWindowComesBackAtTheSizeItWasLeft) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
    fs::create_directories(home());
    // With -displayfd 1 the server picks a free display number itself and writes it to standard
    // output, which is read from the log below; a fixed number could clash with a running server.
    ZindleProcess xvfb("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    const std::string xlog = dir.path() + "/xvfb.log";
    ASSERT_TRUE(xvfb.start(xlog));
    std::string display;
    // At most 400 rounds of 50 ms, about 20 seconds.
    for (int i = 0; i < 400 && display.empty(); ++i) {
        std::istringstream lines(readWholeFile(xlog));
        for (std::string line; std::getline(lines, line);) {
            // Only a line made of digits alone is the number: "99" becomes ":99", while other
            // messages in the log are passed over.
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) display = ":" + line;
        }
        if (display.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(display.empty()) << readWholeFile(xlog);
    auto environment = headlessEnvironment(home());
    environment["SDL_VIDEODRIVER"] = "x11";
    environment["DISPLAY"] = display;
    const std::string placement = home() + "/.local/state/zindle/window";
    // The leading space in size makes the width match as a whole number, so " 900 640 0" is not
    // found in "40 60 1900 640 0". The position is not compared.
    const struct {
        const char* before;  // "" : no file yet
        const char* size;    // width and height kept at the end
    } cases[] = {
        {"", " 1024 768 0"},
        {"40 60 900 640 0", " 900 640 0"},
        {"40 60 90 64 0", " 1024 768 0"},  // too small to play in: the game's own size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // The previous case has left its own file here, which must not set the size for this one.
        fs::remove(placement);
        if (*c.before) {
            fs::create_directories(fs::path(placement).parent_path());
            std::ofstream(placement) << c.before << "\n";
        }
        ZindleProcess zindle(ZINDLE_EXE, {"--seconds", "2", "--config", offlineConfig(), "--data-dir", player()}, environment);
        const std::string log = dir.path() + "/window.log";
        ASSERT_TRUE(zindle.start(log));
        ASSERT_EQ(zindle.wait(60000), 0) << readWholeFile(log);
        const std::string kept = readWholeFile(placement);
        EXPECT_NE(kept.find(c.size), std::string::npos) << kept;
    }
}

// A sign-in against a cloud the game cannot trust names the certificate; a cloud that does not
// answer at all stays a matter of the connection.
TEST_F(DesktopHabitsTest, AnUntrustedCloudIsReportedAsACertificateFault) {
    CloudTestServer cloud;
    ASSERT_TRUE(cloud.start());
    // Another authority than the one that signed the cloud's certificate.
    const std::string strangerCa = dir.path() + "/stranger";
    // system() gives 0 only if the script succeeded, so failing to make the certificates stops the
    // test here instead of looking like a refused cloud.
    ASSERT_EQ(std::system((std::string(ZINDLE_SOURCE_DIR) + "/tools/cloud/make-dev-certs.sh '" + strangerCa + "' >/dev/null")
                              .c_str()),
              0);
    // The order matters: cloud-down stops the server and nothing starts it again, so it has to
    // stay last. Each case also names a text that must not appear, so that one fault is not
    // reported as the other.
    const struct {
        const char* name;
        std::string caFile;
        bool cloudUp;
        const char* expected;
        const char* notExpected;
    } cases[] = {
        {"stranger-ca", strangerCa + "/ca.pem", true, "@MEDABLE_ERR_CLOUD_CERTIFICATE", "@MEDABLE_ERR_NO_INTERNET_CONNECTION"},
        {"cloud-down", cloud.caFile(), false, "@MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE", "@MEDABLE_ERR_CLOUD_CERTIFICATE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.cloudUp) cloud.stop();
        const std::string config = dir.path() + "/" + c.name + ".json";
        // Both cases take the address from the same server object; they differ in the CA file and
        // in whether that server still runs.
        std::ofstream(config) << R"({"cloud": {"apiBaseUrl": ")" << cloud.baseUrl() << R"(/kivcloud/v2", "clientKey": ")"
                              << CloudTestServer::kClientKey << R"(", "caFile": ")" << c.caFile << R"("},
            "kiv": {"bridge": "simulated"}})";
        const std::string script = dir.path() + "/" + c.name + ".txt";
        // The case's texts are joined into the script, so stranger-ca gets "wait-text
        // @MEDABLE_ERR_CLOUD_CERTIFICATE 30" and, at the end, "expect-no-text
        // @MEDABLE_ERR_NO_INTERNET_CONNECTION". The absence is checked last, once the expected
        // message is there; before the sign-in it would prove nothing.
        std::ofstream(script) << R"(
wait-text @APP_SKIP_LOWER 30
tap @APP_SKIP_LOWER
wait-scene GuideInfoScene 20
tap @APP_SKIP
wait-text @APP_QUICK_START_SKIP 5
tap @APP_OK
wait-scene SignInScene 20
tap @MEDABLE_SIGNIN_EMAIL
type "ann@example.com"
tap @MEDABLE_SIGNIN_PASSWORD
type "Calm2024river"
tap @MEDABLE_SIGNIN_SIGN_IN
wait-text )" << c.expected << R"( 30
screenshot sign-in-refused
expect-no-text )" << c.notExpected << "\n";
        // A folder for each case, so nothing the first run stored there reaches the second and the
        // same script fits both. The name hides the fixture's player().
        const std::string player = dir.path() + "/player-" + c.name;
        const std::string shots = std::string(ZINDLE_BINARY_DIR) + "/e2e-certificate/" + c.name;
        fs::create_directories(shots);
        ZindleProcess zindle(ZINDLE_EXE,
                             {"--headless", "--config", config, "--data-dir", player, "--script", script, "--screenshots",
                              shots},
                             headlessEnvironment(home()));
        const std::string log = dir.path() + "/" + c.name + ".log";
        ASSERT_TRUE(zindle.start(log));
        EXPECT_EQ(zindle.wait(120000), 0) << readWholeFile(log);
    }
}

}  // namespace
