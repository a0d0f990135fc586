// ISuspendResumeListener: what a scene implements to hear that the app went to the background and
// came back (the play scenes pause their music and recording).
#pragma once

class ISuspendResumeListener {
public:
    virtual ~ISuspendResumeListener() = default;

    virtual void OnSuspend() = 0;
    virtual void OnResume() = 0;
};
