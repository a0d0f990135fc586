// The built-in landscape played by the simulated sensor at 1024 × 768, each case in a process of
// its own started from this one, so that its peak resident memory (VmHWM, from the kernel's
// account of the finished child) is its own. The play case is a whole session as a player plays
// it (PlaySession.h: menus, sensor wizard, the level to its end with the pause menu opened and
// closed, results), with each phase's frame CPU (median, 99th percentile) and peak memory:
// - off screen on the software path, and in a window under Xvfb (SDL's renderer there: OpenGL
//   through Mesa's software GL where it is installed), when Xvfb is on the machine;
// - each against its baseline, a process with the same engine and view showing one full-screen
//   image moved by a pixel each frame (so that every frame is drawn), measured in the same run.
// Prints the peaks (goal: at most 120 MB in every phase) with their ratio to the baseline, and the frame's
// wall time and CPU time (every thread of the process) against the 16.7 ms of 60 frames a second
// (goal in the window: 60 fps at no more than one core, so CPU time a frame at most 16.7 ms).
//
//   bench_play_window [frames]
#include "BenchGame.h"
#include "PlaySession.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "localisation/LanguageManager.h"
#include "platform/kiv/SimulatedKivBridge.h"
#include "shell/app/ZindleApplication.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/SceneFactories.h"

#include <engine/base/Device.h>
#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>
#include <engine/scene/Sprite.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include <SDL2/SDL.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetMs = 1000.0 / 60;
constexpr double kGoalMb = 120;

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// One case, in this process: prints "frame WALL CPU DRAWN RENDERER" on standard output, and for
// play the whole session's phases.
int child(bool play, bool window, int frames) {
    if (play) {
        const bench::SessionFigures figures = bench::playWholeSession("SessionScene", window);
        if (!figures.ok) {
            std::fprintf(stderr, "session: %s\n", figures.error.c_str());
            return 1;
        }
        bench::printFigures(figures);
        for (const bench::Phase& phase : figures.phases) {
            if (phase.name != "play") continue;
            double wall = 0;
            for (double ms : phase.wallMs) wall += ms;
            std::printf("frame %.3f %.3f %zu %s\n", wall / static_cast<double>(phase.wallMs.size()), phase.mean(),
                        phase.wallMs.size(), figures.renderer.c_str());
        }
        std::fflush(stdout);
        return 0;
    }
    engine::setLogSink([](const std::string&) {});
    const std::string dir = bench::startGameData("window", false);
    if (dir.empty()) return 1;
    AppUtils::setLocalSetting("kivid", "1");
    if (play) bench::startHeldSensor(1, 16);

    std::string rendererName = "none";
    engine::testing::StageOptions options;
    options.viewFactory = [&]() -> std::unique_ptr<engine::View> {
        auto view = engine::SdlView::create("play benchmark", 1024, 768,
                                            window ? engine::SdlView::Mode::Window : engine::SdlView::Mode::Offscreen);
        if (!view) return nullptr;
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(view->getRenderer()->getSdlRenderer(), &info) == 0) rendererName = info.name;
        return view;
    };
    int result = 0;
    engine::Sprite* back = nullptr;
    {
        engine::testing::Stage stage(options);
        if (!engine::Director::getInstance()->getView()) {
            std::fprintf(stderr, "no %s view\n", window ? "window" : "off-screen");
            result = 1;
        } else {
            if (play) {
                for (const char* sheet : ZindleApplication::gameSheets())
                    engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet);
                stage.run(Scenes::session());
            } else {
                auto* plain = engine::Scene::create();
                // The summer sky at the size the play scene shows it: the whole window.
                back = engine::Sprite::create("Summer/summerSky.png");
                if (!back) return 1;
                back->setScale(2);
                plain->addChild(back);
                stage.run(plain);
            }
            engine::Renderer* renderer = engine::Director::getInstance()->getView()->getRenderer();
            stage.stepFrames(120);
            const uint64_t drawnBefore = renderer->getDrawnFrames();
            const double cpuBefore = cpuMs();
            const auto start = Clock::now();
            for (int f = 0; f < frames; ++f) {
                if (back) back->setPosition(512.0f + f % 2, 384);
                stage.stepFrames(1);
            }
            const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
            const double cpu = (cpuMs() - cpuBefore) / frames;
            std::printf("frame %.3f %.3f %llu %s\n", wall, cpu,
                        static_cast<unsigned long long>(renderer->getDrawnFrames() - drawnBefore), rendererName.c_str());
        }
    }
    if (play) {
        KivInterface::getInstance()->removeEventListener(KivListener::GetInstance());
        KivInterface::releaseInstance();
        Corvane::KivSdk::setBridgeFactory({});
    }
    engine::MainThreadQueue::getInstance().clear();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::fflush(stdout);
    return result;
}

struct Outcome {
    bool ok = false;
    double wallMs = 0, cpuMs = 0;
    unsigned long long drawn = 0;
    std::string renderer;
    double peakMb = 0;
    std::vector<bench::PhaseLine> phases;
};

Outcome runCase(const std::string& self, bool play, bool window, int frames) {
    Outcome out;
    std::string text;
    if (!bench::runChild({self, "--child", play ? "play" : "baseline", window ? "window" : "offscreen", std::to_string(frames)},
                         &text, &out.peakMb))
        return out;
    const size_t at = text.find("frame ");
    char name[128] = {};
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "frame %lf %lf %llu %127s", &out.wallMs, &out.cpuMs, &out.drawn, name) != 4)
        return out;
    out.renderer = name;
    out.phases = bench::readPhases(text, nullptr);
    out.ok = true;
    return out;
}

// A private X server for the window cases; its display number, or -1 when there is none.
int startXvfb(pid_t* server) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) posix_spawn_file_actions_adddup2(&actions, devNull, STDERR_FILENO);
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
    const int spawned = posix_spawnp(server, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (devNull >= 0) close(devNull);
    close(fds[1]);
    std::string number;
    char c;
    while (spawned == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (spawned != 0 || number.empty()) return -1;
    return std::atoi(number.c_str());
}

void print(const char* where, const Outcome& base, const Outcome& play) {
    std::printf("  %s (%s):\n", where, play.renderer.c_str());
    std::printf("    baseline, one image: peak %6.1f MB; frame %7.3f ms wall, %7.3f ms CPU\n", base.peakMb, base.wallMs,
                base.cpuMs);
    std::printf("    play:                peak %6.1f MB; frame %7.3f ms wall, %7.3f ms CPU (%llu drawn)\n", play.peakMb,
                play.wallMs, play.cpuMs, play.drawn);
    std::printf("    memory: ratio play/baseline %.2f; %.1f MB (goal <= %.0f MB) %s\n", play.peakMb / base.peakMb,
                play.peakMb, kGoalMb, play.peakMb <= kGoalMb ? "met" : "MISSED");
    bench::printSessionTable({{"built-in", play.phases}}, kGoalMb);
    std::printf("    frame: CPU %.2f of a core at 60 fps, wall %.2f of 16.7 ms; ratio play/baseline CPU %.2f %s\n",
                play.cpuMs / kBudgetMs, play.wallMs / kBudgetMs, play.cpuMs / base.cpuMs,
                play.cpuMs <= kBudgetMs && play.wallMs <= kBudgetMs ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::string(argv[1]) == "--child")
        return child(std::string(argv[2]) == "play", std::string(argv[3]) == "window", std::max(10, std::atoi(argv[4])));
    const int frames = argc > 1 ? std::max(30, std::atoi(argv[1])) : 300;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    std::printf("play_window: the built-in landscape, 1024 x 768, %d frames after 120\n", frames);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const Outcome offBase = runCase(self, false, false, frames), offPlay = runCase(self, true, false, frames);
    if (!offBase.ok || !offPlay.ok) {
        std::fprintf(stderr, "an off-screen case failed\n");
        return 1;
    }
    print("off screen", offBase, offPlay);

    pid_t server = 0;
    const int display = startXvfb(&server);
    if (display < 0) {
        std::printf("  window: skipped, no Xvfb on this machine\n");
        return 0;
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    const Outcome winBase = runCase(self, false, true, frames), winPlay = runCase(self, true, true, frames);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    if (!winBase.ok || !winPlay.ok) {
        std::printf("  window: no window could be opened on Xvfb's display :%d\n", display);
        return 1;
    }
    print("window under Xvfb", winBase, winPlay);
    return 0;
}
