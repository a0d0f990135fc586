// Fuzzes what a heart-rate strap sends over the air: any bytes are a measurement or a refusal,
// never a crash, and what is read goes through the heart-rate analyser without upsetting it.
#include "platform/kiv/HeartRateAnalyser.h"
#include "platform/kiv/HeartRateMeasurement.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Corvane::HeartRateAnalyser analyser;
    static double clock = 0;
    Corvane::HeartRateMeasurement measurement;
    if (!Corvane::parseHeartRateMeasurement(data, size, measurement)) return 0;
    if (measurement.rrCount < 0 || measurement.rrCount > Corvane::HeartRateMeasurement::MAX_INTERVALS) std::abort();
    if (measurement.beatsPerMinute < 0 || measurement.beatsPerMinute > 0xffff) std::abort();
    if (measurement.contactDetected && !measurement.contactSupported) std::abort();
    clock += 1.0;
    analyser.setContact(!measurement.contactSupported || measurement.contactDetected);
    for (int i = 0; i < measurement.rrCount; ++i) {
        if (!(measurement.rrMs[i] >= 0) || measurement.rrMs[i] > 65536.0) std::abort();
        analyser.addInterval(measurement.rrMs[i], clock);
    }
    if (measurement.rrCount == 0) analyser.addRate(measurement.beatsPerMinute, clock);
    double out[Corvane::HeartRateAnalyser::OUTPUT_VALUES];
    analyser.output(clock, out, Corvane::HeartRateAnalyser::OUTPUT_VALUES);
    for (double value : out) {
        if (!std::isfinite(value)) std::abort();
    }
    if (out[0] != 0 && out[0] != 1 && out[0] != 2 && out[0] != 3) std::abort();
    return 0;
}
