// The soak: sessions played one after another in the real zindle while zindle-cloud fails at
// random (drops before and after the answer, 500s, 408s, time-outs, HTML error pages) and zindle is
// killed at random moments. In the end every session stored on the machine is in the cloud, once:
// twice only where the cloud stored an upload and withheld its answer, as no client can know.
//
// ZINDLE_SOAK_SESSIONS sets how many sessions (10 by default; the long run is 200, see the
// ZINDLE_LONG_SOAK option), ZINDLE_SOAK_SEED the random sequence (the default one meets, in ten
// sessions, drops, error statuses and kills).
#include "PlayerMachine.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

// Game time runs this much faster than the clock, and the sensor speaks as often: a session
// takes seconds. The limits of the scripts' waits are the clock's seconds.
constexpr int TIME_SCALE = 10;
constexpr int SESSIONS_PER_START = 3;

const char* const SIGN_IN = R"(
log "step: sign-in"
wait-scene SignInScene 60
tap "#emailBox"
clear
type "{EMAIL}"
tap @MEDABLE_SIGNIN_PASSWORD
type "{PASSWORD}"
tap @MEDABLE_SIGNIN_SIGN_IN
wait-scene MainMenuScene 60
)";

// A session from the main menu back to it; a failed upload's box is answered with Retry.
const char* const SESSION = R"(
log "step: session"
tap @APP_NEW_SESSION
wait-scene LevelSelectionScene 30
tap @APP_CONTINUE
wait-scene SessionScene 30
hold Space
wait-scene-tapping SessionResultsScene @MEDABLE_BUTTON_RETRY 120
release Space
log "session-made"
tap @APP_BACK
wait-scene MainMenuScene 30
)";

int environmentNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

bool waitForFileText(const std::string& file, const std::string& text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (readWholeFile(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The account, this machine's location and the sensor, with the cloud behaving.
void setUpPlayer(PlayerMachine& machine) {
    CloudTestServer& cloud = machine.cloud();
    const std::string email = PlayerMachine::kEmail;
    ASSERT_TRUE(registerAccount(cloud, email, PlayerMachine::kPassword));
    // The first start: the companion app's offer and the guide come before the sign-in.
    std::string location = std::string(R"(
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
)") + SIGN_IN;
    location.replace(location.rfind("MainMenuScene"), 13, "VerificationScene");
    const std::vector<std::string> fast = {"--time-scale", std::to_string(TIME_SCALE)};
    auto first = machine.play("00-location", location, fast);
    if (!first.playedThrough()) ADD_FAILURE() << "the new location was not asked for: " << first.message;
    EXPECT_EQ(first.status, 0) << first.log;
    ASSERT_TRUE(verifyLocation(cloud, email, PlayerMachine::kPassword, machine.storedSetting("fingerprint"),
                               cloud.lastMailedCode(email)));
    auto sensor = machine.play("00-sensor", std::string(SIGN_IN) + R"(
tap @APP_NEW_SESSION
wait-text @KIV_CONN_START 20
tap @KIV_CONN_START
wait-text @KIV_CONN_MULTIPLE_KIVS 30
tap @KIV_CONN_NEXT
wait-text @KIV_CONN_KIV_SELECTION 10
tap @KIV_CONN_YES
wait-text @KIV_CONN_SUCCESS 10
tap @KIV_CONN_NEXT
wait-scene LevelSelectionScene 10
)", fast);
    ASSERT_TRUE(sensor.playedThrough()) << sensor.message;
    EXPECT_EQ(sensor.status, 0) << sensor.log;
}

TEST(SoakTest, SessionsThroughCloudFaultsAndKillsReachTheCloudOnceEach) {
    const int wanted = environmentNumber("ZINDLE_SOAK_SESSIONS", 10);
    const uint32_t seed = static_cast<uint32_t>(environmentNumber("ZINDLE_SOAK_SEED", 7));
    const auto began = std::chrono::steady_clock::now();
    PlayerMachine machine("e2e-soak");
    machine.setKivExtra(R"( "outputIntervalMs": 100,)");
    ASSERT_TRUE(machine.startCloud());
    CloudTestServer& cloud = machine.cloud();
    const std::string email = PlayerMachine::kEmail;

    ASSERT_NO_FATAL_FAILURE(setUpPlayer(machine));
    const std::vector<std::string> fast = {"--time-scale", std::to_string(TIME_SCALE)};

    std::mt19937 random(seed);
    int made = 0, starts = 0, kills = 0, retries = 0;
    const std::string faultModes = "&hangMs=3000&failModes=drop:before,drop:after,500,408,timeout:after,html502,html200:after";
    while (made < wanted && starts < 4 * wanted) {
        const int sessions = std::min(SESSIONS_PER_START, wanted - made);
        const std::string run = "run-" + std::to_string(starts);
        const std::string faultsOn = machine.scratchDir() + "/" + run + "-faults.txt";
        std::string script = std::string(SIGN_IN) + "log \"step: signed-in\"\nwait-file \"" + faultsOn + "\" 120\n";
        for (int i = 0; i < sessions; ++i) script += SESSION;
        ++starts;
        // Signing in is not what this soaks: it happens with the cloud behaving, then the faults start.
        cloud.admin("/admin/reset");
        auto zindle = machine.launch(run, script, {"--time-scale", std::to_string(TIME_SCALE)});
        ASSERT_NE(zindle, nullptr);
        const std::string log = machine.scratchDir() + "/" + run + ".log";
        ASSERT_TRUE(waitForFileText(log, "script: step: signed-in", 120)) << readWholeFile(log);
        // Each start meets its own sequence of faults.
        ASSERT_NE(cloud.admin("/admin/misbehave?failRate=0.35&seed=" + std::to_string(seed + starts) + faultModes), "");
        std::ofstream(faultsOn) << "on\n";
        // Two starts in five end with a kill somewhere in their sessions.
        if (std::uniform_int_distribution<int>(0, 4)(random) < 2) {
            const int afterMs = std::uniform_int_distribution<int>(500, 6000 * sessions)(random);
            const int status = zindle->wait(afterMs);
            if (status == -1) ++kills;  // still running at the moment: wait() killed it
        } else {
            EXPECT_EQ(zindle->wait(300000), 0) << readWholeFile(log);
        }
        const std::string text = readWholeFile(log);
        made += static_cast<int>(count(text, "script: session-made"));
        retries += static_cast<int>(count(text, "script: answered"));
    }
    ASSERT_GE(made, wanted) << "sessions made in " << starts << " starts";

    // The cloud behaves again; the next start sends what is left.
    cloud.admin("/admin/reset");
    int stored = 0, uploaded = 0;
    ASSERT_TRUE(machine.exportSessions(&stored, &uploaded));
    const std::string done = machine.scratchDir() + "/drained.txt";
    auto last = machine.launch("last-start", std::string(SIGN_IN) + "wait-file \"" + done + "\" 180\n", fast);
    ASSERT_NE(last, nullptr);
    long total = 0, distinct = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline &&
           !(cloud.sessionCounts(email, &total, &distinct) && distinct >= stored)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::ofstream(done) << "done\n";
    EXPECT_EQ(last->wait(60000), 0);
    ASSERT_TRUE(machine.exportSessions(&stored, &uploaded));
    ASSERT_TRUE(cloud.sessionCounts(email, &total, &distinct));

    // The stand-in counts each route's requests, and those it failed before they took effect or
    // after (stored, but the answer lost or spoilt). A session the cloud stored while its answer
    // was lost is sent again by any client that cannot know: only those may be there twice.
    const long received = cloud.requestCount("POST /c_kiv_sessions");
    const long faultedBefore = cloud.requestCount("POST /c_kiv_sessions fault-before");
    const long faultedAfter = cloud.requestCount("POST /c_kiv_sessions fault-after");
    const std::string serverLog = readWholeFile(cloud.serverLog());
    const size_t statusFaults = count(serverLog, "POST /kivcloud/v2/c_kiv_sessions 500") +
                                count(serverLog, "POST /kivcloud/v2/c_kiv_sessions 408") +
                                count(serverLog, "POST /kivcloud/v2/c_kiv_sessions 502");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("soak: %d sessions made in %d starts (%d killed, %d failed uploads retried from their box), %d stored "
                "on the machine, %d with the cloud's id; the cloud received %ld session uploads, failed %ld before they "
                "took effect and %ld after (%zu of them with a 500, 408 or 502); it holds %ld sessions, %ld distinct; "
                "%.0f s\n",
                made, starts, kills, retries, stored, uploaded, received, faultedBefore, faultedAfter, statusFaults, total,
                distinct, seconds);
    EXPECT_GE(stored, made) << "every session whose results showed is stored";
    EXPECT_EQ(uploaded, stored) << "every stored session knows its cloud id";
    EXPECT_EQ(distinct, stored) << "none lost";
    EXPECT_LE(total - distinct, faultedAfter) << "none twice but those whose answer the cloud withheld";
    EXPECT_GT(faultedBefore + faultedAfter, 0) << "the faults happened";
}

// The player's data folder on a small disk of its own (a tmpfs), which a filler file fills to the
// last byte on demand. Mounting needs root: without it the test is skipped.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& dir) : m_dir(dir) {
        // What the folder holds moves onto the new disk.
        const std::string kept = dir + ".before";
        std::filesystem::rename(dir, kept);
        std::filesystem::create_directories(dir);
        m_mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=32m,mode=0700") == 0;
        if (m_mounted) std::filesystem::copy(kept, dir, std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(kept);
    }
    ~SmallDisk() {
        if (!m_mounted) return;
        ::umount2(m_dir.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Writes until the disk has no byte left.
    void fill() {
        std::FILE* out = std::fopen((m_dir + "/filler").c_str(), "ab");
        if (!out) return;
        std::setvbuf(out, nullptr, _IONBF, 0);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
        }
        while (std::fputc('f', out) != EOF) {
        }
        std::fclose(out);
    }
    void free() { std::filesystem::remove(m_dir + "/filler"); }

private:
    std::string m_dir;
    bool m_mounted = false;
};

// A session finished on a full disk is told as such and never called kept; zindle killed while the
// message shows loses nothing that was stored, and the cloud's copy comes back at the next sign-in;
// with room again, Retry keeps it, and the cloud holds every session once.
TEST(SoakTest, AFullDiskIsToldAndAKillMeanwhileLosesNothingStored) {
    PlayerMachine machine("e2e-full-disk");
    machine.setKivExtra(R"( "outputIntervalMs": 100,)");
    ASSERT_TRUE(machine.startCloud());
    CloudTestServer& cloud = machine.cloud();
    const std::string email = PlayerMachine::kEmail;
    ASSERT_NO_FATAL_FAILURE(setUpPlayer(machine));
    const std::vector<std::string> fast = {"--time-scale", std::to_string(TIME_SCALE)};
    auto stored = machine.play("01-stored", std::string(SIGN_IN) + SESSION, fast);
    ASSERT_TRUE(stored.playedThrough()) << stored.message << stored.log;

    SmallDisk disk(machine.playerDir());
    if (!disk.mounted()) GTEST_SKIP() << "a disk of its own needs root";
    // A session on a full disk, told as it is; the message that it was kept never shows.
    const std::string told = std::string(SIGN_IN) + R"(
tap @APP_NEW_SESSION
wait-scene LevelSelectionScene 30
tap @APP_CONTINUE
wait-scene SessionScene 30
hold Space
wait-text @MEDABLE_ERR_SESSION_NOT_STORED_DISK_FULL 120
release Space
expect-no-text @MEDABLE_SESSION_UPLOAD_OFFLINE
log "told-disk-full"
)";
    struct Case {
        const char* why;
        bool retryWithRoom;  // else zindle is killed while the message shows
        int localAfter;
    };
    const Case cases[] = {
        {"killed while the message shows", false, 2},
        {"the disk has room again and the player taps Retry", true, 3},
    };
    int chapter = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string run = "0" + std::to_string(++chapter) + "-full";
        const std::string freed = machine.scratchDir() + "/" + run + "-freed.txt";
        std::string script = told;
        if (c.retryWithRoom) {
            script += "wait-file \"" + freed + "\" 120\ntap @MEDABLE_BUTTON_RETRY\nwait-scene SessionResultsScene 60\n"
                      "log \"retried\"\nquit\n";
        } else {
            script += "wait-file \"" + freed + ".never\" 600\n";
        }
        disk.fill();
        auto zindle = machine.launch(run, script, fast);
        ASSERT_NE(zindle, nullptr);
        const std::string log = machine.scratchDir() + "/" + run + ".log";
        ASSERT_TRUE(waitForFileText(log, "script: told-disk-full", 240)) << readWholeFile(log);
        disk.free();
        if (c.retryWithRoom) {
            std::ofstream(freed) << "room\n";
            EXPECT_EQ(zindle->wait(120000), 0) << readWholeFile(log);
            EXPECT_NE(readWholeFile(log).find("script: retried"), std::string::npos) << readWholeFile(log);
        } else {
            zindle->kill();
            // The next start signs in and brings back what the cloud took meanwhile.
            auto next = machine.play(run + "-next", std::string(SIGN_IN) + "sleep 3\n", fast);
            ASSERT_TRUE(next.playedThrough()) << next.message << next.log;
        }
        int local = 0, withId = 0;
        ASSERT_TRUE(machine.exportSessions(&local, &withId));
        long total = 0, distinct = 0;
        ASSERT_TRUE(cloud.sessionCounts(email, &total, &distinct));
        EXPECT_EQ(local, c.localAfter);
        EXPECT_EQ(withId, local) << "each stored session knows its cloud id";
        EXPECT_EQ(distinct, local) << "the cloud and this machine hold the same sessions";
        EXPECT_EQ(total, distinct) << "none twice";
    }
}

}  // namespace
