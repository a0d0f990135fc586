// The admin switches tests use: misbehaviour, expiry of sign-ins and codes, the session counts of
// an account and seeded sessions. Loopback only, like the whole server.
#pragma once

#include "ServerState.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

class AdminRoutes {
public:
    explicit AdminRoutes(ServerState& state) : state_(state) {}

    void misbehave(const httplib::Request&, httplib::Response&);
    void sessionCounts(const httplib::Request&, httplib::Response&);
    void seedSessions(const httplib::Request&, httplib::Response&);
    // {"METHOD ROUTE": N, ...} of every request so far; "?reset=1" starts the counts again.
    void requestCounts(const httplib::Request&, httplib::Response&);
    void mail(const httplib::Request&, httplib::Response&);

private:
    ServerState& state_;
};
