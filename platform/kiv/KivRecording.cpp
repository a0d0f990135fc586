/*
 * Turns the text of a recorded output stream into samples, giving up on the whole text at the
 * first malformed line. load() reads a file into memory and hands it to parse(), then puts the
 * path in front of whatever error comes back. parse() gathers the samples in a local list and
 * replaces the stored recording once the last line has passed, so a failed read leaves the earlier
 * recording in place.
 */
#include "platform/kiv/KivRecording.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Corvane {

namespace {

bool fail(std::string& error, size_t line, const std::string& what)
{
    error = "line " + std::to_string(line) + ": " + what;
    return false;
}

}  // namespace

bool KivRecording::parse(const std::string& text, std::string& error)
{
    std::vector<Sample> samples;
    std::istringstream lines(text);
    std::string line;
    size_t lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream fields(line);
        std::string field;
        if (!(fields >> field) || field[0] == '#') {
            continue;
        }

        Sample sample;
        errno = 0;
        char* end = nullptr;
        const long long time = std::strtoll(field.c_str(), &end, 10);
        // The field holds at least one character here, so it is enough to check where strtoll
        // stopped: "12.5" stops at the dot and is refused. Overflow shows in errno, hence the
        // reset before the call.
        if (*end != '\0' || errno == ERANGE || time < 0) {
            return fail(error, lineNumber, "time '" + field + "' is not a whole number of milliseconds");
        }
        // Equal times pass, so two outputs may share one millisecond.
        if (!samples.empty() && time < samples.back().timeMs) {
            return fail(error, lineNumber, "time " + field + " is before the previous line's " +
                                               std::to_string(samples.back().timeMs));
        }
        sample.timeMs = time;

        if (!(fields >> field)) {
            return fail(error, lineNumber, "missing the held flag (0 or 1)");
        }
        if (field != "0" && field != "1") {
            return fail(error, lineNumber, "held flag '" + field + "' is not 0 or 1");
        }
        sample.held = field == "1";

        while (fields >> field) {
            if (field[0] == '#') {
                break;
            }
            errno = 0;
            const double value = std::strtod(field.c_str(), &end);
            if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) {
                return fail(error, lineNumber, "value '" + field + "' is not a finite number");
            }
            // Checked before the push, so the sixteenth value is taken and the seventeenth
            // refused.
            if (sample.values.size() == MAX_VALUES) {
                return fail(error, lineNumber,
                            "more than " + std::to_string(MAX_VALUES) + " output values");
            }
            sample.values.push_back(value);
        }
        if (sample.values.empty()) {
            return fail(error, lineNumber, "no output values after the held flag");
        }
        samples.push_back(std::move(sample));
    }
    if (samples.empty()) {
        error = "the recording holds no outputs";
        return false;
    }
    m_samples = std::move(samples);
    return true;
}

bool KivRecording::load(const std::string& path, std::string& error)
{
    // Binary mode can leave a carriage return at the line ends, which parse() strips.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!parse(text.str(), error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace Corvane
