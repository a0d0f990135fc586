// A player's journey through the whole program: the real zindle, headless, against a zindle-cloud
// of its own, driven by scripts as a player's fingers and keys would drive it: taps on the texts
// the screens show, typed text, keys and held sensors. Every start of the program is a chapter; the
// player's folder stays from one to the next. Each chapter screenshots the scenes it passes, and
// <build>/e2e-journey/index.html shows them all in order.
//
// Game time runs TIME_SCALE times as fast as the clock, so a session takes seconds; a script's
// "sleep" is game time, the limits of its waits are the clock's seconds. A step that fails fails
// the test with its chapter, its step, the script's message and the end of the program's log.
#include "PlayerMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

namespace {

constexpr int TIME_SCALE = 10;

const char* const SIGN_IN = R"(
log "step: sign-in"
wait-scene SignInScene 30
screenshot sign-in
tap "#emailBox"
clear
type "{EMAIL}"
tap @MEDABLE_SIGNIN_PASSWORD
type "{PASSWORD}"
tap @MEDABLE_SIGNIN_SIGN_IN
wait-scene MainMenuScene 30
sleep 1
screenshot main-menu
)";

const char* const FIRST_LAUNCH = R"(
log "step: permissions"
wait-scene SplashScene 10
screenshot splash
wait-text @APP_PERMISSION_MESSAGE 20
screenshot permissions
tap @APP_OK
log "step: the companion app"
wait-text @APP_SKIP_LOWER 20
screenshot companion-app
tap @APP_SKIP_LOWER
log "step: the guide"
wait-scene GuideInfoScene 20
sleep 1
screenshot guide-1
key Right
sleep 1
screenshot guide-2
key Right
sleep 1
screenshot guide-3
key Right
wait-text @APP_CONTINUE 5
sleep 1
screenshot guide-4
tap @APP_CONTINUE
log "step: sign-up"
wait-scene SignInScene 20
sleep 1
screenshot sign-in
tap @MEDABLE_SIGNIN_SIGN_UP
wait-scene SignUpScene 10
sleep 1
screenshot sign-up
tap @MEDABLE_SIGNUP_EMAIL
type "{EMAIL}"
tap @MEDABLE_SIGNUP_FIRSTNAME
type "Ann"
tap @MEDABLE_SIGNUP_PASSWORD
type "{PASSWORD}"
tap @MEDABLE_SIGNUP_PASSWORD_CONFIRM
type "{PASSWORD}"
log "step: the mobile number"
tap @MEDABLE_SIGNUP_PREFIX
wait-text @MEDABLE_BUTTON_DONE 5
sleep 1
screenshot prefix-picker
tap @MEDABLE_BUTTON_DONE
wait-text "+44" 5
tap @MEDABLE_SIGNUP_MOBILE_NO
type "7400123456"
log "step: the legal texts accepted"
# The box beside "I accept the" shows no text of its own.
tap "#legalsCheckBox"
sleep 1
screenshot sign-up-filled
tap @MEDABLE_SIGNUP_CONTINUE
log "step: profile"
wait-scene ProfileScene 10
sleep 1
screenshot profile
# The country of the mobile number is offered.
tap "United Kingdom"
wait-text @MEDABLE_BUTTON_DONE 5
sleep 1
screenshot country-picker
tap @MEDABLE_BUTTON_DONE
tap @MEDABLE_PROFILE_DOB
wait-text @MEDABLE_BUTTON_DONE 5
sleep 1
screenshot date-picker
tap @MEDABLE_BUTTON_DONE
tap @MEDABLE_PROFILE_GENDER_FEMALE
sleep 1
screenshot profile-filled
tap @MEDABLE_PROFILE_BUTTON_SUBMIT
log "step: the account made"
wait-text @MEDABLE_RESP_ACCOUNT_CREATE_SUCCESS 30
screenshot account-created
tap @MEDABLE_BUTTON_OK
log "step: signed in with the new account"
wait-scene MainMenuScene 30
sleep 1
screenshot main-menu
)";

// The player's second machine: its own first start, the guide skipped, and a sign-in from a
// location the cloud does not know yet.
const char* const SECOND_MACHINE = R"(
log "step: the first start of the second machine"
wait-text @APP_SKIP_LOWER 30
tap @APP_SKIP_LOWER
wait-scene GuideInfoScene 20
tap @APP_SKIP
wait-text @APP_QUICK_START_SKIP 5
sleep 1
screenshot guide-skip
tap @APP_OK
log "step: the forgotten password's screen"
wait-scene SignInScene 20
tap @MEDABLE_SIGNIN_FORGOT_PASSWORD
wait-scene ResetPasswordScene 10
sleep 1
screenshot reset-password
tap @MEDABLE_BUTTON_BACK
log "step: sign-in from a new location"
wait-scene SignInScene 20
tap "#emailBox"
clear
type "{EMAIL}"
tap @MEDABLE_SIGNIN_PASSWORD
type "{PASSWORD}"
tap @MEDABLE_SIGNIN_SIGN_IN
log "step: verification with the mailed code"
wait-scene VerificationScene 30
sleep 1
screenshot verification
tap @MEDABLE_VERIFY_CODE
type-file "{DIR}/code.txt" 30
sleep 1
screenshot code-typed
tap @MEDABLE_VERIFY_CONFIRM
wait-scene MainMenuScene 30
sleep 1
screenshot main-menu
)";

const char* const SENSORS = R"(
log "step: connecting two sensors"
tap @APP_NEW_SESSION
wait-scene KivConnectionScene 10
wait-text @KIV_CONN_START 10
sleep 1
screenshot kiv-setup
tap @KIV_CONN_START
wait-text @KIV_CONN_MULTIPLE_KIVS 30
sleep 1
screenshot two-kivs-found
tap @KIV_CONN_NEXT
log "step: picking one by holding it"
wait-text @KIV_CONN_KIV_SELECTION 10
hold 2
sleep 1
screenshot first-kiv-not-held
tap @KIV_CONN_NO
sleep 2
screenshot held-kiv-lights
tap @KIV_CONN_YES
wait-text @KIV_CONN_SUCCESS 10
sleep 1
screenshot kiv-connected
release 2
tap @KIV_CONN_NEXT
wait-scene LevelSelectionScene 10
sleep 1
screenshot level-selection
)";

// From the level selection to a session's results, the saved sensor held with Space throughout.
const char* const PLAY_SESSION = R"(
hold Space
sleep 3
screenshot playing
wait-scene SessionResultsScene 120
release Space
sleep 2
screenshot results
)";

const char* const MOUNTAIN = R"(
log "step: downloading mountain"
tap @APP_NEW_SESSION
wait-scene LevelSelectionScene 20
# The landscapes are pictures side by side: a swipe to the next.
drag "#pager" -400 0
wait-text @APP_MOUNTAIN_NAME 5
sleep 1
screenshot mountain-offered
tap @APP_DOWNLOAD
screenshot downloading
wait-text @APP_DELETE 60
sleep 1
screenshot mountain-installed
log "step: a session on mountain"
tap @APP_CONTINUE
wait-scene NewLevelsSessionScene 20
{PLAY}
log "step: the results with a note"
drag @APP_SWIPE_LEFT_DETAILS -600 0
sleep 2
screenshot results-breakdown
drag @APP_SWIPE_FOR_NOTES -600 0
sleep 2
screenshot results-notes
tap @APP_NOTE_PLACEHOLDER
type "Calm after the walk"
tap @APP_ADD_NOTE
wait-text @MEDABLE_PROMPT_NOTE_POSTED 30
screenshot note-saved
tap @MEDABLE_BUTTON_OK
)";

const char* const BUILT_IN = R"(
log "step: a session on the built-in level"
tap @APP_NEW_SESSION
wait-scene LevelSelectionScene 20
wait-text @APP_VOV_OZAZ_NAME 5
tap @APP_CONTINUE
wait-scene SessionScene 20
{PLAY}
)";

const char* const STATISTICS = R"(
log "step: statistics"
tap @APP_STATISTICS
wait-scene StatisticsScene 10
sleep 2
screenshot statistics
log "step: what the graphs tell"
# The information is the "i" at the top right: a picture.
tap "#info"
wait-scene StatsInfoScene 10
sleep 1
screenshot stats-info
tap @APP_BACK
wait-scene StatisticsScene 10
sleep 2
log "step: a callout into a past result"
# The first point of the graph is the first session, on mountain; a point shows no text.
tap "#point0"
sleep 1
screenshot callout
tap @APP_VIEW_SESSION
wait-scene SessionResultsScene 10
sleep 2
screenshot past-result
drag @APP_SWIPE_LEFT_DETAILS -600 0
sleep 1
drag @APP_SWIPE_FOR_NOTES -600 0
sleep 2
screenshot past-result-notes
log "step: the note saved on that result"
wait-text "Calm after the walk" 10
screenshot past-result-note
)";

const char* const LANGUAGE_AND_OPTIONS = R"(
log "step: help"
# Help is the "i" at the top right, a picture.
tap "#help"
wait-scene HelpScene 10
sleep 1
screenshot help
tap @APP_BACK
wait-scene MainMenuScene 10
log "step: devices"
tap @APP_DEVICES
wait-scene DevicesScene 10
sleep 1
screenshot devices
tap @APP_BACK
wait-scene MainMenuScene 10
log "step: options"
# The options are the cog at the top right: a picture without text.
tap "#options"
wait-scene OptionsScene 10
sleep 1
screenshot options
log "step: French"
tap @APP_SELECT_LANGUAGE
wait-text @LM_DONE 5
sleep 1
screenshot language-picker
drag "Français" 0 48 still
sleep 1
tap @LM_DONE
wait-text "Statistiques" 10
sleep 1
screenshot main-menu-fr
log "step: German"
tap "#options"
wait-scene OptionsScene 10
sleep 1
screenshot options-fr
tap @APP_SELECT_LANGUAGE
wait-text @LM_DONE 5
drag "Deutsch" 0 -96 still
sleep 1
tap @LM_DONE
wait-text "Statistik" 10
sleep 1
screenshot main-menu-de
log "step: back to English"
tap "#options"
wait-scene OptionsScene 10
sleep 1
screenshot options-de
tap @APP_SELECT_LANGUAGE
wait-text @LM_DONE 5
drag "English" 0 48 still
sleep 1
tap @LM_DONE
wait-text "Statistics" 10
log "step: session length and music"
tap "#options"
wait-scene OptionsScene 10
tap @APP_MEDIUM
# The music's switch is a picture too.
tap "#audioToggle"
sleep 1
screenshot options-changed
key Escape
wait-scene MainMenuScene 10
)";

// The page shows in a web view on a display of its own; the harness writes portal.txt once the
// cloud has served the page to the signed-in player.
const char* const PORTAL = R"(
log "step: the portal"
tap @APP_MY_KIV
wait-scene WebviewScene 20
wait-file "{DIR}/portal.txt" 30
sleep 2
expect-no-text @MEDABLE_PROMPT_WEBVIEW_LOAD_FAILED
screenshot portal
log "step: back from the portal"
key Escape
wait-scene MainMenuScene 10
)";

const char* const SIGN_OUT = R"(
log "step: sign-out"
tap "#options"
wait-scene OptionsScene 10
tap @APP_SIGN_OUT
wait-text @APP_SIGN_OUT_PROMPT 5
sleep 1
screenshot sign-out-prompt
tap @APP_OK
wait-scene SignInScene 30
sleep 1
screenshot signed-out
)";

// zindle-cloud is stopped: the sign-in times out and offers to go offline.
const char* const OFFLINE = R"(
log "step: offline sign-in"
wait-scene SignInScene 30
tap "#emailBox"
clear
type "{EMAIL}"
tap @MEDABLE_SIGNIN_PASSWORD
type "{PASSWORD}"
tap @MEDABLE_SIGNIN_SIGN_IN
wait-text @MEDABLE_BUTTON_OFFLINE 60
screenshot offline-offered
tap @MEDABLE_BUTTON_OFFLINE
sleep 1
screenshot after-going-offline
wait-scene MainMenuScene 10
sleep 1
screenshot main-menu-offline
log "step: a session played offline"
tap @APP_NEW_SESSION
wait-scene LevelSelectionScene 20
wait-text @APP_VOV_OZAZ_NAME 5
tap @APP_CONTINUE
wait-scene SessionScene 20
hold Space
sleep 3
screenshot playing
log "step: the session kept on the machine"
wait-text @MEDABLE_SESSION_UPLOAD_OFFLINE 120
sleep 1
screenshot kept-on-the-machine
tap @APP_OK
wait-scene SessionResultsScene 30
release Space
sleep 2
screenshot results
drag @APP_SWIPE_LEFT_DETAILS -600 0
sleep 1
drag @APP_SWIPE_FOR_NOTES -600 0
wait-text @APP_NO_NOTE_OFFLINE 10
sleep 2
screenshot offline-notes
)";

// The harness writes uploaded.txt once the cloud holds the queued session.
const char* const NEXT_START = R"(
log "step: the queued session uploaded on the next start"
wait-file "{DIR}/uploaded.txt" 60
)";

std::string withPlay(std::string script) {
    const std::string mark = "{PLAY}";
    if (const size_t at = script.find(mark); at != std::string::npos) script.replace(at, mark.size(), PLAY_SESSION);
    return script;
}

// Writes `file` once `ready` holds, checking every 200 ms until the deadline: what a mail, or the
// cloud, brings while the program waits for it.
class Watcher {
public:
    Watcher(std::function<std::string()> ready, std::string file, int seconds)
        : m_thread([this, ready = std::move(ready), file = std::move(file), seconds] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
              while (!m_stop && std::chrono::steady_clock::now() < deadline) {
                  const std::string text = ready();
                  if (!text.empty()) {
                      std::ofstream(file) << text << "\n";
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          }) {}
    ~Watcher() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class JourneyTest : public ::testing::Test {
protected:
    JourneyTest() : machine("e2e-journey") {
        // The sensor speaks as often in game time as it would at the clock's pace.
        machine.setKivExtra(" \"outputIntervalMs\": " + std::to_string(1000 / TIME_SCALE) + ",");
    }

    // Plays one chapter in a new start of zindle; a failed step fails the test with what it saw.
    bool chapter(const std::string& name, const std::string& script, std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--time-scale", std::to_string(TIME_SCALE)});
        const auto began = std::chrono::steady_clock::now();
        const PlayerMachine::Run run = machine.play(name, withPlay(script), args, 300);
        machine.writeJourneyIndex();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("journey %s: %s, status %d (%.1f s)\n", name.c_str(),
                    run.playedThrough() ? "played through" : run.message.c_str(), run.status, seconds);
        std::fflush(stdout);
        if (run.status == 0) return true;
        if (run.playedThrough()) {
            // The steps played: the journey goes on, and the test fails with what the end said.
            ADD_FAILURE() << name << ": every step played, but zindle ended with status " << run.status << "\n"
                          << tail(run.log);
            return true;
        }
        ADD_FAILURE() << name << ", step \"" << run.step << "\": " << run.message << "\n(screenshots in "
                      << run.shotsDir << ")\n" << tail(run.log);
        return false;
    }
    static std::string tail(const std::string& log) {
        return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
    }
    // The cloud holds exactly `sessions` of the player's sessions, none twice.
    ::testing::AssertionResult cloudHolds(long sessions) {
        long total = -1, distinct = -1;
        if (!machine.cloud().sessionCounts(PlayerMachine::kEmail, &total, &distinct)) {
            return ::testing::AssertionFailure() << "the cloud's sessions could not be counted";
        }
        if (total != distinct) return ::testing::AssertionFailure() << total << " sessions, " << distinct << " distinct";
        if (total != sessions) return ::testing::AssertionFailure() << total << " sessions, not " << sessions;
        return ::testing::AssertionSuccess();
    }

    PlayerMachine machine;
};

TEST_F(JourneyTest, TheLifeOfAnAccountFromFirstLaunchToTheQueuedUpload) {
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(machine.startCloud()) << readWholeFile(machine.cloud().serverLog());
    const std::string email = PlayerMachine::kEmail;

    ASSERT_TRUE(chapter("01-first-launch", FIRST_LAUNCH, {"--permissions", "on-request"})) << "the rest needs the account";
    {
        // The mail with the code reaches the player while the second machine waits for it.
        Watcher code([&] { return machine.cloud().lastMailedCode(email); }, machine.scratchDir() + "/code.txt", 120);
        machine.useDevice("second");
        EXPECT_TRUE(chapter("02-second-machine", SECOND_MACHINE));
        machine.useDevice("");
    }
    ASSERT_TRUE(chapter("03-sensors", std::string(SIGN_IN) + SENSORS)) << "the rest needs a saved sensor";
    EXPECT_EQ(machine.storedSetting("kivid"), "2") << "the sensor held is the one saved";

    ASSERT_TRUE(chapter("04-mountain", std::string(SIGN_IN) + MOUNTAIN));
    EXPECT_TRUE(cloudHolds(1)) << "the mountain session is in the cloud";
    ASSERT_TRUE(chapter("05-built-in-level", std::string(SIGN_IN) + BUILT_IN));
    EXPECT_TRUE(cloudHolds(2)) << "the built-in level's session is in the cloud";
    EXPECT_TRUE(chapter("06-statistics", std::string(SIGN_IN) + STATISTICS));
    EXPECT_TRUE(chapter("07-language-and-options", std::string(SIGN_IN) + LANGUAGE_AND_OPTIONS));
    {
        ASSERT_TRUE(machine.startDisplay()) << "Xvfb for the portal's web view: "
                                            << readWholeFile(machine.scratchDir() + "/xvfb.log");
        machine.useDisplay(true);
        const std::string serverLog = machine.cloud().serverLog();
        Watcher served([&] { return readWholeFile(serverLog).find("GET /portal/ 200") != std::string::npos ? "200" : ""; },
                       machine.scratchDir() + "/portal.txt", 60);
        EXPECT_TRUE(chapter("08-portal", std::string(SIGN_IN) + PORTAL));
        machine.useDisplay(false);
    }
    ASSERT_TRUE(chapter("09-sign-out", std::string(SIGN_IN) + SIGN_OUT));

    machine.stopCloud();
    ASSERT_TRUE(chapter("10-offline", OFFLINE)) << "the rest needs the session queued offline";
    ASSERT_TRUE(machine.startCloud()) << "zindle-cloud again on its port";
    EXPECT_TRUE(cloudHolds(2)) << "nothing reached the cloud while it was away";
    {
        // The location this machine verified before the sign-out is still its own: no new code.
        const std::string earlier = machine.cloud().lastMailedCode(email);
        Watcher uploaded([&] { return cloudHolds(3) ? std::string("3") : std::string(); },
                         machine.scratchDir() + "/uploaded.txt", 120);
        EXPECT_TRUE(chapter("11-next-start", std::string(SIGN_IN) + NEXT_START));
        EXPECT_EQ(machine.cloud().lastMailedCode(email), earlier) << "no code mailed again";
    }
    EXPECT_TRUE(cloudHolds(3)) << "the offline session is uploaded on the next start, once";

    std::printf("journey: %.0f s; screenshots and their index in %s/index.html\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(),
                machine.shotsRoot().c_str());
}

}  // namespace
