// The built-in landscape's play scene at 1024 × 768 on the headless off-screen view, played by the
// simulated sensor, its frame split into update (timers, actions, particles), draw submission
// (visiting the scene into the renderer) and rasterisation (the renderer drawing the frame and the
// view showing it). Each compositor of the software path draws the same frames in the same run:
// SDL's own software renderer (the baseline) and ours. Prints each part against the 16.7 ms budget
// of 60 frames per second (goal: the whole frame at most 0.25 of it). The same at 3840 × 2160 on
// ours, on four threads and on one (goal: at most 0.4 of the budget on four).
//
//   bench_landscape_frame [frames] [screenshot-dir]      # default 600 frames after 120 warm-up ones
#include "BenchGame.h"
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
#include <engine/app/View.h>
#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/testing/Stage.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetMs = 1000.0 / 60;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The off-screen view with a stopwatch at each end of the frame's drawing.
class TimedView : public engine::View {
public:
    explicit TimedView(std::unique_ptr<engine::SdlView> view) : m_view(std::move(view)) {}
    engine::Size getFrameSize() const override { return m_view->getFrameSize(); }
    bool pollEvents() override { return m_view->pollEvents(); }
    void beginFrame() override {
        ++m_frames;
        m_began = Clock::now();
        m_view->beginFrame();
    }
    void endFrame() override {
        m_submitted = Clock::now();
        m_view->endFrame();
        m_ended = Clock::now();
    }
    engine::Renderer* getRenderer() override { return m_view->getRenderer(); }
    bool saveScreenshot(const std::string& path) override { return m_view->saveScreenshot(path); }

    Clock::time_point m_began, m_submitted, m_ended;
    int m_frames = 0;

private:
    std::unique_ptr<engine::SdlView> m_view;
};

struct Split {
    double update = 0, submit = 0, raster = 0;
    int drawn = 0;
    double total() const { return update + submit + raster; }
};

// Plays the landscape for `warmup` frames, then `frames` frames with the given compositor; the
// split is the mean over the measured frames.
Split play(engine::Renderer::Compositor compositor, int warmup, int frames, const std::string& shot, int width = 1024,
           int height = 768, int threads = 0) {
    TimedView* timed = nullptr;
    engine::testing::StageOptions options;
    options.viewFactory = [&]() -> std::unique_ptr<engine::View> {
        auto view = engine::SdlView::create("landscape benchmark", width, height, engine::SdlView::Mode::Offscreen);
        if (!view) return nullptr;
        view->getRenderer()->setCompositorThreads(threads);
        // The scene's opening (a zoom over oversized images) takes SDL seconds a frame, long
        // enough for the sensor's stream to stall; it is played through on ours.
        view->getRenderer()->setCompositor(engine::Renderer::Compositor::Pixman);
        auto wrapped = std::make_unique<TimedView>(std::move(view));
        timed = wrapped.get();
        return wrapped;
    };
    engine::testing::Stage stage(options);
    for (const char* sheet : ZindleApplication::gameSheets())
        engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet);
    stage.run(Scenes::session());
    // The same play each run: the sensor's data arrives on its own thread, so the frames are
    // paced a little slower than they are drawn.
    Split sum;
    for (int f = 0; f < warmup + frames; ++f) {
        const int before = timed ? timed->m_frames : 0;
        const auto start = Clock::now();
        if (f == warmup && timed) timed->getRenderer()->setCompositor(compositor);
        stage.stepFrames(1);
        const auto end = Clock::now();
        if (f < warmup || !timed) continue;
        // A frame the loop found unchanged is not drawn: all of it is update then.
        if (timed->m_frames == before) {
            sum.update += msBetween(start, end);
            continue;
        }
        ++sum.drawn;
        sum.submit += msBetween(timed->m_began, timed->m_submitted);
        sum.raster += msBetween(timed->m_submitted, timed->m_ended);
        sum.update += msBetween(start, end) - msBetween(timed->m_began, timed->m_ended);
    }
    if (!shot.empty() && timed) timed->saveScreenshot(shot);
    return {sum.update / frames, sum.submit / frames, sum.raster / frames, sum.drawn};
}

void print(const char* name, const Split& s) {
    std::printf("  %-23s update %6.3f  submit %6.3f  rasterise %6.3f  = %6.3f ms/frame, %.3f of 16.7 ms (%d drawn)\n",
                name, s.update, s.submit, s.raster, s.total(), s.total() / kBudgetMs, s.drawn);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(30, std::atoi(argv[1])) : 600;
    const std::string shots = argc > 2 ? argv[2] : "";
    engine::setLogSink([](const std::string&) {});
    const std::string dir = bench::startGameData("landscape", false);
    if (dir.empty()) return 1;
    AppUtils::setLocalSetting("kivid", "1");
    bench::startHeldSensor(1, 16);

    const int warmup = 120;
    const Split sdl = play(engine::Renderer::Compositor::Sdl, warmup, frames,
                           shots.empty() ? "" : shots + "/landscape-sdl.png");
    const Split ours = play(engine::Renderer::Compositor::Pixman, warmup, frames,
                            shots.empty() ? "" : shots + "/landscape-pixman.png");
    std::printf("landscape_frame: the built-in landscape's play scene, 1024 x 768 off screen, %d frames each\n", frames);
    print("SDL software (baseline)", sdl);
    print("pixman", ours);
    std::printf("  ratio pixman/SDL: %.3f; frame/16.7 ms: %.3f (goal <= 0.25) %s\n", ours.total() / sdl.total(),
                ours.total() / kBudgetMs, ours.total() / kBudgetMs <= 0.25 ? "met" : "MISSED");
    std::fflush(stdout);

    const int bigFrames = std::max(30, frames / 4);
    const Split four = play(engine::Renderer::Compositor::Pixman, warmup, bigFrames,
                            shots.empty() ? "" : shots + "/landscape-4k.png", 3840, 2160, 4);
    const Split one = play(engine::Renderer::Compositor::Pixman, warmup, bigFrames, "", 3840, 2160, 1);
    std::printf("the same at 3840 x 2160 off screen, ours, %d frames each\n", bigFrames);
    print("one thread (baseline)", one);
    print("four threads", four);
    std::printf("  ratio four/one: %.3f; frame/16.7 ms on four: %.3f (goal <= 0.4) %s\n", four.total() / one.total(),
                four.total() / kBudgetMs, four.total() / kBudgetMs <= 0.4 ? "met" : "MISSED");

    KivInterface::getInstance()->removeEventListener(KivListener::GetInstance());
    KivInterface::releaseInstance();
    Corvane::KivSdk::setBridgeFactory({});
    engine::MainThreadQueue::getInstance().clear();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
