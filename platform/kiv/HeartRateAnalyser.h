#pragma once

#include <array>
#include <cstddef>

namespace Corvane {

struct HeartRateAnalyserSettings {
    // A beat is an artefact or an ectopic beat when it differs from the median of the recent
    // accepted beats by more than this share of it.
    double ectopicShare = 0.2;
    // Beat intervals outside this range are no heart beat (30..200 beats a minute).
    double minIntervalMs = 300.0;
    double maxIntervalMs = 2000.0;
    // Time constant of each of the two smoothing stages of the heart rate: long enough to average
    // out the rise and fall with each breath, short enough to follow a change within seconds.
    double rateSmoothingSeconds = 3.0;
    // The trends compare now with this long ago.
    double trendSeconds = 10.0;
    // RMSSD and the breathing rate are taken over this window of beats.
    double variabilityWindowSeconds = 12.0;
    // A rate change of this many beats a minute per minute, or a change of RMSSD by this share,
    // weighs one step towards a verdict of relax or stress.
    double rateSlopeThreshold = 3.0;
    double variabilityThreshold = 0.25;
    // Without an accepted beat for this long the outputs carry no verdict (contact lost, a gap).
    double gapSeconds = 4.0;
    // Seconds of beats needed before the first verdict.
    double warmUpSeconds = 10.0;
};

// The heart-rate-variability analyser: beat-to-beat intervals in, analyser outputs out. It rejects
// ectopic and artefact beats, keeps a smoothed heart rate, a running RMSSD and a breathing-rate
// estimate over a sliding window, and gives a verdict on each output: 1 (relax) when variability
// rises or the heart rate falls, 2 (stress) when variability falls or the rate climbs, 3 (steady)
// otherwise, 0 while it has no trustworthy signal. It does no I/O and allocates nothing after
// construction.
//
//   HeartRateAnalyser analyser;
//   analyser.addInterval(rrMs, secondsSinceStart);      // for every beat
//   double out[HeartRateAnalyser::OUTPUT_VALUES];
//   int n = analyser.output(secondsSinceStart, out, HeartRateAnalyser::OUTPUT_VALUES);  // once a second
class HeartRateAnalyser {
public:
    // verdict, heart rate (beats a minute), RMSSD (ms), breathing rate (breaths a minute),
    // signal quality (0..1)
    static constexpr int OUTPUT_VALUES = 5;

    explicit HeartRateAnalyser(HeartRateAnalyserSettings settings = {});

    void reset();
    // One beat interval that ended at `timeSeconds`. Answers whether the beat was accepted.
    bool addInterval(double intervalMs, double timeSeconds);
    // A strap that reports only its rate: the rate stands in for a beat; it feeds the heart rate
    // but not the variability, which needs true intervals.
    void addRate(double beatsPerMinute, double timeSeconds);
    // Skin contact as the strap reports it, for straps that do.
    void setContact(bool detected) { m_contactLost = !detected; }

    // Writes the output for `timeSeconds` (at most `capacity` values) and answers the number of
    // values an output has; call it at the output rate with non-decreasing times.
    int output(double timeSeconds, double* out, int capacity);

    double heartRate() const { return m_rateSmooth2; }
    double rmssd() const { return m_rmssd; }
    double breathingRate() const { return m_breathingRate; }
    double quality() const { return m_quality; }
    long acceptedBeats() const { return m_accepted; }
    long rejectedBeats() const { return m_rejected; }

private:
    struct Beat {
        double time = 0;
        double interval = 0;
        double difference = 0;  // from the accepted beat before, when `hasDifference`
        bool hasDifference = false;
        bool fromRate = false;
        bool accepted = false;
    };
    struct Tick {
        double time = 0;
        double rate = 0;
        double rmssd = 0;
        bool valid = false;
    };
    static constexpr size_t MEDIAN_BEATS = 7;
    static constexpr size_t BEAT_CAPACITY = 512;   // a window of 15 s at 200 beats a minute fits
    static constexpr size_t TICK_CAPACITY = 128;
    static constexpr size_t REJECT_RUN = 4;

    double median() const;
    void accept(double intervalMs, double timeSeconds, bool fromRate);
    void smoothRate(double beatsPerMinute, double dt);
    void measureWindow(double now);
    const Tick* tickAt(double time) const;

    HeartRateAnalyserSettings m_settings;
    std::array<double, MEDIAN_BEATS> m_recent{};
    size_t m_recentCount = 0;
    size_t m_recentNext = 0;
    std::array<double, REJECT_RUN> m_rejectRun{};
    size_t m_rejectRunCount = 0;
    std::array<Beat, BEAT_CAPACITY> m_beats{};
    size_t m_beatCount = 0;
    size_t m_beatNext = 0;
    std::array<Tick, TICK_CAPACITY> m_ticks{};
    size_t m_tickCount = 0;
    size_t m_tickNext = 0;
    double m_lastInterval = 0;
    bool m_hasLastInterval = false;
    double m_rateSmooth1 = 0;
    double m_rateSmooth2 = 0;
    bool m_rateStarted = false;
    double m_firstBeatTime = -1;
    double m_lastBeatTime = -1;
    double m_rmssd = 0;
    double m_windowRate = 0;
    double m_breathingRate = 0;
    double m_quality = 0;
    bool m_contactLost = false;
    long m_accepted = 0;
    long m_rejected = 0;
};

}  // namespace Corvane
