// A place that keeps one saved account, such as a Secret Service keyring item.
//
//   if (store->isAvailable() && store->save({email, password, ""}) == Corvane::SecCredSuccess) ...
//   Corvane::Credentials saved;
//   Corvane::SecCredResult r = store->load(saved);
#pragma once

#include "platform/credentials/Credentials.h"

namespace Corvane {

// At most one account is kept: saving replaces it. No operation may ever ask the user anything.
// Calls may come from two threads at once (the shared client's worker and the main thread).
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Whether the store can be read and written right now, without a prompt.
    virtual bool isAvailable() = 0;
    virtual SecCredResult save(const Credentials& credentials) = 0;
    // SecCredSuccess, SecCredPasswordOnly (with `out.email` empty), SecCredNotFound,
    // SecCredUnreadable or SecCredUnavailable.
    virtual SecCredResult load(Credentials& out) = 0;
    virtual bool contains() = 0;
    // Success also when nothing was stored.
    virtual SecCredResult erase() = 0;
};

}  // namespace Corvane
