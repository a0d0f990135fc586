// SuspendResumeManager: relays the app's trips to the background and back to the subscribed
// scenes, in the order they subscribed.
//
//   keep(SuspendResumeManager::GetInstance()->subscribe(this));   // in a scene's init
//   SuspendResumeManager::GetInstance()->onDeviceSuspend();        // from the application object
#pragma once

#include "core/Subscription.h"
#include "shell/ISuspendResumeListener.h"

#include <vector>

class SuspendResumeManager {
public:
    static SuspendResumeManager* GetInstance();
    // Forgets every listener and destroys the instance; the next GetInstance makes a fresh one.
    static void ReleaseInstance();

    // The listener is told until the subscription goes; null is ignored. Listeners are not owned.
    [[nodiscard]] Subscription subscribe(ISuspendResumeListener* listener) { return m_listeners.subscribe(listener); }

    // OnSuspend() / OnResume() on every listener in order. A listener that leaves during a pass
    // (or is made to leave by an earlier one) is not called; one that joins waits for the next.
    void onDeviceSuspend();
    void onDeviceResume();

    std::vector<ISuspendResumeListener*> getListeners() const { return m_listeners.listeners(); }

private:
    SuspendResumeManager() = default;

    ListenerRegistry<ISuspendResumeListener> m_listeners;
};
