/*
 * Holds at most one account in an optional, guarded together with the script and the counters by
 * one mutex. Saving, loading and erasing first pass through begin(), which counts, waits and may
 * hand back a scripted answer; only then do they lock and act. isAvailable() and contains() skip
 * begin(), so they are neither counted, delayed nor scripted.
 */
#include "platform/credentials/MemoryCredentialStore.h"

#include <thread>

namespace Corvane {

bool MemoryCredentialStore::isAvailable() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_available;
}

SecCredResult MemoryCredentialStore::save(const Credentials& credentials) {
    // begin() locks the mutex itself, and std::mutex is not recursive, so it must run before the
    // lock below. A scripted answer wins over availability, and a scripted 0 reports success
    // without storing anything.
    if (std::optional<SecCredResult> scripted = begin()) {
        return *scripted;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_available) {
        return SecCredUnavailable;
    }
    m_stored = credentials;
    return SecCredSuccess;
}

SecCredResult MemoryCredentialStore::load(Credentials& out) {
    if (std::optional<SecCredResult> scripted = begin()) {
        return *scripted;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_available) {
        return SecCredUnavailable;
    }
    if (!m_stored) {
        return SecCredNotFound;
    }
    // An empty password stands for a damaged secret: load answers 1 and leaves `out` alone,
    // although contains() still says true.
    if (m_stored->password.empty()) {
        return SecCredUnreadable;
    }
    out = *m_stored;
    return out.email.empty() ? SecCredPasswordOnly : SecCredSuccess;
}

bool MemoryCredentialStore::contains() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_available && m_stored.has_value();
}

SecCredResult MemoryCredentialStore::erase() {
    if (std::optional<SecCredResult> scripted = begin()) {
        return *scripted;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_available) {
        return SecCredUnavailable;
    }
    m_stored.reset();
    return SecCredSuccess;
}

void MemoryCredentialStore::setAvailable(bool available) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_available = available;
}

void MemoryCredentialStore::failNext(SecCredResult result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.push_back(result);
}

void MemoryCredentialStore::setDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delay = delay;
}

void MemoryCredentialStore::setStored(std::optional<Credentials> credentials) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stored = std::move(credentials);
}

std::optional<Credentials> MemoryCredentialStore::stored() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stored;
}

int MemoryCredentialStore::operationCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_operations;
}

// With 4 and then 1 queued, the next operation answers 4, the one after it 1, and the third acts
// normally.
std::optional<SecCredResult> MemoryCredentialStore::begin() {
    std::chrono::milliseconds delay;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_operations;
        delay = m_delay;
    }
    // The wait happens without the lock, so other threads can still inspect or change the store.
    // The operation is already counted by then, and a failure queued during the wait still applies
    // to it.
    if (delay.count() > 0) {
        std::this_thread::sleep_for(delay);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failures.empty()) {
        return std::nullopt;
    }
    SecCredResult result = m_failures.front();
    m_failures.pop_front();
    return result;
}

}  // namespace Corvane
