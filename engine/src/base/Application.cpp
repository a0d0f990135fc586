/*
 * Drives the program: run() launches the app, calls the director's main loop frame by frame until
 * it returns false, then resets the director. Background and foreground notices stop and start its
 * animation.
 */
#include <engine/base/Application.h>

#include <engine/base/Director.h>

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
    // An older instance destroyed late must not clear a newer one's pointer.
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
        // Measured from the frame's start, so work counts: at an interval of 20 ms, 5 ms of work
        // leaves 15 ms of sleep, and an overrun leaves none.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(interval));
    }
    director->reset();
    return 0;
}

}  // namespace engine
