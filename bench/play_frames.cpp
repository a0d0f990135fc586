// The play scenes and the session results at 1024 × 768, off screen on SDL's software renderer,
// with a held simulated Kiv. Measured in one run:
// - the baseline: a frame (update and draw) of a screen showing one full-screen image;
// - a play frame of the built-in level and of each pack, as a fraction of the 16.7 ms budget
//   (goal <= 0.25) and against the baseline;
// - building each play scene, from the level choice to its first frame (goal < 300 ms);
// - a frame of the results' first two pages (the dial's and the pie's wedges);
// - a whole session on each level, each in a fresh process of its own (PlaySession.h): the menus,
//   the sensor wizard, the level played to its end at the clock's rate with the pause menu opened
//   and closed, and the results; the CPU time of a frame (median, 99th percentile, mean) and the
//   peak memory of each phase, against the goals (memory <= 120 MB; play CPU mean <= 0.15 of the
//   frame, median and 99th percentile <= 0.3).
//
//   bench_play_frames [frames] [window|offscreen] [level ...]   (window: in a window, e.g. under
//       xvfb-run with SDL_VIDEODRIVER=x11; levels: SessionScene, mountain, seaside, or "none")
//   bench_play_frames --session LEVEL offscreen [shots-dir]   one session alone, in this process,
//       with screenshots of play, the pause menu and the results
#include "cloud/MedableManager.h"
#include "BenchGame.h"
#include "PlaySession.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "core/SessionData.h"
#include "localisation/LanguageManager.h"
#include "platform/kiv/SimulatedKivBridge.h"
#include "scapes/ui/PlaySceneBase.h"
#include "scapes/ui/SessionResultsScene.h"
#include "shell/ui/AppUtils.h"
#include "shell/app/ZindleApplication.h"
#include "shell/ui/SceneFactories.h"
#include "storage/DBaseManager.h"

#include <engine/base/Device.h>
#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>
#include <engine/app/View.h>
#include <engine/scene/Sprite.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>
#include <engine/ui/PageView.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kFrameMs = 1000.0 / 60;
constexpr int kKivID = 1;

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The median time of a frame (update and draw) over `frames`, after a few to settle. A still screen
// is not drawn again, so a two-pixel dot moves each frame: every frame measured is drawn whole,
// as it is while anything on the screen moves.
double frameMs(engine::testing::Stage& stage, int frames) {
    auto* dot = engine::Sprite::create("white.png");
    const engine::Size size = dot->getContentSize();
    if (size.width > 0 && size.height > 0) dot->setScale(2 / size.width, 2 / size.height);
    dot->setColor(engine::Color3B::BLACK);
    engine::Director::getInstance()->getRunningScene()->addChild(dot, 10000);
    int step = 0;
    auto frame = [&] {
        dot->setPosition(1.0f + static_cast<float>(++step % 2), 1.0f);
        stage.stepFrames(1);
    };
    for (int i = 0; i < 5; ++i) frame();
    auto* renderer = engine::Director::getInstance()->getView()->getRenderer();
    const uint64_t drawnBefore = renderer->getDrawnFrames();
    // The median frame: on a shared machine a few frames wait for the CPU, and the mean with them.
    std::vector<double> times;
    times.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        times.push_back(elapsedMs(start));
    }
    std::nth_element(times.begin(), times.begin() + frames / 2, times.end());
    const double ms = times[static_cast<size_t>(frames / 2)];
    if (renderer->getDrawnFrames() - drawnBefore < static_cast<uint64_t>(frames)) {
        std::fprintf(stderr, "%llu of %d frames drawn: the figure is too low\n",
                     static_cast<unsigned long long>(renderer->getDrawnFrames() - drawnBefore), frames);
    }
    dot->removeFromParent();
    return ms;
}

bool installPack(const std::string& dir, const std::string& name) {
    const std::string zip = std::string(ZINDLE_BINARY_DIR) + "/data-cdn/TheZindle/zips/v1/" + name + ".zip";
    std::error_code error;
    std::filesystem::copy_file(zip, dir + "/" + name + ".zip", std::filesystem::copy_options::overwrite_existing, error);
    return !error && AppUtils::uncompressFile(name + ".zip");
}

struct Measure {
    std::string what;
    double buildMs;
    double frameMs;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::string(argv[1]) == "--session") {
        const bench::SessionFigures figures =
            bench::playWholeSession(argv[2], std::string(argv[3]) == "window", 600, argc > 4 ? argv[4] : "");
        if (!figures.ok) std::fprintf(stderr, "session on %s: %s\n", argv[2], figures.error.c_str());
        bench::printFigures(figures);
        return figures.ok ? 0 : 1;
    }
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 120;
    const bool window = argc > 2 && std::string(argv[2]) == "window";
    engine::setLogSink([](const std::string&) {});
    const std::string dir = bench::startGameData("play", true);
    if (dir.empty()) return 1;
    Medable::MedableManager::configure("127.0.0.1:1", "benchClientKey0123456789", "");
    Medable::MedableManager::GetInstance();
    AppUtils::setLocalSetting("kivid", std::to_string(kKivID));
    if (!Medable::DBaseManager::getInstance()->createEncryptedDB("benchmark password")) return 1;
    const char* packs[] = {"mountain", "seaside"};
    for (const char* pack : packs) {
        if (!installPack(dir, pack)) {
            std::fprintf(stderr, "could not install %s\n", pack);
            return 1;
        }
    }
    if (!bench::startHeldSensor(kKivID, 2)) {
        std::fprintf(stderr, "the simulated Kiv did not connect\n");
        return 1;
    }

    engine::testing::StageOptions options;
    options.viewFactory = [window] {
        return std::unique_ptr<engine::View>(engine::SdlView::create(
            "bench", 1024, 768, window ? engine::SdlView::Mode::Window : engine::SdlView::Mode::Offscreen));
    };
    std::vector<Measure> measures;
    double baseline = 0;
    {
        engine::testing::Stage stage(options);
        if (!engine::Director::getInstance()->getView()) {
            std::fprintf(stderr, "no SDL view%s\n", window ? " (no display?)" : "");
            return 1;
        }
        for (const char* sheet : ZindleApplication::gameSheets()) {
            engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet);
        }
        // The baseline: one full-screen image, the least any screen draws.
        auto* plain = engine::Scene::create();
        auto* back = engine::Sprite::create("blurred-back.png");
        back->setPosition(512, 384);
        plain->addChild(back);
        stage.run(plain);
        baseline = frameMs(stage, frames);

        for (const char* level : {"SessionScene", "mountain", "seaside"}) {
            const auto start = std::chrono::steady_clock::now();
            engine::Scene* scene = nullptr;
            if (std::string(level) == "SessionScene") {
                scene = Scenes::session();
            } else {
                AppUtils::setLevelToLoad(level);
                scene = Scenes::newLevelsSession();
            }
            stage.run(scene);
            const double build = elapsedMs(start);
            // Into the fade in, with the landscape moving.
            stage.stepFrames(10);
            measures.push_back({std::string("play, ") + (std::string(level) == "SessionScene" ? "built-in level" : level),
                                build, frameMs(stage, frames)});
            std::fprintf(stderr, "measured %s\n", level);
        }

        SessionData session;
        session.startTime = 1'700'000'000;
        session.duration = 600'000;
        session.numStressEvents = 1;
        session.numSteadyEvents = 1;
        session.numRelaxEvents = 98;
        auto start = std::chrono::steady_clock::now();
        stage.run(SessionResultsScene::createScene("", false, &session));
        const double resultsBuild = elapsedMs(start);
        auto* results = dynamic_cast<SessionResultsScene*>(engine::Director::getInstance()->getRunningScene()->getChildren().front());
        if (!results) return 1;
        measures.push_back({"results, page 1 (score dial)", resultsBuild, frameMs(stage, frames)});
        results->getPageView()->setCurrentPageIndex(1);
        measures.push_back({"results, page 2 (events pie)", 0, frameMs(stage, frames)});
    }
    KivInterface::getInstance()->removeEventListener(KivListener::GetInstance());
    KivInterface::releaseInstance();
    std::filesystem::remove_all(dir);

    std::printf("1024 x 768, software renderer, %s, %d frames each\n", window ? "in a window" : "off screen", frames);
    std::printf("%-32s %9.3f ms   %5.3f of the 16.7 ms budget\n", "baseline: one full-screen image", baseline,
                baseline / kFrameMs);
    for (const Measure& m : measures) {
        const double share = m.frameMs / kFrameMs;
        std::printf("%-32s %9.3f ms   %5.3f of the budget (goal <= 0.25: %s)   ratio to the baseline %.2f\n",
                    m.what.c_str(), m.frameMs, share, share <= 0.25 ? "met" : "NOT met",
                    baseline > 0 ? m.frameMs / baseline : 0.0);
        if (m.buildMs > 0) {
            std::printf("%-32s %9.3f ms   (goal < 300 ms for play: %s)\n", "  built in", m.buildMs,
                        m.buildMs < 300 ? "met" : "NOT met");
        }
    }
    std::fflush(stdout);

    std::vector<std::string> levels = {"SessionScene", "mountain", "seaside"};
    if (argc > 3) levels.assign(argv + 3, argv + argc);
    if (levels.size() == 1 && levels[0] == "none") return 0;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<std::pair<std::string, std::vector<bench::PhaseLine>>> sessions;
    std::printf("\nwhole sessions from a fresh process, %s, 60 frames a second of the clock\n",
                window ? "in a window" : "off screen");
    for (const std::string& level : levels) {
        std::string out;
        const bool ran = bench::runChild({self, "--session", level, window ? "window" : "offscreen"}, &out);
        double seconds = 0;
        sessions.push_back({level, bench::readPhases(out, &seconds)});
        std::printf("%s: %s, the level played for %.0f s\n", level.c_str(), ran ? "played through" : "FAILED", seconds);
        if (!ran) return 1;
    }
    bench::printSessionTable(sessions, 120);
    return 0;
}
