// The answers that go wrong on purpose: a request held and dropped, a closed connection, a 500,
// a 408, a signed-out fault, a body cut short, HTML where JSON belongs, JSON cut off, nested
// deep or huge, and an answer that trickles.
#pragma once

#include <cstdint>
#include <string>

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

    // The answer at `bytesPerSecond`, in small steps, so a client sees it arrive.
    void sendSlowly(httplib::Response& res, std::string body, const std::string& type, int64_t bytesPerSecond);

private:
    void sendHuge(httplib::Response& res, int64_t bytes);
    void hangThenDrop(const httplib::Request& req);

    ServerState& state_;
};
