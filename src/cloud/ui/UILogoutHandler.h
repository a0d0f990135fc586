// UILogoutHandler: the account manager's logout handler while no sign-in scene exists: a sign-out
// also empties both credential stores before the account listeners hear of it.
//
//   account->setCustomLogoutHandler(Medable::UILogoutHandler::getInstance());
//   account->logout();   // the listeners hear CallbackLogout once the stores are cleared
#pragma once

#include "cloud/CustomLogoutHandler.h"
#include "platform/credentials/ISharedCredentialsListener.h"

#include <string>
#include <vector>

namespace Medable {

class UILogoutHandler : public CustomLogoutHandler, public Corvane::ISharedCredentialsListener {
public:
    static UILogoutHandler* getInstance();
    static void releaseInstance();
    // True while no sign-in scene is alive.
    static void updateEnabled();

    void setResponse(bool ok);
    void fireCallback();

    void onLogoutResponse(bool success, const std::string& message, MedableError error) override;
    void updateListeners(const std::vector<IMedableListener*>& listeners) override;

    void onClientInitialized(Corvane::SecCredResult) override {}
    void onCredentialsRetrieved(Corvane::SecCredResult, std::string, std::string, std::string) override {}
    void onCredentialsStored(Corvane::SecCredResult) override {}
    void onCredentialsCleared(Corvane::SecCredResult result) override;

private:
    UILogoutHandler();
    ~UILogoutHandler() override;

    std::vector<IMedableListener*> listeners;
    IMedableListener::MedableResponseObject response;
    // The shared clear this handler started and waits for; other clears are not its business.
    bool clearPending = false;
    // A local clear that failed stays a failure whatever the shared store answers.
    bool localClearFailed = false;
};

}  // namespace Medable
