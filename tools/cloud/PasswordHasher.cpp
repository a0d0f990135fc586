/*
 * Turns a password into a PBKDF2 digest and checks a password against a stored one. Both
 * directions go through derive, so the same password, salt and iteration count give the same 32
 * bytes again. That is why salt and count are kept in the record next to the digest.
 */
#include "PasswordHasher.h"

#include "CloudIds.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

bool derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations,
            std::vector<unsigned char>* out) {
    out->assign(kHashBytes, 0);
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                             out->data()) == 1;
}

}  // namespace

PasswordHasher::Hash PasswordHasher::make(const std::string& password, int iterations) {
    std::vector<unsigned char> salt(kSaltBytes);
    RAND_bytes(salt.data(), kSaltBytes);
    std::vector<unsigned char> hash;
    Hash result;
    // A failed derivation returns the default Hash, whose iterations of 0 makes verify refuse it
    // before deriving anything.
    if (!derive(password, salt, iterations, &hash)) {
        return result;
    }
    result.saltHex = CloudIds::toHex(salt);
    result.hashHex = CloudIds::toHex(hash);
    result.iterations = iterations;
    return result;
}

bool PasswordHasher::verify(const std::string& password, const Hash& stored) {
    std::vector<unsigned char> salt;
    std::vector<unsigned char> expected;
    // The length must be settled here, because the comparison below reads exactly kHashBytes from
    // both buffers.
    if (stored.iterations <= 0 || !CloudIds::fromHex(stored.saltHex, &salt) ||
        !CloudIds::fromHex(stored.hashHex, &expected) || expected.size() != kHashBytes) {
        return false;
    }
    std::vector<unsigned char> actual;
    if (!derive(password, salt, stored.iterations, &actual)) {
        return false;
    }
    return CRYPTO_memcmp(actual.data(), expected.data(), kHashBytes) == 0;
}
