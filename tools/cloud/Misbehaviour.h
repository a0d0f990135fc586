// The faults zindle-cloud can be told to show, so tests can prove the program survives them.
//
//   Misbehaviour m;
//   m.setMode(Misbehaviour::Mode::Drop, Misbehaviour::Phase::After, 3);   // the next 3 requests
//   Misbehaviour::Fault f = m.next(Misbehaviour::Scope::Api);
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

class Misbehaviour {
public:
    enum class Mode {
        None,
        Hang,         // hold the request, then close without an answer
        Drop,         // close the connection without an answer
        Status500,    // answer 500 with a fault
        Status408,    // answer 408 with no body
        NotLoggedIn,  // answer kNotLoggedIn to a request that needs a signed-in account
        Truncate,     // send the headers and half the body, then close
        Html200,      // answer 200 with an HTML page, as a captive portal or a proxy would
        CutJson,      // answer 200 with the JSON cut off inside a complete reply
        Deep,         // answer 200 with an array nested `deepLevels` deep
        Huge,         // answer 200 with `hugeBytes` of JSON
        Html502,      // answer 502 with the HTML page of a gateway
        Trickle,      // send the real answer at `trickleBytesPerSecond`
        Redirect,     // answer 302 to `redirectTo`, wherever that is
        AccessDenied, // answer kAccessDenied, as the service refusing the device
    };
    // Before: the request has no effect. After: it takes effect and only its answer goes wrong.
    enum class Phase { Before, After };
    enum class Scope { Api, Cdn };

    struct Fault {
        Mode mode = Mode::None;
        Phase phase = Phase::Before;
    };

    static std::optional<Mode> modeFromName(const std::string& name);
    static std::optional<Phase> phaseFromName(const std::string& name);

    // The fault for the next `count` requests of the scope (-1: until changed); with a `route`
    // (such as "POST /accounts/login") only requests of that route count and misbehave.
    void setMode(Mode mode, Phase phase, int count, bool api = true, bool cdn = true, std::string route = "");
    // Each request fails with probability `rate`, with one of `modes` taken at random, in a
    // sequence fixed by `seed`.
    void setRandom(double rate, uint32_t seed, std::vector<Fault> modes);
    void setIgnoreAppFilter(bool ignore);
    // Every session list claims another page, even when empty.
    void setAlwaysHasMore(bool always);
    // Every session list answers its first page again, whatever the skip, and claims another.
    void setRepeatFirstPage(bool repeat);
    bool repeatFirstPage();
    void setHangMs(int ms);
    void setHugeBytes(int64_t bytes);
    void setDeepLevels(int levels);
    void setTrickleBytesPerSecond(int bytes);
    void setRedirectTo(std::string location);
    void reset();

    Fault next(Scope scope, const std::string& route = "");
    bool ignoreAppFilter();
    bool alwaysHasMore();
    int hangMs();
    int64_t hugeBytes();
    int deepLevels();
    int trickleBytesPerSecond();
    std::string redirectTo();
    std::string describe();

private:
    std::mutex mutex_;
    Fault fault_;
    int remaining_ = 0;
    bool api_ = true;
    bool cdn_ = true;
    double rate_ = 0;
    std::mt19937 random_;
    std::vector<Fault> randomModes_;
    bool ignoreAppFilter_ = false;
    bool alwaysHasMore_ = false;
    bool repeatFirstPage_ = false;
    int hangMs_ = 20000;
    std::string route_;
    int64_t hugeBytes_ = 64 << 20;
    int deepLevels_ = 100000;
    int trickleBytesPerSecond_ = 200;
    std::string redirectTo_ = "http://127.0.0.1:1/";
};
