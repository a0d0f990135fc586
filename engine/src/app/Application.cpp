/*
 * Drives the program from launch to shutdown. run() sets up the application, then calls
 * Director::mainLoop once per turn until it returns false, and sleeps between frames for as long
 * as the director has nothing to do. The background and foreground hooks pass on to the director,
 * which decides what a stopped frame still does. Both exits of run() reset the director.
 */
#include <engine/app/Application.h>

#include <engine/app/Director.h>
#include <engine/app/View.h>

#include <chrono>
#include <thread>

namespace engine {

namespace {
Application* g_application = nullptr;
}  // namespace

Application::Application() {
    g_application = this;
}

Application::~Application() {
    // A newer application may have taken the slot since; destroying an older one must not clear
    // it.
    if (g_application == this) {
        g_application = nullptr;
    }
}

Application* Application::getInstance() {
    return g_application;
}

void Application::applicationDidEnterBackground() {
    Director::getInstance()->stopAnimation();
}

void Application::applicationWillEnterForeground() {
    Director::getInstance()->startAnimation();
}

int Application::run() {
    using Clock = std::chrono::steady_clock;
    Director* director = Director::getInstance();
    initGLContextAttrs();
    if (!applicationDidFinishLaunching()) {
        director->reset();
        return 1;
    }
    Clock::time_point last = Clock::now();
    bool first = true;
    while (true) {
        const Clock::time_point start = Clock::now();
        const float dt = first ? 0.0f : std::chrono::duration<float>(start - last).count();
        first = false;
        last = start;
        if (!director->mainLoop(dt)) {
            break;
        }
        const auto interval = std::chrono::duration<double>(director->getAnimationInterval());
        // Counted from the frame's start, so work time is absorbed: at 1/60 s, a frame that took 5
        // ms sleeps about 11.7 ms more.
        const auto next = start + std::chrono::duration_cast<Clock::duration>(interval);
        // Nothing to animate: sleep until input, a posted closure or the next timer instead of
        // turning frames that would show the same picture.
        const double idle = director->secondsUntilNextWork();
        View* view = director->getView();
        if (view != nullptr && idle > interval.count()) {
            std::this_thread::sleep_until(next);
            view->waitForEvents(idle - interval.count());
        } else {
            std::this_thread::sleep_until(next);
        }
    }
    director->reset();
    return 0;
}

}  // namespace engine
