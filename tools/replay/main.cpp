// zindle-replay: runs a recorded Kiv stream through the relaxation model at a chosen session
// length, as the play scene would, and prints relaxation over time and the final score as CSV. A
// raw skin-conductance recording goes through the analyser first, as a serial board's signal does.
#include "core/KivReplaySession.h"
#include "platform/kiv/KivRecording.h"
#include "platform/kiv/RawConductanceRecording.h"
#include "platform/kiv/RrIntervalFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Writes to stderr even for --help, so standard output holds nothing but the CSV and can be piped.
void usage()
{
    std::fprintf(stderr,
                 "usage: zindle-replay [--length short|normal|marathon] [--frame SECONDS]\n"
                 "                     [--every SECONDS] [--max SECONDS] RECORDING\n"
                 "Plays RECORDING through the relaxation model at a fixed frame time and prints\n"
                 "CSV: relaxation over time, then the session's counts and score. RECORDING is\n"
                 "either analyser outputs (lines of: time_ms held(0|1) value...) or a raw\n"
                 "skin-conductance recording: a CSV of time,microsiemens, or a wristband export\n"
                 "(start time in Unix seconds, sample rate in Hz, then one value a line), which the\n"
                 "analyser reads first, or a heart-rate strap's beat intervals (a '.rr' file of one\n"
                 "interval in ms a line, or a CSV of time,rr), which the heart-rate analyser reads\n"
                 "first. A file that is none of these exits with status 2.\n");
}

// Takes a name or its index as text, so "marathon" and "2" both give level 2. The match is exact,
// so "Short" and "02" fail, and level keeps its old value on failure.
bool parseLength(const std::string& text, int& level)
{
    const char* names[] = {"short", "normal", "marathon"};
    for (int i = 0; i < 3; ++i) {
        if (text == names[i] || text == std::to_string(i)) {
            level = i;
            return true;
        }
    }
    return false;
}

// strtod stops at the first character it cannot use, so requiring end at the terminator turns down
// "5s", and end != text turns down an empty string. NaN and zero fail value > 0, and infinity
// fails the upper bound. The value is written even when the answer is false, so a caller must stop
// on false.
bool parsePositive(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value > 0 && value < 1e7;
}

}  // namespace

int main(int argc, char** argv)
{
    KivReplaySession::Options options;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Keeps the option's own position: when a branch has taken a value with ++i, i differs
        // from at, and the error below can name both. "--frame x" reports value 'x' for --frame,
        // while a trailing "--frame" falls to the last branch and is reported as a bad argument.
        const int at = i;
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--length" && hasValue) {
            ok = parseLength(argv[++i], options.difficulty);
        } else if (arg == "--frame" && hasValue) {
            // A frame may last at most one second: 1 passes, 1.5 is a bad value.
            ok = parsePositive(argv[++i], options.frameSeconds) && options.frameSeconds <= 1.0;
        } else if (arg == "--every" && hasValue) {
            ok = parsePositive(argv[++i], options.reportEverySeconds);
        } else if (arg == "--max" && hasValue) {
            ok = parsePositive(argv[++i], options.maxSeconds);
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
            // Only one recording is taken: once path is set, a second plain argument falls through
            // to the error branch.
            path = arg;
        } else {
            ok = false;
        }
        if (!ok) {
            if (i != at) {
                std::fprintf(stderr, "zindle-replay: bad value '%s' for %s\n", argv[i], arg.c_str());
            } else {
                std::fprintf(stderr, "zindle-replay: bad argument '%s'\n", arg.c_str());
            }
            usage();
            return 2;
        }
    }
    if (path.empty()) {
        usage();
        return 2;
    }

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zindle-replay: %s cannot be read\n", path.c_str());
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Corvane::KivRecording recording;
    std::string error;
    // The order decides which reader gets the file: beat intervals first, judged by the path as
    // well as the text, then raw conductance, and analyser outputs for whatever neither test
    // claims. Each branch either fills recording or exits with 2.
    if (Corvane::RrIntervalFile::looksLikeBeats(path, text.str())) {
        Corvane::RrIntervalFile beats;
        if (!beats.parse(text.str(), error)) {
            std::fprintf(stderr, "zindle-replay: %s is not a recording of beat intervals: %s\n", path.c_str(),
                         error.c_str());
            return 2;
        }
        beats.analyse(Corvane::HeartRateAnalyserSettings{}, 1000, recording);
        std::fprintf(stderr, "zindle-replay: %s: %zu beats over %.0f s, %zu analyser outputs\n", path.c_str(),
                     beats.beats().size(), beats.beats().back().timeSeconds, recording.samples().size());
        // A file can parse and still give no output; stopping here keeps an empty recording from
        // the run below.
        if (recording.samples().empty()) {
            std::fprintf(stderr, "zindle-replay: %s is too short for one analyser output\n", path.c_str());
            return 2;
        }
    } else if (Corvane::RawConductanceRecording::looksRaw(text.str())) {
        Corvane::RawConductanceRecording raw;
        if (!raw.parse(text.str(), error)) {
            std::fprintf(stderr, "zindle-replay: %s is not a raw skin-conductance recording: %s\n", path.c_str(),
                         error.c_str());
            return 2;
        }
        recording = raw.analyse(Corvane::SkinConductanceAnalyserSettings{});
        // Last time minus first, since a recording need not start at zero: times from 100 to 160
        // report 60 s.
        const double seconds = raw.samples().back().seconds - raw.samples().front().seconds;
        std::fprintf(stderr, "zindle-replay: %s: %zu samples over %.0f s (%s), %zu analyser outputs\n", path.c_str(),
                     raw.samples().size(), seconds,
                     raw.format() == Corvane::RawConductanceRecording::Format::Csv ? "CSV" : "wristband export",
                     recording.samples().size());
        if (recording.samples().empty()) {
            std::fprintf(stderr, "zindle-replay: %s is too short for one analyser output\n", path.c_str());
            return 2;
        }
    } else if (!recording.parse(text.str(), error)) {
        // This parse fills recording directly, with no analyser pass. When it fails, no reader has
        // taken the file, so the message lists all the accepted forms.
        std::fprintf(stderr,
                     "zindle-replay: %s is not a recording: %s\n(expected analyser outputs 'time_ms held value...', "
                     "a CSV 'time,microsiemens', a wristband export, or beat intervals: a '.rr' file of one interval\n"
                     "in ms a line, or a CSV 'time,rr')\n",
                     path.c_str(), error.c_str());
        return 2;
    }
    const KivReplaySession::Result result = KivReplaySession::run(recording, options);
    // Status 1 is for a recording that was read but could not be run; bad arguments and unusable
    // files give 2. No CSV is written in this case.
    if (!result.error.empty()) {
        std::fprintf(stderr, "zindle-replay: %s: %s\n", path.c_str(), result.error.c_str());
        return 1;
    }
    KivReplaySession::writeCsv(result, std::cout);
    return 0;
}
