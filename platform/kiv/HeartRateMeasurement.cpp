/*
 * Walks a cursor `at` through one notification, taking the fields the flags byte announces in
 * their fixed order and checking the length before each.
 */
#include "platform/kiv/HeartRateMeasurement.h"

namespace Corvane {

namespace {
constexpr uint8_t RATE_IS_16_BIT = 0x01;
constexpr uint8_t CONTACT_DETECTED = 0x02;
constexpr uint8_t CONTACT_SUPPORTED = 0x04;
constexpr uint8_t ENERGY_PRESENT = 0x08;
constexpr uint8_t INTERVALS_PRESENT = 0x10;

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
}  // namespace

bool parseHeartRateMeasurement(const uint8_t* bytes, size_t size, HeartRateMeasurement& out)
{
    // Cleared first, so a reused `out` keeps no old intervals; a false answer can still leave the
    // rate filled in.
    out = HeartRateMeasurement{};
    if (bytes == nullptr || size < 2) {
        return false;
    }
    const uint8_t flags = bytes[0];
    size_t at = 1;
    if ((flags & RATE_IS_16_BIT) != 0) {
        if (size < at + 2) {
            return false;
        }
        out.beatsPerMinute = le16(bytes + at);
        at += 2;
    } else {
        out.beatsPerMinute = bytes[at];
        at += 1;
    }
    out.contactSupported = (flags & CONTACT_SUPPORTED) != 0;
    out.contactDetected = out.contactSupported && (flags & CONTACT_DETECTED) != 0;
    if ((flags & ENERGY_PRESENT) != 0) {
        if (size < at + 2) {
            return false;
        }
        out.hasEnergy = true;
        out.energyKiloJoules = le16(bytes + at);
        at += 2;
    }
    if ((flags & INTERVALS_PRESENT) != 0) {
        // The bytes 00 04 read as 1024, which is 1000 ms. A single byte left over fails `at + 2 <=
        // size` and ends the loop.
        while (at + 2 <= size && out.rrCount < HeartRateMeasurement::MAX_INTERVALS) {
            out.rrMs[out.rrCount++] = le16(bytes + at) * 1000.0 / 1024.0;
            at += 2;
        }
    }
    return true;
}

}  // namespace Corvane
