// What the route groups of zindle-cloud share: the options, the store, the CDN key, the
// misbehaviour switches and the mail log. One instance per server, owned by CloudServer.
#pragma once

#include "CdnSignature.h"
#include "CloudStore.h"
#include "Misbehaviour.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

struct CloudOptions {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string dataDir;
    std::string certFile;
    std::string keyFile;
    std::string clientKey = "zindle-dev-client";
    std::string mailLog;          // default: dataDir + "/mail.log"
    std::string cdnRoot;          // the folder holding "TheZindle/"
    std::string cdnPublicKeyFile;
    std::string keyPairId = "ZINDLEDEVKEYPAIR";
    std::string cdnBaseUrl;       // default: "https://127.0.0.1:" + port
    int hashIterations = 60000;
    // An upload of a session the account already holds (same app and start time) answers the
    // stored one instead of storing it again. Off: the service stores what it is sent, so a
    // client that sends a session twice is seen doing so.
    bool dedupeUploads = false;
    // CDN files go out at this many bytes per second (0: as fast as they can).
    int64_t cdnBytesPerSecond = 0;
    // Where the account portal page is served; the program's configuration points here.
    std::string portalPath = "/portal/";
};

// One API request as the handlers see it: its cookies and, behind a sign-in, its account.
struct ApiContext {
    std::map<std::string, std::string> cookies;
    std::string accountId;
};

struct ServerState {
    explicit ServerState(CloudOptions o)
        : options(std::move(o)), dedupeUploads(options.dedupeUploads), cdnBytesPerSecond(options.cdnBytesPerSecond) {}

    CloudOptions options;
    CloudStore store;
    CdnSignature cdn;
    Misbehaviour misbehaviour;
    std::string cdnRootReal;
    std::atomic<bool> stopping{false};
    std::atomic<bool> dedupeUploads{false};
    std::atomic<int64_t> cdnBytesPerSecond{0};

    // Every request that reached a route, by its label (such as "POST /c_kiv_sessions"), for
    // tests to assert how often the program asked; "LABEL fault-before" counts the ones that
    // misbehaved without effect, "LABEL fault-after" the ones that took effect and were answered
    // wrongly.
    void countRequest(const std::string& route);
    std::map<std::string, int64_t> requestCounts();
    void resetRequestCounts();

    // Appends one line "to=ADDRESS LINE" to the mail log (mode 0600).
    void mail(const std::string& to, const std::string& line);

private:
    std::mutex mailMutex_;
    std::mutex countsMutex_;
    std::map<std::string, int64_t> counts_;
};
