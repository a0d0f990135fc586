// CPU spent by the frame loop on a scene where nothing moves, against the same scene with one
// turning sprite (drawn every frame), each run for the same wall time through Application::run
// off screen, or in a window (under Xvfb, say). Prints each as a share of one core and the ratio
// still / moving (goal: the still scene at most 2 % of a core, the window open).
//
//   bench_idle_scene [seconds] [window]      # default 3 s each, off screen
#include <engine/actions/ActionInterval.h>
#include <engine/actions/Repeat.h>
#include <engine/app/Application.h>
#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/scene/Scheduler.h>
#include <engine/render/FontCache.h>
#include <engine/scene/Label.h>
#include <engine/app/SdlView.h>
#include <engine/scene/LayerColor.h>
#include <engine/scene/Scene.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A menu-like scene: a full-screen backdrop, a panel and a few labels; `moving` turns one label.
class StillApp : public engine::Application {
public:
    StillApp(bool moving, float seconds, bool window) : m_moving(moving), m_seconds(seconds), m_window(window) {}
    bool applicationDidFinishLaunching() override {
        auto* director = engine::Director::getInstance();
        director->setView(engine::SdlView::create("idle benchmark", 1024, 768,
                                                   m_window ? engine::SdlView::Mode::Window : engine::SdlView::Mode::Offscreen));
        if (!director->getView()) return false;
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::LayerColor::create(engine::Color4B(30, 60, 90, 255)));
        auto* panel = engine::LayerColor::create(engine::Color4B(200, 200, 220, 180), 600, 400);
        panel->setPosition({212, 184});
        scene->addChild(panel);
        const std::string font = engine::FontCache::defaultFontPath();
        for (int i = 0; i < 6; ++i) {
            auto* label = engine::Label::createWithTTF("Menu entry number " + std::to_string(i + 1), font, 28);
            label->setPosition({512, 520 - 60.0f * i});
            scene->addChild(label);
            if (m_moving && i == 0) label->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 90)));
        }
        director->runWithScene(scene);
        director->getScheduler()->scheduleOnce([](float) { engine::Director::getInstance()->end(); }, this,
                                               m_seconds, "end");
        return true;
    }

private:
    bool m_moving;
    float m_seconds;
    bool m_window;
};

struct Run {
    double cpu, wall;
};

Run measure(bool moving, float seconds, bool window) {
    StillApp app(moving, seconds, window);
    const double cpu0 = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    app.run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    return {cpuSeconds() - cpu0, wall};
}

}  // namespace

int main(int argc, char** argv) {
    const float seconds = argc > 1 ? static_cast<float>(std::atof(argv[1])) : 3.0f;
    const bool window = argc > 2 && std::string(argv[2]) == "window";
    engine::setLogSink([](const std::string&) {});
    if (engine::FontCache::defaultFontPath().empty()) return 1;
    const Run moving = measure(true, seconds, window);
    const Run still = measure(false, seconds, window);
    const double movingShare = 100 * moving.cpu / moving.wall, stillShare = 100 * still.cpu / still.wall;
    std::printf("idle_scene: a menu-like scene %s, %.1f s each\n", window ? "in a window" : "off screen", seconds);
    std::printf("  moving (baseline): %6.2f%% of a core (%.3f s CPU in %.2f s)\n", movingShare, moving.cpu, moving.wall);
    std::printf("  still:             %6.2f%% of a core (%.3f s CPU in %.2f s)\n", stillShare, still.cpu, still.wall);
    std::printf("  ratio still/moving: %.3f; goal still <= 2%% of a core: %s\n",
                moving.cpu > 0 ? still.cpu / moving.cpu : 0.0, stillShare <= 2 ? "met" : "MISSED");
    return 0;
}
