// PlayerMachine: a player's machine for the whole-program tests: a zindle-cloud with the built
// CDN folder, a settings file pointing the real zindle at it, the player's own folder that stays
// from one start to the next, and runs of zindle playing a script.
//
//   PlayerMachine machine("e2e-journey");
//   ASSERT_TRUE(machine.startCloud());
//   auto run = machine.play("first-launch", "wait-scene SignInScene\nscreenshot sign-in\n");
//   EXPECT_EQ(run.status, 0) << run.message;
#pragma once

#include "CloudTestServer.h"
#include "ZindleProcess.h"

#include <memory>
#include <string>
#include <vector>

class PlayerMachine {
public:
    static constexpr const char* kEmail = "ann@example.com";
    static constexpr const char* kPassword = "Calm2024river";

    // Screenshots go to <build>/<shotsFolder>/, emptied first, so a person can look at them after.
    explicit PlayerMachine(const std::string& shotsFolder);
    ~PlayerMachine();

    CloudTestServer& cloud() { return *m_cloud; }
    // Members added to the sensor's settings (before the cloud first starts), e.g. a faster sensor.
    void setKivExtra(std::string members) { m_kivExtra = std::move(members); }
    // `zindle --export-sessions` of the player's folder: the sessions stored on the machine, and of
    // those how many carry the cloud's id. False when the export failed.
    bool exportSessions(int* stored, int* uploaded);
    // Starts zindle-cloud; again on the port it had, after stopCloud().
    bool startCloud();
    void stopCloud();

    struct Run {
        int status = -1;           // 0 played through, 3 a step failed, -1 timed out
        std::string message;       // the script's last word ("line 12 (tap): nothing on ...")
        int failedLine = 0;        // the failing line, 0 when none
        std::string step;          // the "step:" logged last before the failing line
        std::string log;           // everything the program wrote
        std::string shotsDir;
        // Every step played, whatever the program's exit then said (a leak found at exit under
        // LeakSanitizer ends a run that played through with a failure status).
        bool playedThrough() const { return message == "the script played through" || message.rfind("quit at line ", 0) == 0; }
    };
    // Plays `script` in a fresh start of zindle headless. "{EMAIL}", "{PASSWORD}" and "{DIR}" (the
    // machine's scratch folder) in the script are replaced. Stopped after `timeoutSeconds`.
    Run play(const std::string& chapter, const std::string& script, const std::vector<std::string>& extraArgs = {},
             int timeoutSeconds = 600);
    // Starts zindle on a script and returns at once, for runs that are killed.
    std::unique_ptr<ZindleProcess> launch(const std::string& chapter, const std::string& script,
                                          const std::vector<std::string>& extraArgs = {});

    // The player's other machine: runs from now on use the folders of the device `name` (made on
    // first use, empty like a fresh install); "" is the first machine again. Same settings file.
    void useDevice(const std::string& name);
    // An X display of its own (Xvfb) for the runs that show a web view; the program itself stays
    // headless. False when Xvfb cannot be started. While `on`, runs get DISPLAY.
    bool startDisplay();
    void useDisplay(bool on) { m_displayOn = on; }
    const std::string& playerDir() const { return m_playerDir; }
    const std::string& scratchDir() const { return m_scratch.path(); }
    const std::string& shotsRoot() const { return m_shotsRoot; }
    // A setting in the player's settings store ("" when absent); read while zindle is not running.
    std::string storedSetting(const std::string& key) const;
    // Writes <shots>/index.html: every chapter's screenshots in order, with the scene's name.
    void writeJourneyIndex() const;

private:
    std::string expand(const std::string& script) const;
    std::vector<std::string> arguments(const std::string& chapter, const std::string& scriptFile,
                                       const std::vector<std::string>& extraArgs) const;
    void writeConfig();

    std::unique_ptr<CloudTestServer> m_cloud;
    int m_port = 0;
    TempDir m_scratch;
    std::string m_playerDir;
    std::string m_home;
    std::string m_config;
    std::string m_shotsRoot;
    std::vector<std::string> m_chapters;
    std::string m_kivExtra;
    std::unique_ptr<ZindleProcess> m_xvfb;
    std::string m_display;
    bool m_displayOn = false;
};

// A sign-up made straight against zindle-cloud, for tests whose subject is not the sign-up.
bool registerAccount(const CloudTestServer& cloud, const std::string& email, const std::string& password);
// A sign-in with the mailed code from the device with this fingerprint: that location is verified
// (for tests whose subject is not the verification).
bool verifyLocation(const CloudTestServer& cloud, const std::string& email, const std::string& password,
                    const std::string& fingerprint, const std::string& code);
