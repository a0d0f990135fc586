// Wall-clock time for the program, replaceable in tests.
//
//   int64_t started = engine::Clock::nowMs();
//   engine::Clock::setSource([&] { return fakeNow; });   // tests only
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

// The one source of wall time (ms since the Unix epoch) that game code reads.
class Clock {
public:
    static int64_t nowMs();
    // Replaces the source; an empty function restores the real clock.
    static void setSource(std::function<int64_t()> source);
};

}  // namespace engine
