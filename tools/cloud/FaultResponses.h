// The answers that go wrong on purpose: a request held and dropped, a closed connection, a 500,
// a 408, a signed-out fault, a body cut short.
#pragma once

#include "ServerState.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

class FaultResponses {
public:
    explicit FaultResponses(ServerState& state) : state_(state) {}

    // Applies a fault of the given phase; true when the request must go no further.
    bool applyFault(const Misbehaviour::Fault& fault, bool needsLogin, const httplib::Request& req,
                    httplib::Response& res);

private:
    void hangThenDrop(const httplib::Request& req);

    ServerState& state_;
};
