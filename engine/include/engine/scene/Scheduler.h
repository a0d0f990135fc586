// Per-frame updates of nodes and keyed timers on any target, ticked once a frame by the director.
//
//   scheduler->scheduleOnce([this](float) { addListener(); }, this, 0.01f, "AddListener");
//   scheduler->unschedule("AddListener", this);       // also allowed inside that callback
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Node;

// Runs per-frame updates, then timers, then the closures other threads posted for the main thread.
// A timer is identified by its target and key: scheduling a pending key again replaces it. A timer
// counts only the frames that begin after it was scheduled, so it never fires inside the call that
// schedules it. Timers and updates owned by a node wait while that node is not running or paused.
class Scheduler {
public:
    using Callback = std::function<void(float)>;
    static constexpr unsigned REPEAT_FOREVER = UINT_MAX;

    // The one whose timers and per-frame updates the frame runs (the director's); never destroyed, since node
    // destructors may run during static destruction and still reach it.
    static Scheduler& getInstance();

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Calls `callback(elapsed)` first when `delay` has passed, then every `interval` (0: every
    // frame), `repeat` more times; `elapsed` is the time since the last call. `owner` is the node
    // whose running state pauses the timer: the target itself when the target is a node (a node
    // drops its timers when it is cleaned up or destroyed), null for any other target.
    void schedule(Callback callback, const void* target, float interval, unsigned repeat, float delay,
                  const std::string& key, const Node* owner = nullptr);
    void scheduleOnce(Callback callback, const void* target, float delay, const std::string& key,
                      const Node* owner = nullptr) {
        schedule(std::move(callback), target, 0, 0, delay, key, owner);
    }
    void unschedule(const std::string& key, const void* target);
    void unscheduleAllForTarget(const void* target);
    bool isScheduled(const std::string& key, const void* target) const;

    // Calls node->update(dt) every frame, in the order scheduled, while the node runs.
    void scheduleUpdate(Node* node);
    void unscheduleUpdate(Node* node);

    // Drops every update and timer (the end of a run, or a test's reset).
    void unscheduleAll();

    // Marks the start of a frame: what was scheduled before this call counts this frame's time.
    void beginFrame() { ++m_frame; }
    // The frame's scheduler step: updates, then timers, then the main-thread queue.
    void update(float dt);

    // Seconds until an update or a timer has work: 0 while a running node has a per-frame update
    // (or a timer is due), a very large number when nothing waits. Timers of paused or stopped
    // nodes do not count.
    double secondsUntilNextWork() const;

    // Hands a closure from any thread to the main thread; it runs at the queue's place in a frame.
    static void performFunctionInMainThread(std::function<void()> function);

private:
    struct Timer;
    struct UpdateEntry {
        Node* node;
        bool removed;
    };

    Timer* findTimer(const std::string& key, const void* target) const;
    void compactTimers();
    void compactUpdates();

    std::vector<std::unique_ptr<Timer>> m_timers;
    std::vector<UpdateEntry> m_updates;
    // Counts begun frames; a timer stamped with the current count waits for the next frame.
    uint64_t m_frame = 0;
    bool m_inUpdate = false;
    bool m_timersRemoved = false;
    bool m_updatesRemoved = false;
};

}  // namespace engine
