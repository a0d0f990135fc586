#include "shell/SuspendResumeManager.h"

#include <algorithm>

namespace {
SuspendResumeManager* s_instance = nullptr;
}

SuspendResumeManager* SuspendResumeManager::GetInstance() {
    if (!s_instance) s_instance = new SuspendResumeManager();
    return s_instance;
}

void SuspendResumeManager::ReleaseInstance() {
    delete s_instance;
    s_instance = nullptr;
}

void SuspendResumeManager::AddListener(ISuspendResumeListener* listener) {
    if (listener && !contains(listener)) m_listeners.push_back(listener);
}

void SuspendResumeManager::RemoveListener(ISuspendResumeListener* listener) {
    std::erase(m_listeners, listener);
}

void SuspendResumeManager::onDeviceSuspend() {
    notify(&ISuspendResumeListener::OnSuspend);
}

void SuspendResumeManager::onDeviceResume() {
    notify(&ISuspendResumeListener::OnResume);
}

void SuspendResumeManager::notify(void (ISuspendResumeListener::*event)()) {
    // A listener may leave (or make another leave) while it is told, so walk a copy and call only
    // those still registered: a removed scene may already be gone.
    const std::vector<ISuspendResumeListener*> snapshot = m_listeners;
    for (ISuspendResumeListener* listener : snapshot) {
        if (contains(listener)) (listener->*event)();
    }
}

bool SuspendResumeManager::contains(const ISuspendResumeListener* listener) const {
    return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}
