#pragma once

#include <cstddef>
#include <cstdint>

namespace Corvane {

// One value of a heart-rate strap's measurement characteristic, as the standard Heart Rate profile
// lays it out: a flags byte, the rate in 8 or 16 bits, then optionally the energy expended (16 bits)
// and any number of beat-to-beat intervals in 1/1024 s (16 bits each), all little-endian.
//
//   HeartRateMeasurement m;
//   if (parseHeartRateMeasurement(bytes, size, m)) { use(m.beatsPerMinute, m.rrMs, m.rrCount); }
struct HeartRateMeasurement {
    // A notification carries at most this many intervals in practice (a 23-byte value holds 9
    // after a 16-bit rate and the energy field); more are dropped.
    static constexpr int MAX_INTERVALS = 16;

    int beatsPerMinute = 0;
    bool contactSupported = false;  // the strap reports skin contact at all
    bool contactDetected = false;   // meaningful only when contactSupported
    bool hasEnergy = false;
    int energyKiloJoules = 0;
    int rrCount = 0;
    double rrMs[MAX_INTERVALS] = {};  // intervals converted to milliseconds
};

// False when the value is shorter than its flags say (a cut or garbled notification). Trailing
// bytes after the last whole interval are ignored, as a receiver of the profile must.
bool parseHeartRateMeasurement(const uint8_t* bytes, size_t size, HeartRateMeasurement& out);

}  // namespace Corvane
