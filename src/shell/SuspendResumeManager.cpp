#include "shell/SuspendResumeManager.h"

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

void SuspendResumeManager::onDeviceSuspend() {
    m_listeners.tell([](ISuspendResumeListener& listener) { listener.OnSuspend(); });
}

void SuspendResumeManager::onDeviceResume() {
    m_listeners.tell([](ISuspendResumeListener& listener) { listener.OnResume(); });
}
