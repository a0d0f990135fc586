#pragma once

#include <cmath>

namespace Corvane::KivSdk {

// The result of every sensor operation and event: 0 success, 1 a failure the program found
// itself, 3 the sensor must first be paired, any other value the bridge's own failure code.
using KivResult = int;
enum : int {
    KivResultSuccess = 0,
    KivResultFailed = 1,
    KivResultRequiresPairing = 3,
};

// The analyser's verdict for one output. Values outside 0..3 are possible and mean "none".
enum StressTrend : int {
    StressTrendNone = 0,
    StressTrendFalling = 1,
    StressTrendRising = 2,
    StressTrendSteady = 3,
};

// A discovered or registered sensor: its name (at most 16 bytes) and its id, -1 for none.
struct KivInfo {
    char name[17] = {};
    int kivID = -1;
};

// One analyser output, held inline so that reading and carrying it never allocates. Outputs with
// more values keep the first MAX_VALUES; the program reads only the first.
struct AnalyzerOutput {
    static constexpr int MAX_VALUES = 16;
    double values[MAX_VALUES] = {};
    int count = 0;
};

// The bridge's battery event code; 5 when it could not be read. Passed on, never interpreted.
struct BatteryEvent {
    int code = 5;
};

// The first value rounded half away from zero. A value that is not finite or does not fit an int
// (possible in recordings from outside) carries no verdict.
inline StressTrend stressTrendOf(const AnalyzerOutput& output)
{
    if (output.count < 1) {
        return StressTrendNone;
    }
    const double x = output.values[0];
    if (!std::isfinite(x) || std::fabs(x) >= 2147483648.0) {
        return StressTrendNone;
    }
    return static_cast<StressTrend>(static_cast<int>(std::round(x)));
}

}  // namespace Corvane::KivSdk

// Every Part of the program speaks of these by their short names.
using Corvane::KivSdk::AnalyzerOutput;
using Corvane::KivSdk::BatteryEvent;
using Corvane::KivSdk::KivInfo;
using Corvane::KivSdk::KivResult;
using Corvane::KivSdk::KivResultFailed;
using Corvane::KivSdk::KivResultRequiresPairing;
using Corvane::KivSdk::KivResultSuccess;
using Corvane::KivSdk::StressTrend;
using Corvane::KivSdk::StressTrendFalling;
using Corvane::KivSdk::StressTrendNone;
using Corvane::KivSdk::StressTrendRising;
using Corvane::KivSdk::StressTrendSteady;
