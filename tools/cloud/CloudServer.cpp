/*
 * Runs an HTTPS server that answers a small account and session API, a signed-file CDN, a mailing
 * list sign-up and admin switches. API requests pass through the wrapper built in routeApi, which
 * draws one fault for the request, checks the client key, resolves the login cookie into a Context
 * and then calls the handler. Handlers read JSON with the helpers below, keep their state in
 * store_ and answer through sendJson or sendFault. misbehaviour_ is shared by the API, the CDN and
 * the admin routes, so a switch set by one request changes how later ones are answered. start must
 * succeed before run is called, because it opens the store, creates the server and binds the port.
 */
#include "CloudServer.h"

#include "CloudIds.h"
#include "PasswordHasher.h"

#include <httplib.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;
namespace fs = std::filesystem;

// Goes in front of the patterns given to routeApi and so becomes part of a regular expression; a
// character special to one would need escaping here.
constexpr const char* kApi = "/kivcloud/v2";
// Fifteen minutes, used both for the code mailed for a new location and for the token of a
// password reset.
constexpr int64_t kCodeLifetimeMs = 15 * 60 * 1000;
// Counted from the moment of sign-in: signIn stores the sum of the two as the end of the session.
constexpr int64_t kAuthLifetimeMs = 24 * 3600 * 1000;
// The fifth wrong password in a row is the one that locks the account, and the answer to that
// attempt already says so.
constexpr int kLockAfterFailures = 5;
constexpr int64_t kLockMs = 15 * 60 * 1000;
// The fault text in handleListSessions spells out the same bound, so change both together.
constexpr int kMaxLimit = 100;
// Counted in bytes, not characters: a text of 1000 two-byte UTF-8 letters just fits. The fault
// text in handlePostNote repeats the number.
constexpr size_t kMaxNoteBytes = 2000;

// Wall-clock time rather than a steady clock, because the expiry times computed from it go into
// the store and are compared by later requests, possibly after a restart.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Passes the length along, so a string with a zero byte inside is written whole instead of being
// cut there.
void str(Writer& w, const std::string& s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// A session note as the service lists and returns it.
void writePost(Writer& w, const CloudStore::Post& post) {
    // The text sits in a one-element array of segments, the shape handlePostNote also accepts on
    // the way in. A segment names its own type, and that name is the key of its value:
    // {"name":"c_text","c_text":"hello"}.
    w.StartObject();
    w.Key("_id");
    str(w, post.id);
    w.Key("object");
    w.String("post");
    w.Key("type");
    w.String("c_post");
    w.Key("body");
    w.StartArray();
    w.StartObject();
    w.Key("name");
    w.String("c_text");
    w.Key("c_text");
    str(w, post.text);
    w.EndObject();
    w.EndArray();
    w.EndObject();
}

// One entry of the "faults" array of a validation answer. The path names the member of the request
// that was refused, and is empty when the fault is about no member, as for a locked account.
struct SubFault {
    std::string code;
    std::string path;
    std::string reason;
};

// Writes members only, without the braces, so that sendFault can add "faults" or "path" to the
// same object before closing it. The caller must have called StartObject and must call EndObject.
void writeFault(Writer& w, const std::string& code, const std::string& message, int status,
                const std::string& reason) {
    w.Key("object");
    w.String("fault");
    w.Key("name");
    w.String("error");
    w.Key("code");
    str(w, code);
    w.Key("message");
    str(w, message);
    w.Key("status");
    w.Int(status);
    // Left out when empty, so a client can tell a missing reason from a given one by the key
    // alone.
    if (!reason.empty()) {
        w.Key("reason");
        str(w, reason);
    }
}

// Builds the whole document before touching the response, then replaces status and body. It can
// therefore also run after a handler has answered, which is how applyFault turns a finished answer
// into a failure.
void sendFault(httplib::Response& res, int status, const std::string& code, const std::string& message,
               const std::string& reason = "", const std::vector<SubFault>& faults = {}) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    writeFault(w, code, message, status, reason);
    if (!faults.empty()) {
        w.Key("faults");
        w.StartArray();
        for (const auto& f : faults) {
            w.StartObject();
            // Sub-faults repeat the status of the outer fault and carry a fixed message; what
            // differs between them is the code, the reason and the path.
            writeFault(w, f.code, "Validation error.", status, f.reason);
            w.Key("path");
            str(w, f.path);
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
    res.status = status;
    res.set_content(buffer.GetString(), "application/json; charset=utf-8");
}

void sendJson(httplib::Response& res, const std::string& body) {
    res.status = 200;
    res.set_content(body, "application/json; charset=utf-8");
}

// set_header adds a header and does not replace one of the same name, so signIn can call this
// three times and all three cookies reach the client.
void setCookie(httplib::Response& res, const std::string& name, const std::string& value) {
    // Every entry ends with ";" and no other header carries "md": the program reads cookies from
    // the raw header text that way.
    res.set_header("Set-Cookie", name + "=" + value + "; Path=/; Secure; HttpOnly");
}

// Splits the Cookie headers at ";" into names and values. "md.sid=ab; x=1" gives md.sid with "ab"
// and x with "1". Entries without "=" or without a name are skipped, and no cookies at all gives
// an empty map.
std::map<std::string, std::string> parseCookies(const httplib::Request& req) {
    std::map<std::string, std::string> cookies;
    auto range = req.headers.equal_range("Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        const std::string& text = it->second;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find(';', pos);
            // The last entry has no ";" after it; taking the end of the text makes pos pass the
            // size below and ends the loop.
            if (end == std::string::npos) end = text.size();
            std::string entry = text.substr(pos, end - pos);
            size_t first = entry.find_first_not_of(' ');
            if (first != std::string::npos) {
                entry.erase(0, first);
                // Splits at the first "=" only, so a value may contain "=" itself. An entry that
                // starts with "=" has no name and is dropped.
                size_t eq = entry.find('=');
                if (eq != std::string::npos && eq > 0) {
                    std::string value = entry.substr(eq + 1);
                    while (!value.empty() && value.back() == ' ') value.pop_back();
                    // emplace keeps what is already there, so when a name comes twice the first
                    // value counts.
                    cookies.emplace(entry.substr(0, eq), value);
                }
            }
            pos = end + 1;
        }
    }
    return cookies;
}

std::string lowerTrimmed(std::string s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    // Text of nothing but white space has no first character to keep, so it becomes empty, which
    // the callers treat like a missing address.
    s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    for (char& c : s) {
        // ASCII letters only, by hand, so the result does not depend on the process locale; bytes
        // of UTF-8 letters stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool plausibleEmail(const std::string& email) {
    size_t at = email.find('@');
    if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) return false;
    std::string domain = email.substr(at + 1);
    size_t dot = domain.find('.');
    // The order matters: an empty domain has no dot, so the first test fails and back() is never
    // called on an empty string.
    return dot != std::string::npos && dot > 0 && domain.back() != '.' &&
           email.find_first_of(" \t\r\n") == std::string::npos;
}

// Wants at least 8 bytes from at least two of four classes: lower case, upper case, digits and
// everything else. "password" has one class and fails; "passw0rd" has two and passes. Bytes
// outside ASCII count as "everything else".
bool strongPassword(const std::string& password) {
    if (password.size() < 8) return false;
    int classes = 0;
    bool lower = false, upper = false, digit = false, other = false;
    for (unsigned char c : password) {
        if (c >= 'a' && c <= 'z') lower = true;
        else if (c >= 'A' && c <= 'Z') upper = true;
        else if (c >= '0' && c <= '9') digit = true;
        else other = true;
    }
    // Each flag adds 0 or 1, so the sum is the number of classes seen and not the number of
    // characters.
    classes = lower + upper + digit + other;
    return classes >= 2;
}

// "+" then 7 to 15 digits: an international number of the plan.
bool validMobile(const std::string& mobile) {
    // The sizes include the "+", so 8 to 16 characters are 7 to 15 digits. The size test comes
    // first and makes mobile[0] valid for an empty text.
    if (mobile.size() < 8 || mobile.size() > 16 || mobile[0] != '+') return false;
    for (size_t i = 1; i < mobile.size(); ++i) {
        if (mobile[i] < '0' || mobile[i] > '9') return false;
    }
    return true;
}

// "YYYY-MM-DDTHH:MM:SS[.fff]Z" to Unix milliseconds.
bool parseUtc(const std::string& text, int64_t* ms) {
    int y, mo, d, h, mi;
    double sec;
    char z = 0;
    int consumed = 0;
    // Seven conversions are expected because %n stores a position without being counted. Comparing
    // that position with the length refuses anything after the "Z", and %lf takes the seconds with
    // or without a fraction.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%c%n", &y, &mo, &d, &h, &mi, &sec, &z, &consumed) != 7 ||
        z != 'Z' || static_cast<size_t>(consumed) != text.size()) {
        return false;
    }
    // The seconds are tested as a negated range so that a NaN, which %lf can read, is refused as
    // well. Values from 60 up to 61 are let through for a leap second and run on into the next
    // minute.
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || h < 0 || mi < 0 ||
        !(sec >= 0 && sec < 61)) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    // The seconds stay out of the tm, which holds whole ones only, and are added as rounded
    // milliseconds. timegm reads the fields as UTC whatever the local zone is.
    // "1970-01-01T00:01:02.5Z" gives 60 seconds from timegm, so 60000 + 2500 = 62500.
    tm.tm_sec = 0;
    *ms = static_cast<int64_t>(timegm(&tm)) * 1000 + static_cast<int64_t>(sec * 1000.0 + 0.5);
    return true;
}

// Refuses valid JSON that is not an object, such as a bare array or number. Handlers rely on that,
// because FindMember may only be called on an object.
bool parseObject(const std::string& body, rapidjson::Document* doc) {
    doc->Parse(body.c_str(), body.size());
    return !doc->HasParseError() && doc->IsObject();
}

// Gives an empty string both when the member is missing and when it is not a string, so callers
// test for empty once and need no type check. The argument must be an object.
std::string memberString(const rapidjson::Value& obj, const char* name) {
    auto it = obj.FindMember(name);
    return it != obj.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
}

// The account as its owner may see it. The password hash, the salt, the iteration count and the
// lock state are in the same struct but are not written; keep it that way when adding members.
void writeAccount(Writer& w, const CloudStore::Account& a) {
    w.StartObject();
    w.Key("_id");
    str(w, a.id);
    w.Key("object");
    w.String("account");
    w.Key("email");
    str(w, a.email);
    w.Key("name");
    w.StartObject();
    w.Key("first");
    str(w, a.firstName);
    w.Key("last");
    str(w, a.lastName);
    w.EndObject();
    // Gender, date of birth and mobile are optional at registration, and an empty one is left out
    // rather than sent as "".
    if (!a.gender.empty()) {
        w.Key("gender");
        str(w, a.gender);
    }
    if (!a.dob.empty()) {
        w.Key("dob");
        str(w, a.dob);
    }
    if (!a.mobile.empty()) {
        w.Key("mobile");
        str(w, a.mobile);
    }
    w.EndObject();
}

// An empty list means that the client named no paths and gets all members, which is also how
// handleUploadSession asks for the full document.
bool wanted(const std::vector<std::string>& paths, const char* name) {
    return paths.empty() || std::find(paths.begin(), paths.end(), name) != paths.end();
}

void writeSession(Writer& w, const CloudStore::KivSession& k, const std::vector<std::string>& paths) {
    // The id and the object type are written whatever the paths say, so a client can identify an
    // entry even when it asked for one member only.
    w.StartObject();
    w.Key("_id");
    str(w, k.id);
    w.Key("object");
    w.String("c_kiv_session");
    // The start time goes back as the text that was uploaded, not as one formatted again from the
    // milliseconds, so a client that compares strings finds its own value.
    if (wanted(paths, "c_session_start_time")) { w.Key("c_session_start_time"); str(w, k.startText); }
    if (wanted(paths, "c_session_duration")) { w.Key("c_session_duration"); w.Int64(k.duration); }
    if (wanted(paths, "c_kiv_score")) { w.Key("c_kiv_score"); w.Double(k.score); }
    if (wanted(paths, "c_num_stress_events")) { w.Key("c_num_stress_events"); w.Int64(k.stress); }
    if (wanted(paths, "c_num_relax_events")) { w.Key("c_num_relax_events"); w.Int64(k.relax); }
    if (wanted(paths, "c_num_steady_events")) { w.Key("c_num_steady_events"); w.Int64(k.steady); }
    if (wanted(paths, "c_app_name")) { w.Key("c_app_name"); str(w, k.appName); }
    if (wanted(paths, "c_events_string")) { w.Key("c_events_string"); str(w, k.events); }
    w.EndObject();
}

// Reads the session members of an upload; false with the sub-fault that says why.
bool readSessionDocument(const rapidjson::Value& doc, CloudStore::KivSession* k, SubFault* problem) {
    // The start time comes first as it is required, and parseUtc puts the milliseconds straight
    // into the session. On a failure further down the session stays partly filled, so a caller
    // must throw it away when this returns false.
    auto start = doc.FindMember("c_session_start_time");
    if (start == doc.MemberEnd()) {
        *problem = {"kRequired", "c_session_start_time", "Required property"};
        return false;
    }
    if (!start->value.IsString() || !parseUtc(start->value.GetString(), &k->startMs)) {
        *problem = {"kInvalidArgument", "c_session_start_time", "A date in UTC is expected"};
        return false;
    }
    k->startText = start->value.GetString();
    // Pairs a member name with the field it fills, so the four counts share one check and one
    // fault text.
    struct IntMember {
        const char* name;
        int64_t* out;
    } ints[] = {{"c_session_duration", &k->duration},
                {"c_num_stress_events", &k->stress},
                {"c_num_relax_events", &k->relax},
                {"c_num_steady_events", &k->steady}};
    for (const auto& m : ints) {
        auto it = doc.FindMember(m.name);
        // A missing count is no error: the field keeps the value the caller's session had.
        if (it == doc.MemberEnd()) continue;
        // A number written with a fraction, even 30.0, is read by rapidjson as a double and
        // refused here, as are negative numbers and numbers beyond 64 bits.
        if (!it->value.IsInt64() || it->value.GetInt64() < 0) {
            *problem = {"kInvalidArgument", m.name, "A whole number of 0 or more is expected"};
            return false;
        }
        *m.out = it->value.GetInt64();
    }
    auto score = doc.FindMember("c_kiv_score");
    if (score != doc.MemberEnd()) {
        if (!score->value.IsNumber()) {
            *problem = {"kInvalidArgument", "c_kiv_score", "A number is expected"};
            return false;
        }
        k->score = score->value.GetDouble();
    }
    // Unlike the counts this one is required, and a wrong type or an empty string is reported as
    // missing too.
    auto app = doc.FindMember("c_app_name");
    if (app == doc.MemberEnd() || !app->value.IsString() || app->value.GetStringLength() == 0) {
        *problem = {"kRequired", "c_app_name", "Required property"};
        return false;
    }
    k->appName = app->value.GetString();
    auto events = doc.FindMember("c_events_string");
    if (events != doc.MemberEnd()) {
        if (!events->value.IsString()) {
            *problem = {"kInvalidArgument", "c_events_string", "A string is expected"};
            return false;
        }
        k->events = events->value.GetString();
    }
    return true;
}

// The where clauses the program sends: {"c_app_name":X}, {"c_session_start_time":{"$gt":T}},
// and "$and" of those.
bool readWhere(const rapidjson::Value& where, CloudStore::SessionQuery* q) {
    // Needed at each level, not just the outermost: the parts of an "$and" come back in here and
    // may be any JSON value.
    if (!where.IsObject()) return false;
    for (auto it = where.MemberBegin(); it != where.MemberEnd(); ++it) {
        std::string name = it->name.GetString();
        if (name == "$and") {
            if (!it->value.IsArray()) return false;
            for (const auto& part : it->value.GetArray()) {
                // The parts write into the same query, so
                // {"$and":[{"c_app_name":"A"},{"c_session_start_time":{"$gt":T}}]} ends up the
                // same as one object with both members.
                if (!readWhere(part, q)) return false;
            }
        } else if (name == "c_app_name") {
            if (!it->value.IsString()) return false;
            q->appName = it->value.GetString();
        } else if (name == "c_session_start_time") {
            // Only the "$gt" form is understood; a plain date here is refused, not taken as
            // equality.
            if (!it->value.IsObject()) return false;
            auto gt = it->value.FindMember("$gt");
            int64_t ms = 0;
            if (gt == it->value.MemberEnd() || !gt->value.IsString() || !parseUtc(gt->value.GetString(), &ms)) {
                return false;
            }
            q->startAfterMs = ms;
        } else {
            // An unknown name fails the whole clause. Skipping it would return a list wider than
            // the client asked for, with nothing to tell it so.
            return false;
        }
    }
    return true;
}

// Returns false only for a parameter that is present and unusable. An absent one yields the
// fallback, which is not itself checked against the range.
bool readCount(const httplib::Request& req, const char* name, int fallback, int low, int high, int* out) {
    if (!req.has_param(name)) {
        *out = fallback;
        return true;
    }
    std::string text = req.get_param_value(name);
    // Digits only, so "-1", "+5" and " 5" are refused. Nine digits reach 999999999 at most, which
    // fits an int, so stoi cannot throw.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    int value = std::stoi(text);
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

// Session ids and note ids are hex; anything else is not one of ours.
bool plausibleId(const std::string& id) {
    // Checked before the id goes to the store, so that other text never gets that far. Capital
    // letters are refused as well.
    return !id.empty() && id.size() <= 64 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

CloudServer::CloudServer(CloudOptions options) : options_(std::move(options)) {}

// Calls stop even if run was never reached or the caller has already stopped the server; stop
// copes with both.
CloudServer::~CloudServer() {
    stop();
}

// Each step needs the one before it: the store wants the data directory, the routes want the
// server object, and the default CDN address wants the port that was really bound. The first
// failure fills in the error and returns false, and run must not be called then.
bool CloudServer::start(std::string* error) {
    if (options_.dataDir.empty()) {
        *error = "--data DIR is required";
        return false;
    }
    std::error_code ec;
    fs::create_directories(options_.dataDir, ec);
    if (!store_.open(options_.dataDir + "/cloud.db", error)) {
        return false;
    }
    if (options_.mailLog.empty()) {
        options_.mailLog = options_.dataDir + "/mail.log";
    }
    if (!options_.cdnRoot.empty()) {
        // Resolves links in the root once, here. handleCdn compares the resolved path of a file
        // with the path built from this root, so a root that still held a link would make all
        // files look redirected. A failure leaves the root empty, which handleCdn answers as not
        // configured.
        fs::path root = fs::weakly_canonical(fs::path(options_.cdnRoot) / "TheZindle", ec);
        cdnRootReal_ = ec ? std::string() : root.string();
        if (!options_.cdnPublicKeyFile.empty()) {
            std::ifstream in(options_.cdnPublicKeyFile);
            std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A key file that is named but unusable stops the start. With no file named the server
            // still runs, and handleCdn refuses until a key is there.
            if (!cdn_.loadPublicKey(pem)) {
                *error = "cannot read the CDN public key " + options_.cdnPublicKeyFile;
                return false;
            }
        }
    }
    server_ = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
    // The constructor does not report a bad certificate or key by itself; is_valid is where it
    // shows.
    if (!server_->is_valid()) {
        *error = "cannot load the certificate or key (--cert, --key)";
        return false;
    }
    // Hanging requests hold a worker each; keep enough for the rest.
    server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        // The path only: queries, headers and bodies may carry addresses, passwords and cookies.
        std::fprintf(stderr, "zindle-cloud: %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
    // Registered before binding, so the routes are in place when run begins to take connections.
    routes();
    // Port 0 asks the system for a free one; port_ then holds the real number. Both branches end
    // in a value that is not positive when binding fails.
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.host);
    } else {
        port_ = server_->bind_to_port(options_.host.c_str(), options_.port) ? options_.port : -1;
    }
    if (port_ <= 0) {
        *error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
        return false;
    }
    if (options_.cdnBaseUrl.empty()) {
        // Uses port_ and not options_.port, which may still be 0. Signatures cover this base
        // address, so whoever signs links has to use the same text.
        options_.cdnBaseUrl = "https://" + options_.host + ":" + std::to_string(port_);
    }
    // handleCdn appends a path that begins with "/", and a slash left here would double it and
    // break the comparison with the signed address.
    while (!options_.cdnBaseUrl.empty() && options_.cdnBaseUrl.back() == '/') {
        options_.cdnBaseUrl.pop_back();
    }
    return true;
}

// Blocks in the accept loop until stop is called from another thread. The port was bound in start,
// so a client may connect before this runs.
void CloudServer::run() {
    server_->listen_after_bind();
}

void CloudServer::stop() {
    // Set before the server is told to stop, so that requests waiting in hangThenDrop notice
    // within about 20 ms and do not hold up the shutdown.
    stopping_ = true;
    // Null when start failed early or was never called.
    if (server_) {
        server_->stop();
    }
}

// Wraps a handler with the checks that the API routes share and registers it under the API prefix.
// The order inside is fault, client key, login, handler. A handler on a route that needs a login
// can rely on context.accountId being set; on other routes it is empty.
void CloudServer::routeApi(const char* method, const std::string& pattern, bool needsLogin, Handler handler) {
    auto wrapped = [this, needsLogin, handler](const httplib::Request& req, httplib::Response& res) {
        // Drawn once per request and kept, so the same fault is looked at both before and after
        // the handler and the two phases cannot both strike.
        Misbehaviour::Fault fault = misbehaviour_.next(Misbehaviour::Scope::Api);
        // When applyFault returns false the mode does not apply here, and the request goes on as
        // usual.
        if (fault.phase == Misbehaviour::Phase::Before && applyFault(fault, needsLogin, req, res)) {
            return;
        }
        auto key = req.headers.find("Medable-Client-Key");
        if (key == req.headers.end() || key->second != options_.clientKey) {
            sendFault(res, 403, "kAccessDenied", "Access denied.", "Invalid client key.");
            return;
        }
        Context context;
        context.cookies = parseCookies(req);
        if (needsLogin) {
            auto sid = context.cookies.find("md.sid");
            std::optional<std::string> account;
            // A missing cookie and a session the store does not accept end in the same answer, so
            // the client has one case to handle: log in again.
            if (sid != context.cookies.end()) {
                account = store_.accountForAuthSession(sid->second, nowMs());
            }
            if (!account) {
                sendFault(res, 403, "kNotLoggedIn", "You are not logged in.");
                return;
            }
            context.accountId = *account;
        }
        (this->*handler)(req, res, context);
        // The handler has already done its work by now. An upload, for example, is stored although
        // the client sees a failure, so a client that repeats it sends the same session twice.
        // Requests refused above return earlier and never get here.
        if (fault.phase == Misbehaviour::Phase::After) {
            applyFault(fault, false, req, res);
        }
    };
    std::string full = std::string(kApi) + pattern;
    // Any method other than GET is registered as POST, so another verb needs its own branch. The
    // lambda holds this, so the server object must not outlive the CloudServer.
    if (std::string(method) == "GET") server_->Get(full, wrapped);
    else server_->Post(full, wrapped);
}

// httplib tries patterns in the order they were added and takes the first that matches the whole
// path, so specific routes have to come before wider ones.
void CloudServer::routes() {
    routeApi("GET", "/?", false, &CloudServer::handleConnectivity);
    routeApi("POST", "/accounts/login", false, &CloudServer::handleLogin);
    routeApi("POST", "/accounts/register", false, &CloudServer::handleRegister);
    routeApi("POST", "/accounts/request-password-reset", false, &CloudServer::handleResetPassword);
    // Needs no login, so a client whose session has already ended can still log out and get a
    // success.
    routeApi("POST", "/accounts/me/logout", false, &CloudServer::handleLogout);
    routeApi("GET", "/c_kiv_sessions", true, &CloudServer::handleListSessions);
    routeApi("POST", "/c_kiv_sessions", true, &CloudServer::handleUploadSession);
    routeApi("POST", "/c_kiv_sessions/([^/]+)/posts/c_post", true, &CloudServer::handlePostNote);
    routeApi("GET", "/c_kiv_sessions/([^/]+)/posts/?", true, &CloudServer::handleListNotes);
    // Anything else under the API is a fault document too.
    for (const char* method : {"GET", "POST"}) {
        // Must stay after the routes above, or it would catch their requests. It asks for no
        // login, so an unknown path gives a 404 and not a 403 for a missing session; the client
        // key is still checked.
        routeApi(method, "/.*", false, &CloudServer::handleUnknown);
    }

    // This route and those below bypass routeApi, so they see neither the client key nor the login
    // check. The CDN decides by the signature in the address instead.
    server_->Get("/TheZindle/(.*)", [this](const httplib::Request& req, httplib::Response& res) { handleCdn(req, res); });
    server_->Get("/mailinglist/+subscribe/post-json",
                 [this](const httplib::Request& req, httplib::Response& res) { handleMailingList(req, res); });
    server_->Get("/portal/?.*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Zindle account</title></head>"
                        "<body><h1>Your Zindle account</h1><p>This is the local account portal.</p></body></html>",
                        "text/html; charset=utf-8");
    });

    // Admin switches for tests; the server listens on loopback only.
    server_->Post("/admin/misbehave",
                  [this](const httplib::Request& req, httplib::Response& res) { handleAdminMisbehave(req, res); });
    server_->Get("/admin/misbehave", [this](const httplib::Request&, httplib::Response& res) {
        sendJson(res, misbehaviour_.describe());
    });
    server_->Post("/admin/reset", [this](const httplib::Request&, httplib::Response& res) {
        misbehaviour_.reset();
        sendJson(res, misbehaviour_.describe());
    });
    server_->Post("/admin/expire-sessions", [this](const httplib::Request&, httplib::Response& res) {
        store_.deleteAllAuthSessions();
        sendJson(res, "true");
    });
    server_->Post("/admin/expire-codes", [this](const httplib::Request&, httplib::Response& res) {
        store_.expireCodes();
        sendJson(res, "true");
    });
    server_->Get("/admin/sessions",
                 [this](const httplib::Request& req, httplib::Response& res) { handleAdminSessions(req, res); });
    server_->Post("/admin/sessions",
                  [this](const httplib::Request& req, httplib::Response& res) { handleAdminSeedSessions(req, res); });
}

// ---- faults on demand ----

namespace {

// Finds the socket of this request by its two ports and shuts it, so the client gets no answer.
void dropConnection(const httplib::Request& req) {
    std::error_code ec;
    // Each entry of /proc/self/fd is named after an open descriptor of this process, which gives
    // access to a socket that httplib does not hand to its handlers. This works on Linux only.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        int fd = 0;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (...) {
            continue;
        }
        sockaddr_storage peer{}, local{};
        socklen_t peerLen = sizeof peer, localLen = sizeof local;
        // Fails for files and for listening sockets, which have no peer, so only connected sockets
        // get past it.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) {
            continue;
        }
        // Both address families are needed, as the accepted socket may be either. The -1 for other
        // families, such as Unix sockets, matches no real port.
        auto portOf = [](const sockaddr_storage& a) -> int {
            if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
            if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
            return -1;
        };
        // Peer and local are not interchangeable: if the client runs in this same process, its end
        // of the connection has the two ports swapped and is left alone. The socket is shut down
        // but not closed, because httplib still owns the descriptor and closes it later; closing
        // it here could hit a descriptor reused by another connection.
        if (portOf(peer) == req.remote_port && portOf(local) == req.local_port) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

}  // namespace

// Holds a worker thread for the whole wait. A steady clock keeps the length right when the system
// time is changed meanwhile.
void CloudServer::hangThenDrop(const httplib::Request& req) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(misbehaviour_.hangMs());
    // Sleeps in short slices rather than once, so that stop can end the wait early.
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    dropConnection(req);
}

// Returns true when the answer has been replaced or the connection shut, and the caller must then
// leave the response alone. False means nothing was done. needsLogin matters only for NotLoggedIn
// before the handler.
bool CloudServer::applyFault(const Misbehaviour::Fault& fault, bool needsLogin, const httplib::Request& req,
                             httplib::Response& res) {
    switch (fault.mode) {
        case Misbehaviour::Mode::None:
            return false;
        case Misbehaviour::Mode::Hang:
            hangThenDrop(req);
            return true;
        case Misbehaviour::Mode::Drop:
            dropConnection(req);
            return true;
        case Misbehaviour::Mode::Status500:
            sendFault(res, 500, "kError", "An error occurred.");
            return true;
        case Misbehaviour::Mode::HtmlPage:
            res.status = 502;
            res.set_content("<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>"
                            "<body><h1>Bad Gateway</h1></body></html>",
                            "text/html");
            return true;
        case Misbehaviour::Mode::Status408:
            res.status = 408;
            // Unlike the other statuses this one goes out with no body, so a handler's text must
            // not remain.
            res.body.clear();
            return true;
        case Misbehaviour::Mode::NotLoggedIn:
            // Before the handler this answer makes sense only where a login is needed; routes such
            // as login itself carry on normally. After the handler it is applied everywhere.
            if (!needsLogin && fault.phase == Misbehaviour::Phase::Before) return false;
            sendFault(res, 403, "kNotLoggedIn", "You are not logged in.");
            return true;
        case Misbehaviour::Mode::Truncate: {
            // There is no body to cut before the handler has run, so the request is served whole.
            if (fault.phase == Misbehaviour::Phase::Before) return false;
            // Held by a shared pointer because the provider runs after this function has returned,
            // when httplib writes the response. An empty body is replaced by 64 spaces so there is
            // something to cut.
            auto body = std::make_shared<std::string>(res.body.empty() ? std::string(64, ' ') : res.body);
            std::string type = res.get_header_value("Content-Type");
            // httplib sends the plain body in preference to a provider, so it has to be empty for
            // the provider to be used.
            res.body.clear();
            // Announces the full size but delivers half: for 64 bytes, 32 are written at offset 0,
            // and the next call comes with offset 32 and returns false, which ends the transfer.
            // The client is left with fewer bytes than Content-Length promised.
            res.set_content_provider(body->size(), type.empty() ? "application/octet-stream" : type.c_str(),
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         sink.write(body->data(), body->size() / 2);
                                         return true;
                                     });
            return true;
        }
    }
    // Reached only for a mode value that has no case above.
    return false;
}

// Stands in for sending mail: appends one line to the log, from which the code or token can be
// read. If the file cannot be opened the line is dropped and the request still succeeds.
void CloudServer::mail(const std::string& to, const std::string& line) {
    // Handlers run on several threads; the lock together with O_APPEND and a single write keeps
    // lines from mixing.
    std::lock_guard lock(mailMutex_);
    // Readable by its owner only, as the lines hold live codes and reset tokens.
    int fd = ::open(options_.mailLog.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    std::string text = "to=" + to + " " + line + "\n";
    ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
}

// ---- the API ----

void CloudServer::handleConnectivity(const httplib::Request&, httplib::Response& res, Context&) {
    sendJson(res, R"({"object":"org","code":"kivcloud","name":"Zindle local cloud"})");
}

// The last step of both login and registration: opens a session in the store, sets the cookies and
// answers with the account. Callers must have checked the password and the location first, since
// nothing is checked here.
void CloudServer::signIn(const CloudStore::Account& account, const std::string& fingerprint, httplib::Response& res) {
    std::string sid = CloudIds::randomHex(24);
    store_.createAuthSession(sid, account.id, nowMs() + kAuthLifetimeMs);
    // This is the cookie routeApi looks up. The fingerprint marks the device for later logins,
    // while the value of md.goods is sent without being stored.
    setCookie(res, "md.sid", sid);
    setCookie(res, "md.fingerprint", fingerprint);
    setCookie(res, "md.goods", CloudIds::randomHex(16));
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    writeAccount(w, account);
    sendJson(res, buffer.GetString());
}

// Goes through credentials, lock, password and then location, and signs in only from a verified
// location. A first login from a new device thus takes two requests: the first gets a code mailed,
// the second repeats the credentials with "location" holding that code.
void CloudServer::handleLogin(const httplib::Request& req, httplib::Response& res, Context& context) {
    rapidjson::Document body;
    if (!parseObject(req.body, &body)) {
        sendFault(res, 400, "kInvalidJSON", "The request body is not a JSON object.");
        return;
    }
    std::string email = lowerTrimmed(memberString(body, "email"));
    std::string password = memberString(body, "password");
    if (email.empty() || password.empty()) {
        sendFault(res, 400, "kNoCredentialsSupplied", "No credentials were supplied.");
        return;
    }
    auto account = store_.findAccountByEmail(email);
    if (!account) {
        // The same slow work as a real check, so timing does not tell which addresses exist.
        PasswordHasher::make(password, options_.hashIterations);
        sendFault(res, 401, "kInvalidCredentials", "Invalid email/password combination.");
        return;
    }
    // Read once, so the lock, the code check and the new expiry in this request all use the same
    // moment.
    int64_t now = nowMs();
    // Tested before the password, so even the right one is refused during a lock. An old lock time
    // needs no clearing, as it is simply in the past.
    if (account->lockedUntilMs > now) {
        sendFault(res, 401, "kInvalidCredentials", "Invalid email/password combination.", "",
                  {{"kAccountLocked", "", "The account is locked."}});
        return;
    }
    // Verifies with the iteration count saved on the account, so changing the option affects new
    // accounts and leaves existing passwords usable.
    if (!PasswordHasher::verify(password, {account->saltHex, account->hashHex, account->iterations})) {
        int failures = account->failedLogins + 1;
        bool lock = failures >= kLockAfterFailures;
        // Locking sets the count back to 0, so once the 15 minutes are over the account has five
        // fresh attempts. Below the limit the new count is stored with no lock: after a third
        // failure, 3 and 0.
        store_.setLoginFailures(account->id, lock ? 0 : failures, lock ? now + kLockMs : 0);
        if (lock) {
            sendFault(res, 401, "kInvalidCredentials", "Invalid email/password combination.", "",
                      {{"kAccountLocked", "", "The account is locked."}});
        } else {
            sendFault(res, 401, "kInvalidCredentials", "Invalid email/password combination.");
        }
        return;
    }
    // Only failures in a row count, so a right password clears them, even if the location still
    // has to be verified. The test avoids a write on an ordinary login.
    if (account->failedLogins != 0) {
        store_.setLoginFailures(account->id, 0, 0);
    }

    std::string fingerprint;
    // The cookie identifies the device. It is empty on a first visit, and then no location can be
    // found and the flow ends in a mailed code.
    if (auto it = context.cookies.find("md.fingerprint"); it != context.cookies.end()) {
        fingerprint = it->second;
    }
    std::optional<CloudStore::Location> location;
    if (!fingerprint.empty()) {
        location = store_.findLocation(account->id, fingerprint);
    }
    if (location && location->verified) {
        signIn(*account, fingerprint, res);
        return;
    }
    auto loc = body.FindMember("location");
    // A "location" member means the client is answering an earlier request for a code. If it is
    // absent or not an object, a new code is sent below.
    if (loc != body.MemberEnd() && loc->value.IsObject()) {
        std::string token = memberString(loc->value, "verificationToken");
        // Codes are kept per account and fingerprint, so without the cookie there is nothing to
        // compare the token with.
        if (fingerprint.empty()) {
            sendFault(res, 403, "kUnverifiedLocation", "This location has not been verified.");
            return;
        }
        // The test for an empty stored code matters: without it, a request with no token would
        // equal a location that has no code pending.
        if (!location || location->code.empty() || token != location->code) {
            sendFault(res, 404, "kNotFound", "Resource not found.", "Invalid location verification token.");
            return;
        }
        // Comes after the comparison, so only a client holding the right code learns that it has
        // expired.
        if (location->codeExpiresMs <= now) {
            sendFault(res, 400, "kExpired", "The verification token has expired.");
            return;
        }
        store_.verifyLocation(account->id, fingerprint, memberString(loc->value, "locationName"));
        signIn(*account, fingerprint, res);
        return;
    }
    // A location never seen for this account: mail a code and tell the app to ask for it. The
    // answer is a 200 carrying the fault, with the fingerprint the verification must come from.
    if (fingerprint.empty()) {
        fingerprint = CloudIds::randomHex(16);
    }
    std::string code = CloudIds::verificationCode();
    // Stored before the mail is written, so a code that can be read can also be used.
    store_.setPendingLocation(account->id, fingerprint, code, now + kCodeLifetimeMs);
    mail(account->email, "subject=location-verification code=" + code);
    setCookie(res, "md.fingerprint", fingerprint);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    writeFault(w, "kNewLocation", "A new location was detected; a verification code was sent.", 200, "");
    w.EndObject();
    sendJson(res, buffer.GetString());
}

// Collects the problems of all members before answering, so a form can show them together. A
// success signs the new account in at once, with no second request.
void CloudServer::handleRegister(const httplib::Request& req, httplib::Response& res, Context& context) {
    rapidjson::Document body;
    if (!parseObject(req.body, &body)) {
        sendFault(res, 400, "kInvalidJSON", "The request body is not a JSON object.");
        return;
    }
    CloudStore::Account account;
    account.email = lowerTrimmed(memberString(body, "email"));
    std::string password = memberString(body, "password");
    if (auto name = body.FindMember("name"); name != body.MemberEnd() && name->value.IsObject()) {
        account.firstName = memberString(name->value, "first");
        account.lastName = memberString(name->value, "last");
    }
    account.mobile = memberString(body, "mobile");
    account.gender = memberString(body, "gender");
    account.dob = memberString(body, "dob");
    account.country = memberString(body, "c_user_country");
    if (auto agree = body.FindMember("c_agree_emails"); agree != body.MemberEnd() && agree->value.IsBool()) {
        account.agreeEmails = agree->value.GetBool();
    }

    std::vector<SubFault> faults;
    // The store is asked only about an address that has the right shape, so at most one fault is
    // given for the email.
    if (!plausibleEmail(account.email)) {
        faults.push_back({"kInvalidEmailFormat", "email", "A valid email address is required"});
    } else if (store_.findAccountByEmail(account.email)) {
        faults.push_back({"kExists", "email", "an unused email address"});
    }
    if (!strongPassword(password)) {
        faults.push_back({"kInvalidArgument", "password", "A stronger password is required"});
    }
    // The mobile is optional; only one that was given has to be well formed.
    if (!account.mobile.empty() && !validMobile(account.mobile)) {
        faults.push_back({"kInvalidPhoneNumberFormat", "mobile", "A valid mobile number is required"});
    }
    if (!faults.empty()) {
        sendFault(res, 400, "kValidationError", "Validation error.", "", faults);
        return;
    }
    // Done after the checks because hashing is slow on purpose and would be wasted on a refused
    // request.
    PasswordHasher::Hash hash = PasswordHasher::make(password, options_.hashIterations);
    account.id = CloudIds::randomHex(12);
    account.saltHex = hash.saltHex;
    account.hashHex = hash.hashHex;
    account.iterations = hash.iterations;
    // Another request may have taken the address since the check above, so the result of the
    // insert decides, and the answer is the same as for an address found earlier.
    if (!store_.createAccount(account)) {
        sendFault(res, 400, "kValidationError", "Validation error.", "", {{"kExists", "email", "an unused email address"}});
        return;
    }
    // The device that registered is a verified location of the account.
    std::string fingerprint;
    // Reuses the fingerprint of a device that has one, since locations are kept per account and
    // one device may serve several.
    if (auto it = context.cookies.find("md.fingerprint"); it != context.cookies.end() && !it->second.empty()) {
        fingerprint = it->second;
    } else {
        fingerprint = CloudIds::randomHex(16);
    }
    // Must come before the next login from this device, which would otherwise be asked for a
    // mailed code.
    store_.verifyLocation(account.id, fingerprint, "registration");
    signIn(account, fingerprint, res);
}

void CloudServer::handleResetPassword(const httplib::Request& req, httplib::Response& res, Context&) {
    rapidjson::Document body;
    if (!parseObject(req.body, &body)) {
        sendFault(res, 400, "kInvalidJSON", "The request body is not a JSON object.");
        return;
    }
    std::string email = lowerTrimmed(memberString(body, "email"));
    // Answered openly, since an empty address says nothing about which accounts exist.
    if (email.empty()) {
        sendFault(res, 400, "kValidationError", "Validation error.", "",
                  {{"kRequired", "email", "Required property"}});
        return;
    }
    // The answer is the same whether the address has an account, so it tells nobody which do.
    if (auto account = store_.findAccountByEmail(email)) {
        std::string token = CloudIds::randomHex(20);
        store_.addResetToken(token, account->id, nowMs() + kCodeLifetimeMs);
        mail(account->email, "subject=password-reset token=" + token);
    }
    sendJson(res, R"({"object":"result","data":true})");
}

void CloudServer::handleLogout(const httplib::Request&, httplib::Response& res, Context& context) {
    // Without the cookie there is nothing to delete, and the answer is still a success, so logging
    // out twice does no harm.
    if (auto sid = context.cookies.find("md.sid"); sid != context.cookies.end()) {
        store_.deleteAuthSession(sid->second);
    }
    sendJson(res, R"({"object":"result","data":true})");
}

void CloudServer::handleListSessions(const httplib::Request& req, httplib::Response& res, Context& context) {
    CloudStore::SessionQuery query;
    // Taken from the login and not from the request, so a client can list its own sessions only,
    // whatever the where clause says.
    query.accountId = context.accountId;
    // Ten entries from the start when the client says nothing. A limit of 0 or 101 is refused
    // rather than moved into the range.
    if (!readCount(req, "limit", 10, 1, kMaxLimit, &query.limit) ||
        !readCount(req, "skip", 0, 0, 100000000, &query.skip)) {
        sendFault(res, 400, "kInvalidArgument", "Invalid argument.", "limit is 1 to 100 and skip 0 or more");
        return;
    }
    if (req.has_param("where")) {
        rapidjson::Document where;
        std::string text = req.get_param_value("where");
        where.Parse(text.c_str(), text.size());
        if (where.HasParseError() || !readWhere(where, &query)) {
            sendFault(res, 400, "kInvalidArgument", "Invalid argument.", "Unsupported where clause");
            return;
        }
    }
    if (req.has_param("sort")) {
        rapidjson::Document sort;
        std::string text = req.get_param_value("sort");
        sort.Parse(text.c_str(), text.size());
        auto by = sort.IsObject() ? sort.FindMember("c_session_start_time") : sort.MemberEnd();
        if (sort.HasParseError() || !sort.IsObject() || sort.MemberCount() != 1 || by == sort.MemberEnd() ||
            !by->value.IsInt() || (by->value.GetInt() != 1 && by->value.GetInt() != -1)) {
            sendFault(res, 400, "kInvalidArgument", "Invalid argument.", "Unsupported sort");
            return;
        }
        query.sortByStart = by->value.GetInt();
    }
    // Comes after the where clause was read, since it takes back the filter that clause set;
    // earlier it would have no effect.
    if (misbehaviour_.ignoreAppFilter()) {
        query.appName.reset();
    }
    std::vector<std::string> paths;
    // The parameter is repeated once per member, as in paths[]=c_kiv_score&paths[]=c_app_name. If
    // there is none the list stays empty and writeSession sends everything.
    size_t count = req.get_param_value_count("paths[]");
    for (size_t i = 0; i < count; ++i) {
        paths.push_back(req.get_param_value("paths[]", i));
    }
    bool hasMore = false;
    auto sessions = store_.listSessions(query, &hasMore);
    // The switch can only turn the flag on. With it set, a client that pages until hasMore is
    // false never gets that answer.
    hasMore = hasMore || misbehaviour_.alwaysHasMore();
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("object");
    w.String("list");
    w.Key("data");
    w.StartArray();
    for (const auto& k : sessions) {
        writeSession(w, k, paths);
    }
    w.EndArray();
    w.Key("hasMore");
    w.Bool(hasMore);
    w.EndObject();
    sendJson(res, buffer.GetString());
}

void CloudServer::handleUploadSession(const httplib::Request& req, httplib::Response& res, Context& context) {
    rapidjson::Document body;
    if (!parseObject(req.body, &body)) {
        sendFault(res, 400, "kInvalidJSON", "The request body is not a JSON object.");
        return;
    }
    CloudStore::KivSession session;
    SubFault problem;
    // Only the first problem is known, as reading stops there, so this answer carries one
    // sub-fault where a registration may carry several.
    if (!readSessionDocument(body, &session, &problem)) {
        sendFault(res, 400, "kValidationError", "Validation error.", "", {problem});
        return;
    }
    // A fresh id and the account of the login; members of those names in the upload are ignored.
    session.id = CloudIds::randomHex(12);
    session.accountId = context.accountId;
    // One session per account, app and start time: a repeated upload answers the first one.
    CloudStore::KivSession stored = store_.insertSession(session);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    // Writes what the store returned and not what was sent: after a repeated upload the two have
    // different ids, and the client has to learn the stored one.
    writeSession(w, stored, {});
    sendJson(res, buffer.GetString());
}

void CloudServer::handlePostNote(const httplib::Request& req, httplib::Response& res, Context& context) {
    std::string sessionId = req.matches[1];
    // The lookup includes the account, so a session of someone else gives the same 404 as one that
    // does not exist.
    if (!plausibleId(sessionId) || !store_.findSession(context.accountId, sessionId)) {
        sendFault(res, 404, "kNotFound", "Resource not found.");
        return;
    }
    rapidjson::Document body;
    if (!parseObject(req.body, &body)) {
        sendFault(res, 400, "kInvalidJSON", "The request body is not a JSON object.");
        return;
    }
    // {"body": {"name": "c_text", "c_text": text}}, or the same segment inside an array.
    std::string text;
    bool found = false;
    if (auto b = body.FindMember("body"); b != body.MemberEnd()) {
        const rapidjson::Value* segment = &b->value;
        // Only the first segment of an array is read; an empty array stays an array and is refused
        // below because it is not an object.
        if (segment->IsArray() && !segment->Empty()) segment = &(*segment)[0];
        if (segment->IsObject()) {
            auto t = segment->FindMember("c_text");
            if (t != segment->MemberEnd() && t->value.IsString()) {
                text = t->value.GetString();
                found = true;
            }
        }
    }
    // An absent text, one of the wrong type, an empty one and one over the limit all give the same
    // fault.
    if (!found || text.empty() || text.size() > kMaxNoteBytes) {
        sendFault(res, 400, "kValidationError", "Validation error.", "",
                  {{"kInvalidString", "body.c_text", "A text of 1 to 2000 bytes is expected"}});
        return;
    }
    CloudStore::Post post = store_.addPost(sessionId, text);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    writePost(w, post);
    sendJson(res, buffer.GetString());
}

void CloudServer::handleListNotes(const httplib::Request& req, httplib::Response& res, Context& context) {
    std::string sessionId = req.matches[1];
    if (!plausibleId(sessionId) || !store_.findSession(context.accountId, sessionId)) {
        sendFault(res, 404, "kNotFound", "Resource not found.");
        return;
    }
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("object");
    w.String("list");
    w.Key("data");
    w.StartArray();
    for (const auto& post : store_.listPosts(sessionId)) {
        writePost(w, post);
    }
    w.EndArray();
    w.Key("hasMore");
    // The notes go out in a single answer without paging, so there is never more to fetch.
    w.Bool(false);
    w.EndObject();
    sendJson(res, buffer.GetString());
}

void CloudServer::handleUnknown(const httplib::Request&, httplib::Response& res, Context&) {
    sendFault(res, 404, "kNotFound", "Resource not found.");
}

// ---- the CDN ----

void CloudServer::handleCdn(const httplib::Request& req, httplib::Response& res) {
    // The CDN has its own scope, so it can be made to fail while the API works, and the other way
    // round.
    Misbehaviour::Fault fault = misbehaviour_.next(Misbehaviour::Scope::Cdn);
    if (fault.phase == Misbehaviour::Phase::Before && applyFault(fault, false, req, res)) {
        return;
    }
    auto denied = [&res](const char* why) {
        res.status = 403;
        res.set_content(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>AccessDenied</Code>"
                                    "<Message>") + why + "</Message></Error>",
                        "text/xml");
    };
    // Without a root or a public key nothing can be checked, so everything is refused instead of
    // being served unchecked.
    if (cdnRootReal_.empty() || !cdn_.hasKey()) {
        denied("The CDN is not configured");
        return;
    }
    std::string expiresText = req.get_param_value("Expires");
    if (req.get_param_value("Key-Pair-Id") != options_.keyPairId) {
        denied("Unknown key pair");
        return;
    }
    if (expiresText.empty() || expiresText.size() > 18 ||
        expiresText.find_first_not_of("0123456789") != std::string::npos) {
        denied("Missing or malformed Expires");
        return;
    }
    int64_t expires = std::stoll(expiresText);
    if (expires * 1000 <= nowMs()) {
        denied("Request has expired");
        return;
    }
    // The resource is rebuilt from the public base and the path exactly as it was sent.
    std::string rawPath = req.target.substr(0, req.target.find('?'));
    // The path is still percent-encoded here, as the signature was made over the address in that
    // form. The decoded path is used further down for finding the file.
    if (!cdn_.verify(options_.cdnBaseUrl + rawPath, expires, req.get_param_value("Signature"))) {
        denied("Invalid signature");
        return;
    }
    // Inside the content folder only: no "..", "." or empty segments (decoded, so "%2e%2e" too).
    std::string relative = req.path.substr(std::string("/TheZindle/").size());
    bool safe = !relative.empty() && relative.find('\0') == std::string::npos &&
                relative.find('\\') == std::string::npos;
    // The loop runs while pos is at most the size, so that a trailing slash counts: "a/" gives "a"
    // and then an empty segment at position 2, which is refused. For "a" alone pos becomes 2, past
    // the size of 1, and the loop ends.
    for (size_t pos = 0; safe && pos <= relative.size();) {
        size_t end = relative.find('/', pos);
        if (end == std::string::npos) end = relative.size();
        std::string segment = relative.substr(pos, end - pos);
        if (segment.empty() || segment == "." || segment == "..") safe = false;
        pos = end + 1;
    }
    if (!safe) {
        denied("Invalid path");
        return;
    }
    std::error_code ec;
    fs::path file = fs::path(cdnRootReal_) / relative;
    // symlink_status does not follow a link in the last place, so a dangling link counts as
    // present here and is refused by the next check instead of giving a 404.
    if (!fs::exists(fs::symlink_status(file, ec))) {
        res.status = 404;
        res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>NoSuchKey</Code></Error>",
                        "text/xml");
        return;
    }
    // A link anywhere on the way, or anything but a plain file, is not served.
    fs::path real = fs::canonical(file, ec);
    // Since the root was resolved at start, the resolved path differs from the built one exactly
    // when a link lies below the root. Folders, pipes and devices fail the last test.
    if (ec || real != file || !fs::is_regular_file(fs::symlink_status(file, ec))) {
        denied("Invalid path");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file into memory before answering, so the memory used grows with the file
    // size and the number of requests at once.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string ext = file.extension().string();
    const char* type = ext == ".json" ? "application/json"
                       : ext == ".png" ? "image/png"
                       : ext == ".zip" ? "application/zip"
                                       : "application/octet-stream";
    res.set_content(content, type);
    // Only an answer that carries a file can be spoiled afterwards; the refusals above have
    // returned already.
    if (fault.phase == Misbehaviour::Phase::After) {
        applyFault(fault, false, req, res);
    }
}

// ---- the mailing list ----

void CloudServer::handleMailingList(const httplib::Request& req, httplib::Response& res) {
    std::string email = lowerTrimmed(req.get_param_value("EMAIL"));
    std::string result;
    // The u and id parameters are required but not checked against anything; they are stored with
    // the address as they came.
    if (!plausibleEmail(email) || req.get_param_value("u").empty() || req.get_param_value("id").empty()) {
        result = R"({"result":"error","msg":"Please enter a valid email address and list."})";
    } else {
        store_.addSubscription(email, req.get_param_value("u"), req.get_param_value("id"));
        result = R"({"result":"success","msg":"Almost finished... please confirm your subscription."})";
    }
    std::string callback = req.get_param_value("c");
    // The callback name is written into a script, so only letters, digits and "_" are allowed.
    // With any other character the name is ignored and the client gets plain JSON, not an error.
    if (!callback.empty() && callback.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
                                 std::string::npos) {
        res.set_content(callback + "(" + result + ")", "application/javascript");
    } else {
        res.set_content(result, "application/json");
    }
}

// ---- admin ----

void CloudServer::handleAdminMisbehave(const httplib::Request& req, httplib::Response& res) {
    auto bad = [&res](const std::string& why) {
        res.status = 400;
        res.set_content(why, "text/plain");
    };
    // The groups of settings are independent and applied in turn, so one request can change
    // several. A bad value in a later group leaves the earlier ones in force.
    if (req.has_param("mode")) {
        auto mode = Misbehaviour::modeFromName(req.get_param_value("mode"));
        auto phase = Misbehaviour::phaseFromName(req.get_param_value("phase"));
        if (!mode || !phase) return bad("mode: none, timeout, drop, 500, 408, notloggedin, truncate, html; phase: before, after");
        // Without a count -1 is passed on; text that is not a number becomes 0.
        int count = req.has_param("count") ? std::atoi(req.get_param_value("count").c_str()) : -1;
        std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "all";
        // The two flags say whether the API and the CDN are affected: "api" gives true and false,
        // "cdn" gives false and true, and anything else, including the default "all", gives true
        // twice.
        misbehaviour_.setMode(*mode, *phase, count, scope != "cdn", scope != "api");
    }
    if (req.has_param("failRate")) {
        std::vector<Misbehaviour::Fault> modes;
        std::string list = req.get_param_value("failModes");
        // Reads a list such as "500:after,drop": the first item has mode 500 and phase after, the
        // second has mode drop and passes an empty phase name. An empty list gives no modes.
        for (size_t pos = 0; pos < list.size();) {
            size_t end = list.find(',', pos);
            if (end == std::string::npos) end = list.size();
            std::string item = list.substr(pos, end - pos);
            size_t colon = item.find(':');
            // With no colon the position is npos, and substr then takes the whole item as the
            // mode.
            auto mode = Misbehaviour::modeFromName(item.substr(0, colon));
            auto phase = Misbehaviour::phaseFromName(colon == std::string::npos ? "" : item.substr(colon + 1));
            if (!mode || !phase) return bad("failModes: mode[:phase],...");
            modes.push_back({*mode, *phase});
            pos = end + 1;
        }
        double rate = std::atof(req.get_param_value("failRate").c_str());
        // A missing seed is read as 0, because strtoul finds no digits in an empty text.
        auto seed = static_cast<uint32_t>(std::strtoul(req.get_param_value("seed").c_str(), nullptr, 10));
        misbehaviour_.setRandom(rate, seed, modes);
    }
    if (req.has_param("ignoreAppFilter")) {
        misbehaviour_.setIgnoreAppFilter(req.get_param_value("ignoreAppFilter") == "1");
    }
    if (req.has_param("alwaysHasMore")) {
        misbehaviour_.setAlwaysHasMore(req.get_param_value("alwaysHasMore") == "1");
    }
    if (req.has_param("hangMs")) {
        misbehaviour_.setHangMs(std::atoi(req.get_param_value("hangMs").c_str()));
    }
    // Answers with the resulting state, so the caller sees what is now in force, including
    // settings it did not touch.
    sendJson(res, misbehaviour_.describe());
}

void CloudServer::handleAdminSessions(const httplib::Request& req, httplib::Response& res) {
    auto account = store_.findAccountByEmail(lowerTrimmed(req.get_param_value("email")));
    if (!account) {
        res.status = 404;
        return;
    }
    CloudStore::SessionCounts counts = store_.countSessions(account->id);
    // Put together by hand because both values are numbers and nothing needs escaping.
    sendJson(res, "{\"total\":" + std::to_string(counts.total) + ",\"distinct\":" +
                      std::to_string(counts.distinctStarts) + "}");
}

void CloudServer::handleAdminSeedSessions(const httplib::Request& req, httplib::Response& res) {
    // Stores many sessions for an account in one request, without a login, using the same reader
    // as a real upload. The account must already exist.
    auto account = store_.findAccountByEmail(lowerTrimmed(req.get_param_value("email")));
    rapidjson::Document body;
    body.Parse(req.body.c_str(), req.body.size());
    if (!account || body.HasParseError() || !body.IsArray()) {
        res.status = 400;
        return;
    }
    int stored = 0;
    for (const auto& doc : body.GetArray()) {
        CloudStore::KivSession session;
        SubFault problem;
        if (!doc.IsObject() || !readSessionDocument(doc, &session, &problem)) {
            res.status = 400;
            // stored goes up once per accepted document, so here it equals the zero-based position
            // of the failing one. The documents before it stay stored.
            res.set_content("session " + std::to_string(stored) + ": " + problem.path, "text/plain");
            return;
        }
        session.id = CloudIds::randomHex(12);
        session.accountId = account->id;
        store_.insertSession(session);
        // Counts the documents accepted, not new rows: one that repeats an earlier start time for
        // the same app is counted as well.
        ++stored;
    }
    sendJson(res, "{\"stored\":" + std::to_string(stored) + "}");
}
