/*
 * Reads a recording of heart-beat intervals and plays it through the heart-rate analyser. load
 * checks the size and passes the text to parse, which settles on one-column or CSV form at the
 * first content line, turns each row into a beat with a time from the start, and replaces m_beats
 * only if the whole text is good. analyse then steps through time at a fixed interval, feeding the
 * beats due by each step and storing one output per step.
 */
#include "platform/kiv/RrIntervalFile.h"

#include "platform/kiv/KivRecording.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Corvane {

namespace {

constexpr size_t MAX_FILE_BYTES = 64u << 20;  // a day of beats is about 2 MB

bool fail(std::string& error, size_t line, const std::string& what)
{
    error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// The casts matter: std::isspace is undefined for negative values, which a plain char above 127
// can be.
std::string trim(const std::string& text)
{
    size_t from = 0;
    size_t to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) {
        ++from;
    }
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) {
        --to;
    }
    return text.substr(from, to - from);
}

bool number(const std::string& field, double& value)
{
    const std::string text = trim(field);
    if (text.empty()) {
        return false;
    }
    // strtod sets errno only on trouble and does not clear it, so an old ERANGE would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && errno != ERANGE && std::isfinite(value);
}

}  // namespace

// The file name is tried first, and its ending must be in lower case. Otherwise the first content
// line decides: "Time,RR" matches whatever its case, while a lone number such as "812" does not,
// so a one-column file is known only by its name.
bool RrIntervalFile::looksLikeBeats(const std::string& path, const std::string& text)
{
    auto endsWith = [&](const char* tail) {
        const std::string t(tail);
        return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
    };
    if (endsWith(".rr") || endsWith(".rr.csv") || endsWith(".ibi")) {
        return true;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t comma = line.find_first_of(",;\t");
        if (comma == std::string::npos) {
            return false;
        }
        std::string second = line.substr(comma + 1);
        std::transform(second.begin(), second.end(), second.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return second.find("rr") != std::string::npos || second.find("ibi") != std::string::npos ||
               second.find("interval") != std::string::npos;
    }
    return false;
}

bool RrIntervalFile::parse(const std::string& text, std::string& error)
{
    std::vector<Beat> beats;
    std::istringstream lines(text);
    std::string line;
    size_t lineNumber = 0;
    bool csv = false;
    bool decided = false;
    bool timeInMs = false;
    double clock = 0;      // the one-column form: the beats' own sum
    double firstTime = 0;  // the CSV form: times are taken from the first row
    while (std::getline(lines, line)) {
        ++lineNumber;
        line = trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t comma = line.find_first_of(",;\t");
        if (!decided) {
            // The first content line fixes the form for the rest of the file. With a separator and
            // a first field that is not a number, it is taken as the header and gives no beat;
            // with a number there, it is already data.
            decided = true;
            csv = comma != std::string::npos;
            double probe = 0;
            if (csv && !number(line.substr(0, comma), probe)) {
                // A header: the time column's name says its unit.
                std::string name = line.substr(0, comma);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                timeInMs = name.find("ms") != std::string::npos;
                continue;
            }
        }
        Beat beat;
        if (csv) {
            if (comma == std::string::npos) {
                return fail(error, lineNumber, "expected a time and an interval separated by a comma");
            }
            double time = 0;
            if (!number(line.substr(0, comma), time)) {
                return fail(error, lineNumber, "time '" + trim(line.substr(0, comma)) + "' is not a number");
            }
            std::string rest = line.substr(comma + 1);
            const size_t more = rest.find_first_of(",;\t");
            if (more != std::string::npos) {
                rest = rest.substr(0, more);
            }
            if (!number(rest, beat.intervalMs)) {
                return fail(error, lineNumber, "interval '" + trim(rest) + "' is not a number");
            }
            if (timeInMs) {
                time /= 1000.0;
            }
            // The first row becomes time 0: under the header "time_ms,rr", rows at 5000 and 5812
            // give beats at 0 and 0.812 s.
            if (beats.empty()) {
                firstTime = time;
            }
            beat.timeSeconds = time - firstTime;
            if (!beats.empty() && beat.timeSeconds < beats.back().timeSeconds) {
                return fail(error, lineNumber, "time goes back");
            }
        } else {
            if (!number(line, beat.intervalMs)) {
                return fail(error, lineNumber, "interval '" + line + "' is not a number of milliseconds");
            }
            // A beat is timed at its end, so intervals of 812 and 830 ms give beats at 0.812 and
            // 1.642 s.
            clock += beat.intervalMs / 1000.0;
            beat.timeSeconds = clock;
        }
        // A real recording holds artefacts the analyser rejects; a value no strap can send is a
        // broken file.
        if (beat.intervalMs <= 0 || beat.intervalMs > 10000) {
            return fail(error, lineNumber, "interval " + trim(std::to_string(beat.intervalMs)) +
                                               " ms is not a beat (0 to 10000 ms)");
        }
        if (beat.timeSeconds > MAX_SECONDS) {
            return fail(error, lineNumber, "the recording runs past a day: not a session");
        }
        beats.push_back(beat);
    }
    if (beats.size() < 2) {
        error = "no beat intervals in the file";
        return false;
    }
    m_beats = std::move(beats);
    return true;
}

bool RrIntervalFile::load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string text;
    char buffer[65536];
    // The last block is usually short, so read reports failure although bytes arrived; the gcount
    // test keeps them. Checking the size after each block stops an oversized file early instead of
    // holding all of it in memory.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > MAX_FILE_BYTES) {
            error = path + " is too large for a recording of beats";
            return false;
        }
    }
    return parse(text, error);
}

// Gives one output at each whole step up to the last beat. With beats at 0.812 and 1.642 s and a
// 1000 ms step there is a single output, at 1000 ms, made from the first beat alone.
// outputIntervalMs must be above zero, because the loop moves on only by that step.
void RrIntervalFile::analyse(const HeartRateAnalyserSettings& settings, int outputIntervalMs,
                             KivRecording& out) const
{
    HeartRateAnalyser analyser(settings);
    out = KivRecording();
    const double step = outputIntervalMs / 1000.0;
    double next = step;
    size_t i = 0;
    const double end = m_beats.empty() ? 0 : m_beats.back().timeSeconds;
    // The small allowance keeps an output that is due exactly at the last beat, as repeated adding
    // of the step can land slightly above it.
    while (next <= end + 1e-9) {
        // The beats must go in before the output is asked for, so that each output reflects all
        // beats up to its own time. The index carries on between steps, so a beat is fed once.
        while (i < m_beats.size() && m_beats[i].timeSeconds <= next) {
            analyser.addInterval(m_beats[i].intervalMs, m_beats[i].timeSeconds);
            ++i;
        }
        KivRecording::Sample sample;
        sample.timeMs = static_cast<int64_t>(std::llround(next * 1000));
        sample.values.resize(HeartRateAnalyser::OUTPUT_VALUES);
        analyser.output(next, sample.values.data(), HeartRateAnalyser::OUTPUT_VALUES);
        sample.held = sample.values[4] > 0;  // beats coming: the strap is worn
        out.append(std::move(sample));
        next += step;
    }
}

}  // namespace Corvane
