// Fuzzes the readers of the sensor files the game and its tools replay: any text is a recording
// or a refusal with its reason, never a crash, and what is read is in time order.
//
// Each reader is one row of kReaders; a new sensor file format (the raw skin-conductance files
// next) joins by adding its row here and its sample files to the "sensor_recordings" seeds in
// seed-corpus.sh.
#include "platform/kiv/KivRecording.h"
#include "platform/kiv/RrIntervalFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Reads `text`; false with a reason, or true with samples whose times never go backwards.
bool readKivRecording(const std::string& text, std::string& error) {
    Corvane::KivRecording recording;
    if (!recording.parse(text, error)) return false;
    int64_t previous = INT64_MIN;
    for (const auto& sample : recording.samples()) {
        if (sample.timeMs < previous) std::abort();
        if (sample.values.empty() || sample.values.size() > static_cast<size_t>(Corvane::KivRecording::MAX_VALUES)) std::abort();
        previous = sample.timeMs;
    }
    return true;
}

// Reads `text` as beat intervals; the beats read are in time order, within a day, and what the
// analyser makes of them is a recording in time order too.
bool readRrIntervals(const std::string& text, std::string& error) {
    Corvane::RrIntervalFile file;
    if (!file.parse(text, error)) return false;
    double previous = -1;
    for (const auto& beat : file.beats()) {
        if (!(beat.timeSeconds >= previous) || beat.timeSeconds > Corvane::RrIntervalFile::MAX_SECONDS) std::abort();
        previous = beat.timeSeconds;
    }
    if (file.beats().size() > 20000) return true;  // long files: the reader is what is fuzzed here
    Corvane::KivRecording outputs;
    file.analyse({}, 1000, outputs);
    int64_t last = INT64_MIN;
    for (const auto& sample : outputs.samples()) {
        if (sample.timeMs < last) std::abort();
        last = sample.timeMs;
    }
    return true;
}

struct Reader {
    const char* name;
    bool (*read)(const std::string& text, std::string& error);
};

const Reader kReaders[] = {
    {"sensor recording (.kivrec)", readKivRecording},
    {"beat-to-beat intervals (RR)", readRrIntervals},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const Reader& reader : kReaders) {
        std::string error;
        // A refusal always says why.
        if (!reader.read(text, error) && error.empty()) std::abort();
    }
    return 0;
}
