#include <engine/base/MainThreadQueue.h>

#include <chrono>

namespace engine {

MainThreadQueue& MainThreadQueue::getInstance() {
    static MainThreadQueue instance;
    return instance;
}

void MainThreadQueue::post(std::function<void()> fn) {
    if (!fn) return;
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(fn));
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

size_t MainThreadQueue::drain() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty()) return 0;
        m_running.swap(m_queue);
    }
    // The closures run outside the lock, so a closure may post again (it lands in m_queue).
    const size_t count = m_running.size();
    for (auto& fn : m_running) fn();
    m_running.clear();
    return count;
}

size_t MainThreadQueue::pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

void MainThreadQueue::clear() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_queue);
    }
    // Destroyed outside the lock: a closure's captures may post from their destructors.
}

}  // namespace engine
