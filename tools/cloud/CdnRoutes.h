// The CDN: files under the content folder, served only to a URL whose signature checks out.
#pragma once

#include "ServerState.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

#include "FaultResponses.h"

class CdnRoutes {
public:
    CdnRoutes(ServerState& state, FaultResponses& faults) : state_(state), faults_(faults) {}

    void serve(const httplib::Request&, httplib::Response&);

private:
    ServerState& state_;
    FaultResponses& faults_;
};
