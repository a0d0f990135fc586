/*
 * Builds time-limited CDN URLs: it writes a small JSON policy naming the resource and its expiry,
 * signs it with RSA and SHA-1, and puts the expiry, signature and key id in the query string. The
 * policy itself is not sent, so the signed text has to match, byte for byte, what the CDN rebuilds
 * from the URL. The key and key id are shared by all instances and must be set before the first
 * URL is asked for.
 */
#include "content/CFSignedURLs.h"

#include "content/Base64.h"

#include <engine/base/Clock.h>

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <vector>

std::string CFSignedURLs::m_cfPrivateKey;
std::string CFSignedURLs::m_cfKeyId;

namespace {

constexpr int64_t kValiditySeconds = 900;

}  // namespace

void CFSignedURLs::setCloudFrontURL(const std::string& baseUrl) { m_cloudFrontUrl = baseUrl; }

std::string CFSignedURLs::getCloudFrontUrl(const std::string& path) const {
    // Milliseconds become whole seconds before the 900 are added: 1700000000500 gives 1700000900.
    // The same number must go into both the policy and the query.
    const auto expires = static_cast<int32_t>(engine::Clock::nowMs() / 1000 + kValiditySeconds);
    const std::string policy = getPolicy(m_cloudFrontUrl, path, expires);
    const std::string signature = signString(policy, m_cfPrivateKey);
    return m_cloudFrontUrl + "/" + path + "?Expires=" + std::to_string(expires) + "&Signature=" + signature +
           "&Key-Pair-Id=" + m_cfKeyId;
}

// The result is one line,
// {"Statement":[{"Resource":"base/path","Condition":{"DateLessThan":{"AWS:EpochTime":1700000900}}}]}.
// The order of the keys is part of the signed text.
std::string CFSignedURLs::getPolicy(const std::string& baseUrl, const std::string& path, int32_t expires) {
    const std::string resource = baseUrl + "/" + path;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("Statement");
    writer.StartArray();
    writer.StartObject();
    writer.Key("Resource");
    writer.String(resource.c_str(), static_cast<rapidjson::SizeType>(resource.size()));
    writer.Key("Condition");
    writer.StartObject();
    writer.Key("DateLessThan");
    writer.StartObject();
    writer.Key("AWS:EpochTime");
    writer.Int(expires);
    writer.EndObject();
    writer.EndObject();
    writer.EndObject();
    writer.EndArray();
    writer.EndObject();
    // The CDN rebuilds the policy with no white space at all, the resource included.
    std::string policy;
    policy.reserve(buffer.GetSize());
    for (const char c : std::string_view(buffer.GetString(), buffer.GetSize())) {
        if (c != ' ' && c != '\n' && c != '\t') policy.push_back(c);
    }
    return policy;
}

std::string CFSignedURLs::signString(const std::string& policy, const std::string& key) {
    if (key.empty()) return "";
    // The BIO reads the key's own memory without copying it, so `key` must outlive the reader.
    std::unique_ptr<BIO, decltype(&BIO_free)> reader(BIO_new_mem_buf(key.data(), static_cast<int>(key.size())),
                                                     &BIO_free);
    if (!reader) return "";
    // Reads PKCS#1 ("RSA PRIVATE KEY") and PKCS#8 ("PRIVATE KEY") texts alike; never prompts.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        PEM_read_bio_PrivateKey(reader.get(), nullptr, nullptr, const_cast<char*>("")), &EVP_PKEY_free);
    if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA) return "";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_PKEY_CTX* keyContext = nullptr;
    size_t length = 0;
    // With a null buffer EVP_DigestSign only reports the largest length the signature can have;
    // the second call below does the signing.
    if (!context || EVP_DigestSignInit(context.get(), &keyContext, EVP_sha1(), nullptr, pkey.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(policy.data()), policy.size()) != 1) {
        return "";
    }
    std::vector<unsigned char> signature(length);
    if (EVP_DigestSign(context.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(policy.data()),
                       policy.size()) != 1) {
        return "";
    }
    // The second call has set the length to the bytes really written.
    signature.resize(length);
    std::string text = Medable::base64_encode(signature.data(), static_cast<unsigned int>(signature.size()));
    // These three characters have meanings of their own in a URL: "ab+/cQ==" becomes "ab-~cQ__".
    text = replaceCharacters(text, "+", "-");
    text = replaceCharacters(text, "=", "_");
    text = replaceCharacters(text, "/", "~");
    return text;
}

std::string CFSignedURLs::replaceCharacters(std::string text, const std::string& from, const std::string& to) {
    // Only single characters are swapped; empty or longer arguments leave the text as it is.
    if (from.size() != 1 || to.size() != 1) return text;
    for (char& c : text) {
        if (c == from[0]) c = to[0];
    }
    return text;
}
