#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Corvane {

// What skin-conductance boards say on a serial line, one line at a time (docs/sensors.md):
//
//   our line protocol        S <ms> <µS>   a sample: the board's clock in ms, conductance in µS
//                            B <percent>   battery      N <name>   its name    V <text>  version
//   raw mode                 <reading>     one ADC reading a line (a Grove GSR board, say)
//
// Requests to a board of the line protocol: "?" (say your name, version and battery) and
// "N <name>" (take this name).
struct SkinConductanceLine {
    enum Kind { Blank, Sample, Battery, Name, Version, Reading, Garbage };
    Kind kind = Blank;
    uint32_t deviceMs = 0;
    double value = 0;       // µS of a sample, the reading of a raw line, the battery percent
    char text[17] = {};     // name or version, at most 16 characters

    // Reads one line (without its line end; a trailing '\r' is ignored).
    static SkinConductanceLine parse(const char* line, size_t length);
};

// The conversion of a raw board's reading to microsiemens, from the settings. The default is the
// Grove GSR board's formula: resistance = (1024 + 2 r) * 10000 / (calibration - r) ohms; a
// reading at or past the calibration value means the electrodes touch nothing.
struct RawConversion {
    enum Kind { Grove, Linear };
    Kind kind = Grove;
    double calibration = 512;          // Grove: the reading with open electrodes
    double microsiemensPerCount = 0.1; // Linear: µS = reading * microsiemensPerCount + offset
    double offset = 0;

    // False when the reading says the electrodes are open (then `microsiemens` is 0).
    bool toMicrosiemens(double reading, double& microsiemens) const;
    // The reading a board would print for this conductance (the simulator's side of it).
    double toReading(double microsiemens) const;
};

// Cuts a byte stream into lines in a fixed buffer. A line longer than the buffer is garbage: it is
// dropped up to its end. Bytes that are not printable text make the line garbage too.
class LineSplitter {
public:
    static constexpr size_t MAX_LINE = 96;

    // Feeds bytes; calls `sink(line, length, garbage)` for each complete line.
    template <class Sink>
    void feed(const char* bytes, size_t count, Sink&& sink)
    {
        for (size_t i = 0; i < count; ++i) {
            const char c = bytes[i];
            if (c == '\n') {
                sink(m_line, m_length, m_garbage);
                m_length = 0;
                m_garbage = false;
            } else if (m_length >= MAX_LINE) {
                m_garbage = true;
            } else {
                const auto u = static_cast<unsigned char>(c);
                if ((u < 0x20 && c != '\r' && c != '\t') || u == 0x7f) {
                    m_garbage = true;
                }
                m_line[m_length++] = c;
            }
        }
    }
    void clear()
    {
        m_length = 0;
        m_garbage = false;
    }

private:
    char m_line[MAX_LINE] = {};
    size_t m_length = 0;
    bool m_garbage = false;
};

}  // namespace Corvane
