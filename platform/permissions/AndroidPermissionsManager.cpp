/*
 * Answers permission checks at once from the current policy and permission requests later, from
 * one worker thread. A request joins a queue under m_mutex; run() takes the oldest, waits out the
 * answer delay, and answer() turns the policy into grant results and calls the registered
 * callback. The same mutex guards the policy, delay, queue, granted names and callback.
 */
#include "platform/permissions/AndroidPermissionsManager.h"

namespace Corvane {

// The thread starts here and uses the other members at once, so m_thread must stay the last one
// declared: everything before it is then already constructed.
AndroidPermissionsManager::AndroidPermissionsManager() : m_thread([this] { run(); }) {}

AndroidPermissionsManager::~AndroidPermissionsManager() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_requests.clear();
    }
    m_wake.notify_all();
    // Waits for a callback that is already running, so the destructor must not run on the worker
    // thread itself.
    m_thread.join();
}

void AndroidPermissionsManager::registerNatives(NativeResultCallback callback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = std::move(callback);
}

void AndroidPermissionsManager::androidPermissionsManagerInitialize(void* /*activity*/) {}

bool AndroidPermissionsManager::androidPermissionsManagerCheckPermissionGranted(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (m_policy) {
    case PermissionPolicy::Granted:
        return true;
    case PermissionPolicy::GrantOnRequest:
        // Grants outlive policy changes: a name granted under Granted still counts here, and a
        // spell of Deny hides it without erasing it.
        return m_granted.count(name) > 0;
    case PermissionPolicy::Deny:
    case PermissionPolicy::DenyNeverAskAgain:
        return false;
    }
    return false;
}

void AndroidPermissionsManager::androidPermissionsManagerRequestPermissions(const std::vector<std::string>& names,
                                                                             int requestCode) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back({names, requestCode});
    }
    m_wake.notify_all();
}

void AndroidPermissionsManager::setPolicy(PermissionPolicy policy) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_policy = policy;
}

PermissionPolicy AndroidPermissionsManager::policy() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_policy;
}

void AndroidPermissionsManager::setAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delay = delay;
}

void AndroidPermissionsManager::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_requests.empty(); });
        if (m_stopping) {
            return;
        }
        // The user "reads the dialog" for the answer delay; a shutdown meanwhile drops the answer.
        if (m_wake.wait_for(lock, m_delay, [this] { return m_stopping; })) {
            return;
        }
        // The front still exists: only this thread pops, and the destructor's clear comes with
        // m_stopping, which has already returned above.
        Request request = std::move(m_requests.front());
        m_requests.pop_front();
        // answer() locks m_mutex again, which would deadlock if it were still held here.
        lock.unlock();
        answer(request);
        lock.lock();
    }
}

void AndroidPermissionsManager::answer(const Request& request) {
    std::vector<int> grants;
    bool neverAskAgain = false;
    NativeResultCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The policy counts when the answer is given, not when the request was made: a request
        // queued under Deny is granted if the policy becomes Granted during the delay.
        const bool granting = m_policy == PermissionPolicy::Granted || m_policy == PermissionPolicy::GrantOnRequest;
        neverAskAgain = m_policy == PermissionPolicy::DenyNeverAskAgain;
        for (const std::string& name : request.names) {
            grants.push_back(granting ? 0 : -1);
            if (granting) {
                m_granted.insert(name);
            }
        }
        callback = m_callback;
    }
    if (callback) {
        // Runs without the lock, so the callback may call back into the manager, for example to
        // make another request.
        callback(request.requestCode, request.names, std::move(grants), neverAskAgain);
    }
}

}  // namespace Corvane
