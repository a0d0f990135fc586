/*
 * Keeps one client for the whole process and turns its calls into calls on a single
 * CredentialStore. getInstance() builds that store with the installed factory or, without one, the
 * Secret Service. A failed set-up still yields a client, whose queries answer false and whose
 * operations answer SecCredUnavailable. The instance and the factory have no lock around them.
 */
#include "platform/credentials/LocalCredentialsClient.h"

#include "platform/credentials/SecretServiceStore.h"

#include <engine/base/Log.h>

namespace Corvane {

namespace {

std::unique_ptr<LocalCredentialsClient>& instance() {
    static std::unique_ptr<LocalCredentialsClient> client;
    return client;
}

LocalCredentialsClient::StoreFactory& factory() {
    static LocalCredentialsClient::StoreFactory storeFactory;
    return storeFactory;
}

}  // namespace

// The factory is consulted only while no client exists, so setStoreFactory() has no effect on a
// live one. A client with a null store is kept too: set-up is tried again only after
// releaseInstance(), which also invalidates pointers handed out earlier.
LocalCredentialsClient* LocalCredentialsClient::getInstance() {
    std::unique_ptr<LocalCredentialsClient>& client = instance();
    if (!client) {
        std::shared_ptr<CredentialStore> store =
            factory() ? factory()() : SecretServiceStore::create(SecretServiceStore::Kind::Local);
        if (!store) {
            engine::log("Failed to set up local credentials client");
        }
        client.reset(new LocalCredentialsClient(std::move(store)));
    }
    return client.get();
}

void LocalCredentialsClient::releaseInstance() {
    instance().reset();
}

void LocalCredentialsClient::setStoreFactory(StoreFactory storeFactory) {
    factory() = std::move(storeFactory);
}

LocalCredentialsClient::LocalCredentialsClient(std::shared_ptr<CredentialStore> store) : m_store(std::move(store)) {}

bool LocalCredentialsClient::credentialsClientAvailable() {
    return m_store && m_store->isAvailable();
}

bool LocalCredentialsClient::savedCredentialsExist() {
    return m_store && m_store->contains();
}

SecCredResult LocalCredentialsClient::storeCredentials(const std::string& email, const std::string& password) {
    if (!m_store) {
        return SecCredUnavailable;
    }
    return m_store->save({email, password, ""});
}

SecCredResult LocalCredentialsClient::retrieveCredentials(std::string& email, std::string& password) {
    if (!m_store) {
        return SecCredUnavailable;
    }
    // Loading into a local keeps the caller's texts unchanged on failure. With result 9 the
    // caller's e-mail is overwritten with "".
    Credentials saved;
    const SecCredResult result = m_store->load(saved);
    if (result == SecCredSuccess || result == SecCredPasswordOnly) {
        email = saved.email;
        password = saved.password;
    }
    return result;
}

SecCredResult LocalCredentialsClient::clearCredentials() {
    if (!m_store) {
        return SecCredUnavailable;
    }
    return m_store->erase();
}

}  // namespace Corvane
