/*
 * Rebuilds the policy text a signer would have signed for a resource and expiry time, and checks
 * the signature against it with an RSA public key. loadPublicKey must succeed before verify can
 * return true. The text must match byte for byte, so member order and spacing in cannedPolicy are
 * part of the contract.
 */
#include "CdnSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

// Owns the OpenSSL key and frees it; EVP_PKEY_free accepts null.
struct CdnSignature::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

// Defined here because unique_ptr needs the complete Key type to destroy it, and the header only
// declares it.
CdnSignature::CdnSignature() = default;
CdnSignature::~CdnSignature() = default;

bool CdnSignature::loadPublicKey(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) {
        return false;
    }
    EVP_PKEY* pkey = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // Other key types are turned away here, and key_ is replaced only after this check, so a
    // failed load keeps the key loaded before.
    if (!pkey || EVP_PKEY_base_id(pkey) != EVP_PKEY_RSA) {
        EVP_PKEY_free(pkey);
        return false;
    }
    key_ = std::make_unique<Key>();
    key_->pkey = pkey;
    return true;
}

bool CdnSignature::hasKey() const {
    return key_ != nullptr;
}

std::string CdnSignature::cannedPolicy(const std::string& resource, int64_t expires) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("Statement");
    w.StartArray();
    w.StartObject();
    w.Key("Resource");
    w.String(resource.data(), static_cast<rapidjson::SizeType>(resource.size()));
    w.Key("Condition");
    w.StartObject();
    w.Key("DateLessThan");
    w.StartObject();
    w.Key("AWS:EpochTime");
    w.Int64(expires);
    w.EndObject();
    w.EndObject();
    w.EndObject();
    w.EndArray();
    w.EndObject();
    std::string policy = buffer.GetString();
    policy.erase(std::remove_if(policy.begin(), policy.end(),
                                [](char c) { return c == ' ' || c == '\n' || c == '\t'; }),
                 policy.end());
    return policy;
}

bool CdnSignature::decodeUrlSafeBase64(const std::string& text, std::string* bytes) {
    std::string standard = text;
    for (char& c : standard) {
        if (c == '-') c = '+';
        else if (c == '_') c = '=';
        else if (c == '~') c = '/';
    }
    if (standard.empty() || standard.size() % 4 != 0) {
        return false;
    }
    // Four characters decode to three bytes. "QQ__" becomes "QQ==", which decodes to 3 bytes with
    // a fill of 2, leaving the single byte "A".
    std::string out(standard.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(standard.data()),
                            static_cast<int>(standard.size()));
    if (n < 0) {
        return false;
    }
    // EVP_DecodeBlock counts the fill as zero bytes.
    size_t fill = 0;
    if (standard.back() == '=') ++fill;
    if (standard.size() >= 2 && standard[standard.size() - 2] == '=') ++fill;
    out.resize(static_cast<size_t>(n) - fill);
    *bytes = std::move(out);
    return true;
}

bool CdnSignature::verify(const std::string& resource, int64_t expires,
                          const std::string& urlSafeSignature) const {
    if (!key_) {
        return false;
    }
    std::string signature;
    if (!decodeUrlSafeBase64(urlSafeSignature, &signature)) {
        return false;
    }
    std::string policy = cannedPolicy(resource, expires);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) {
        return false;
    }
    // OpenSSL may return 0 or a negative value on failure, so only exactly 1 counts as a match.
    // The context is freed on both outcomes.
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, key_->pkey) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                               signature.size(),
                               reinterpret_cast<const unsigned char*>(policy.data()),
                               policy.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}
