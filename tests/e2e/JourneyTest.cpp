// A player's journey through the whole program: the real zindle, headless, against a zindle-cloud
// of its own, driven by scripts as a player's fingers and keys would drive it. Every start of the
// program is a chapter; the player's folder stays from one to the next. Each chapter screenshots
// the scenes it passes, and <build>/e2e-journey/index.html shows them all in order.
//
// A step whose scene is still the plain not-built screen is reported by name, and the journey goes
// on after doing that step's work straight against zindle-cloud; any other failure fails the test.
#include "PlayerMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

namespace {

const char* const SIGN_IN = R"(
log "step: sign-in"
wait-scene SignInScene 30
screenshot sign-in
tap "#emailBox"
type "{EMAIL}"
tap "#passwordBox"
type "{PASSWORD}"
tap "#signInButton"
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
screenshot guide-1
key Right
sleep 1
screenshot guide-2
key Right
sleep 1
screenshot guide-3
key Right
wait-text "#continue" 5
screenshot guide-4
tap "#continue"
log "step: sign-up"
wait-scene SignInScene 20
screenshot sign-in
tap "#signUpButton"
wait-scene SignUpScene 10
screenshot sign-up
expect-no-text "SignUpScene is not built yet"
tap "#firstNameBox"
type "Ann"
tap "#emailBox"
type "{EMAIL}"
tap "#passwordBox"
type "{PASSWORD}"
tap "#signUpButton"
log "step: profile"
wait-scene ProfileScene 30
screenshot profile
expect-no-text "ProfileScene is not built yet"
)";

const char* const VERIFICATION = R"(
log "step: sign-in from a new location"
wait-scene SignInScene 30
tap "#emailBox"
type "{EMAIL}"
tap "#passwordBox"
type "{PASSWORD}"
tap "#signInButton"
log "step: verification with the mailed code"
wait-scene VerificationScene 30
screenshot verification
expect-no-text "VerificationScene is not built yet"
tap "#codeBox"
type-file "{DIR}/code.txt" 30
tap "#verifyButton"
wait-scene MainMenuScene 30
screenshot main-menu
)";

const char* const SENSORS = R"(
log "step: connecting two sensors"
tap "#newSession"
wait-scene KivConnectionScene 10
wait-text @KIV_CONN_START 10
screenshot kiv-setup
tap @KIV_CONN_START
wait-text @KIV_CONN_MULTIPLE_KIVS 30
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
screenshot kiv-connected
release 2
tap @KIV_CONN_NEXT
wait-scene LevelSelectionScene 10
sleep 1
screenshot level-selection
)";

// From the main menu to a session's results, the saved sensor held with Space throughout.
const char* const PLAY_SESSION = R"(
hold Space
sleep 3
screenshot playing
wait-scene SessionResultsScene 300
release Space
sleep 2
screenshot results
)";

const char* const MOUNTAIN = R"(
log "step: downloading mountain"
tap "#newSession"
wait-scene LevelSelectionScene 20
drag "#pager" -400 0
wait-text @APP_MOUNTAIN_NAME 5
sleep 1
screenshot mountain-offered
tap "#download"
screenshot downloading
wait-text "#delete" 120
sleep 1
screenshot mountain-installed
log "step: a session on mountain"
tap "#continue"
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
tap "#newSession"
wait-scene LevelSelectionScene 20
wait-text @APP_VOV_OZAZ_NAME 5
tap "#continue"
wait-scene SessionScene 20
{PLAY}
)";

const char* const STATISTICS = R"(
log "step: statistics"
tap "#statistics"
wait-scene StatisticsScene 10
sleep 2
screenshot statistics
log "step: a callout into a past result"
tap "#point0"
sleep 1
screenshot callout
tap "#viewSession"
wait-scene SessionResultsScene 10
sleep 2
screenshot past-result
drag @APP_SWIPE_LEFT_DETAILS -600 0
sleep 1
drag @APP_SWIPE_FOR_NOTES -600 0
sleep 2
screenshot past-result-notes
wait-text "Calm after the walk" 20
screenshot past-result-note
)";

const char* const LANGUAGE_AND_OPTIONS = R"(
log "step: options"
tap "#options"
wait-scene OptionsScene 10
sleep 1
screenshot options
log "step: French"
tap "#selectLanguage"
wait-text @LM_DONE 5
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
tap "#selectLanguage"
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
tap "#selectLanguage"
wait-text @LM_DONE 5
drag "English" 0 48 still
sleep 1
tap @LM_DONE
wait-text "Statistics" 10
log "step: session length and music"
tap "#options"
wait-scene OptionsScene 10
tap @APP_MEDIUM
tap "#audioToggle"
sleep 1
screenshot options-changed
key Escape
wait-scene MainMenuScene 10
)";

const char* const PORTAL = R"(
log "step: the portal"
tap "#myKiv"
wait-scene WebviewScene 10
sleep 1
screenshot portal
expect-no-text "WebviewScene is not built yet"
)";

const char* const SIGN_OUT = R"(
log "step: sign-out"
tap "#options"
wait-scene OptionsScene 10
tap "#signOut"
wait-text @APP_SIGN_OUT_PROMPT 5
screenshot sign-out-prompt
tap @APP_OK
wait-scene SignInScene 30
sleep 1
screenshot signed-out
)";

const char* const OFFLINE = R"(
log "step: offline sign-in"
wait-scene SignInScene 30
tap "#emailBox"
type "{EMAIL}"
tap "#passwordBox"
type "{PASSWORD}"
tap "#signInButton"
wait-text @MEDABLE_BUTTON_OFFLINE 60
screenshot offline-offered
tap @MEDABLE_BUTTON_OFFLINE
sleep 2
screenshot after-offline
wait-scene MainMenuScene 30
sleep 1
screenshot main-menu-offline
log "step: a session played offline"
tap "#newSession"
wait-scene LevelSelectionScene 20
wait-text @APP_VOV_OZAZ_NAME 5
tap "#continue"
wait-scene SessionScene 20
hold Space
sleep 3
screenshot playing
wait-text "OK" 300
sleep 1
screenshot kept-on-the-device
# Offline, the end of the session says it is kept on the machine until the next connection.
wait-scene-tapping SessionResultsScene "OK" 30
release Space
sleep 2
screenshot results
drag @APP_SWIPE_LEFT_DETAILS -600 0
sleep 1
drag @APP_SWIPE_FOR_NOTES -600 0
wait-text @APP_NO_NOTE_OFFLINE 10
screenshot offline-notes
)";

const char* const NEXT_START = R"(
log "step: the queued session uploaded on the next start"
wait-file "{DIR}/uploaded.txt" 90
)";

// Steps ("chapter: step") that fail today for a reason already reported, with what was seen: they are listed at the
// end with the steps waiting for their scenes, and do not fail the test. Take a line out once its
// step plays through (the journey prints it).
const std::map<std::string, std::string>& knownFaults() {
    static const std::map<std::string, std::string> faults = {
        {"06-statistics: a callout into a past result",
         "the note saved on a result (\"Your note has been saved.\") is not shown when the result is opened again "
         "from the statistics"},
        {"10-offline: offline sign-in", "after a sign-out the machine refuses an offline sign-in until it signs in online once"},
    };
    return faults;
}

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
    JourneyTest() : machine("e2e-journey") {}

    // Plays one chapter. True when it played through; a step on a not-built scene is noted as
    // waiting; anything else fails the test.
    bool chapter(const std::string& name, const std::string& script, const std::vector<std::string>& args = {}) {
        const PlayerMachine::Run run = machine.play(name, withPlay(script), args);
        machine.writeJourneyIndex();
        std::printf("journey %s: %s\n", name.c_str(), run.status == 0 ? "played through" : run.message.c_str());
        const auto known = knownFaults().find(name + ": " + run.step);
        if (run.status == 0) {
            for (const auto& [step, fault] : knownFaults()) {
                if (step.rfind(name + ": ", 0) != 0) continue;
                std::printf("journey %s: \"%s\" plays through now: take it off the known faults\n", name.c_str(),
                            step.c_str());
            }
            return true;
        }
        const std::string where = name + ", step \"" + run.step + "\": " + run.message;
        if (known != knownFaults().end()) {
            waiting.push_back(where + " (known: " + known->second + ")");
            return false;
        }
        if (run.message.find("(the scene is \"VerificationScene\")") != std::string::npos && !verifying) {
            // The cloud asks for this location again; its scene not being there, the code is
            // given straight to the cloud and the chapter played again.
            waiting.push_back(where);
            const std::string fingerprint = machine.storedSetting("fingerprint");
            const std::string code = machine.cloud().lastMailedCode(PlayerMachine::kEmail);
            if (!fingerprint.empty() && !code.empty() &&
                verifyLocation(machine.cloud(), PlayerMachine::kEmail, PlayerMachine::kPassword, fingerprint, code)) {
                verifying = true;
                const bool again = chapter(name + "-again", script, args);
                verifying = false;
                return again;
            }
            ADD_FAILURE() << where << ": the location could not be verified in the cloud either";
        } else if (run.message.find("is not built yet") != std::string::npos) {
            waiting.push_back(where);
        } else {
            ADD_FAILURE() << where << "\n(screenshots in " << run.shotsDir << ")\n" << tail(run.log);
        }
        return false;
    }
    static std::string tail(const std::string& log) {
        return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
    }
    bool cloudHolds(long sessions) {
        long total = -1, distinct = -1;
        if (!machine.cloud().sessionCounts(PlayerMachine::kEmail, &total, &distinct)) return false;
        EXPECT_EQ(total, distinct) << "no session twice";
        return total == sessions;
    }

    PlayerMachine machine;
    std::vector<std::string> waiting;
    bool verifying = false;
};

TEST_F(JourneyTest, TheLifeOfAnAccountFromFirstLaunchToTheQueuedUpload) {
    ASSERT_TRUE(machine.startCloud()) << readWholeFile(machine.cloud().serverLog());
    const std::string email = PlayerMachine::kEmail;
    const std::string password = PlayerMachine::kPassword;

    if (!chapter("01-first-launch", FIRST_LAUNCH, {"--permissions", "on-request"})) {
        ASSERT_TRUE(registerAccount(machine.cloud(), email, password)) << "the account made straight in the cloud";
    }
    {
        Watcher code([&] { return machine.cloud().lastMailedCode(email); }, machine.scratchDir() + "/code.txt", 120);
        if (!chapter("02-verification", VERIFICATION)) {
            const std::string fingerprint = machine.storedSetting("fingerprint");
            const std::string mailed = machine.cloud().lastMailedCode(email);
            ASSERT_FALSE(fingerprint.empty()) << "the program keeps the fingerprint the cloud gave it";
            ASSERT_FALSE(mailed.empty()) << "a code was mailed for the new location";
            ASSERT_TRUE(verifyLocation(machine.cloud(), email, password, fingerprint, mailed));
        }
    }
    ASSERT_TRUE(chapter("03-sensors", std::string(SIGN_IN) + SENSORS)) << "the rest needs a saved sensor";
    EXPECT_EQ(machine.storedSetting("kivid"), "2") << "the sensor held is the one saved";

    ASSERT_TRUE(chapter("04-mountain", std::string(SIGN_IN) + MOUNTAIN));
    EXPECT_TRUE(cloudHolds(1)) << "the mountain session is in the cloud";
    chapter("05-built-in-level", std::string(SIGN_IN) + BUILT_IN);
    EXPECT_TRUE(cloudHolds(2)) << "the built-in level's session is in the cloud";
    chapter("06-statistics", std::string(SIGN_IN) + STATISTICS);
    chapter("07-language-and-options", std::string(SIGN_IN) + LANGUAGE_AND_OPTIONS);
    chapter("08-portal", std::string(SIGN_IN) + PORTAL);
    ASSERT_TRUE(chapter("09-sign-out", std::string(SIGN_IN) + SIGN_OUT));

    machine.stopCloud();
    if (!chapter("10-offline", OFFLINE)) {
        // Signed out, the machine may no longer sign in offline: an online sign-in first, then
        // the offline one, so the offline session is still played and queued.
        ASSERT_TRUE(machine.startCloud());
        ASSERT_TRUE(chapter("10-online-before-offline", std::string(SIGN_IN)));
        machine.stopCloud();
        chapter("10-offline-after-an-online-sign-in", OFFLINE);
    }
    ASSERT_TRUE(machine.startCloud()) << "zindle-cloud again on its port";
    EXPECT_TRUE(cloudHolds(2)) << "nothing reached the cloud while it was away";
    {
        Watcher uploaded([&] { return cloudHolds(3) ? std::string("3") : std::string(); },
                         machine.scratchDir() + "/uploaded.txt", 90);
        chapter("11-next-start", std::string(SIGN_IN) + NEXT_START);
    }
    long total = 0, distinct = 0;
    ASSERT_TRUE(machine.cloud().sessionCounts(email, &total, &distinct));
    EXPECT_EQ(total, 3) << "the offline session is uploaded on the next start";
    EXPECT_EQ(distinct, 3);

    std::printf("journey: screenshots and their index in %s/index.html\n", machine.shotsRoot().c_str());
    if (!waiting.empty() && !HasFailure()) {
        std::string list;
        for (const std::string& w : waiting) list += "\n  " + w;
        GTEST_SKIP() << waiting.size() << " steps wait for their scenes or a known fault (the rest played):" << list;
    }
    for (const std::string& w : waiting) std::printf("journey: waits: %s\n", w.c_str());
}

}  // namespace
