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
};

// One API request as the handlers see it: its cookies and, behind a sign-in, its account.
struct ApiContext {
    std::map<std::string, std::string> cookies;
    std::string accountId;
};

struct ServerState {
    explicit ServerState(CloudOptions o) : options(std::move(o)) {}

    CloudOptions options;
    CloudStore store;
    CdnSignature cdn;
    Misbehaviour misbehaviour;
    std::string cdnRootReal;
    std::atomic<bool> stopping{false};

    // Appends one line "to=ADDRESS LINE" to the mail log (mode 0600).
    void mail(const std::string& to, const std::string& line);

private:
    std::mutex mailMutex_;
};
