/*
 * Turns one line of text from a skin-conductance board into a typed record, and converts raw ADC
 * readings to microsiemens and back. The parser trims blanks, then lets the first character
 * choose: a digit means a bare reading, a letter followed by a space a tagged message. Malformed
 * input comes back as a kind, not an error. A Sample already carries microsiemens, while a Reading
 * still has to go through RawConversion.
 */
#include "platform/kiv/SkinConductanceWire.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Corvane {

namespace {

// A whole number or decimal, nothing else after it; no allocation (strtod on a bounded copy).
bool parseNumber(const char* text, size_t length, double& out)
{
    char buffer[40];
    if (length == 0 || length >= sizeof buffer) {
        return false;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    // Also keeps out the leading blanks strtod would skip, so "S 12  3.5" with two spaces is
    // garbage.
    for (size_t i = 0; i < length; ++i) {
        const char c = buffer[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            return false;  // no "inf", "nan" or hex
        }
    }
    char* end = nullptr;
    out = std::strtod(buffer, &end);
    // The end check refuses leftovers as in "1-2"; isfinite refuses "1e999", which overflows to
    // infinity.
    return end == buffer + length && std::isfinite(out);
}

bool copyText(const char* text, size_t length, char (&out)[17])
{
    if (length == 0 || length > 16) {
        return false;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

}  // namespace

SkinConductanceLine SkinConductanceLine::parse(const char* line, size_t length)
{
    SkinConductanceLine parsed;
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == ' ' || line[length - 1] == '\t')) {
        --length;
    }
    while (length > 0 && (*line == ' ' || *line == '\t')) {
        ++line;
        --length;
    }
    if (length == 0) {
        return parsed;
    }
    // Set first, so that each early return below reports a refused line.
    parsed.kind = Garbage;
    const char tag = line[0];
    if (tag >= '0' && tag <= '9') {
        double reading = 0;
        if (parseNumber(line, length, reading) && reading >= 0) {
            parsed.kind = Reading;
            parsed.value = reading;
        }
        return parsed;
    }
    if (length < 3 || line[1] != ' ') {
        return parsed;
    }
    const char* rest = line + 2;
    const size_t restLength = length - 2;
    switch (tag) {
    case 'S': {
        const char* space = static_cast<const char*>(std::memchr(rest, ' ', restLength));
        double ms = 0;
        double microsiemens = 0;
        // The clock must be whole and fit 32 bits, because casting an out-of-range double to
        // uint32_t is undefined.
        if (space == nullptr || !parseNumber(rest, static_cast<size_t>(space - rest), ms) || ms < 0 ||
            ms > 4294967295.0 || ms != std::floor(ms) ||
            !parseNumber(space + 1, restLength - static_cast<size_t>(space + 1 - rest), microsiemens)) {
            return parsed;
        }
        parsed.kind = Sample;
        parsed.deviceMs = static_cast<uint32_t>(ms);
        parsed.value = microsiemens;
        return parsed;
    }
    case 'B': {
        double percent = 0;
        if (parseNumber(rest, restLength, percent) && percent >= 0 && percent <= 100) {
            parsed.kind = Battery;
            parsed.value = percent;
        }
        return parsed;
    }
    case 'N':
    case 'V':
        if (copyText(rest, restLength, parsed.text)) {
            parsed.kind = tag == 'N' ? Name : Version;
        }
        return parsed;
    default:
        return parsed;
    }
}

bool RawConversion::toMicrosiemens(double reading, double& microsiemens) const
{
    microsiemens = 0;
    if (kind == Linear) {
        microsiemens = reading * microsiemensPerCount + offset;
        return microsiemens > 0;
    }
    // Also keeps the divisor below above zero. With calibration 512, reading 256 gives 1536 *
    // 10000 / 256 = 60000 ohms, about 16.7 µS.
    if (reading >= calibration) {
        return false;
    }
    const double ohms = (1024.0 + 2.0 * reading) * 10000.0 / (calibration - reading);
    microsiemens = 1e6 / ohms;
    return true;
}

double RawConversion::toReading(double microsiemens) const
{
    if (kind == Linear) {
        return microsiemensPerCount == 0 ? 0 : (microsiemens - offset) / microsiemensPerCount;
    }
    // No conductance maps to the reading that toMicrosiemens() takes for open electrodes.
    if (microsiemens <= 0) {
        return calibration;
    }
    // Solved from the formula: r = (R * calibration - 10240000) / (R + 20000), R = 1e6 / µS.
    const double ohms = 1e6 / microsiemens;
    const double reading = (ohms * calibration - 10240000.0) / (ohms + 20000.0);
    // With calibration 512, resistances under 20000 ohms (over 50 µS) come out negative and are
    // held at 0.
    return reading < 0 ? 0 : reading;
}

}  // namespace Corvane
