#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane {

// A recorded stream of one sensor's analyser outputs, read from a small text format:
//
//   # comment lines and blank lines are skipped
//   # time_ms  held  value [value ...]
//   0     1  0.0  4.12
//   1000  1  1.0  4.05
//
// time_ms: whole milliseconds since the recording started, never decreasing; held: 1 while the
// player held the sensor, 0 when it was put down; then 1 to MAX_VALUES finite numbers, the first
// of which is the analyser's stress trend (0 none, 1 relax, 2 stress, 3 steady).
class KivRecording {
public:
    static constexpr int MAX_VALUES = 16;

    struct Sample {
        int64_t timeMs = 0;
        bool held = true;
        std::vector<double> values;
    };

    // Both answer false with `error` naming the line ("line 7: ...") when the text is malformed.
    bool parse(const std::string& text, std::string& error);
    bool load(const std::string& path, std::string& error);

    const std::vector<Sample>& samples() const { return m_samples; }
    // Adds an output made elsewhere (an analyser run over a raw recording); its time must not be
    // before the last one's.
    void append(Sample sample) { m_samples.push_back(std::move(sample)); }

private:
    std::vector<Sample> m_samples;
};

}  // namespace Corvane
