/*
 * Turns the text of a raw skin-conductance recording into timed samples, and those into a
 * recording of analyser outputs. load reads the whole file and hands it to parse, which picks the
 * format from the first non-blank line and replaces the object's samples only when the whole text
 * is good. analyse then runs the samples through a fresh analyser, so without an earlier
 * successful parse or load it gives an empty recording. Lines keep their numbers from the file,
 * blank ones counted, so that an error names the right place.
 */
#include "platform/kiv/RawConductanceRecording.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Corvane {

namespace {

std::string trimmed(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.pop_back();
    }
    size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) {
        ++first;
    }
    return line.substr(first);
}

// Takes the text only when strtod uses all of it: "4.12" passes, "4.12x" leaves the end pointer on
// the x and fails. Empty text must be refused first, because there the end pointer is already on
// the terminator and 0 would pass. "nan", "inf" and numbers too large for a double fail the finite
// test.
bool number(const std::string& text, double& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

bool fail(std::string& error, size_t line, const std::string& what)
{
    error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// The non-blank lines, with their numbers.
std::vector<std::pair<size_t, std::string>> lines(const std::string& text)
{
    std::vector<std::pair<size_t, std::string>> out;
    std::istringstream in(text);
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trimmed(line);
        if (!line.empty()) {
            out.emplace_back(number, line);
        }
    }
    return out;
}

}  // namespace

// The first line that is neither blank nor a comment decides: "0.000,4.12" and "1495437325.000000"
// count as raw, "0 1 0.0 4.12" does not. Text without such a line is not raw.
bool RawConductanceRecording::looksRaw(const std::string& text)
{
    const auto all = lines(text);
    for (const auto& [at, line] : all) {
        if (line[0] == '#') {
            continue;  // a recording of analyser outputs may start with comments; raw files do not
        }
        (void)at;
        // Recorded analyser outputs have three or more fields split by blanks.
        return line.find(',') != std::string::npos || line.find_first_of(" \t") == std::string::npos;
    }
    return false;
}

bool RawConductanceRecording::parse(const std::string& text, std::string& error)
{
    const auto all = lines(text);
    if (all.empty()) {
        error = "the file is empty";
        return false;
    }
    std::vector<Sample> samples;
    double start = 0;
    Format format = Format::Csv;
    if (all[0].second.find(',') == std::string::npos) {
        format = Format::Wristband;
        double rate = 0;
        if (!number(all[0].second, start) || start < 0) {
            return fail(error, all[0].first, "'" + all[0].second + "' is not a start time in Unix seconds");
        }
        // The rate divides the sample index below, so zero must not pass. A file that ends after
        // the start time is reported at the line after it.
        if (all.size() < 2 || !number(all[1].second, rate) || !(rate > 0) || rate > 10000) {
            return fail(error, all.size() < 2 ? all[0].first + 1 : all[1].first,
                        "the second line must be the sample rate in Hz");
        }
        for (size_t i = 2; i < all.size(); ++i) {
            double value = 0;
            // Some exports repeat the value in more columns; the first is the conductance.
            const std::string first = all[i].second.substr(0, all[i].second.find(','));
            if (!number(first, value) || value < 0) {
                return fail(error, all[i].first, "'" + all[i].second + "' is not a conductance in µS");
            }
            // Index 2 holds the first value and falls at 0 s; at 4 Hz, index 3 falls at 0.25 s.
            // The start time stays out of these seconds and goes into m_start.
            samples.push_back({static_cast<double>(i - 2) / rate, value});
        }
    } else {
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string& line = all[i].second;
            const size_t comma = line.find(',');
            double time = 0;
            double value = 0;
            const bool parsed = comma != std::string::npos && number(trimmed(line.substr(0, comma)), time) &&
                                number(trimmed(line.substr(comma + 1)), value);
            if (!parsed) {
                if (i == 0) {
                    continue;  // the header
                }
                return fail(error, all[i].first, "'" + line + "' is not time,microsiemens");
            }
            if (value < 0) {
                return fail(error, all[i].first, "a conductance below zero");
            }
            if (!samples.empty() && time < samples.back().seconds) {
                return fail(error, all[i].first, "the time goes back");
            }
            samples.push_back({time, value});
        }
        if (samples.empty()) {
            return fail(error, all[0].first, "'" + all[0].second + "' is not time,microsiemens, and no sample follows");
        }
    }
    if (samples.size() < 2) {
        error = "fewer than two samples";
        return false;
    }
    m_format = format;
    m_start = start;
    m_samples = std::move(samples);
    return true;
}

bool RawConductanceRecording::load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + " cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), error);
}

KivRecording RawConductanceRecording::analyse(const SkinConductanceAnalyserSettings& settings) const
{
    KivRecording recording;
    SkinConductanceAnalyser analyser(settings);
    // Output times count from the first sample: in a CSV that starts at 12.5 s, an output made at
    // 13.75 s is stamped 1250 ms.
    const double origin = m_samples.empty() ? 0 : m_samples.front().seconds;
    for (const Sample& sample : m_samples) {
        // Only a sample for which addSample answers true gives an entry, so the recording can be
        // shorter than the sample list.
        if (analyser.addSample(sample.seconds, sample.microsiemens)) {
            KivRecording::Sample output;
            output.timeMs = std::llround((sample.seconds - origin) * 1000.0);
            output.held = analyser.held();
            output.values.assign(analyser.output(), analyser.output() + analyser.outputCount());
            recording.append(std::move(output));
        }
    }
    return recording;
}

}  // namespace Corvane
