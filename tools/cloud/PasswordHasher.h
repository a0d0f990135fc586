// Salted, deliberately slow password hashes for the accounts of zindle-cloud.
//
//   PasswordHasher::Hash h = PasswordHasher::make("secret");
//   bool ok = PasswordHasher::verify("secret", h);
#pragma once

#include <string>

class PasswordHasher {
public:
    struct Hash {
        std::string saltHex;
        std::string hashHex;
        int iterations = 0;
    };

    // PBKDF2-HMAC-SHA256 over a fresh random salt.
    static Hash make(const std::string& password, int iterations = kDefaultIterations);
    // Compares in constant time; false for a malformed stored hash.
    static bool verify(const std::string& password, const Hash& stored);

    static constexpr int kDefaultIterations = 60000;
};
