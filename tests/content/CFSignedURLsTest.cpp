#include "content/Base64.h"
#include "content/CFSignedURLs.h"
#include "support/TempDir.h"

#include <engine/base/Clock.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh 2048-bit key pair made with the openssl command, as the set-up step makes the real one.
class CFSignedURLsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys = std::make_unique<TempDir>("cfsigned");
        dir = keys->path();
        const std::string make = "openssl genrsa -traditional -out '" + (dir / "key.pem").string() +
                                 "' 2048 2>/dev/null && openssl rsa -in '" + (dir / "key.pem").string() +
                                 "' -pubout -out '" + (dir / "public.pem").string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        privateKey = readFile(dir / "key.pem");
    }
    static void TearDownTestSuite() { keys.reset(); }
    void SetUp() override {
        CFSignedURLs::m_cfPrivateKey = privateKey;
        CFSignedURLs::m_cfKeyId = "APKAEXAMPLEKEYPAIR12";
        engine::Clock::setSource([this] { return nowMs; });
    }
    void TearDown() override { engine::Clock::setSource({}); }

    static std::string query(const std::string& url, const std::string& name) {
        const std::string marker = name + "=";
        const size_t at = url.find(marker);
        if (at == std::string::npos) return "";
        const size_t end = url.find('&', at);
        return url.substr(at + marker.size(), end == std::string::npos ? std::string::npos : end - at - marker.size());
    }

    static inline std::unique_ptr<TempDir> keys;
    static inline fs::path dir;
    static inline std::string privateKey;
    int64_t nowMs = 1700000000123;
};

TEST_F(CFSignedURLsTest, TheOpensslToolVerifiesTheSignatureOfThePolicyRebuiltFromTheUrl) {
    CFSignedURLs urls;
    urls.setCloudFrontURL("https://127.0.0.1:48443");
    const std::string url = urls.getCloudFrontUrl("TheZindle/zips/v1/mountain.zip");

    const std::string resource = url.substr(0, url.find('?'));
    EXPECT_EQ(resource, "https://127.0.0.1:48443/TheZindle/zips/v1/mountain.zip");
    const std::string expires = query(url, "Expires");
    EXPECT_EQ(expires, std::to_string(1700000000 + 900)) << "900 s after the clock, in whole seconds";
    EXPECT_EQ(query(url, "Key-Pair-Id"), "APKAEXAMPLEKEYPAIR12");

    const std::string signature = query(url, "Signature");
    EXPECT_EQ(signature.size(), 344u);
    EXPECT_EQ(signature.find_first_of("+=/"), std::string::npos);
    EXPECT_EQ(signature.substr(342), "__");

    // Undo the URL-safe alphabet, decode, and verify with the public key over the canned policy.
    std::string standard = signature;
    for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '=' : c == '~' ? '/' : c;
    std::ofstream(dir / "signature.b64") << standard << "\n";
    std::ofstream(dir / "policy.json", std::ios::binary)
        << R"({"Statement":[{"Resource":")" << resource << R"(","Condition":{"DateLessThan":{"AWS:EpochTime":)"
        << expires << "}}}]}";
    const std::string verify = "openssl base64 -d -A -in '" + (dir / "signature.b64").string() + "' -out '" +
                               (dir / "signature.bin").string() + "' && openssl dgst -sha1 -verify '" +
                               (dir / "public.pem").string() + "' -signature '" + (dir / "signature.bin").string() +
                               "' '" + (dir / "policy.json").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(verify.c_str()), 0) << "the signature must verify independently of our code";

    std::ofstream(dir / "policy.json", std::ios::binary | std::ios::app) << " ";
    EXPECT_NE(std::system(verify.c_str()), 0) << "and fail for any other policy";
}

TEST_F(CFSignedURLsTest, PolicyIsCompactWithEveryBlankRemoved) {
    EXPECT_EQ(CFSignedURLs::getPolicy("https://cdn.example", "The Zindle/a b.png", 42),
              R"({"Statement":[{"Resource":"https://cdn.example/TheZindle/ab.png","Condition":{"DateLessThan":{"AWS:EpochTime":42}}}]})")
        << "spaces go from the resource too";
    EXPECT_NE(CFSignedURLs::getPolicy("https://h", "a\tb", 1).find(R"(a\tb)"), std::string::npos)
        << "control characters are escaped by the writer, so no raw tab is left to remove";
    EXPECT_NE(CFSignedURLs::getPolicy("https://h", "a/b", -1).find("\"AWS:EpochTime\":-1"), std::string::npos);
    EXPECT_NE(CFSignedURLs::getPolicy("https://h", "q\"uote", 1).find(R"(q\"uote)"), std::string::npos)
        << "quotes are escaped, slashes are not";
}

TEST_F(CFSignedURLsTest, UrlsOfDifferentSecondsDifferInExpiryAndSignatureOnly) {
    CFSignedURLs urls;
    urls.setCloudFrontURL("https://cdn.example");
    const std::string first = urls.getCloudFrontUrl("TheZindle/a.png");
    nowMs += 1000;
    const std::string second = urls.getCloudFrontUrl("TheZindle/a.png");
    EXPECT_NE(query(first, "Expires"), query(second, "Expires"));
    EXPECT_NE(query(first, "Signature"), query(second, "Signature"));
    EXPECT_EQ(first.substr(0, first.find('?')), second.substr(0, second.find('?')));
    EXPECT_EQ(query(first, "Key-Pair-Id"), query(second, "Key-Pair-Id"));
}

TEST_F(CFSignedURLsTest, AnUnreadableKeyGivesAnEmptySignatureNotACrash) {
    const std::string keys[] = {"", "not a key", "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n",
                                privateKey.substr(0, privateKey.size() / 2)};
    for (const auto& key : keys) EXPECT_EQ(CFSignedURLs::signString("{}", key), "") << key.substr(0, 12);
    EXPECT_EQ(CFSignedURLs::replaceCharacters("a+b+c", "+", "-"), "a-b-c");
}

}  // namespace

TEST(Base64Test, MatchesTheStandardVectors) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}};
    for (const auto& c : cases) {
        EXPECT_EQ(Medable::base64_encode(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                static_cast<unsigned>(c.bytes.size())),
                  c.text);
        EXPECT_EQ(Medable::base64_decode(c.text), c.bytes) << c.text;
    }
    EXPECT_EQ(Medable::base64_decode("Zm9"), "") << "not a whole quantum";
}
