// SuspendResumeManager: relays the app's trips to the background and back to the registered
// scenes, in the order they registered.
//
//   SuspendResumeManager::GetInstance()->AddListener(this);      // in a scene's init
//   SuspendResumeManager::GetInstance()->RemoveListener(this);   // in its destructor
//   SuspendResumeManager::GetInstance()->onDeviceSuspend();      // from the application object
#pragma once

#include "shell/ISuspendResumeListener.h"

#include <vector>

class SuspendResumeManager {
public:
    static SuspendResumeManager* GetInstance();
    // Forgets every listener and destroys the instance; the next GetInstance makes a fresh one.
    static void ReleaseInstance();

    // Appends unless already present; null is ignored. Listeners are not owned.
    void AddListener(ISuspendResumeListener* listener);
    // Removes when present.
    void RemoveListener(ISuspendResumeListener* listener);

    // OnSuspend() / OnResume() on every listener in list order. A listener removed by an earlier
    // one during the same pass is not called; one added during the pass waits for the next pass.
    void onDeviceSuspend();
    void onDeviceResume();

    const std::vector<ISuspendResumeListener*>& getListeners() const { return m_listeners; }

private:
    SuspendResumeManager() = default;

    void notify(void (ISuspendResumeListener::*event)());
    bool contains(const ISuspendResumeListener* listener) const;

    std::vector<ISuspendResumeListener*> m_listeners;
};
