#include "ShellSceneStage.h"

#include "shell/ISuspendResumeListener.h"
#include "shell/SuspendResumeManager.h"
#include "shell/app/ZindleApplication.h"

#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

using ::testing::ElementsAre;

// Writes down what the play scenes would hear, beside what the sensor bridge had heard by then.
class OrderListener : public ISuspendResumeListener {
public:
    explicit OrderListener(std::vector<std::string>* log) : m_log(log) {}
    void OnSuspend() override { note("OnSuspend"); }
    void OnResume() override { note("OnResume"); }

private:
    void note(const std::string& what) {
        const bool animating = engine::Director::getInstance()->isAnimating();
        for (const std::string& call : ShellKivBridge::current()->callLog()) {
            if (call == "suspend" || call == "resume") m_log->push_back("bridge " + call);
        }
        m_log->push_back(what + (animating ? " (frames running)" : " (frames stopped)"));
    }
    std::vector<std::string>* m_log;
};

class ZindleApplicationTest : public ShellSceneStage {};

TEST_F(ZindleApplicationTest, BackgroundAndForegroundReachTheLoopTheSensorsAndThePlayScenesInOrder) {
    ZindleApplication app(CommandLine{}, AppConfig{});
    KivInterface::getInstance()->enableSuspend(true);
    std::vector<std::string> log;
    OrderListener listener(&log);
    Subscription away = SuspendResumeManager::GetInstance()->subscribe(&listener);
    show(engine::Scene::create());

    stage->enterBackground();
    EXPECT_FALSE(engine::Director::getInstance()->isAnimating());
    EXPECT_THAT(log, ElementsAre("bridge suspend", "OnSuspend (frames stopped)"));
    log.clear();
    stage->enterForeground();
    EXPECT_TRUE(engine::Director::getInstance()->isAnimating());
    EXPECT_THAT(log, ElementsAre("bridge suspend", "bridge resume", "OnResume (frames running)"));
    // The first frame after coming back does not count the time away.
    stage->stepFrames(1);
    EXPECT_EQ(engine::Director::getInstance()->getDeltaTime(), 0.0f);
}

TEST_F(ZindleApplicationTest, TheChosenSensorIsKeptAsDecimalText) {
    EXPECT_TRUE(ZindleApplication::storeKivID(42));
    EXPECT_EQ(AppUtils::getLocalSetting("kivid"), "42");
    EXPECT_TRUE(ZindleApplication::storeKivID(-1));
    EXPECT_EQ(AppUtils::getLocalSetting("kivid"), "-1");
}

// The game itself, headless: Ctrl+Z takes it to the background and stops it, and `fg` brings it
// back. Seen from outside: the time it was stopped does not count towards its --seconds, as the
// first frame after the foreground gets no time.
TEST(ZindleProgramTest, AStopFromTheTerminalStopsTheGameAndAContinueResumesIt) {
    const std::string dataDir = std::filesystem::temp_directory_path() / ("zindle-stop-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dataDir);
    const std::string shots = dataDir + "/shots/nested";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        const std::string program = std::string(ZINDLE_BINARY_DIR) + "/src/zindle";
        ::execl(program.c_str(), program.c_str(), "--headless", "--data-dir", dataDir.c_str(), "--screenshots",
                shots.c_str(), "--seconds", "3", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto state = [child]() -> char {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
    };
    auto waitFor = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    // Running once its first shot is written.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(shots + "/001-SplashScene.png"); }));
    const auto started = std::chrono::steady_clock::now();
    ::kill(child, SIGTSTP);
    EXPECT_TRUE(waitFor([&] { return state() == 'T'; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(state(), 'T');
    ::kill(child, SIGCONT);
    int status = 0;
    bool ended = false;
    ASSERT_TRUE(waitFor([&] { return ended || (ended = ::waitpid(child, &status, WNOHANG) == child); }));
    // About 1 s had run before the stop; 2 more of game time remained after it.
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(after, 2.0 + 1.5);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The analytics session was opened at the end of start-up and closed at the end.
    std::ifstream analytics(dataDir + "/analytics.jsonl");
    std::stringstream lines;
    lines << analytics.rdbuf();
    EXPECT_THAT(lines.str(), ::testing::HasSubstr("sessionStart"));
    EXPECT_THAT(lines.str(), ::testing::HasSubstr("sessionEnd"));
    std::filesystem::remove_all(dataDir);
}

}  // namespace
