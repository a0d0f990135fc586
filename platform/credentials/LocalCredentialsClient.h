// The app's own credential store: synchronous, main thread only.
//
//   auto* local = Corvane::LocalCredentialsClient::getInstance();
//   if (local->credentialsClientAvailable() && local->savedCredentialsExist()) {
//       std::string email, password;
//       Corvane::SecCredResult r = local->retrieveCredentials(email, password);   // 0 or 9: usable
//   }
#pragma once

#include "platform/credentials/CredentialStore.h"

#include <functional>
#include <memory>
#include <string>

namespace Corvane {

// A process-wide client over one CredentialStore: the Secret Service unless a test or a run that
// must keep away from the desktop's keyring installed another factory first.
class LocalCredentialsClient {
public:
    using StoreFactory = std::function<std::shared_ptr<CredentialStore>()>;

    // Creates the client on first use; logs once when no store could be set up.
    static LocalCredentialsClient* getInstance();
    static void releaseInstance();
    // Used by the next getInstance() that creates the client; an empty function restores the
    // Secret Service. A factory returning null stands for a store that cannot be set up.
    static void setStoreFactory(StoreFactory factory);

    bool credentialsClientAvailable();
    bool savedCredentialsExist();
    SecCredResult storeCredentials(const std::string& email, const std::string& password);
    // 0, or 9 with an empty e-mail, fill both texts; any other result leaves them unchanged.
    SecCredResult retrieveCredentials(std::string& email, std::string& password);
    SecCredResult clearCredentials();

private:
    explicit LocalCredentialsClient(std::shared_ptr<CredentialStore> store);

    std::shared_ptr<CredentialStore> m_store;  // null when set-up failed
};

}  // namespace Corvane
