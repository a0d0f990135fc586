// A whole session as a player plays it, for the play benchmarks: from a fresh process, the menus,
// the sensor wizard, the level played to its end at 60 frames a second of the clock with the
// simulated sensor speaking once a second, put down for a few seconds (the pause menu opens and
// closes), the end of the session and its results. Each frame's CPU time (every thread of the
// process) and wall time are kept by phase, and each phase's peak resident memory (the kernel's
// high-water mark, set back at the start of every phase).
//
//   bench::SessionFigures figures = bench::playWholeSession("SessionScene", false);
//   for (const bench::Phase& phase : figures.phases) ...
#pragma once

#include "BenchGame.h"
#include "cloud/MedableManager.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/SessionData.h"
#include "scapes/ui/PauseMenu.h"
#include "scapes/ui/PlaySceneBase.h"
#include "scapes/ui/SessionResultsScene.h"
#include "shell/app/ZindleApplication.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/SceneFactories.h"
#include "storage/DBaseManager.h"

#include <engine/app/Director.h>
#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/app/View.h>
#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include <SDL2/SDL.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

struct Phase {
    std::string name;
    std::vector<double> cpuMs, wallMs;  // per frame
    double peakMb = 0;
    int mostTriangles = 0;  // the most triangles a frame of the phase drew

    double mean() const {
        double sum = 0;
        for (double v : cpuMs) sum += v;
        return cpuMs.empty() ? 0 : sum / static_cast<double>(cpuMs.size());
    }
    static double quantile(std::vector<double> values, double q) {
        if (values.empty()) return 0;
        const size_t at = std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())));
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
        return values[at];
    }
};

struct SessionFigures {
    bool ok = false;
    std::string error;
    std::vector<Phase> phases;
    double sessionSeconds = 0;  // of the clock, from the level's first frame to its end
    std::string renderer;       // SDL's name for the renderer that drew
};

// The kernel's account of this process's resident memory: "VmHWM" or "VmRSS", in MB.
inline double statusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;
    return 0;
}

// Sets the high-water mark back to what is resident now.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline bool installPack(const std::string& dir, const std::string& name) {
    const std::string zip = std::string(ZINDLE_BINARY_DIR) + "/data-cdn/TheZindle/zips/v1/" + name + ".zip";
    std::error_code error;
    std::filesystem::copy_file(zip, dir + "/" + name + ".zip", std::filesystem::copy_options::overwrite_existing, error);
    return !error && AppUtils::uncompressFile(name + ".zip");
}

// `level`: "SessionScene" (the built-in landscape) or a pack's name. `maxSessionSeconds` bounds a
// session that does not end.
// `shots`: a folder for a screenshot of play, of the pause menu and of the results, or "".
inline SessionFigures playWholeSession(const std::string& level, bool window, double maxSessionSeconds = 600,
                                       const std::string& shots = "") {
    SessionFigures figures;
    engine::setLogSink([](const std::string&) {});
    const std::string dir = startGameData("session", true);
    if (dir.empty()) {
        figures.error = "no player folder";
        return figures;
    }
    Medable::MedableManager::configure("127.0.0.1:1", "benchClientKey0123456789", "");
    Medable::MedableManager::GetInstance();
    AppUtils::setLocalSetting("kivid", "1");
    if (!Medable::DBaseManager::getInstance()->createEncryptedDB("benchmark password")) {
        figures.error = "no database";
        return figures;
    }
    if (level != "SessionScene" && !installPack(dir, level)) {
        figures.error = "could not install " + level;
        return figures;
    }

    engine::testing::StageOptions options;
    options.viewFactory = [window] {
        return std::unique_ptr<engine::View>(engine::SdlView::create(
            "session benchmark", 1024, 768, window ? engine::SdlView::Mode::Window : engine::SdlView::Mode::Offscreen));
    };
    {
        engine::testing::Stage stage(options);
        if (!engine::Director::getInstance()->getView()) {
            figures.error = window ? "no window (no display?)" : "no off-screen view";
            return figures;
        }
        engine::Renderer* renderer = engine::Director::getInstance()->getView()->getRenderer();
        SDL_RendererInfo info;
        figures.renderer = SDL_GetRendererInfo(renderer->getSdlRenderer(), &info) == 0 ? info.name : "unknown";
        auto next = std::chrono::steady_clock::now();
        // One frame at the clock's 60 a second, counted in `phase`.
        auto frame = [&](Phase& phase) {
            next += std::chrono::microseconds(16667);
            const double cpu = processCpuMs();
            const auto start = std::chrono::steady_clock::now();
            stage.stepFrames(1);
            phase.wallMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            phase.cpuMs.push_back(processCpuMs() - cpu);
            phase.mostTriangles = std::max(phase.mostTriangles, renderer->getLastFrameStats().triangles);
            std::this_thread::sleep_until(next);
            if (std::chrono::steady_clock::now() > next + std::chrono::milliseconds(100)) next = std::chrono::steady_clock::now();
        };
        auto begin = [&](const char* name) {
            figures.phases.push_back({name, {}, {}, 0, 0});
            resetPeak();
            return figures.phases.size() - 1;
        };
        auto end = [&](size_t phase) { figures.phases[phase].peakMb = statusMb("VmHWM"); };
        auto seconds = [&](size_t phase, double s) {
            for (int i = 0; i < static_cast<int>(s * 60); ++i) frame(figures.phases[phase]);
        };

        // The sensor is paired before any scene asks for it; its stream starts now.
        if (!startHeldSensor(1, 1000, "held 0-25s, released 25-29s, held 29s-")) {
            figures.error = "the simulated Kiv did not connect";
            return figures;
        }
        // The launch: the game's sheets, then the menus.
        size_t phase = begin("menus");
        for (const char* sheet : ZindleApplication::gameSheets())
            engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet);
        stage.run(Scenes::mainMenu());
        seconds(phase, 2);
        end(phase);

        // The sensor wizard finds the simulated sensor; the stream starts as the wizard ends.
        phase = begin("wizard");
        stage.run(Scenes::kivConnection(Scenes::mainMenu, Scenes::levelSelection, [](int) { return true; }));
        seconds(phase, 2);
        stage.run(Scenes::levelSelection());
        seconds(phase, 1);
        end(phase);

        phase = begin("play");
        const size_t paused = figures.phases.size();
        figures.phases.push_back({"  of which paused", {}, {}, 0, 0});
        if (level == "SessionScene") {
            stage.run(Scenes::session());
        } else {
            AppUtils::setLevelToLoad(level);
            stage.run(Scenes::newLevelsSession());
        }
        const auto playStart = std::chrono::steady_clock::now();
        PlaySceneBase* play = nullptr;
        for (engine::Node* child : engine::Director::getInstance()->getRunningScene()->getChildren())
            if ((play = dynamic_cast<PlaySceneBase*>(child))) break;
        if (!play) {
            figures.error = "no play scene";
            return figures;
        }
        play->retain();
        bool wasPaused = false, shotPlay = false, shotPause = false;
        auto shoot = [&](const char* name) {
            if (!shots.empty()) engine::Director::getInstance()->getView()->saveScreenshot(shots + "/" + level + "-" + name + ".png");
        };
        while (!play->isFinished() &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - playStart).count() < maxSessionSeconds) {
            const bool pausedNow = play->getPauseMenu()->getStatus() != PauseMenu::Closed;
            wasPaused = wasPaused || pausedNow;
            frame(figures.phases[pausedNow ? paused : phase]);
            if (!shotPlay && figures.phases[phase].cpuMs.size() == 900) shoot("play"), shotPlay = true;
            if (!shotPause && play->getPauseMenu()->getStatus() == PauseMenu::Open) shoot("pause"), shotPause = true;
        }
        figures.sessionSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - playStart).count();
        // The end: the session stored and its upload tried, as the results wait for it.
        seconds(phase, 2);
        const bool finished = play->isFinished();
        KivData* data = KivDataManager::GetInstance()->GetKivDataForKivID(1);
        SessionData session;
        if (data && data->GetSessionData()) session = *data->GetSessionData();
        play->release();
        end(phase);
        figures.phases[paused].peakMb = figures.phases[phase].peakMb;
        if (!finished || !wasPaused) {
            figures.error = !finished ? "the session did not end" : "the pause menu never opened";
            return figures;
        }

        phase = begin("results");
        stage.run(SessionResultsScene::createScene("", false, &session));
        seconds(phase, 3);
        shoot("results");
        end(phase);
    }
    KivInterface::getInstance()->removeEventListener(KivListener::GetInstance());
    KivInterface::releaseInstance();
    engine::MainThreadQueue::getInstance().clear();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    figures.ok = true;
    return figures;
}

// The figures as lines a parent process reads back:
// "phase NAME|frames|cpu50|cpu99|wall50|wall99|peak|triangles|cpuMean".
inline void printFigures(const SessionFigures& figures) {
    for (const Phase& p : figures.phases)
        std::printf("phase %s|%zu|%.3f|%.3f|%.3f|%.3f|%.1f|%d|%.3f\n", p.name.c_str(), p.cpuMs.size(),
                    Phase::quantile(p.cpuMs, 0.5), Phase::quantile(p.cpuMs, 0.99), Phase::quantile(p.wallMs, 0.5),
                    Phase::quantile(p.wallMs, 0.99), p.peakMb, p.mostTriangles, p.mean());
    std::printf("session %.1f\n", figures.sessionSeconds);
    std::fflush(stdout);
}

// Runs `argv` (this program again, as a child) and collects its standard output; false when it
// could not be run or did not exit with 0. `peakMb` gets the child's peak resident memory.
inline bool runChild(const std::vector<std::string>& argv, std::string* out, double* peakMb = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) out->append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    if (spawned != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    if (peakMb) *peakMb = usage.ru_maxrss / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A child's "phase" lines back as figures: name, frames, CPU and wall median and 99th percentile,
// peak MB, most triangles.
struct PhaseLine {
    std::string name;
    int frames = 0;
    double cpu50 = 0, cpu99 = 0, wall50 = 0, wall99 = 0, peakMb = 0;
    int triangles = 0;
    double cpuMean = 0;
};

inline std::vector<PhaseLine> readPhases(const std::string& text, double* sessionSeconds) {
    std::vector<PhaseLine> lines;
    size_t at = 0;
    while ((at = text.find("phase ", at)) != std::string::npos) {
        const size_t bar = text.find('|', at);
        PhaseLine p;
        p.name = text.substr(at + 6, bar - at - 6);
        std::sscanf(text.c_str() + bar, "|%d|%lf|%lf|%lf|%lf|%lf|%d|%lf", &p.frames, &p.cpu50, &p.cpu99, &p.wall50, &p.wall99,
                    &p.peakMb, &p.triangles, &p.cpuMean);
        lines.push_back(p);
        at = bar;
    }
    const size_t s = text.find("session ");
    if (s != std::string::npos && sessionSeconds) *sessionSeconds = std::atof(text.c_str() + s + 8);
    return lines;
}

// Prints a table of sessions' phases against the goals: resident memory at most `goalMb` in every
// phase; in play, CPU a frame at most 0.15 of the 16.7 ms frame on average, and its median and
// 99th percentile at most 0.3 of it. False when a goal is missed.
inline bool printSessionTable(const std::vector<std::pair<std::string, std::vector<PhaseLine>>>& sessions, double goalMb) {
    constexpr double kFrameMs = 1000.0 / 60;
    bool met = true;
    std::printf("%-18s %-18s %7s %8s %8s %8s %8s %8s %8s %6s\n", "level", "phase", "frames", "cpu mean", "cpu p50",
                "cpu p99", "wall p50", "wall p99", "peak MB", "tris");
    for (const auto& [level, phases] : sessions) {
        for (const PhaseLine& p : phases) {
            std::printf("%-18s %-18s %7d %8.3f %8.3f %8.3f %8.3f %8.3f %8.1f %6d\n", level.c_str(), p.name.c_str(), p.frames,
                        p.cpuMean, p.cpu50, p.cpu99, p.wall50, p.wall99, p.peakMb, p.triangles);
            if (p.peakMb > goalMb) met = false;
            if (p.name == "play" && (p.cpuMean > 0.15 * kFrameMs || p.cpu50 > 0.3 * kFrameMs || p.cpu99 > 0.3 * kFrameMs))
                met = false;
        }
    }
    double worstMean = 0, worst50 = 0, worst99 = 0, worstPeak = 0;
    for (const auto& [level, phases] : sessions)
        for (const PhaseLine& p : phases) {
            worstPeak = std::max(worstPeak, p.peakMb);
            if (p.name != "play") continue;
            worstMean = std::max(worstMean, p.cpuMean), worst50 = std::max(worst50, p.cpu50), worst99 = std::max(worst99, p.cpu99);
        }
    std::printf("play CPU a frame, the worst level: mean %.3f of 16.7 ms (goal <= 0.15), median %.3f, p99 %.3f (goal <= 0.3)\n",
                worstMean / kFrameMs, worst50 / kFrameMs, worst99 / kFrameMs);
    std::printf("peak resident memory, the worst phase: %.1f MB (goal <= %.0f MB)\n", worstPeak, goalMb);
    std::printf("session goals: %s\n", met ? "met" : "NOT met");
    return met;
}

}  // namespace bench
