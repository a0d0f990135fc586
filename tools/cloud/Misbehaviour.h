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
        HtmlPage,     // a 502 with an HTML error page, as a proxy in the way answers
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

    // The fault for the next `count` requests of the scope (-1: until changed).
    void setMode(Mode mode, Phase phase, int count, bool api = true, bool cdn = true);
    // Each request fails with probability `rate`, with one of `modes` taken at random, in a
    // sequence fixed by `seed`.
    void setRandom(double rate, uint32_t seed, std::vector<Fault> modes);
    void setIgnoreAppFilter(bool ignore);
    // Every session list claims another page, even when empty.
    void setAlwaysHasMore(bool always);
    void setHangMs(int ms);
    void reset();

    Fault next(Scope scope);
    bool ignoreAppFilter();
    bool alwaysHasMore();
    int hangMs();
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
    int hangMs_ = 20000;
};
