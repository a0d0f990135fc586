// Sessions and notes: the session list with its where, sort and paging, upload, and the notes of
// a session.
#pragma once

#include "ServerState.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

class SessionRoutes {
public:
    explicit SessionRoutes(ServerState& state) : state_(state) {}

    void listSessions(const httplib::Request&, httplib::Response&, ApiContext&);
    void uploadSession(const httplib::Request&, httplib::Response&, ApiContext&);
    void postNote(const httplib::Request&, httplib::Response&, ApiContext&);
    void listNotes(const httplib::Request&, httplib::Response&, ApiContext&);
    // Anything else under the API is a fault document too.
    void unknown(const httplib::Request&, httplib::Response&, ApiContext&);

private:
    ServerState& state_;
};
