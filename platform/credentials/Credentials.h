// One saved account: e-mail, password and the cloud's device fingerprint cookie.
//
//   Corvane::Credentials saved{"ann@example.org", password, fingerprint};
//   store.save(saved);
#pragma once

#include <string>

namespace Corvane {

// The result of every credential-store operation: 0 is success; see the named codes below.
using SecCredResult = int;

constexpr SecCredResult SecCredSuccess = 0;
// Credentials are stored but cannot be read (a locked item, a damaged secret).
constexpr SecCredResult SecCredUnreadable = 1;
// No store: no Secret Service, or its keyring is locked or missing (it is never unlocked by a prompt).
constexpr SecCredResult SecCredUnavailable = 2;
constexpr SecCredResult SecCredNotFound = 3;
constexpr SecCredResult SecCredFailed = 4;
// A password is stored without the e-mail it belongs to; the caller supplies the e-mail.
constexpr SecCredResult SecCredPasswordOnly = 9;

// Passwords and fingerprints are secrets: never log or print a Credentials value.
struct Credentials {
    std::string email;
    std::string password;
    std::string fingerprint;  // empty for the app's own store
};

}  // namespace Corvane
