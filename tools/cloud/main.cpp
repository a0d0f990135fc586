// zindle-cloud: the local stand-in of the cloud service and the CDN. See README.md.
#include "CloudServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

const char* kUsage =
    "usage: zindle-cloud --data DIR --cert FILE --key FILE [options]\n"
    "  --port N               port to serve on (0, the default: pick a free one)\n"
    "  --host ADDRESS         address to serve on (default 127.0.0.1; 0.0.0.0 for every network)\n"
    "  --client-key TEXT      the app's client key (default zindle-dev-client)\n"
    "  --mail-log FILE        where mails go (default DIR/mail.log)\n"
    "  --cdn-root DIR         folder holding TheZindle/ for the CDN\n"
    "  --cdn-public-key FILE  PEM public key of the CDN signatures\n"
    "  --key-pair-id TEXT     the accepted Key-Pair-Id (default ZINDLEDEVKEYPAIR)\n"
    "  --cdn-base-url URL     the base signed resources start with (default https://127.0.0.1:PORT)\n"
    "  --hash-iterations N    PBKDF2 iterations of new password hashes (default 60000)\n"
    "  --dedupe-uploads       answer a repeated upload (same account, app, start time) with the stored one\n"
    "                         instead of storing it again (default: store what is sent)\n"
    "  --cdn-bytes-per-second N  send CDN files at N bytes per second (default: unthrottled)\n"
    "  --portal-path PATH     where the account portal page is served (default /portal/)\n"
    "misbehaviour (also at run time: POST /admin/misbehave?mode=&phase=&count=&scope=...):\n"
    "  --misbehave MODE[:PHASE]  none, timeout, drop, 500, 408, notloggedin, truncate, html200, cutjson,\n"
    "                            deep, huge, html502, trickle, accessdenied; before or after\n"
    "  --misbehave-count N       only for the next N requests\n"
    "  --fail-rate P --seed S    fail each request with probability P, in a sequence fixed by S\n"
    "  --fail-modes LIST         modes of random failures (default drop:before,drop:after,500)\n"
    "  --ignore-app-filter       list sessions of every app\n"
    "  --hang-ms N               how long a timed-out request is held (default 20000)\n";

// Splits "drop:before" at the colon into mode and phase. Without a colon the whole text is the
// mode and the phase name is empty, which phaseFromName has to judge. The fault is written only
// when both names are known.
bool parseFault(const std::string& text, Misbehaviour::Fault* fault) {
    size_t colon = text.find(':');
    auto mode = Misbehaviour::modeFromName(text.substr(0, colon));
    auto phase = Misbehaviour::phaseFromName(colon == std::string::npos ? "" : text.substr(colon + 1));
    if (!mode || !phase) return false;
    *fault = {*mode, *phase};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CloudOptions options;
    Misbehaviour::Fault fault;
    int faultCount = -1;
    double failRate = 0;
    uint32_t seed = 1;
    std::vector<Misbehaviour::Fault> failModes;
    bool ignoreAppFilter = false;
    int hangMs = -1;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zindle-cloud: %s needs a value\n%s", arg.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") options.port = std::atoi(value().c_str());
        else if (arg == "--host") options.host = value();
        else if (arg == "--data") options.dataDir = value();
        else if (arg == "--cert") options.certFile = value();
        else if (arg == "--key") options.keyFile = value();
        else if (arg == "--client-key") options.clientKey = value();
        else if (arg == "--mail-log") options.mailLog = value();
        else if (arg == "--cdn-root") options.cdnRoot = value();
        else if (arg == "--cdn-public-key") options.cdnPublicKeyFile = value();
        else if (arg == "--key-pair-id") options.keyPairId = value();
        else if (arg == "--cdn-base-url") options.cdnBaseUrl = value();
        else if (arg == "--hash-iterations") options.hashIterations = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--dedupe-uploads") options.dedupeUploads = true;
        else if (arg == "--cdn-bytes-per-second")
            options.cdnBytesPerSecond = std::max<long long>(0, std::strtoll(value().c_str(), nullptr, 10));
        else if (arg == "--portal-path") options.portalPath = value();
        else if (arg == "--misbehave") {
            if (!parseFault(value(), &fault)) {
                std::fprintf(stderr, "zindle-cloud: unknown misbehaviour\n%s", kUsage);
                return 2;
            }
        } else if (arg == "--misbehave-count") faultCount = std::atoi(value().c_str());
        else if (arg == "--fail-rate") failRate = std::atof(value().c_str());
        else if (arg == "--seed") seed = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
        else if (arg == "--fail-modes") {
            std::string list = value();
            for (size_t pos = 0; pos < list.size();) {
                size_t end = list.find(',', pos);
                if (end == std::string::npos) end = list.size();
                Misbehaviour::Fault f;
                if (!parseFault(list.substr(pos, end - pos), &f)) {
                    std::fprintf(stderr, "zindle-cloud: unknown fail mode\n%s", kUsage);
                    return 2;
                }
                failModes.push_back(f);
                pos = end + 1;
            }
        } else if (arg == "--ignore-app-filter") ignoreAppFilter = true;
        else if (arg == "--hang-ms") hangMs = std::atoi(value().c_str());
        else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "zindle-cloud: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }

    // Signals are taken by one thread that stops the server, so the workers never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    CloudServer server(options);
    server.misbehaviour().setMode(fault.mode, fault.phase, faultCount);
    if (failRate > 0) server.misbehaviour().setRandom(failRate, seed, failModes);
    server.misbehaviour().setIgnoreAppFilter(ignoreAppFilter);
    if (hangMs >= 0) server.misbehaviour().setHangMs(hangMs);

    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "zindle-cloud: %s\n", error.c_str());
        return 1;
    }
    std::thread signalWaiter([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
    std::printf("zindle-cloud listening on https://%s:%d\n", options.host.c_str(), server.port());
    std::fflush(stdout);
    server.run();
    // Wake the waiter if the server ended by itself.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    return 0;
}
