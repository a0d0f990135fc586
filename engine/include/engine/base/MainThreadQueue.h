// The run-on-main-thread queue: other threads post closures, the main thread runs them once a frame.
//
//   engine::MainThreadQueue::getInstance().post([=] { listener->onEvent(value); });  // any thread
//   engine::MainThreadQueue::getInstance().drainDue();                              // the frame
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

// A FIFO of closures for the main thread, guarded by a mutex (as are the log and the key-value
// store). Each closure is stamped with the frame time of its posting, and the frame runs it once
// DELIVERY_DELAY of frame time has passed since: an answer to a request reaches a scene that began
// listening within that time (a timer of 0.01 s after sending) whatever the frame rate, and the
// first frame after a background, which has no time, delivers nothing that was not due before.
class MainThreadQueue {
public:
    static constexpr double DELIVERY_DELAY = 1.0 / 60;

    static MainThreadQueue& getInstance();

    // Appends a closure; callable from any thread, never blocks on a running drain's closures.
    void post(std::function<void()> fn);

    // The frame's drain: runs, in posting order, the closures that are due at the frame time;
    // closures posted while they run wait. Returns how many ran. Main thread only.
    size_t drainDue();
    // Runs every closure posted before this call, due or not (tools and tests without frames).
    size_t drain();

    // The director's clock: seconds of frame time since the start, set as each frame begins.
    void setFrameTime(double seconds);

    size_t pending() const;
    void clear();

    // Blocks the main thread for up to `seconds`, or until a closure is posted (or one already
    // waits); an idle frame loop sleeps here. True when a closure is waiting.
    bool waitForPost(double seconds);
    // Also called on every post, from the posting thread: a window's event wait is woken with it.
    void setWakeHook(std::function<void()> hook);

private:
    MainThreadQueue() = default;
    struct Entry {
        std::function<void()> fn;
        double postedAt;
    };
    size_t run(bool dueOnly);

    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::function<void()> m_wakeHook;
    std::vector<Entry> m_queue;
    double m_frameTime = 0;
    // Reused by drains so that a steady stream of events allocates no new vectors.
    std::vector<Entry> m_running;
};

}  // namespace engine
