#include "cloud/ui/UILogoutHandler.h"

#include "cloud/ui/SharedCredentialsObserver.h"
#include "cloud/ui/SignInScene.h"
#include "localisation/LanguageManager.h"
#include "platform/credentials/LocalCredentialsClient.h"
#include "platform/credentials/SharedCredentialsClient.h"

#include <algorithm>

namespace Medable {

namespace {
UILogoutHandler* s_instance = nullptr;
}

UILogoutHandler* UILogoutHandler::getInstance() {
    if (!s_instance) {
        s_instance = new UILogoutHandler();
        updateEnabled();
    }
    return s_instance;
}

void UILogoutHandler::releaseInstance() {
    delete s_instance;
    s_instance = nullptr;
}

void UILogoutHandler::updateEnabled() {
    // A count of live sign-in scenes, so that one scene's teardown after its successor's
    // construction cannot switch the handler back on.
    if (s_instance) s_instance->enabled = SignInScene::liveCount() == 0;
}

UILogoutHandler::UILogoutHandler() {
    setResponse(true);
    Corvane::SharedCredentialsClient::getInstance()->addListener(this);
}

UILogoutHandler::~UILogoutHandler() { Corvane::SharedCredentialsClient::getInstance()->removeListener(this); }

void UILogoutHandler::onLogoutResponse(bool success, const std::string& message, MedableError error) {
    if (!enabled) return;
    response.success = success;
    response.message = message;
    response.error = error;
    response.type = IMedableListener::CallbackLogout;
    if (!success) {
        fireCallback();
        return;
    }
    setResponse(true);
    localClearFailed = false;
    auto* local = Corvane::LocalCredentialsClient::getInstance();
    if (local->credentialsClientAvailable() && local->savedCredentialsExist() && local->clearCredentials() != 0) {
        localClearFailed = true;
        setResponse(false);
    }
    auto* shared = Corvane::SharedCredentialsClient::getInstance();
    if (shared->isInitialized()) {
        clearPending = shared->clearCredentialsAsync() == 0;
        if (clearPending) return;  // the listeners hear of it once the shared store has answered
        setResponse(false);
    }
    fireCallback();
}

void UILogoutHandler::onCredentialsCleared(Corvane::SecCredResult result) {
    if (!enabled || !clearPending) return;
    clearPending = false;
    if (result != 0) {
        setResponse(false);
    } else {
        SharedCredentialsObserver::getInstance()->usedSharedCredentials = false;
        // A sign-out is only a success when neither store keeps the account.
        setResponse(!localClearFailed);
    }
    fireCallback();
}

void UILogoutHandler::setResponse(bool ok) {
    response.type = IMedableListener::CallbackLogout;
    if (ok) {
        response.success = true;
        response.message.clear();
        response.error = ErrNone;
    } else {
        response.success = false;
        response.error = ErrClearCredentials;
        response.message = LanguageManager::GetInstance()->getStringForKey("MEDABLE_ERR_LOGOUT_CLEAR_CREDENTIALS");
    }
}

void UILogoutHandler::fireCallback() {
    // A listener may change the account's listener list while it hears the answer: each one still
    // registered hears it once.
    const std::vector<IMedableListener*> snapshot = listeners;
    const IMedableListener::MedableResponseObject answer = response;
    for (IMedableListener* listener : snapshot) {
        if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) continue;
        listener->onMedableResponse(answer);
    }
}

void UILogoutHandler::updateListeners(const std::vector<IMedableListener*>& list) { listeners = list; }

}  // namespace Medable
