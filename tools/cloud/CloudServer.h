// zindle-cloud's HTTPS server: the cloud API under "/kivcloud/v2", the CDN under "/TheZindle/",
// the mailing list, a portal page, and the admin switches that make it misbehave for tests.
//
//   CloudServer server(options);
//   if (!server.start(&error)) ...;   // binds; server.port() is known from here on
//   server.run();                     // serves until stop()
#pragma once

#include "AccountRoutes.h"
#include "AdminRoutes.h"
#include "CdnRoutes.h"
#include "FaultResponses.h"
#include "ServerState.h"
#include "SessionRoutes.h"

#include <functional>
#include <memory>
#include <string>

namespace httplib {
class SSLServer;
}  // namespace httplib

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
    Misbehaviour& misbehaviour() { return state_.misbehaviour; }

private:
    using ApiHandler = std::function<void(const httplib::Request&, httplib::Response&, ApiContext&)>;

    // An API route, counted under its method and `label`: misbehaviour, the client key and, when
    // `needsLogin`, the sign-in session are checked before the handler runs.
    void routeApi(const char* method, const std::string& pattern, const std::string& label, bool needsLogin,
                  ApiHandler handler);
    void routes();

    ServerState state_;
    FaultResponses faults_;
    AccountRoutes accounts_;
    SessionRoutes sessions_;
    CdnRoutes cdn_;
    AdminRoutes admin_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
};
