// Accounts and sign-in: connectivity, sign-in with location verification, sign-up, password
// reset, sign-out, the mailing list and the account portal page.
#pragma once

#include "ServerState.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

class AccountRoutes {
public:
    explicit AccountRoutes(ServerState& state) : state_(state) {}

    void connectivity(const httplib::Request&, httplib::Response&, ApiContext&);
    void login(const httplib::Request&, httplib::Response&, ApiContext&);
    void registerAccount(const httplib::Request&, httplib::Response&, ApiContext&);
    void resetPassword(const httplib::Request&, httplib::Response&, ApiContext&);
    void logout(const httplib::Request&, httplib::Response&, ApiContext&);
    void mailingList(const httplib::Request&, httplib::Response&);
    // The account portal page, for the account whose "md.sid" cookie comes with the request.
    void portal(const httplib::Request&, httplib::Response&);

private:
    // Answers a signed-in response with fresh "md.sid", "md.fingerprint" and "md.goods" cookies.
    void signIn(const CloudStore::Account& account, const std::string& fingerprint, httplib::Response& res);

    ServerState& state_;
};
