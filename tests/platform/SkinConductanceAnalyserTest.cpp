/*
 * Plays made-up conductance signals into SkinConductanceAnalyser and checks its verdicts, response
 * count, held state and quality. `signals` pairs a waveform with what it should produce. `play`
 * runs one waveform through a fresh analyser at a chosen sample rate and gathers the results into
 * a `Played`, and `share` turns its verdicts into a fraction. The last two tests drive the
 * analyser sample by sample instead, because they need custom settings or the state between
 * samples. Noise comes from a fixed seed, so a run gives the same samples each time.
 */
#include "platform/kiv/SkinConductanceAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Corvane::SkinConductanceAnalyser;

namespace {

// A response of amplitude `a` started at `onset`, shaped as skin answers (fast rise, slow decay).
double response(double t, double onset, double a)
{
    const double s = t - onset;
    if (s <= 0) {
        return 0;
    }
    // The difference of the two decays is 0 at s = 0, so the curve leaves the baseline without a
    // step. It peaks at s = ln(2 / 0.75) / (1 / 0.75 - 1 / 2), about 1.18 s after the onset.
    const double shape = std::exp(-s / 2.0) - std::exp(-s / 0.75);
    return a * shape / 0.3469;  // 0.3469: the shape's peak
}

// Small, repeatable noise.
struct Noise {
    uint32_t state = 12345;
    double operator()(double size)
    {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The upper 24 bits
        // divided by 2^24 give a value in [0, 1), which the next line stretches to [-size, size).
        state = state * 1664525u + 1013904223u;
        return size * ((state >> 8) / double(1 << 24) - 0.5) * 2;
    }
};

struct Signal {
    const char* name;
    std::function<double(double t, Noise&)> microsiemens;
    bool open = false;             // the board says nothing touches the electrodes
    int expectedVerdict;           // what most outputs from `settleSeconds` on say
    double settleSeconds;
    int minResponses;
    int maxResponses;
    bool expectHeld;
};

struct Played {
    std::vector<int> verdicts;  // from the settle time on
    uint64_t responses = 0;
    bool held = false;
    double quality = 0;
    double tonic = 0;
    int outputs = 0;
};

// Samples run from t = 0 up to and including `seconds`, so 40 s at 4 Hz is 161 samples. Verdicts
// are kept from the settle time on, whereas `quality` and `tonic` hold the values of the latest
// output and `held` the state after the last sample.
Played play(const Signal& signal, double rateHz, double seconds)
{
    SkinConductanceAnalyser analyser;
    Noise noise;
    Played run;
    for (int i = 0; i * (1.0 / rateHz) <= seconds; ++i) {
        const double t = i / rateHz;
        // A true return marks a new output, so `output()` is read here and not after each sample.
        if (analyser.addSample(t, signal.microsiemens(t, noise), signal.open)) {
            ++run.outputs;
            if (t >= signal.settleSeconds) {
                run.verdicts.push_back(static_cast<int>(std::lround(analyser.output()[0])));
            }
            run.quality = analyser.output()[SkinConductanceAnalyser::Quality];
            run.tonic = analyser.output()[SkinConductanceAnalyser::Tonic];
        }
    }
    run.responses = analyser.responseCount();
    run.held = analyser.held();
    return run;
}

double share(const std::vector<int>& verdicts, int verdict)
{
    int n = 0;
    for (int v : verdicts) {
        n += v == verdict ? 1 : 0;
    }
    // No verdicts gives 0, so a run without outputs after the settle time fails the 0.9 threshold
    // instead of dividing by zero.
    return verdicts.empty() ? 0 : double(n) / verdicts.size();
}

const std::vector<Signal>& signals()
{
    // The order matters: the quality test picks entries 2 (falling) and 7 (stuck reading) by
    // index. In the expected verdicts 1 is falling, 2 rising, 3 level and 0 not held.
    static const std::vector<Signal> table = {
        {"flat", [](double, Noise& n) { return 5.0 + n(0.003); }, false, 3, 5, 0, 0, true},
        {"rising", [](double t, Noise& n) { return 4.0 + t / 60.0 + n(0.003); }, false, 2, 5, 0, 0, true},
        {"falling", [](double t, Noise& n) { return 8.0 - t / 60.0 + n(0.003); }, false, 1, 5, 0, 0, true},
        {"burst of responses",
         [](double t, Noise& n) {
             double v = 5.0 + n(0.003);
             for (int k = 0; k < 6; ++k) {
                 // Onsets fall at 4, 8.5, 13, 17.5, 22 and 26.5 s. A new response starts before
                 // the last has decayed, yet exactly six must be counted.
                 v += response(t, 4.0 + 4.5 * k, 0.3);
             }
             return v;
         },
         false, 2, 5, 6, 6, true},
        // A falling level with two movement spikes of 2 µS: no response, and still falling.
        {"artefacts",
         [](double t, Noise& n) {
             double v = 8.0 - t / 60.0 + n(0.003);
             // The spike's length in samples depends on the rate: the first is one sample at 4 Hz
             // (t = 10.25), four at 16 Hz and 19 at 64 Hz.
             if ((t > 10 && t < 10.3) || (t > 20 && t < 20.4)) {
                 v += 2.0;
             }
             return v;
         },
         false, 1, 5, 0, 0, true},
        {"open electrodes", [](double, Noise& n) { return 5.0 + n(0.003); }, true, 0, 2, 0, 0, false},
        {"put down", [](double, Noise& n) { return 0.02 + std::fabs(n(0.005)); }, false, 0, 2, 0, 0, false},
        // A converter stuck on one value is no skin: no verdict of a trend.
        {"stuck reading", [](double, Noise&) { return 5.0; }, false, 3, 6, 0, 0, true},
    };
    return table;
}

}  // namespace

TEST(SkinConductanceAnalyserTest, MadeSignalsGiveTheirVerdicts)
{
    for (const Signal& signal : signals()) {
        for (double rate : {4.0, 16.0, 64.0}) {
            SCOPED_TRACE(std::string(signal.name) + " at " + std::to_string(int(rate)) + " Hz");
            const Played run = play(signal, rate, 40);
            EXPECT_EQ(run.outputs, 40) << "one output a second of signal";
            // With about 35 outputs after a 5 s settle time, roughly three may differ from the
            // expected verdict.
            EXPECT_GE(share(run.verdicts, signal.expectedVerdict), 0.9);
            EXPECT_GE(run.responses, static_cast<uint64_t>(signal.minResponses));
            EXPECT_LE(run.responses, static_cast<uint64_t>(signal.maxResponses));
            EXPECT_EQ(run.held, signal.expectHeld);
        }
    }
}

TEST(SkinConductanceAnalyserTest, ArtefactsAndStuckReadingsLowerTheQuality)
{
    const Signal& clean = signals()[2];
    const Signal& stuck = signals()[7];
    EXPECT_GT(play(clean, 16, 40).quality, 0.95);
    EXPECT_LT(play(stuck, 16, 40).quality, 0.5);
    // Readings beyond any skin, kept up: all artefacts.
    const Signal shorted{"shorted", [](double, Noise& n) { return 150.0 + n(0.5); }, false, 3, 5, 0, 0, true};
    EXPECT_LT(play(shorted, 16, 40).quality, 0.5);
}

TEST(SkinConductanceAnalyserTest, ResponsesAreFoundAtTheirOnsetAboveTheSetAmplitude)
{
    struct Case {
        double amplitude;
        double minSetting;
        bool counted;
    };
    // The pairs put an amplitude on either side of the setting: 0.04 against 0.05 must be ignored,
    // and 0.2 passes at 0.05 but not at 0.3.
    for (const Case c : {Case{0.2, 0.05, true}, Case{0.04, 0.05, false}, Case{0.2, 0.3, false},
                         Case{0.5, 0.3, true}}) {
        SCOPED_TRACE(std::to_string(c.amplitude) + " against " + std::to_string(c.minSetting));
        Corvane::SkinConductanceAnalyserSettings settings;
        settings.minResponseMicrosiemens = c.minSetting;
        SkinConductanceAnalyser analyser(settings);
        Noise noise;
        // Twenty seconds at 16 Hz leave 10 s of level signal before the onset and 10 s for the
        // response to rise and decay.
        for (int i = 0; i <= 16 * 20; ++i) {
            const double t = i / 16.0;
            analyser.addSample(t, 5.0 + response(t, 10.0, c.amplitude) + noise(0.002));
        }
        ASSERT_EQ(analyser.responseCount(), c.counted ? 1u : 0u);
        if (c.counted) {
            EXPECT_NEAR(analyser.lastResponse().onsetSeconds, 10.0, 0.5);
            // The made response peaks about 1.18 s after its onset at 10 s, hence 11.2.
            EXPECT_NEAR(analyser.lastResponse().peakSeconds, 11.2, 0.6);
            EXPECT_NEAR(analyser.lastResponse().amplitude, c.amplitude, c.amplitude * 0.2);
        }
    }
}

TEST(SkinConductanceAnalyserTest, PuttingTheSensorDownIsSeenWithinASecondAndPickingItUpIsNoResponse)
{
    SkinConductanceAnalyser analyser;
    Noise noise;
    // Stays -1 until the first sample at or after 10 s that finds the sensor released. If that
    // never happens, the ASSERT_GE below fails on the -1.
    double releasedSeen = -1;
    for (int i = 0; i <= 16 * 30; ++i) {
        const double t = i / 16.0;
        const bool held = t < 10 || t >= 15;
        analyser.addSample(t, held ? 6.0 + noise(0.003) : 0.03);
        if (t >= 10 && releasedSeen < 0 && !analyser.held()) {
            releasedSeen = t;
        }
        // The analyser has half a second from the hand's return at 15 s to report held again, and
        // must then keep doing so to the end.
        if (t >= 15.5) {
            EXPECT_TRUE(analyser.held()) << t;
        }
    }
    ASSERT_GE(releasedSeen, 10.0);
    EXPECT_LE(releasedSeen - 10.0, 1.0);
    EXPECT_EQ(analyser.responseCount(), 0u) << "the step of a hand arriving is not a response";
}
