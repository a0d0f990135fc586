// A credential store kept as one item in the desktop's Secret Service (GNOME Keyring, KWallet).
//
//   auto store = Corvane::SecretServiceStore::create(Corvane::SecretServiceStore::Kind::Local);
//   if (store && store->isAvailable()) store->save({email, password, ""});
#pragma once

#include "platform/credentials/CredentialStore.h"

#include <memory>

namespace Corvane {

// The e-mail is the item's "user" attribute; the password and fingerprint are its secret. Only
// the default collection is used, and only while it is unlocked: a locked or missing keyring
// makes the store unavailable instead of raising an unlock or create prompt.
class SecretServiceStore : public CredentialStore {
public:
    enum class Kind {
        Local,   // the app's own schema
        Shared,  // the maker's schema, read by the maker's other apps
    };

    // Null when there is no session bus to reach a Secret Service through.
    static std::unique_ptr<SecretServiceStore> create(Kind kind);
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    bool isAvailable() override;
    SecCredResult save(const Credentials& credentials) override;
    SecCredResult load(Credentials& out) override;
    bool contains() override;
    SecCredResult erase() override;

private:
    struct Handle;
    SecretServiceStore(Kind kind, std::unique_ptr<Handle> handle);

    Kind m_kind;
    std::unique_ptr<Handle> m_handle;
};

}  // namespace Corvane
