// CloudTestServer: a zindle-cloud process for one test, on a free loopback port, with its own data,
// certificates and CDN folder in a fresh temporary directory.
//
//   CloudTestServer cloud;
//   ASSERT_TRUE(cloud.start());
//   cloud.admin("/admin/misbehave?mode=drop&count=1");
//   std::string code = cloud.lastMailedCode("ann@example.com");
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

class CloudTestServer {
public:
    static constexpr const char* kClientKey = "testClientKey0123456789";
    static constexpr const char* kKeyPairId = "APKATESTKEYPAIR12345";

    CloudTestServer();
    ~CloudTestServer();
    CloudTestServer(const CloudTestServer&) = delete;
    CloudTestServer& operator=(const CloudTestServer&) = delete;

    bool start(const std::vector<std::string>& extraArgs = {});
    void stop();

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string baseUrl() const { return "https://" + host(); }
    const std::string& dir() const { return dir_; }
    std::string caFile() const;
    std::string privateKeyFile() const;
    std::string publicKeyFile() const;
    std::string cdnFolder() const { return dir_ + "/cdn/TheZindle"; }
    std::string serverLog() const;
    std::string mailLog() const;

    // An HTTPS client that trusts the test CA.
    std::unique_ptr<httplib::SSLClient> client() const;
    // POSTs to an admin switch; the answer's body ("" when it failed).
    std::string admin(const std::string& pathAndQuery, const std::string& body = "") const;
    // The newest location code mailed to `email`; "" when none.
    std::string lastMailedCode(const std::string& email) const;
    // {"total":N,"distinct":M} of the account's sessions in the cloud.
    bool sessionCounts(const std::string& email, long* total, long* distinct) const;
    // How many requests reached a route, by its method and path ("POST /c_kiv_sessions",
    // "GET /TheZindle", ...); -1 when the server could not be asked.
    long requestCount(const std::string& route) const;
    void resetRequestCounts() const;

private:
    std::string dir_;
    int pid_ = -1;
    int port_ = 0;
};

// The text of a whole file; "" when it cannot be read.
std::string readWholeFile(const std::string& path);
// A fresh directory under the system's temporary directory, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
