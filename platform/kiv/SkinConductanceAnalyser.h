#pragma once

#include <cstdint>

namespace Corvane {

struct SkinConductanceAnalyserSettings {
    // One output per this much signal time, as the simulated sensor streams them, so that the
    // relaxation model's fill times keep their meaning.
    int outputIntervalMs = 1000;
    // A response smaller than this (onset to peak) is not counted.
    double minResponseMicrosiemens = 0.05;
    // Skin contact: a dry hand still conducts well above this; electrodes in the air read near 0.
    double heldMicrosiemens = 0.2;
    // Readings above this are no skin at all (a short, a wet table).
    double maxMicrosiemens = 100.0;
    // Skin cannot change faster than this; a faster jump is a movement of the electrodes.
    double maxSlopeMicrosiemensPerSecond = 4.0;
    // The tonic slope (µS a minute) past which the level counts as climbing or falling.
    double slopeMicrosiemensPerMinute = 0.25;
};

// Turns skin-conductance samples (microsiemens, 4 to 64 a second) into the analyser outputs that
// the game reads from a sensor. Rejects artefacts, smooths, separates the slow tonic level from
// the phasic responses, finds the responses (onset and peak), and once per output interval of
// signal time makes one output:
//
//   [0] the verdict: 2 stress rising, 1 stress falling, 3 steady, 0 none (nobody holds it)
//   [1] the tonic level (µS)   [2] its slope (µS a minute)
//   [3] responses a minute     [4] the signal quality, 0 (all artefacts) to 1
//
// No I/O and no allocation: everything lives in fixed arrays inside the object.
//
//   SkinConductanceAnalyser analyser;
//   if (analyser.addSample(t, microsiemens)) use(analyser.output(), analyser.outputCount());
class SkinConductanceAnalyser {
public:
    static constexpr int OUTPUT_VALUES = 5;
    enum Value { Verdict = 0, Tonic = 1, Slope = 2, ResponseRate = 3, Quality = 4 };

    struct Response {
        double onsetSeconds = 0;
        double peakSeconds = 0;
        double amplitude = 0;
    };

    explicit SkinConductanceAnalyser(SkinConductanceAnalyserSettings settings = {});

    // Forgets the signal; the next sample starts afresh.
    void reset();

    // One sample at `seconds` (any origin, never decreasing; a step back restarts the signal).
    // `openElectrodes`: the board itself says nothing touches it. True when an output became due.
    bool addSample(double seconds, double microsiemens, bool openElectrodes = false);

    const double* output() const { return m_output; }
    int outputCount() const { return m_hasOutput ? OUTPUT_VALUES : 0; }

    // Skin on the electrodes now (within a quarter of a second of it leaving).
    bool held() const { return m_held; }

    // The responses found so far: how many, and the newest.
    uint64_t responseCount() const { return m_responseCount; }
    const Response& lastResponse() const { return m_lastResponse; }

    const SkinConductanceAnalyserSettings& settings() const { return m_settings; }

private:
    struct Uninitialised {};
    explicit SkinConductanceAnalyser(Uninitialised) {}

    // The smoothed signal kept at a fixed pace, for the minimum it had lately.
    static constexpr int TRACE_SIZE = 64;
    static constexpr double TRACE_STEP = 0.125;
    // Tonic levels at each output, for the slope.
    static constexpr int TONIC_SIZE = 16;
    // Onsets of the latest responses, for the rate.
    static constexpr int ONSET_SIZE = 32;
    // Tails of the latest responses, taken off the signal for the tonic level.
    static constexpr int TAILS = 8;
    struct Tail {
        double onsetSeconds = 0;
        double amplitude = 0;
    };

    void restartSignal(double seconds, double microsiemens);
    void track(double seconds, double value, double dt);
    void detect(double seconds);
    double minimumSince(double fromSeconds, double* atSeconds) const;
    double phasicAt(double seconds) const;
    static double responseShape(double t);
    void makeOutput(double seconds);
    int onsetsSince(double fromSeconds) const;

    SkinConductanceAnalyserSettings m_settings;

    bool m_started = false;
    double m_lastSeconds = 0;
    double m_nextOutputSeconds = 0;

    // contact
    bool m_held = false;
    double m_noContactSince = -1;

    // artefacts
    bool m_haveValid = false;
    double m_lastValid = 0;
    double m_lastValidSeconds = 0;
    double m_lastRaw = 0;
    double m_flatSeconds = 0;
    double m_rejectedSince = -1;
    double m_quality = 1;

    // signal
    bool m_tracking = false;
    double m_smooth = 0;
    double m_noiseVariance = 0;
    double m_smoothNoise = 0;
    double m_tonic = 0;
    double m_traceValue[TRACE_SIZE] = {};
    double m_traceSeconds[TRACE_SIZE] = {};
    int m_traceHead = 0;
    int m_traceCount = 0;
    double m_nextTraceSeconds = 0;
    double m_tonicHistory[TONIC_SIZE] = {};
    int m_tonicHead = 0;
    int m_tonicCount = 0;
    double m_slopePerSecond = 0;

    // responses
    bool m_rising = false;
    double m_onsetSeconds = 0;
    double m_onsetValue = 0;
    double m_peakValue = 0;
    double m_peakSeconds = 0;
    double m_searchFrom = 0;
    double m_onsets[ONSET_SIZE] = {};
    int m_onsetHead = 0;
    int m_onsetCount = 0;
    uint64_t m_responseCount = 0;
    Response m_lastResponse;
    Tail m_tails[TAILS] = {};
    int m_tailHead = 0;
    int m_tailCount = 0;
    double m_tonicTickSeconds = 0;
    double m_trackingSince = 0;

    double m_output[OUTPUT_VALUES] = {};
    bool m_hasOutput = false;
};

}  // namespace Corvane
