// The run-on-main-thread queue: other threads post closures, the main thread runs them once a frame.
//
//   engine::MainThreadQueue::getInstance().post([=] { listener->onEvent(value); });  // any thread
//   engine::MainThreadQueue::getInstance().drain();                                 // main thread
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

// The one mutex-guarded structure of the program: a FIFO of closures for the main thread.
class MainThreadQueue {
public:
    static MainThreadQueue& getInstance();

    // Appends a closure; callable from any thread, never blocks on a running drain's closures.
    void post(std::function<void()> fn);

    // Runs, in posting order, the closures posted before this call; closures posted while they run
    // wait for the next drain. Returns how many ran. Main thread only.
    size_t drain();

    size_t pending() const;
    void clear();

    // Blocks the main thread for up to `seconds`, or until a closure is posted (or one already
    // waits); an idle frame loop sleeps here. True when a closure is waiting.
    bool waitForPost(double seconds);
    // Also called on every post, from the posting thread: a window's event wait is woken with it.
    void setWakeHook(std::function<void()> hook);

private:
    MainThreadQueue() = default;

    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::function<void()> m_wakeHook;
    std::vector<std::function<void()>> m_queue;
    // Reused by drain so that a steady stream of events allocates no new vectors.
    std::vector<std::function<void()>> m_running;
};

}  // namespace engine
