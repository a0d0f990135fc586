/*
 * Compares the account in the shared store with the one last seen and switches scenes when it is
 * gone or different. The constructor registers with the shared client and starts it; once that
 * succeeds, and on each later resume, observe() asks for the credentials. The answer passes
 * through onCredentialsRetrieved() and handleCredentialsRetrieved() to switchTo(), which posts the
 * switch or holds it while the guard reports busy. The first answer only sets the account to
 * compare with.
 */
#include "cloud/ui/SharedCredentialsObserver.h"

#include "cloud/MedableUtils.h"
#include "platform/credentials/SharedCredentialsClient.h"
#include "shell/ui/SceneFactories.h"

#include <engine/app/Director.h>
#include <engine/scene/Scheduler.h>

namespace Medable {

namespace {
SharedCredentialsObserver* s_instance = nullptr;
// Held outside the instance, so it can be set before getInstance() and survives releaseInstance().
std::function<bool()> s_switchGuard;
}  // namespace

SharedCredentialsObserver* SharedCredentialsObserver::getInstance() {
    if (!s_instance) s_instance = new SharedCredentialsObserver();
    return s_instance;
}

SharedCredentialsObserver* SharedCredentialsObserver::peekInstance() { return s_instance; }

void SharedCredentialsObserver::releaseInstance() {
    delete s_instance;
    s_instance = nullptr;
}

void SharedCredentialsObserver::setSwitchGuard(std::function<bool()> busy) { s_switchGuard = std::move(busy); }

SharedCredentialsObserver::SharedCredentialsObserver() {
    auto* shared = Corvane::SharedCredentialsClient::getInstance();
    // Registered before the start of initialisation, so its result cannot arrive unheard.
    shared->addListener(this);
    shared->initializeClientAsync();
}

SharedCredentialsObserver::~SharedCredentialsObserver() {
    // The delayed switch in handleCredentialsRetrieved() captures this, so it must be cancelled
    // before the object goes.
    engine::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
    Corvane::SharedCredentialsClient::getInstance()->removeListener(this);
}

void SharedCredentialsObserver::onClientInitialized(Corvane::SecCredResult result) {
    if (result == 0) observe();
}

bool SharedCredentialsObserver::observe() {
    // Set before the request, because onCredentialsRetrieved() drops answers while it is false,
    // even one delivered during the call.
    observing = true;
    auto* shared = Corvane::SharedCredentialsClient::getInstance();
    if (shared->isInitialized() && shared->retrieveCredentialsAsync() == 0) return true;
    observing = false;
    return false;
}

void SharedCredentialsObserver::onResume() {
    if (pendingSwitch && !(s_switchGuard && s_switchGuard())) {
        auto factory = std::move(pendingSwitch);
        pendingSwitch = nullptr;
        switchTo(std::move(factory));
    }
    if (!Corvane::SharedCredentialsClient::getInstance()->isInitialized()) return;
    if (!observe()) {
        // The store cannot be asked: only an account that came from it counts as signed out.
        if (usedSharedCredentials) {
            usedSharedCredentials = false;
            handleResume(true);
        }
    }
}

void SharedCredentialsObserver::onCredentialsRetrieved(Corvane::SecCredResult result, std::string user, std::string,
                                                       std::string) {
    // The client tells its listeners about retrievals started elsewhere too; only an answer to
    // observe() is acted on.
    if (!observing) return;
    observing = false;
    // Recorded whatever the result, so an empty store at start-up leaves lastUser empty.
    if (firstRetrieval) {
        lastUser = user;
        firstRetrieval = false;
        return;
    }
    if (result != 0 || user.empty()) {
        handleCredentialsRetrieved(false, false);
        return;
    }
    bool changed = false;
    // E-mail addresses are compared as the service does, without regard to case.
    if (MedableUtils::convertToLowerCase(user) != MedableUtils::convertToLowerCase(lastUser)) {
        // An account that appears where none was known is recorded but is no change. From "ann",
        // "ANN" is the same account, while "bob" is a change.
        changed = !lastUser.empty();
        lastUser = user;
    }
    handleCredentialsRetrieved(true, changed);
}

void SharedCredentialsObserver::handleCredentialsRetrieved(bool present, bool changed) {
    if (!present) {
        if (usedSharedCredentials) {
            // Cleared first, so the same loss signs the player out once.
            usedSharedCredentials = false;
            handleResume(true);
        } else {
            handleResume(false);
        }
        return;
    }
    if (changed) {
        auto* scheduler = engine::Director::getInstance()->getScheduler();
        scheduler->scheduleOnce(
            [this](float) {
                engine::Director::getInstance()->getScheduler()->unschedule("SwitchScene", this);
                switchTo(Scenes::signInCredentialsChanged);
            },
            this, 0.1f, "SwitchScene");
        return;
    }
    handleResume(false);
}

void SharedCredentialsObserver::handleResume(bool signedOut) {
    if (signedOut) {
        switchTo(Scenes::remoteSignOut);
        return;
    }
    // With no sign-out, a switch happens only on the sign-in screen, which is rebuilt to take up
    // the stored credentials.
    if (engine::Director::getInstance()->getRunningSceneName() == "SignInScene") {
        switchTo(Scenes::signInApplyUsernameAndPassword);
    }
}

void SharedCredentialsObserver::switchTo(std::function<engine::Scene*()> factory) {
    if (s_switchGuard && s_switchGuard()) {
        // Holds one switch: a later one replaces it, and onResume() retries it.
        pendingSwitch = std::move(factory);
        return;
    }
    // Posted, so the shared client's fan-out that brought this answer finishes before a new
    // sign-in scene registers with it; and the whole stack goes, so no covered scene stays behind.
    engine::Scheduler::performFunctionInMainThread([factory = std::move(factory)] {
        // A factory that returns null leaves the current scenes in place.
        if (engine::Scene* next = factory()) engine::Director::getInstance()->popToRootAndReplaceScene(next);
    });
}

}  // namespace Medable
