#include "platform/kiv/SkinConductanceAnalyser.h"

#include <algorithm>
#include <cmath>

namespace Corvane {

namespace {

// How long the skin may be gone before the sensor counts as put down: a hand shifting its grip
// breaks contact for a moment.
constexpr double RELEASE_SECONDS = 0.25;
// Smoothing of the raw signal (time constant).
constexpr double SMOOTH_SECONDS = 0.2;
// Smoothing of the tonic level.
constexpr double TONIC_SECONDS = 0.5;
// Outputs between which the tonic slope is taken.
constexpr int SLOPE_OUTPUTS = 2;
// A response rises within this from its onset; a slower climb is the tonic level.
constexpr double RISE_WINDOW_SECONDS = 2.0;
// A response climbs faster than this (µS a second) from its very start; a tonic level does not.
constexpr double ONSET_SLOPE = 0.04;
// Onset to peak takes at most this; longer is the tonic level climbing.
constexpr double MAX_RISE_SECONDS = 4.0;
// A rise that stops climbing this long has peaked.
constexpr double PLATEAU_SECONDS = 3.0;
// A reading exactly repeated this long is a stuck converter or a cut line, not skin.
constexpr double FLAT_SECONDS = 3.0;
// Jumps are allowed this much on top of the fastest skin change, for the noise of one sample.
constexpr double JUMP_TOLERANCE = 0.25;
// Readings that keep being rejected this long are a new level (electrodes moved), not a spike.
constexpr double REANCHOR_SECONDS = 1.0;
constexpr double QUALITY_SECONDS = 5.0;
constexpr double NOISE_SECONDS = 10.0;
// One response this recent, or two in the longer window, make a climbing verdict; none this
// recent lets a fall count.
constexpr double FRESH_SECONDS = 5.0;
constexpr double RECENT_SECONDS = 20.0;
constexpr double QUIET_SECONDS = 5.0;
constexpr double RATE_WINDOW_SECONDS = 60.0;
constexpr double WARM_UP_SECONDS = 3.0;
// The shape of a skin-conductance response: rise and decay time constants, the time from onset to
// peak, and how long a tail is followed.
constexpr double RISE_TAU = 0.75;
constexpr double DECAY_TAU = 2.0;
constexpr double SHAPE_PEAK_SECONDS = 1.177;
constexpr double TAIL_SECONDS = 20.0;

double follow(double dt, double tau)
{
    return dt <= 0 ? 0.0 : -std::expm1(-dt / tau);
}

}  // namespace

SkinConductanceAnalyser::SkinConductanceAnalyser(SkinConductanceAnalyserSettings settings)
    : m_settings(settings)
{
    m_settings.outputIntervalMs = std::max(m_settings.outputIntervalMs, 1);
    reset();
}

void SkinConductanceAnalyser::reset()
{
    const SkinConductanceAnalyserSettings settings = m_settings;
    *this = SkinConductanceAnalyser(Uninitialised{});
    m_settings = settings;
}

void SkinConductanceAnalyser::restartSignal(double seconds, double microsiemens)
{
    m_tracking = true;
    m_smooth = microsiemens;
    m_tonic = microsiemens;
    m_traceHead = 0;
    m_traceCount = 0;
    m_nextTraceSeconds = seconds;
    m_tonicCount = 0;
    m_tonicHead = 0;
    m_slopePerSecond = 0;
    m_rising = false;
    m_searchFrom = seconds;
    m_trackingSince = seconds;
    m_tailCount = 0;
    m_tailHead = 0;
    m_tonicTickSeconds = 0;
    m_lastValid = microsiemens;
    m_lastValidSeconds = seconds;
    m_haveValid = true;
}

bool SkinConductanceAnalyser::addSample(double seconds, double microsiemens, bool openElectrodes)
{
    if (!std::isfinite(seconds)) {
        return false;
    }
    if (!m_started || seconds < m_lastSeconds) {
        reset();
        m_started = true;
        m_lastSeconds = seconds;
        m_nextOutputSeconds = seconds + m_settings.outputIntervalMs / 1000.0;
    }
    const double dt = seconds - m_lastSeconds;
    m_lastSeconds = seconds;

    const bool contact = !openElectrodes && std::isfinite(microsiemens) && microsiemens >= m_settings.heldMicrosiemens;
    if (contact) {
        m_noContactSince = -1;
        if (!m_held) {
            m_held = true;
            m_tracking = false;  // a hand arriving is a step up, not a response
            m_haveValid = false;
            m_quality = 1;
            m_flatSeconds = 0;
            m_rejectedSince = -1;
        }
    } else {
        if (m_noContactSince < 0) {
            m_noContactSince = seconds;
        }
        if (m_held && seconds - m_noContactSince >= RELEASE_SECONDS) {
            m_held = false;
            m_tracking = false;
        }
    }

    if (contact) {
        bool valid = microsiemens <= m_settings.maxMicrosiemens;
        m_flatSeconds = microsiemens == m_lastRaw ? m_flatSeconds + dt : 0;
        m_lastRaw = microsiemens;
        const bool flat = m_flatSeconds >= FLAT_SECONDS;
        valid = valid && !flat;
        if (valid && m_tracking && m_haveValid) {
            const double allowed =
                m_settings.maxSlopeMicrosiemensPerSecond * (seconds - m_lastValidSeconds) + JUMP_TOLERANCE;
            valid = std::fabs(microsiemens - m_lastValid) <= allowed;
        }
        if (valid) {
            m_rejectedSince = -1;
            track(seconds, microsiemens, dt);
        } else if (!flat && microsiemens <= m_settings.maxMicrosiemens) {
            if (m_rejectedSince < 0) {
                m_rejectedSince = seconds;
            } else if (seconds - m_rejectedSince >= REANCHOR_SECONDS) {
                m_rejectedSince = -1;
                m_tracking = false;
                track(seconds, microsiemens, dt);
                valid = true;
            }
        }
        m_quality += ((valid ? 1.0 : 0.0) - m_quality) * follow(dt, QUALITY_SECONDS);
    }

    bool made = false;
    while (seconds >= m_nextOutputSeconds) {
        makeOutput(seconds);
        made = true;
        m_nextOutputSeconds += m_settings.outputIntervalMs / 1000.0;
        if (seconds >= m_nextOutputSeconds) {
            // A gap in the signal: one output for it, then the steady pace again.
            m_nextOutputSeconds = seconds + m_settings.outputIntervalMs / 1000.0;
        }
    }
    return made;
}

void SkinConductanceAnalyser::track(double seconds, double value, double dt)
{
    m_lastValid = value;
    m_lastValidSeconds = seconds;
    m_haveValid = true;
    if (!m_tracking) {
        restartSignal(seconds, value);
    } else {
        const double a = follow(dt, SMOOTH_SECONDS);
        m_smooth += a * (value - m_smooth);
        const double residual = std::clamp(value - m_smooth, -0.3, 0.3);
        m_noiseVariance += (residual * residual - m_noiseVariance) * follow(dt, NOISE_SECONDS);
        // The noise left in the smoothed signal, from that of the samples and the smoothing.
        m_smoothNoise = std::sqrt(m_noiseVariance * (a > 0 ? a / (2 - a) : 0));
    }
    const bool ticked = seconds >= m_nextTraceSeconds;
    if (ticked) {
        m_traceValue[m_traceHead] = m_smooth;
        m_traceSeconds[m_traceHead] = seconds;
        m_traceHead = (m_traceHead + 1) % TRACE_SIZE;
        m_traceCount = std::min(m_traceCount + 1, TRACE_SIZE);
        m_nextTraceSeconds += TRACE_STEP;
        if (m_nextTraceSeconds <= seconds) {
            m_nextTraceSeconds = seconds + TRACE_STEP;
        }
    }
    if (ticked) {
        // The tonic level is the signal less the tails of the responses found: each modelled as
        // the response shape with its amplitude, so that a decaying response is not read as the
        // level falling. Between ticks the level moves too little to matter.
        const double level = m_smooth - phasicAt(seconds);
        m_tonic += (level - m_tonic) * follow(m_tonicTickSeconds > 0 ? seconds - m_tonicTickSeconds : 0, TONIC_SECONDS);
        m_tonicTickSeconds = seconds;
    }
    detect(seconds);
}

double SkinConductanceAnalyser::phasicAt(double seconds) const
{
    double sum = 0;
    for (int i = 0; i < m_tailCount; ++i) {
        const double t = seconds - m_tails[i].onsetSeconds;
        if (t > 0 && t < TAIL_SECONDS) {
            sum += m_tails[i].amplitude * responseShape(t);
        }
    }
    return sum;
}

double SkinConductanceAnalyser::responseShape(double t)
{
    if (t <= 0) {
        return 0;
    }
    // The difference of two exponentials, scaled to peak at 1.
    static const double peak = std::log(DECAY_TAU / RISE_TAU) * DECAY_TAU * RISE_TAU / (DECAY_TAU - RISE_TAU);
    static const double scale = 1.0 / (std::exp(-peak / DECAY_TAU) - std::exp(-peak / RISE_TAU));
    return scale * (std::exp(-t / DECAY_TAU) - std::exp(-t / RISE_TAU));
}

double SkinConductanceAnalyser::minimumSince(double fromSeconds, double* atSeconds) const
{
    double lowest = m_smooth;
    double at = m_lastValidSeconds;
    for (int i = 0; i < m_traceCount; ++i) {
        const int index = (m_traceHead - 1 - i + TRACE_SIZE) % TRACE_SIZE;
        if (m_traceSeconds[index] < fromSeconds) {
            break;  // older entries are older still
        }
        if (m_traceValue[index] <= lowest) {
            lowest = m_traceValue[index];
            at = m_traceSeconds[index];
        }
    }
    if (atSeconds != nullptr) {
        *atSeconds = at;
    }
    return lowest;
}

void SkinConductanceAnalyser::detect(double seconds)
{
    const double minAmplitude = m_settings.minResponseMicrosiemens;
    if (!m_rising) {
        double onset = seconds;
        const double from = std::max(seconds - RISE_WINDOW_SECONDS, m_searchFrom);
        const double trough = minimumSince(from, &onset);
        // The window is short enough that a climbing tonic level stays below the threshold.
        const double rise = m_smooth - trough;
        if (rise >= std::max(0.6 * minAmplitude, 3 * m_smoothNoise)) {
            m_rising = true;
            // The onset is the foot of the rise: walking back from now while the signal kept
            // climbing faster than a tonic level can, not an earlier dip of a flat stretch.
            const double step = std::max(ONSET_SLOPE * TRACE_STEP, 2 * m_smoothNoise);
            double newer = m_smooth;
            for (int i = 0; i < m_traceCount; ++i) {
                const int index = (m_traceHead - 1 - i + TRACE_SIZE) % TRACE_SIZE;
                if (m_traceSeconds[index] < onset) {
                    break;
                }
                if (newer - m_traceValue[index] <= step) {
                    onset = m_traceSeconds[index];
                    break;
                }
                newer = m_traceValue[index];
            }
            m_onsetSeconds = onset;
            m_onsetValue = trough;
            m_peakValue = m_smooth;
            m_peakSeconds = seconds;
        }
        return;
    }
    if (m_smooth > m_peakValue) {
        m_peakValue = m_smooth;
        m_peakSeconds = seconds;
    }
    if (seconds - m_onsetSeconds > MAX_RISE_SECONDS) {
        // Still climbing long after the onset: the tonic level, or responses riding on one
        // another; look for the foot again in the recent signal.
        m_rising = false;
        m_searchFrom = seconds - RISE_WINDOW_SECONDS;
        return;
    }
    const double hysteresis = std::max(0.1 * minAmplitude, 3 * m_smoothNoise);
    if (m_smooth < m_peakValue - hysteresis || seconds - m_peakSeconds > PLATEAU_SECONDS) {
        m_rising = false;
        m_searchFrom = m_peakSeconds;
        if (m_peakValue - m_onsetValue >= minAmplitude && m_peakSeconds - m_onsetSeconds <= MAX_RISE_SECONDS) {
            ++m_responseCount;
            m_lastResponse = Response{m_onsetSeconds, m_peakSeconds, m_peakValue - m_onsetValue};
            // Its tail, as the shape it has: onset placed so that the modelled peak falls on
            // the peak seen.
            m_tails[m_tailHead] = Tail{m_peakSeconds - SHAPE_PEAK_SECONDS, m_peakValue - m_onsetValue};
            m_tailHead = (m_tailHead + 1) % TAILS;
            m_tailCount = std::min(m_tailCount + 1, TAILS);
            m_onsets[m_onsetHead] = m_onsetSeconds;
            m_onsetHead = (m_onsetHead + 1) % ONSET_SIZE;
            m_onsetCount = std::min(m_onsetCount + 1, ONSET_SIZE);
        }
    }
}

int SkinConductanceAnalyser::onsetsSince(double fromSeconds) const
{
    int count = 0;
    for (int i = 0; i < m_onsetCount; ++i) {
        const int index = (m_onsetHead - 1 - i + ONSET_SIZE) % ONSET_SIZE;
        if (m_onsets[index] >= fromSeconds && m_onsets[index] >= m_trackingSince) {
            ++count;
        }
    }
    return count;
}

void SkinConductanceAnalyser::makeOutput(double seconds)
{
    m_hasOutput = true;
    const double interval = m_settings.outputIntervalMs / 1000.0;
    if (!m_held || !m_tracking) {
        m_output[Verdict] = 0;  // nothing touches the electrodes: no verdict
        m_output[Tonic] = m_held ? m_lastValid : 0;
        m_output[Slope] = 0;
        m_output[ResponseRate] = 0;
        m_output[Quality] = m_held ? m_quality : 0;
        return;
    }
    m_tonicHistory[m_tonicHead] = m_tonic;
    m_tonicHead = (m_tonicHead + 1) % TONIC_SIZE;
    m_tonicCount = std::min(m_tonicCount + 1, TONIC_SIZE);
    const int back = std::min(m_tonicCount - 1, SLOPE_OUTPUTS);
    if (back > 0) {
        const double then = m_tonicHistory[(m_tonicHead - 1 - back + TONIC_SIZE) % TONIC_SIZE];
        m_slopePerSecond = (m_tonic - then) / (back * interval);
    }
    const double slopePerMinute = m_slopePerSecond * 60;
    const double tracked = seconds - m_trackingSince;
    const double rate = onsetsSince(seconds - RATE_WINDOW_SECONDS) * 60.0 /
                        std::clamp(tracked, 10.0, RATE_WINDOW_SECONDS);
    const bool responding = m_rising && m_smooth - m_onsetValue >= m_settings.minResponseMicrosiemens;
    const int fresh = onsetsSince(seconds - FRESH_SECONDS) + (responding ? 1 : 0);
    const int recent = onsetsSince(seconds - RECENT_SECONDS) + (responding ? 1 : 0);
    const double threshold = m_settings.slopeMicrosiemensPerMinute;

    int verdict = 3;
    if (tracked < WARM_UP_SECONDS || m_quality < 0.5) {
        verdict = 3;  // too little clean signal to tell
    } else if (fresh >= 1 || slopePerMinute > threshold || (recent >= 2 && slopePerMinute > -threshold)) {
        verdict = 2;
    } else if (slopePerMinute < -threshold && !m_rising && onsetsSince(seconds - QUIET_SECONDS) == 0) {
        verdict = 1;
    }
    m_output[Verdict] = verdict;
    m_output[Tonic] = m_tonic;
    m_output[Slope] = slopePerMinute;
    m_output[ResponseRate] = rate;
    m_output[Quality] = m_quality;
}

}  // namespace Corvane
