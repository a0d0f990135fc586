// ISuspendResumeListener: what a scene implements to hear that the app went to the background and
// came back (the play scenes pause their music and recording).
#pragma once

// Every event does nothing unless a listener overrides it.
class ISuspendResumeListener {
public:
    virtual ~ISuspendResumeListener() = default;

    virtual void OnSuspend() {}
    virtual void OnResume() {}
};
