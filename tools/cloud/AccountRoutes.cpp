/*
 * Answers the account requests of a cloud server over HTTP: sign-in, registration, password reset,
 * sign-out, a mailing-list form and an account page. Login and registration both end in one shared
 * step, which stores a session and sets the cookies that logout and the page read later. A login
 * also needs a verified location, known by a fingerprint cookie; a new one stays pending until a
 * mailed code comes back with another login. Accounts, sessions, locations and reset tokens are
 * kept in the store, and a handler returns as soon as it has sent a fault.
 */
#include "AccountRoutes.h"

#include "CloudIds.h"
#include "CloudJson.h"
#include "PasswordHasher.h"

#include <httplib.h>

using namespace CloudJson;

namespace {

// Goes through the text once, so the ampersands it writes are not escaped again: "a<b" becomes
// "a&lt;b". The result fits into element text and into attribute values in double quotes; single
// quotes are left as they are.
std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// 900,000 ms, or 15 minutes, for location codes and for password reset tokens alike.
constexpr int64_t kCodeLifetimeMs = 15 * 60 * 1000;
constexpr int64_t kAuthLifetimeMs = 24 * 3600 * 1000;
// The fifth wrong password in a row locks the account for the time below.
constexpr int kLockAfterFailures = 5;
constexpr int64_t kLockMs = 15 * 60 * 1000;

}  // namespace

void AccountRoutes::connectivity(const httplib::Request&, httplib::Response& res, ApiContext&) {
    sendJson(res, R"({"object":"org","code":"kivcloud","name":"Zindle local cloud"})");
}

// Checks nothing itself: callers must have settled both the password and the location. The
// fingerprint goes back as a cookie so that the next login from this device is matched with its
// verified location.
void AccountRoutes::signIn(const CloudStore::Account& account, const std::string& fingerprint, httplib::Response& res) {
    std::string sid = CloudIds::randomHex(24);
    state_.store.createAuthSession(sid, account.id, nowMs() + kAuthLifetimeMs);
    setCookie(res, "md.sid", sid);
    setCookie(res, "md.fingerprint", fingerprint);
    // This value goes to the client only; nothing is stored for it here.
    setCookie(res, "md.goods", CloudIds::randomHex(16));
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    writeAccount(w, account);
    sendJson(res, buffer.GetString());
}

// The checks run in a fixed order: credentials present, account known, not locked, password right,
// location verified. A first login from a new device gets as far as the location and is sent a
// code; the app then repeats the login with the same credentials and the code in a "location"
// object.
void AccountRoutes::login(const httplib::Request& req, httplib::Response& res, ApiContext& context) {
    rapidjson::Document body;
    if (!readBodyObject(req, res, &body)) return;
    std::string email = memberString(body, "email");
    std::string password = memberString(body, "password");
    if (email.empty() || password.empty()) {
        sendFault(res, 400, "kNoCredentialsSupplied", "No credentials were supplied.");
        return;
    }
    auto account = state_.store.findAccountByEmail(email);
    if (!account) {
        // The same slow work as a real check, so timing does not tell which addresses exist.
        PasswordHasher::make(password, state_.options.hashIterations);
        sendFault(res, 401, "kInvalidCredentials", "Invalid email/password combination.");
        return;
    }
    // One reading of the clock serves the lock, the age of the code and the life of a new code, so
    // they cannot disagree within a request.
    int64_t now = nowMs();
    // Comes before the password check, so even the right password is refused until the lock has
    // run out, and tries made in the meantime are not counted.
    if (account->lockedUntilMs > now) {
        sendFault(res, 401, "kInvalidCredentials", "Invalid email/password combination.", "",
                  {{"kAccountLocked", "", "The account is locked."}});
        return;
    }
    // Uses the iteration count stored with the account, not the current option, so existing
    // passwords still match after the option is changed.
    if (!PasswordHasher::verify(password, {account->saltHex, account->hashHex, account->iterations})) {
        int failures = account->failedLogins + 1;
        bool lock = failures >= kLockAfterFailures;
        // With 4 failures stored, this one makes 5: the lock is set and the counter goes back to
        // 0, so five new tries are open once the lock ends. With fewer, the new count is stored
        // and no lock is set.
        state_.store.setLoginFailures(account->id, lock ? 0 : failures, lock ? now + kLockMs : 0);
        if (lock) {
            sendFault(res, 401, "kInvalidCredentials", "Invalid email/password combination.", "",
                      {{"kAccountLocked", "", "The account is locked."}});
        } else {
            sendFault(res, 401, "kInvalidCredentials", "Invalid email/password combination.");
        }
        return;
    }
    // The right password clears the count even if the location check below then refuses the login.
    // The store is written only when there is something to clear.
    if (account->failedLogins != 0) {
        state_.store.setLoginFailures(account->id, 0, 0);
    }

    std::string fingerprint;
    if (auto it = context.cookies.find("md.fingerprint"); it != context.cookies.end()) {
        fingerprint = it->second;
    }
    std::optional<CloudStore::Location> location;
    // Without a cookie, or with an empty one, no lookup is made and the location counts as
    // unknown.
    if (!fingerprint.empty()) {
        location = state_.store.findLocation(account->id, fingerprint);
    }
    if (location && location->verified) {
        signIn(*account, fingerprint, res);
        return;
    }
    auto loc = body.FindMember("location");
    if (loc != body.MemberEnd() && loc->value.IsObject()) {
        std::string token = memberString(loc->value, "verificationToken");
        // A code belongs to the fingerprint it was issued for, so without that cookie there is
        // nothing to compare it with.
        if (fingerprint.empty()) {
            sendFault(res, 403, "kUnverifiedLocation", "This location has not been verified.");
            return;
        }
        // The test for an empty stored code matters: otherwise a location with no code pending
        // would be confirmed by an empty token. An unknown location, no pending code and a wrong
        // token all get the same answer.
        if (!location || location->code.empty() || token != location->code) {
            sendFault(res, 404, "kNotFound", "Resource not found.", "Invalid location verification token.");
            return;
        }
        // Reached only with the right code, so only a client that knows the code learns that it
        // has expired. A code is already too old at the exact millisecond of its limit.
        if (location->codeExpiresMs <= now) {
            sendFault(res, 400, "kExpired", "The verification token has expired.");
            return;
        }
        state_.store.verifyLocation(account->id, fingerprint, memberString(loc->value, "locationName"));
        signIn(*account, fingerprint, res);
        return;
    }
    // A location never seen for this account: mail a code and tell the app to ask for it. The
    // answer is a 200 carrying the fault, with the fingerprint the verification must come from.
    if (fingerprint.empty()) {
        // A fingerprint the client already has is kept; a new one is made only when there is none.
        fingerprint = CloudIds::randomHex(16);
    }
    std::string code = CloudIds::verificationCode();
    // Stored before the mail goes out, so the code is known by the time it can be used. Each
    // further login without a "location" object comes through here again and sends a new code with
    // a new limit.
    state_.store.setPendingLocation(account->id, fingerprint, code, now + kCodeLifetimeMs);
    state_.mail(account->email, "subject=location-verification code=" + code);
    setCookie(res, "md.fingerprint", fingerprint);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    writeFault(w, "kNewLocation", "A new location was detected; a verification code was sent.", 200, "");
    w.EndObject();
    sendJson(res, buffer.GetString());
}

// Gathers the faults of all fields before it answers, so the app can mark them together. Nothing
// is stored until the input has passed.
void AccountRoutes::registerAccount(const httplib::Request& req, httplib::Response& res, ApiContext& context) {
    rapidjson::Document body;
    if (!readBodyObject(req, res, &body)) return;
    CloudStore::Account account;
    account.email = memberString(body, "email");
    std::string password = memberString(body, "password");
    if (auto name = body.FindMember("name"); name != body.MemberEnd() && name->value.IsObject()) {
        account.firstName = memberString(name->value, "first");
        account.lastName = memberString(name->value, "last");
    }
    account.mobile = memberString(body, "mobile");
    account.gender = memberString(body, "gender");
    account.dob = memberString(body, "dob");
    account.country = memberString(body, "c_user_country");
    // Only a real JSON boolean is taken; a missing value, or a string such as "true", leaves the
    // account's default in place.
    if (auto agree = body.FindMember("c_agree_emails"); agree != body.MemberEnd() && agree->value.IsBool()) {
        account.agreeEmails = agree->value.GetBool();
    }

    std::vector<SubFault> faults;
    // The store is asked only about a plausible address, so there is at most one fault for the
    // email.
    if (!plausibleEmail(account.email)) {
        faults.push_back({"kInvalidEmailFormat", "email", "A valid email address is required"});
    } else if (state_.store.findAccountByEmail(account.email)) {
        faults.push_back({"kExists", "email", "an unused email address"});
    }
    if (!strongPassword(password)) {
        faults.push_back({"kInvalidArgument", "password", "A stronger password is required"});
    }
    // The mobile number is optional: an empty one passes, but one that is given must be valid.
    if (!account.mobile.empty() && !validMobile(account.mobile)) {
        faults.push_back({"kInvalidPhoneNumberFormat", "mobile", "A valid mobile number is required"});
    }
    if (!faults.empty()) {
        sendFault(res, 400, "kValidationError", "Validation error.", "", faults);
        return;
    }
    // Hashing is slow by design, so it waits until the input has passed the checks above.
    PasswordHasher::Hash hash = PasswordHasher::make(password, state_.options.hashIterations);
    account.id = CloudIds::randomHex(12);
    account.saltHex = hash.saltHex;
    account.hashHex = hash.hashHex;
    account.iterations = hash.iterations;
    // The store can still refuse, for instance when another request took the address after the
    // lookup above. The client then gets the same fault as for an address found in use.
    if (!state_.store.createAccount(account)) {
        sendFault(res, 400, "kValidationError", "Validation error.", "", {{"kExists", "email", "an unused email address"}});
        return;
    }
    // The device that registered is a verified location of the account.
    std::string fingerprint;
    // An empty cookie counts as none, so the location is never stored under an empty fingerprint.
    if (auto it = context.cookies.find("md.fingerprint"); it != context.cookies.end() && !it->second.empty()) {
        fingerprint = it->second;
    } else {
        fingerprint = CloudIds::randomHex(16);
    }
    // Verified without a mailed code, so the next login that brings this fingerprint goes straight
    // through.
    state_.store.verifyLocation(account.id, fingerprint, "registration");
    signIn(account, fingerprint, res);
}

void AccountRoutes::resetPassword(const httplib::Request& req, httplib::Response& res, ApiContext&) {
    rapidjson::Document body;
    if (!readBodyObject(req, res, &body)) return;
    std::string email = memberString(body, "email");
    if (email.empty()) {
        sendFault(res, 400, "kValidationError", "Validation error.", "",
                  {{"kRequired", "email", "Required property"}});
        return;
    }
    // The answer is the same whether the address has an account, so it tells nobody which do.
    if (auto account = state_.store.findAccountByEmail(email)) {
        std::string token = CloudIds::randomHex(20);
        // The token is stored before it is mailed, so it is already valid when the mail arrives.
        state_.store.addResetToken(token, account->id, nowMs() + kCodeLifetimeMs);
        state_.mail(account->email, "subject=password-reset token=" + token);
    }
    sendJson(res, R"({"object":"result","data":true})");
}

void AccountRoutes::logout(const httplib::Request&, httplib::Response& res, ApiContext& context) {
    // A request without a session cookie gets the same success answer as one that ends a session.
    if (auto sid = context.cookies.find("md.sid"); sid != context.cookies.end()) {
        state_.store.deleteAuthSession(sid->second);
    }
    sendJson(res, R"({"object":"result","data":true})");
}

void AccountRoutes::mailingList(const httplib::Request& req, httplib::Response& res) {
    std::string email = req.get_param_value("EMAIL");
    std::string result;
    // A missing parameter reads as an empty string, so this also refuses a request that leaves out
    // "u" or "id".
    if (!plausibleEmail(email) || req.get_param_value("u").empty() || req.get_param_value("id").empty()) {
        result = R"({"result":"error","msg":"Please enter a valid email address and list."})";
    } else {
        state_.store.addSubscription(email, req.get_param_value("u"), req.get_param_value("id"));
        result = R"({"result":"success","msg":"Almost finished... please confirm your subscription."})";
    }
    std::string callback = req.get_param_value("c");
    // The name is put in front of the answer as script, so only letters, digits and underscores
    // are let through. With c=done the body is done({...}); without a name, or with any other
    // character in it, the plain JSON is sent.
    if (!callback.empty() && callback.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
                                 std::string::npos) {
        res.set_content(callback + "(" + result + ")", "application/javascript");
    } else {
        res.set_content(result, "application/json");
    }
}

void AccountRoutes::portal(const httplib::Request& req, httplib::Response& res) {
    // The page the program's web view opens with the account's cookies: it shows the signed-in
    // account, leaves through the "corvane:" link, and marks itself when the app calls setAppMode().
    std::map<std::string, std::string> cookies = parseCookies(req);
    // Stays empty when the cookie is missing, the session is not accepted at this time or its
    // account is not found. All three lead to the same page asking for a sign-in.
    std::optional<CloudStore::Account> account;
    if (auto sid = cookies.find("md.sid"); sid != cookies.end()) {
        if (auto id = state_.store.accountForAuthSession(sid->second, nowMs())) {
            account = state_.store.findAccountById(*id);
        }
    }
    std::string main = account ? "<h1>Your Zindle account</h1><p id=\"account\">Signed in as " +
                                     htmlEscaped(account->email) + "</p>"
                               : "<h1>Please sign in</h1><p id=\"account\">This page needs a signed-in account.</p>";
    // The 401 still carries a complete page, so the web view has something to show and the link
    // home is there in both cases.
    res.status = account ? 200 : 401;
    res.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zindle account</title>"
                    "<script>function setAppMode() { document.body.setAttribute(\"data-app-mode\", \"1\"); "
                    "document.title = \"Zindle account (app)\"; }</script></head>"
                    "<body>" + main + "<p><a id=\"home\" href=\"corvane:homeClicked\">home</a></p></body></html>\n",
                    "text/html; charset=utf-8");
}
