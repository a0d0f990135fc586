/*
 * Turns beat intervals, or plain rates, into a smoothed heart rate, a beat-to-beat variability
 * figure, a breathing rate, a signal quality and a trend verdict. Intervals are screened against
 * the median of recent ones and, kept or refused, enter a ring of beats. output() measures the
 * newest stretch of that ring, compares it with the tick an earlier output() left and then stores
 * its own, so it advances state and is no plain getter. Nothing here takes a lock, so calls on one
 * object must not overlap.
 */
#include "platform/kiv/HeartRateAnalyser.h"

#include <algorithm>
#include <cmath>

namespace Corvane {

HeartRateAnalyser::HeartRateAnalyser(HeartRateAnalyserSettings settings) : m_settings(settings) {}

void HeartRateAnalyser::reset()
{
    *this = HeartRateAnalyser(m_settings);
}

// Works on a copy because nth_element reorders its input, and m_recent must keep its ring order.
// An even count gives the upper middle value: 800, 810, 820 and 1200 give 820. Until the ring
// fills, its values sit in the first m_recentCount slots, which is why copying from the start is
// enough.
double HeartRateAnalyser::median() const
{
    std::array<double, MEDIAN_BEATS> sorted{};
    std::copy_n(m_recent.begin(), m_recentCount, sorted.begin());
    auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(m_recentCount / 2);
    std::nth_element(sorted.begin(), middle, sorted.begin() + static_cast<std::ptrdiff_t>(m_recentCount));
    return *middle;
}

bool HeartRateAnalyser::addInterval(double intervalMs, double timeSeconds)
{
    if (!std::isfinite(intervalMs) || !std::isfinite(timeSeconds) ||
        intervalMs < m_settings.minIntervalMs || intervalMs > m_settings.maxIntervalMs) {
        ++m_rejected;
        // The next accepted interval has no direct predecessor now, so it must not form a
        // difference across the hole.
        m_hasLastInterval = false;
        Beat& beat = m_beats[m_beatNext];
        beat = Beat{std::isfinite(timeSeconds) ? timeSeconds : m_lastBeatTime, 0, 0, false, false, false};
        m_beatNext = (m_beatNext + 1) % BEAT_CAPACITY;
        m_beatCount = std::min(m_beatCount + 1, BEAT_CAPACITY);
        return false;
    }
    // With fewer than three recent intervals the median says little, so the first ones pass on the
    // range check alone.
    if (m_recentCount >= 3) {
        const double reference = median();
        if (std::fabs(intervalMs - reference) > m_settings.ectopicShare * reference) {
            // A run of beats that agree with one another but not with the past is the heart
            // changing pace (standing up, a fright), not artefacts: start again from them.
            m_rejectRun[m_rejectRunCount++] = intervalMs;
            bool agree = true;
            for (size_t i = 1; i < m_rejectRunCount; ++i) {
                agree = agree && std::fabs(m_rejectRun[i] - m_rejectRun[0]) <=
                                     m_settings.ectopicShare * m_rejectRun[0];
            }
            // The newcomer starts a fresh run when it disagrees with the run's first interval, so
            // scattered artefacts never add up to a change of pace.
            if (!agree) {
                m_rejectRun[0] = intervalMs;
                m_rejectRunCount = 1;
            }
            if (m_rejectRunCount < REJECT_RUN) {
                ++m_rejected;
                m_hasLastInterval = false;
                Beat& beat = m_beats[m_beatNext];
                beat = Beat{timeSeconds, intervalMs, 0, false, false, false};
                m_beatNext = (m_beatNext + 1) % BEAT_CAPACITY;
                m_beatCount = std::min(m_beatCount + 1, BEAT_CAPACITY);
                return false;
            }
            // Emptying the median ring lets the new pace become the reference. The run's earlier
            // intervals were counted as rejected when they came, so the totals move them across,
            // but their entries in the beat ring stay rejected and still lower the window's
            // quality.
            m_recentCount = 0;
            m_recentNext = 0;
            m_rejectRunCount = 0;
            m_rejected -= static_cast<long>(REJECT_RUN - 1);
            m_accepted += static_cast<long>(REJECT_RUN - 1);
            // Stops one short because accept() below adds the newest interval of the run itself.
            for (size_t i = 0; i + 1 < REJECT_RUN; ++i) {
                m_recent[m_recentNext] = m_rejectRun[i];
                m_recentNext = (m_recentNext + 1) % MEDIAN_BEATS;
                ++m_recentCount;
            }
        } else {
            m_rejectRunCount = 0;
        }
    }
    accept(intervalMs, timeSeconds, false);
    return true;
}

void HeartRateAnalyser::addRate(double beatsPerMinute, double timeSeconds)
{
    if (!std::isfinite(beatsPerMinute) || beatsPerMinute <= 0) {
        ++m_rejected;
        return;
    }
    const double interval = 60000.0 / beatsPerMinute;
    if (interval < m_settings.minIntervalMs || interval > m_settings.maxIntervalMs) {
        ++m_rejected;
        return;
    }
    // A rate arrives about once a second whatever the pace, so it stands for that second.
    const double dt = m_lastBeatTime >= 0 ? std::clamp(timeSeconds - m_lastBeatTime, 0.0, 2.0) : 1.0;
    // A rate gives no real beat interval, so it breaks the chain of differences and stays out of
    // the median; its entry counts towards quality only. A rate of 75 is stored as 800 ms.
    m_hasLastInterval = false;
    ++m_accepted;
    Beat& beat = m_beats[m_beatNext];
    beat = Beat{timeSeconds, interval, 0, false, true, true};
    m_beatNext = (m_beatNext + 1) % BEAT_CAPACITY;
    m_beatCount = std::min(m_beatCount + 1, BEAT_CAPACITY);
    smoothRate(beatsPerMinute, dt);
    if (m_firstBeatTime < 0) {
        m_firstBeatTime = timeSeconds;
    }
    m_lastBeatTime = timeSeconds;
}

void HeartRateAnalyser::accept(double intervalMs, double timeSeconds, bool fromRate)
{
    ++m_accepted;
    m_recent[m_recentNext] = intervalMs;
    m_recentNext = (m_recentNext + 1) % MEDIAN_BEATS;
    m_recentCount = std::min(m_recentCount + 1, MEDIAN_BEATS);

    Beat& beat = m_beats[m_beatNext];
    // A difference exists only between neighbouring accepted intervals: 800 then 830 gives 30,
    // while the first after a rejection carries none.
    beat = Beat{timeSeconds, intervalMs, m_hasLastInterval ? intervalMs - m_lastInterval : 0.0,
                m_hasLastInterval, fromRate, true};
    m_beatNext = (m_beatNext + 1) % BEAT_CAPACITY;
    m_beatCount = std::min(m_beatCount + 1, BEAT_CAPACITY);

    m_lastInterval = intervalMs;
    m_hasLastInterval = true;
    smoothRate(60000.0 / intervalMs, intervalMs / 1000.0);
    if (m_firstBeatTime < 0) {
        m_firstBeatTime = timeSeconds;
    }
    m_lastBeatTime = timeSeconds;
}

// Two low-pass stages in a row, the second following the first. The weight depends on dt, so slow
// and fast beats smooth alike over time. The first rate seeds both stages, which avoids a climb
// from zero. From 60, a rate of 80 with dt equal to the smoothing time moves the stages to about
// 72.6 and 68.0.
void HeartRateAnalyser::smoothRate(double beatsPerMinute, double dt)
{
    if (!m_rateStarted) {
        m_rateSmooth1 = m_rateSmooth2 = beatsPerMinute;
        m_rateStarted = true;
        return;
    }
    const double a = 1.0 - std::exp(-dt / m_settings.rateSmoothingSeconds);
    m_rateSmooth1 += a * (beatsPerMinute - m_rateSmooth1);
    m_rateSmooth2 += a * (m_rateSmooth1 - m_rateSmooth2);
}

void HeartRateAnalyser::measureWindow(double now)
{
    // A window of whole breaths, so breathing's swing of the intervals cancels out of the means.
    double window = m_settings.variabilityWindowSeconds;
    // Uses the breathing rate of the previous call, since this call's is not known yet. A 32 s
    // setting at 12 breaths a minute holds 6.4 periods of 5 s, so the window becomes 30 s. A rate
    // of zero fails the test, which also keeps it out of the division.
    if (m_breathingRate >= 4 && m_breathingRate <= 40) {
        const double period = 60.0 / m_breathingRate;
        window = period * std::max(1.0, std::round(window / period));
    }
    const double from = now - window;
    double squares = 0;
    int differences = 0;
    int accepted = 0;
    int rejected = 0;
    double sum = 0;
    int intervals = 0;
    // Newest first; the ring holds the beats in the order they came.
    for (size_t k = 0; k < m_beatCount; ++k) {
        const Beat& beat = m_beats[(m_beatNext + BEAT_CAPACITY - 1 - k) % BEAT_CAPACITY];
        // Stopping here relies on beats having been added in time order.
        if (beat.time < from) {
            break;
        }
        if (!beat.accepted) {
            ++rejected;
            continue;
        }
        ++accepted;
        if (beat.hasDifference) {
            squares += beat.difference * beat.difference;
            ++differences;
        }
        if (!beat.fromRate) {
            sum += beat.interval;
            ++intervals;
        }
    }
    // Root mean square of the differences: 30, -40 and 0 ms give about 28.9 ms. Zero means too few
    // differences, and output() leaves variability out of the trend then.
    m_rmssd = differences >= 3 ? std::sqrt(squares / differences) : 0.0;
    m_windowRate = intervals > 0 ? 60000.0 * intervals / sum : m_rateSmooth2;

    // Breathing swings the beat intervals up and down (sinus arrhythmia): count the swings about
    // the window's mean, with a dead band so that jitter does not count as breaths.
    m_breathingRate = 0;
    if (intervals >= 6) {
        const double mean = sum / intervals;
        const double band = std::max(3.0, 0.3 * m_rmssd);
        int crossings = 0;
        int side = 0;
        double first = -1;
        double last = -1;
        // Runs oldest to newest, so that first and last bound the time the crossings span.
        for (size_t k = m_beatCount; k-- > 0;) {
            const Beat& beat = m_beats[(m_beatNext + BEAT_CAPACITY - 1 - k) % BEAT_CAPACITY];
            if (beat.time < from || !beat.accepted || beat.fromRate) {
                continue;
            }
            if (first < 0) {
                first = beat.time;
            }
            last = beat.time;
            const double offset = beat.interval - mean;
            const int here = offset > band ? 1 : (offset < -band ? -1 : 0);
            if (here != 0 && side != 0 && here != side) {
                ++crossings;
            }
            // Inside the dead band the old side is kept, so a swing counts once, when it reaches
            // the far side.
            if (here != 0) {
                side = here;
            }
        }
        if (last > first) {
            // One breath crosses the mean twice: 10 crossings in 25 s are 5 breaths, or 12 a
            // minute.
            m_breathingRate = crossings / 2.0 / (last - first) * 60.0;
        }
    }

    // A gap or lost contact zeroes the quality at once, however good the beats still in the window
    // are.
    const bool gap = m_lastBeatTime < 0 || now - m_lastBeatTime > m_settings.gapSeconds;
    m_quality = (gap || m_contactLost || accepted + rejected == 0)
                    ? 0.0
                    : static_cast<double>(accepted) / (accepted + rejected);
}

// Gives the newest tick at or before the time, with a tiny allowance for rounding, or null when
// there is none. The pointer leads into the ring, so a later output() may overwrite what it shows.
const HeartRateAnalyser::Tick* HeartRateAnalyser::tickAt(double time) const
{
    for (size_t k = 0; k < m_tickCount; ++k) {
        const Tick& tick = m_ticks[(m_tickNext + TICK_CAPACITY - 1 - k) % TICK_CAPACITY];
        if (tick.time <= time + 1e-9) {
            return &tick;
        }
    }
    return nullptr;
}

int HeartRateAnalyser::output(double timeSeconds, double* out, int capacity)
{
    measureWindow(timeSeconds);
    const bool signal = m_quality > 0 && m_firstBeatTime >= 0 &&
                        m_lastBeatTime - m_firstBeatTime >= m_settings.warmUpSeconds;

    int verdict = 0;
    if (signal) {
        const Tick* then = tickAt(timeSeconds - m_settings.trendSeconds);
        // The reference must have had a signal itself and be less than two trend spans old, so a
        // pause between calls does not pass for a trend.
        if (then != nullptr && then->valid && timeSeconds - then->time < 2 * m_settings.trendSeconds) {
            const double minutes = (timeSeconds - then->time) / 60.0;
            const double slope = minutes > 0 ? (m_windowRate - then->rate) / minutes : 0.0;
            // A falling rate and rising variability both push the score up. With thresholds of 4
            // and 0.1, a rate falling by 2 a minute scores 0.5 and m_rmssd going from 40 to 42
            // adds about 0.51, so the verdict is 1. The opposite trend gives 2, anything between
            // gives 3, and 0 means no comparison was possible.
            double score = -slope / m_settings.rateSlopeThreshold;
            if (m_rmssd > 0 && then->rmssd > 0) {
                score += std::log(m_rmssd / then->rmssd) / std::log1p(m_settings.variabilityThreshold);
            }
            verdict = score >= 1.0 ? 1 : (score <= -1.0 ? 2 : 3);
        }
    }
    // Stored only after the comparison, because this slot may be the very one the reference points
    // to.
    Tick& tick = m_ticks[m_tickNext];
    tick = Tick{timeSeconds, m_windowRate, m_rmssd, signal};
    m_tickNext = (m_tickNext + 1) % TICK_CAPACITY;
    m_tickCount = std::min(m_tickCount + 1, TICK_CAPACITY);

    const double values[OUTPUT_VALUES] = {static_cast<double>(verdict), m_quality > 0 ? m_rateSmooth2 : 0.0,
                                          m_rmssd, m_breathingRate, m_quality};
    for (int i = 0; i < std::min(capacity, OUTPUT_VALUES); ++i) {
        out[i] = values[i];
    }
    // Returns the full count even when capacity cut the copy short.
    return OUTPUT_VALUES;
}

}  // namespace Corvane
