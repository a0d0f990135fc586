// zindle-cloud's HTTPS server: the cloud API under "/kivcloud/v2", the CDN under "/TheZindle/",
// the mailing list, a portal page, and the admin switches that make it misbehave for tests.
//
//   CloudServer server(options);
//   if (!server.start(&error)) ...;   // binds; server.port() is known from here on
//   server.run();                     // serves until stop()
#pragma once

#include "CdnSignature.h"
#include "CloudStore.h"
#include "Misbehaviour.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

struct CloudOptions {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string dataDir;
    std::string certFile;
    std::string keyFile;
    std::string clientKey = "zindle-dev-client";
    std::string mailLog;          // default: dataDir + "/mail.log"
    std::string cdnRoot;          // the folder holding "TheZindle/"
    std::string cdnPublicKeyFile;
    std::string keyPairId = "ZINDLEDEVKEYPAIR";
    std::string cdnBaseUrl;       // default: "https://127.0.0.1:" + port
    int hashIterations = 60000;
};

class CloudServer {
public:
    explicit CloudServer(CloudOptions options);
    ~CloudServer();
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;

    bool start(std::string* error);
    void run();
    void stop();
    int port() const { return port_; }
    Misbehaviour& misbehaviour() { return misbehaviour_; }

private:
    struct Context {
        std::map<std::string, std::string> cookies;
        std::string accountId;
    };
    using Handler = void (CloudServer::*)(const httplib::Request&, httplib::Response&, Context&);

    void routeApi(const char* method, const std::string& pattern, bool needsLogin, Handler handler);
    void routes();

    void handleConnectivity(const httplib::Request&, httplib::Response&, Context&);
    void handleLogin(const httplib::Request&, httplib::Response&, Context&);
    void handleRegister(const httplib::Request&, httplib::Response&, Context&);
    void handleResetPassword(const httplib::Request&, httplib::Response&, Context&);
    void handleLogout(const httplib::Request&, httplib::Response&, Context&);
    void handleListSessions(const httplib::Request&, httplib::Response&, Context&);
    void handleUploadSession(const httplib::Request&, httplib::Response&, Context&);
    void handlePostNote(const httplib::Request&, httplib::Response&, Context&);
    void handleListNotes(const httplib::Request&, httplib::Response&, Context&);
    void handleUnknown(const httplib::Request&, httplib::Response&, Context&);

    void handleCdn(const httplib::Request&, httplib::Response&);
    void handleMailingList(const httplib::Request&, httplib::Response&);
    void handleAdminMisbehave(const httplib::Request&, httplib::Response&);
    void handleAdminSessions(const httplib::Request&, httplib::Response&);
    void handleAdminSeedSessions(const httplib::Request&, httplib::Response&);

    // Answers a signed-in response with fresh "md.sid", "md.fingerprint" and "md.goods" cookies.
    void signIn(const CloudStore::Account& account, const std::string& fingerprint, httplib::Response& res);
    void mail(const std::string& to, const std::string& line);
    // Applies a fault of the given phase; true when the request must go no further.
    bool applyFault(const Misbehaviour::Fault& fault, bool needsLogin, const httplib::Request& req,
                    httplib::Response& res);
    void hangThenDrop(const httplib::Request& req);

    CloudOptions options_;
    std::unique_ptr<httplib::SSLServer> server_;
    CloudStore store_;
    CdnSignature cdn_;
    Misbehaviour misbehaviour_;
    std::mutex mailMutex_;
    std::string cdnRootReal_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
};
