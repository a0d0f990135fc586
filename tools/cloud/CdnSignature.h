// Checks CloudFront canned-policy signed URLs against the CDN's public key.
//
//   CdnSignature cdn;
//   cdn.loadPublicKey(pemText);
//   bool ok = cdn.verify("https://127.0.0.1:4443/TheZindle/a.zip", 1700000000, signatureParam);
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CdnSignature {
public:
    CdnSignature();
    ~CdnSignature();
    CdnSignature(const CdnSignature&) = delete;
    CdnSignature& operator=(const CdnSignature&) = delete;

    // An RSA public key as PEM SubjectPublicKeyInfo ("BEGIN PUBLIC KEY").
    bool loadPublicKey(const std::string& pem);
    bool hasKey() const;

    // The canned policy for exactly `resource` expiring at `expires`, compact, with every space,
    // line break and tab removed, as the signer builds it.
    static std::string cannedPolicy(const std::string& resource, int64_t expires);
    // Undoes the URL-safe alphabet ('-' '+', '_' '=', '~' '/') and decodes the Base64.
    static bool decodeUrlSafeBase64(const std::string& text, std::string* bytes);

    // RSA PKCS#1 v1.5 with SHA-1 over the canned policy.
    bool verify(const std::string& resource, int64_t expires, const std::string& urlSafeSignature) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};
