#pragma once

#include "platform/kiv/KivRecording.h"
#include "platform/kiv/SkinConductanceAnalyser.h"

#include <string>
#include <vector>

namespace Corvane {

// A raw skin-conductance recording in one of two common shapes:
//
//   a CSV of time and conductance        the wristband export
//     time,microsiemens   (header optional) 1495437325.000000   start time, Unix seconds
//     0.000,4.12                            4.000000            sample rate, Hz
//     0.250,4.13                            4.120000            then one value (µS) a line
//
// CSV times are seconds from any origin and never decrease.
//
//   RawConductanceRecording raw;
//   if (raw.load(path, error)) KivRecording outputs = raw.analyse(settings);
class RawConductanceRecording {
public:
    enum class Format { Csv, Wristband };

    struct Sample {
        double seconds = 0;
        double microsiemens = 0;
    };

    // Whether the text has the shape of a raw recording (rather than recorded analyser outputs).
    static bool looksRaw(const std::string& text);

    // False with `error` naming the line when the text is neither shape.
    bool parse(const std::string& text, std::string& error);
    bool load(const std::string& path, std::string& error);

    Format format() const { return m_format; }
    const std::vector<Sample>& samples() const { return m_samples; }
    double startUnixSeconds() const { return m_start; }

    // Runs the analyser over the samples: the outputs it makes, timed from the first sample, as
    // a recorded analyser stream.
    KivRecording analyse(const SkinConductanceAnalyserSettings& settings) const;

private:
    Format m_format = Format::Csv;
    double m_start = 0;
    std::vector<Sample> m_samples;
};

}  // namespace Corvane
