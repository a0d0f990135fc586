// A whole session on a Bluetooth heart-rate strap, without a radio: zindle-strap-sim plays BlueZ
// with one strap on a private D-Bus, and the real zindle, headless, runs its Bluetooth bridge on
// that bus. The wizard finds and connects the strap, the player wears it, and a session on the made
// heart's beats is played to its results, stored and uploaded.
#include "PlayerMachine.h"
#include "platform/kiv/BluezKivBridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// zindle-strap-sim as a child: its commands go to its standard input, its bus address comes on
// its first line of output.
class StrapSim {
public:
    explicit StrapSim(std::vector<std::string> args) {
        args.insert(args.begin(), ZINDLE_STRAP_SIM);
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        const std::string line = readLine(10000);
        if (line.rfind("bus ", 0) == 0) m_bus = line.substr(4);
    }
    ~StrapSim() {
        if (m_pid <= 0) return;
        send("quit");
        ::close(m_in);
        int status = 0;
        for (int i = 0; i < 200 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        ::close(m_out);
    }
    const std::string& bus() const { return m_bus; }
    void send(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(m_in, line.data(), line.size()) < 0) return;
    }

private:
    std::string readLine(int timeoutMs) {
        std::string line;
        pollfd waiting{m_out, POLLIN, 0};
        while (::poll(&waiting, 1, timeoutMs) > 0) {
            char c = 0;
            if (::read(m_out, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_bus;
};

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
log "step: sign-in"
wait-scene SignInScene 60
tap @MEDABLE_SIGNIN_EMAIL
type "{EMAIL}"
tap @MEDABLE_SIGNIN_PASSWORD
type "{PASSWORD}"
tap @MEDABLE_SIGNIN_SIGN_IN
wait-scene VerificationScene 60
)";

const char* const STRAP_SESSION = R"(
log "step: sign-in"
wait-scene SignInScene 60
tap @MEDABLE_SIGNIN_EMAIL
type "{EMAIL}"
tap @MEDABLE_SIGNIN_PASSWORD
type "{PASSWORD}"
tap @MEDABLE_SIGNIN_SIGN_IN
wait-scene MainMenuScene 60
log "step: the wizard looks for the strap"
tap @APP_NEW_SESSION
wait-text @KIV_CONN_START 20
tap @KIV_CONN_START
wait-text @KIV_CONN_SUCCESS 120
sleep 1
screenshot strap-connected
tap @KIV_CONN_NEXT
wait-scene LevelSelectionScene 30
log "step: a session on the strap's beats"
tap @APP_CONTINUE
wait-scene SessionScene 30
sleep 5
screenshot playing-with-strap
wait-scene-tapping SessionResultsScene @MEDABLE_BUTTON_RETRY 600
sleep 2
screenshot strap-results
)";

TEST(StrapSessionTest, ASessionOnAHeartRateStrapIsPlayedStoredAndUploaded) {
    // The strap is worn from the start and the made heart slows down with a growing swing.
    StrapSim strap({"--straps", "1", "--name", "Polar H10"});
    ASSERT_FALSE(strap.bus().empty()) << "zindle-strap-sim gave no bus";
    strap.send("grab");
    strap.send("relax");

    PlayerMachine machine("e2e-strap-session");
    machine.setKivExtra(R"( "bluetooth": {"busAddress": ")" + strap.bus() +
                        R"(", "discoveryMs": 3000},)");
    ASSERT_TRUE(machine.startCloud());
    CloudTestServer& cloud = machine.cloud();
    ASSERT_TRUE(registerAccount(cloud, PlayerMachine::kEmail, PlayerMachine::kPassword));
    auto first = machine.play("00-location", FIRST_START);
    ASSERT_TRUE(first.playedThrough()) << first.message << first.log;
    ASSERT_TRUE(verifyLocation(cloud, PlayerMachine::kEmail, PlayerMachine::kPassword,
                               machine.storedSetting("fingerprint"), cloud.lastMailedCode(PlayerMachine::kEmail)));

    auto run = machine.play("01-strap-session", STRAP_SESSION, {"--sensor", "bluetooth"}, 900);
    machine.writeJourneyIndex();
    ASSERT_TRUE(run.playedThrough()) << run.step << ": " << run.message << "\n"
                                     << (run.log.size() > 4000 ? run.log.substr(run.log.size() - 4000) : run.log);

    int stored = 0;
    int uploaded = 0;
    ASSERT_TRUE(machine.exportSessions(&stored, &uploaded));
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(uploaded, 1) << "the session reached the cloud";
    EXPECT_EQ(machine.storedSetting("kivid"), std::to_string(Corvane::BluezKivBridge::idForAddress("C0:FF:EE:00:00:01")))
        << "the strap is the saved sensor";
}

}  // namespace
