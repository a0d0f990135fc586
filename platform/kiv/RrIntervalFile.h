#pragma once

#include "platform/kiv/HeartRateAnalyser.h"

#include <string>
#include <vector>

namespace Corvane {

class KivRecording;

// A recording of beat-to-beat intervals, as heart-rate straps' apps export them, in either form:
//
//   812            one interval in milliseconds a line ("#" comments and blank lines skipped)
//   830
//
//   time,rr        a CSV with a time column (seconds, or milliseconds when its name says "ms")
//   0.81,812       and the interval in milliseconds; the header is optional
//
// and how it plays: through the heart-rate analyser, as the Bluetooth bridge would play the strap.
//
//   RrIntervalFile file;
//   if (!file.load(path, error)) { report(error); }   // "line 7: ..."
//   KivRecording outputs;
//   file.analyse({}, 1000, outputs);
class RrIntervalFile {
public:
    struct Beat {
        double timeSeconds = 0;  // when the beat ended, from the start of the recording
        double intervalMs = 0;
    };

    // No recording of a session comes near a day; a time past that is a broken file.
    static constexpr double MAX_SECONDS = 24 * 3600.0;

    // Whether a recording is one of beats rather than of skin conductance: its name ends in ".rr",
    // ".rr.csv" or ".ibi", or its CSV header names the intervals ("rr", "ibi", "interval").
    static bool looksLikeBeats(const std::string& path, const std::string& text);

    bool parse(const std::string& text, std::string& error);
    bool load(const std::string& path, std::string& error);
    const std::vector<Beat>& beats() const { return m_beats; }

    // The analyser's outputs, one every `outputIntervalMs`, as a recording of outputs (held while
    // beats come).
    void analyse(const HeartRateAnalyserSettings& settings, int outputIntervalMs, KivRecording& out) const;

private:
    std::vector<Beat> m_beats;
};

}  // namespace Corvane
