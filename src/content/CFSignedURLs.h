// CFSignedURLs: CDN URLs signed with a canned policy (expiry, RSA-SHA1 signature, key-pair id).
//
//   CFSignedURLs::m_cfPrivateKey = pemText;  CFSignedURLs::m_cfKeyId = keyPairId;   // at start-up
//   CFSignedURLs urls;
//   urls.setCloudFrontURL("https://cdn.example");
//   std::string url = urls.getCloudFrontUrl("TheZindle/itemList/V1/ItemList.json");
#pragma once

#include <cstdint>
#include <string>

class CFSignedURLs {
public:
    // The signing key (PEM text) and its key-pair id: settings of the build, never constants.
    static std::string m_cfPrivateKey;
    static std::string m_cfKeyId;

    void setCloudFrontURL(const std::string& baseUrl);
    // The signed URL for `path` (relative to the base URL), valid for 900 seconds from now.
    std::string getCloudFrontUrl(const std::string& path) const;

    static std::string getPolicy(const std::string& baseUrl, const std::string& path, int32_t expires);
    // The URL-safe signature of `policy`; empty when the key cannot be read or signing fails.
    static std::string signString(const std::string& policy, const std::string& key);
    static std::string replaceCharacters(std::string text, const std::string& from, const std::string& to);

private:
    std::string m_cloudFrontUrl;
};
