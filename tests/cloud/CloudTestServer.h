// CloudTestServer: a zindle-cloud process for one test, on a free loopback port, with its own data,
// certificates and CDN folder in a fresh temporary directory.
//
//   CloudTestServer cloud;
//   ASSERT_TRUE(cloud.start());
//   cloud.admin("/admin/misbehave?mode=drop&count=1");
//   std::string code = cloud.lastMailedCode("ann@example.com");
#pragma once

#include "support/TempDir.h"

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

    int port() const { return m_port; }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string baseUrl() const { return "https://" + host(); }
    const std::string& dir() const { return m_dir.path(); }
    std::string caFile() const;
    std::string privateKeyFile() const;
    std::string publicKeyFile() const;
    std::string cdnFolder() const { return m_dir.path() + "/cdn/TheZindle"; }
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
    TempDir m_dir{"cloud-server"};
    int m_pid = -1;
    int m_port = 0;
};

// The text of a whole file; "" when it cannot be read.
std::string readWholeFile(const std::string& path);
