// SharedCredentialsObserver: looks at the shared credential store each time the game comes back to
// the foreground, and signs the player out (or in again) when the shared account vanished or changed.
//
//   Medable::SharedCredentialsObserver::getInstance();              // at start-up
//   Medable::SharedCredentialsObserver::getInstance()->onResume();  // on every return to the foreground
#pragma once

#include "platform/credentials/ISharedCredentialsListener.h"

#include <functional>
#include <string>

namespace engine {
class Scene;
}

namespace Medable {

class SharedCredentialsObserver : public Corvane::ISharedCredentialsListener {
public:
    static SharedCredentialsObserver* getInstance();
    // The observer when start-up made it, else null.
    static SharedCredentialsObserver* peekInstance();
    static void releaseInstance();

    // Starts a retrieval of its own; false when none could be started.
    bool observe();
    void onResume();
    void handleCredentialsRetrieved(bool present, bool changed);
    void handleResume(bool signedOut);

    void onClientInitialized(Corvane::SecCredResult result) override;
    void onCredentialsRetrieved(Corvane::SecCredResult result, std::string user, std::string password,
                                std::string fingerprint) override;
    void onCredentialsStored(Corvane::SecCredResult) override {}
    void onCredentialsCleared(Corvane::SecCredResult) override {}

    // While it answers true (a session being played, a pack being installed), a scene switch waits
    // for the next return to the foreground.
    static void setSwitchGuard(std::function<bool()> busy);

    // The current sign-in used the shared store.
    bool usedSharedCredentials = false;

private:
    SharedCredentialsObserver();
    ~SharedCredentialsObserver() override;
    // Replaces the whole scene stack, or keeps the switch for the next return to the foreground
    // while the guard says the game is busy.
    void switchTo(std::function<engine::Scene*()> factory);

    std::function<engine::Scene*()> pendingSwitch;

    bool observing = false;
    std::string lastUser;
    bool firstRetrieval = true;
};

}  // namespace Medable
