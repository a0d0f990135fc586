/*
 * Runs per-frame node updates and keyed timers, then drains the main-thread queue. A timer is
 * identified by its target and key together, and both lists may be changed from inside the
 * callbacks they run. For that reason removal only marks an entry while update() is looping, and
 * the compact methods erase the marked ones after the loops. Outside update() the erasing happens
 * at once.
 */
#include <engine/scene/Scheduler.h>

#include <engine/base/MainThreadQueue.h>
#include <engine/base/ThreadCheck.h>
#include <engine/scene/Node.h>

#include <algorithm>

namespace engine {

namespace {
// Float frame times summed over many frames fall a hair short of round delays (6 x 1/60 < 0.1).
constexpr double TIME_EPSILON = 1e-6;

// A timer without an owner is not held back. With an owner it gathers no time while that node is
// paused or not running, and carries on from the same elapsed value afterwards.
bool ownerActive(const Node* owner) {
    return owner == nullptr || (owner->isRunning() && !owner->isPaused());
}
}  // namespace

// Held through unique_ptr in m_timers, so a Timer* stays valid when the vector grows during a
// callback.
struct Scheduler::Timer {
    const void* target;
    const Node* owner;
    std::string key;
    Callback callback;
    double interval;
    double delay;
    double elapsed;
    unsigned repeatsLeft;
    bool waitingForDelay;
    bool cancelled;
    uint64_t scheduledInFrame;
    // Bumped when the key is scheduled again, so a callback in flight knows it was replaced.
    uint64_t generation;
};

Scheduler& Scheduler::getInstance() {
    // Allocated once and never deleted, so it can still be used while other static objects are
    // being destroyed at exit.
    static Scheduler* instance = new Scheduler();
    return *instance;
}

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::Timer* Scheduler::findTimer(const std::string& key, const void* target) const {
    for (const auto& timer : m_timers) {
        // Cancelled timers are skipped, so a key counts as free as soon as it is unscheduled, even
        // if its entry has not been erased yet.
        if (!timer->cancelled && timer->target == target && timer->key == key) {
            return timer.get();
        }
    }
    return nullptr;
}

// Scheduling a target and key that are already active restarts that timer in place with the new
// settings instead of adding a second one. Negative intervals and delays are raised to 0.
void Scheduler::schedule(Callback callback, const void* target, float interval, unsigned repeat,
                         float delay, const std::string& key, const Node* owner) {
    ENGINE_ASSERT_MAIN_THREAD("Scheduler::schedule");
    Timer* timer = findTimer(key, target);
    if (timer == nullptr) {
        m_timers.push_back(std::make_unique<Timer>());
        timer = m_timers.back().get();
        timer->target = target;
        timer->key = key;
        timer->generation = 0;
    } else {
        ++timer->generation;
    }
    timer->owner = owner;
    timer->callback = std::move(callback);
    timer->interval = std::max(0.0f, interval);
    timer->delay = std::max(0.0f, delay);
    timer->elapsed = 0;
    // Counts the firings that follow the first: with 2 the counter goes 2, 1, 0, and the third
    // firing is the last.
    timer->repeatsLeft = repeat;
    timer->waitingForDelay = true;
    timer->cancelled = false;
    timer->scheduledInFrame = m_frame;
}

void Scheduler::unschedule(const std::string& key, const void* target) {
    ENGINE_ASSERT_MAIN_THREAD("Scheduler::unschedule");
    if (Timer* timer = findTimer(key, target)) {
        timer->cancelled = true;
        m_timersRemoved = true;
        // update() walks m_timers by index, so erasing in the middle of it would shift entries
        // under the loop. It compacts by itself at the end.
        if (!m_inUpdate) {
            compactTimers();
        }
    }
}

// Touches timers only. A node registered through scheduleUpdate stays registered.
void Scheduler::unscheduleAllForTarget(const void* target) {
    for (auto& timer : m_timers) {
        if (timer->target == target && !timer->cancelled) {
            timer->cancelled = true;
            m_timersRemoved = true;
        }
    }
    if (!m_inUpdate) {
        compactTimers();
    }
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return findTimer(key, target) != nullptr;
}

void Scheduler::scheduleUpdate(Node* node) {
    ENGINE_ASSERT_MAIN_THREAD("Scheduler::scheduleUpdate");
    for (const auto& entry : m_updates) {
        // A removed entry does not count as a duplicate, so a node taken out and put back during
        // update() gets a fresh entry at the end.
        if (entry.node == node && !entry.removed) {
            return;
        }
    }
    m_updates.push_back({node, false});
}

void Scheduler::unscheduleUpdate(Node* node) {
    for (auto& entry : m_updates) {
        if (entry.node == node && !entry.removed) {
            entry.removed = true;
            m_updatesRemoved = true;
        }
    }
    if (!m_inUpdate) {
        compactUpdates();
    }
}

void Scheduler::unscheduleAll() {
    for (auto& timer : m_timers) {
        timer->cancelled = true;
    }
    for (auto& entry : m_updates) {
        entry.removed = true;
    }
    m_timersRemoved = m_updatesRemoved = true;
    if (!m_inUpdate) {
        compactTimers();
        compactUpdates();
    }
}

void Scheduler::compactTimers() {
    if (!m_timersRemoved) {
        return;
    }
    std::erase_if(m_timers, [](const std::unique_ptr<Timer>& timer) { return timer->cancelled; });
    m_timersRemoved = false;
}

void Scheduler::compactUpdates() {
    if (!m_updatesRemoved) {
        return;
    }
    std::erase_if(m_updates, [](const UpdateEntry& entry) { return entry.removed; });
    m_updatesRemoved = false;
}

// Node updates run before timers, so a timer callback sees the nodes as already moved on for this
// frame.
void Scheduler::update(float dt) {
    m_inUpdate = true;

    // Updates scheduled during this loop start next frame.
    const size_t updateCount = m_updates.size();
    for (size_t i = 0; i < updateCount; ++i) {
        // Index, not reference: the vector may grow inside update().
        if (m_updates[i].removed) {
            continue;
        }
        Node* node = m_updates[i].node;
        if (node->isRunning() && !node->isPaused()) {
            // It may remove and so release itself in its update.
            RefPtr<Node> keep(node);
            node->update(dt);
        }
    }

    const size_t timerCount = m_timers.size();
    for (size_t i = 0; i < timerCount; ++i) {
        Timer* timer = m_timers[i].get();
        if (timer->cancelled || timer->scheduledInFrame == m_frame || !ownerActive(timer->owner)) {
            continue;
        }
        timer->elapsed += dt;
        // The first firing waits for the delay, the later ones for the interval.
        const double due = timer->waitingForDelay ? timer->delay : timer->interval;
        if (timer->elapsed + TIME_EPSILON < due) {
            continue;
        }
        const auto firedElapsed = static_cast<float>(timer->elapsed);
        // Time past the due point is not carried over. With an interval of 0.1 and frames of 0.06
        // the timer fires at 0.12, passes 0.12 to the callback and counts from 0 again.
        timer->elapsed = 0;
        timer->waitingForDelay = false;
        const bool last = timer->repeatsLeft == 0;
        if (!last && timer->repeatsLeft != REPEAT_FOREVER) {
            --timer->repeatsLeft;
        }
        // The callback may unschedule or re-schedule its own key: run it from a local and put it
        // back only if the timer is still the same one.
        const uint64_t generation = timer->generation;
        Callback callback = std::move(timer->callback);
        // Cancelled before the call, so isScheduled() is already false inside the last callback,
        // and scheduling the same key there creates a new timer that the cleanup below leaves
        // alone.
        if (last) {
            timer->cancelled = true;
            m_timersRemoved = true;
        }
        callback(firedElapsed);
        // m_timers may have grown, but the Timer objects stay where they are.
        if (timer->generation == generation && !timer->cancelled) {
            timer->callback = std::move(callback);
        }
    }

    compactUpdates();
    compactTimers();
    // Cleared before the queue is drained, so posted functions that unschedule something have it
    // erased at once.
    m_inUpdate = false;

    MainThreadQueue::getInstance().drainDue();
}

// Seconds until a node update or timer is due: 0 if a node wants updates each frame, 1e9 if
// nothing is waiting. A timer with an interval of 0.5 and 0.2 elapsed gives 0.3. Functions posted
// to the main-thread queue are not counted.
double Scheduler::secondsUntilNextWork() const {
    for (const UpdateEntry& entry : m_updates)
        if (!entry.removed && entry.node->isRunning() && !entry.node->isPaused()) return 0;
    double soonest = 1e9;
    for (const auto& timer : m_timers) {
        if (timer->cancelled || !ownerActive(timer->owner)) continue;
        const double due = timer->waitingForDelay ? timer->delay : timer->interval;
        soonest = std::min(soonest, std::max(0.0, due - timer->elapsed));
    }
    return soonest;
}

void Scheduler::performFunctionInMainThread(std::function<void()> function) {
    MainThreadQueue::getInstance().post(std::move(function));
}

}  // namespace engine
