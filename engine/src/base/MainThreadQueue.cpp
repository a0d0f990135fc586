#include <engine/base/MainThreadQueue.h>

#include <engine/base/ThreadCheck.h>

#include <chrono>

namespace engine {

namespace {
// Frame times summed over many frames fall a hair short of round delays.
constexpr double TIME_EPSILON = 1e-6;
}  // namespace

MainThreadQueue& MainThreadQueue::getInstance() {
    static MainThreadQueue instance;
    return instance;
}

void MainThreadQueue::post(std::function<void()> fn) {
    if (!fn) return;
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back({std::move(fn), m_frameTime});
        wake = m_wakeHook;
    }
    m_posted.notify_all();
    if (wake) wake();
}

bool MainThreadQueue::waitForPost(double seconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (seconds > 0)
        m_posted.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !m_queue.empty(); });
    return !m_queue.empty();
}

void MainThreadQueue::setWakeHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wakeHook = std::move(hook);
}

void MainThreadQueue::setFrameTime(double seconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frameTime = seconds;
}

size_t MainThreadQueue::drainDue() { return run(true); }

size_t MainThreadQueue::drain() { return run(false); }

size_t MainThreadQueue::run(bool dueOnly) {
    ENGINE_ASSERT_MAIN_THREAD("MainThreadQueue::drain");
    std::vector<Entry> running;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty()) return 0;
        // Stamps never decrease along the queue, so the due closures are a prefix of it.
        size_t due = m_queue.size();
        if (dueOnly) {
            due = 0;
            while (due < m_queue.size() && m_queue[due].postedAt + DELIVERY_DELAY <= m_frameTime + TIME_EPSILON) ++due;
            if (due == 0) return 0;
        }
        running.swap(m_running);
        running.assign(std::make_move_iterator(m_queue.begin()),
                       std::make_move_iterator(m_queue.begin() + static_cast<std::ptrdiff_t>(due)));
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(due));
    }
    // The closures run outside the lock, so a closure may post again (it lands in m_queue).
    const size_t count = running.size();
    for (auto& entry : running) entry.fn();
    running.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running.swap(running);
    return count;
}

size_t MainThreadQueue::pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

void MainThreadQueue::clear() {
    std::vector<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_queue);
    }
    // Destroyed outside the lock: a closure's captures may post from their destructors.
}

}  // namespace engine
