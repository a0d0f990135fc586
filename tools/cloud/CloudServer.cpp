/*
 * Builds the HTTPS server, registers its routes and ties them to one shared state. Startup goes
 * from options to store, CDN key, certificate, routes and finally the bound port; serving is a
 * separate step that needs a successful start. Requests to the cloud API pass through a common
 * wrapper that counts them, injects faults and checks the client key and sign-in. The CDN, mailing
 * list, portal and admin routes are registered directly and bypass that wrapper.
 */
#include "CloudServer.h"

#include "CloudJson.h"

#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace CloudJson;
namespace fs = std::filesystem;

namespace {

constexpr const char* kApi = "/kivcloud/v2";

}  // namespace

// The route objects keep references to state_, and cdn_ also to faults_, so the header must
// declare those two first: members are built in declaration order. server_ is declared after them
// all, so it is destroyed before the objects its handlers use.
CloudServer::CloudServer(CloudOptions options)
    : state_(std::move(options)), faults_(state_), accounts_(state_), sessions_(state_), cdn_(state_, faults_),
      admin_(state_) {}

CloudServer::~CloudServer() {
    stop();
}

// On failure *error holds the reason and the server must not be run. Later steps rely on earlier
// ones, so keep the order.
bool CloudServer::start(std::string* error) {
    if (state_.options.dataDir.empty()) {
        *error = "--data DIR is required";
        return false;
    }
    std::error_code ec;
    // This overload reports through ec instead of throwing; a folder that could not be made shows
    // up when the database in it is opened.
    fs::create_directories(state_.options.dataDir, ec);
    if (!state_.store.open(state_.options.dataDir + "/cloud.db", error)) {
        return false;
    }
    // Written back into the options because AdminRoutes::mail reads the path from there.
    if (state_.options.mailLog.empty()) {
        state_.options.mailLog = state_.options.dataDir + "/mail.log";
    }
    if (!state_.options.cdnRoot.empty()) {
        // weakly_canonical resolves links and ".." in the part that exists and accepts a missing
        // tail, so the folder need not exist yet. If resolving fails, the root is left empty.
        fs::path root = fs::weakly_canonical(fs::path(state_.options.cdnRoot) / "TheZindle", ec);
        state_.cdnRootReal = ec ? std::string() : root.string();
        if (!state_.options.cdnPublicKeyFile.empty()) {
            std::ifstream in(state_.options.cdnPublicKeyFile);
            std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A key file that is named but does not load stops the start; with no file named,
            // startup goes on without a key.
            if (!state_.cdn.loadPublicKey(pem)) {
                *error = "cannot read the CDN public key " + state_.options.cdnPublicKeyFile;
                return false;
            }
        }
    }
    server_ = std::make_unique<httplib::SSLServer>(state_.options.certFile.c_str(), state_.options.keyFile.c_str());
    // The constructor does not throw on a bad certificate or key, so validity has to be asked for
    // before the server is used.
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
    // The library's default lets a second server share a port in use, and the kernel then splits
    // the connections between the two: a busy port must be an error instead. Reusing an address
    // whose old connections are still closing stays allowed.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Handlers are registered before the port is bound, so no connection can arrive ahead of its
    // route.
    routes();
    // Port 0 lets the system choose a free port, and the call returns it or a negative number.
    // bind_to_port only returns a bool, so the other branch maps failure to -1 for the shared
    // check below.
    if (state_.options.port == 0) {
        port_ = server_->bind_to_any_port(state_.options.host);
    } else {
        port_ = server_->bind_to_port(state_.options.host.c_str(), state_.options.port) ? state_.options.port : -1;
    }
    if (port_ <= 0) {
        *error = "cannot listen on " + state_.options.host + ":" + std::to_string(state_.options.port);
        return false;
    }
    if (state_.options.cdnBaseUrl.empty()) {
        state_.options.cdnBaseUrl = "https://" + state_.options.host + ":" + std::to_string(port_);
    }
    // Drops trailing slashes from a configured address, so a path starting with "/" can be
    // appended without doubling it.
    while (!state_.options.cdnBaseUrl.empty() && state_.options.cdnBaseUrl.back() == '/') {
        state_.options.cdnBaseUrl.pop_back();
    }
    return true;
}

// Blocks the calling thread until stop() is called from elsewhere. server_ is null before start(),
// so start() must have returned true.
void CloudServer::run() {
    server_->listen_after_bind();
}

// The flag is raised before the server is told to stop, so handlers that watch it can finish. The
// null check makes this work when start() never got as far as creating the server, as the
// destructor may find.
void CloudServer::stop() {
    state_.stopping = true;
    if (server_) {
        server_->stop();
    }
}

// The pattern is what the library matches; the label is the stable name used for counting and
// faults, so requests for different session ids share one entry.
void CloudServer::routeApi(const char* method, const std::string& pattern, const std::string& label,
                           bool needsLogin, ApiHandler handler) {
    std::string route = std::string(method) + " " + label;
    auto wrapped = [this, needsLogin, handler, route](const httplib::Request& req, httplib::Response& res) {
        // Counting comes first, so requests refused below are counted too.
        state_.countRequest(route);
        // One fault is drawn per request and kept for both phases; drawing again after the handler
        // would use up a second one.
        Misbehaviour::Fault fault = state_.misbehaviour.next(Misbehaviour::Scope::Api, route);
        // A fault applied here ends the request before the handler, so nothing is stored. If
        // applyFault returns false, the request goes on as normal.
        if (fault.phase == Misbehaviour::Phase::Before && faults_.applyFault(fault, needsLogin, req, res)) {
            state_.countRequest(route + " fault-before");
            return;
        }
        auto key = req.headers.find("Medable-Client-Key");
        if (key == req.headers.end() || key->second != state_.options.clientKey) {
            sendFault(res, 403, "kAccessDenied", "Access denied.", "Invalid client key.");
            return;
        }
        ApiContext context;
        context.cookies = parseCookies(req);
        if (needsLogin) {
            // A missing cookie and a session the store does not accept both leave account empty
            // and get the same 403.
            auto sid = context.cookies.find("md.sid");
            std::optional<std::string> account;
            if (sid != context.cookies.end()) {
                account = state_.store.accountForAuthSession(sid->second, nowMs());
            }
            if (!account) {
                sendFault(res, 403, "kNotLoggedIn", "You are not logged in.");
                return;
            }
            context.accountId = *account;
        }
        handler(req, res, context);
        // The handler has already done its work, so a fault here spoils only the answer: an upload
        // may be stored although the client sees an error.
        if (fault.phase == Misbehaviour::Phase::After && faults_.applyFault(fault, false, req, res) &&
            fault.mode != Misbehaviour::Mode::Trickle) {
            // It took effect, but the client cannot know: a resend of it is no client fault.
            state_.countRequest(route + " fault-after");
        }
    };
    // The library treats the path as a regular expression. Any method other than "GET" is
    // registered as POST.
    std::string full = std::string(kApi) + pattern;
    if (std::string(method) == "GET") server_->Get(full, wrapped);
    else server_->Post(full, wrapped);
}

void CloudServer::routes() {
    // Binds a member function to its owner. The auto parameters let one helper serve both
    // AccountRoutes and SessionRoutes.
    auto api = [this](const char* method, const char* pattern, const char* label, bool needsLogin, auto member,
                      auto* owner) {
        routeApi(method, pattern, label, needsLogin,
                 [owner, member](const httplib::Request& req, httplib::Response& res, ApiContext& context) {
                     (owner->*member)(req, res, context);
                 });
    };
    api("GET", "/?", "/", false, &AccountRoutes::connectivity, &accounts_);
    api("POST", "/accounts/login", "/accounts/login", false, &AccountRoutes::login, &accounts_);
    api("POST", "/accounts/register", "/accounts/register", false, &AccountRoutes::registerAccount, &accounts_);
    api("POST", "/accounts/request-password-reset", "/accounts/request-password-reset", false, &AccountRoutes::resetPassword, &accounts_);
    api("POST", "/accounts/me/logout", "/accounts/me/logout", false, &AccountRoutes::logout, &accounts_);
    api("GET", "/c_kiv_sessions", "/c_kiv_sessions", true, &SessionRoutes::listSessions, &sessions_);
    api("POST", "/c_kiv_sessions", "/c_kiv_sessions", true, &SessionRoutes::uploadSession, &sessions_);
    api("POST", "/c_kiv_sessions/([^/]+)/posts/c_post", "/c_kiv_sessions/ID/posts/c_post", true, &SessionRoutes::postNote, &sessions_);
    api("GET", "/c_kiv_sessions/([^/]+)/posts/?", "/c_kiv_sessions/ID/posts", true, &SessionRoutes::listNotes, &sessions_);
    // The library takes the first registered pattern that matches, so this catch-all has to stay
    // after the other API routes or it would swallow them.
    for (const char* method : {"GET", "POST"}) {
        api(method, "/.*", "unknown", false, &SessionRoutes::unknown, &sessions_);
    }

    server_->Get("/TheZindle/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
        state_.countRequest("GET /TheZindle");
        cdn_.serve(req, res);
    });
    server_->Get("/mailinglist/+subscribe/post-json", [this](const httplib::Request& req, httplib::Response& res) {
        state_.countRequest("GET /mailinglist");
        accounts_.mailingList(req, res);
    });
    std::string portal = state_.options.portalPath;
    while (!portal.empty() && portal.back() == '/') portal.pop_back();
    // With "/portal/" the slash is trimmed and the pattern becomes "/portal(/.*)?", which matches
    // "/portal" and "/portal/x" but not "/portalx".
    server_->Get(portal + "(/.*)?", [this](const httplib::Request& req, httplib::Response& res) {
        state_.countRequest("GET /portal");
        accounts_.portal(req, res);
    });

    // Admin switches for tests; the server listens on loopback only.
    server_->Post("/admin/misbehave",
                  [this](const httplib::Request& req, httplib::Response& res) { admin_.misbehave(req, res); });
    server_->Get("/admin/misbehave", [this](const httplib::Request&, httplib::Response& res) {
        sendJson(res, state_.misbehaviour.describe());
    });
    server_->Post("/admin/reset", [this](const httplib::Request&, httplib::Response& res) {
        state_.misbehaviour.reset();
        sendJson(res, state_.misbehaviour.describe());
    });
    // Deletes the sign-in sessions while accounts stay, so the next call that needs a sign-in gets
    // kNotLoggedIn.
    server_->Post("/admin/expire-sessions", [this](const httplib::Request&, httplib::Response& res) {
        state_.store.deleteAllAuthSessions();
        sendJson(res, "true");
    });
    server_->Post("/admin/expire-codes", [this](const httplib::Request&, httplib::Response& res) {
        state_.store.expireCodes();
        sendJson(res, "true");
    });
    // Admin routes do not call countRequest, so reading the counts does not change them.
    server_->Get("/admin/requests", [this](const httplib::Request& req, httplib::Response& res) {
        admin_.requestCounts(req, res);
    });
    server_->Get("/admin/mail", [this](const httplib::Request& req, httplib::Response& res) { admin_.mail(req, res); });
    server_->Get("/admin/sessions",
                 [this](const httplib::Request& req, httplib::Response& res) { admin_.sessionCounts(req, res); });
    server_->Post("/admin/sessions",
                  [this](const httplib::Request& req, httplib::Response& res) { admin_.seedSessions(req, res); });
}
