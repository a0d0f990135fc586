#include "SyntheticSkin.h"

#include <algorithm>
#include <cmath>

namespace {

// Rise and decay time constants of a response (seconds).
constexpr double RISE_TAU = 0.75;
constexpr double DECAY_TAU = 2.0;
// The shortest time between two response onsets. Closer ones overlap so much that scorers count
// them as one; the made truth would then ask for what nobody can see.
constexpr double REFRACTORY_SECONDS = 2.5;
// The tonic slope follows a change of phase with this time constant.
constexpr double SLOPE_TAU = 3.0;
constexpr double FLOOR_MICROSIEMENS = 1.0;
constexpr double CEILING_MICROSIEMENS = 30.0;
// Electrodes in the air still read a trace above zero.
constexpr double AIR_MICROSIEMENS = 0.02;

double peakTime()
{
    return std::log(DECAY_TAU / RISE_TAU) * DECAY_TAU * RISE_TAU / (DECAY_TAU - RISE_TAU);
}

}  // namespace

SyntheticSkin::SyntheticSkin(Settings settings)
    : m_settings(settings), m_rng(settings.seed), m_tonic(settings.startMicrosiemens)
{
    scheduleNextResponse();
    std::exponential_distribution<double> gap(std::max(m_settings.artefactsPerMinute, 1e-9) / 60.0);
    m_nextArtefact = gap(m_rng);
}

double SyntheticSkin::responseShape(double t)
{
    if (t <= 0) {
        return 0;
    }
    static const double tp = peakTime();
    static const double norm = 1.0 / (std::exp(-tp / DECAY_TAU) - std::exp(-tp / RISE_TAU));
    return norm * (std::exp(-t / DECAY_TAU) - std::exp(-t / RISE_TAU));
}

double SyntheticSkin::rateNow() const
{
    switch (m_phase) {
    case Stress:
        return m_settings.stressResponsesPerMinute;
    case Steady:
        return m_settings.steadyResponsesPerMinute;
    case Relax:
        break;
    }
    return m_settings.relaxResponsesPerMinute;
}

void SyntheticSkin::scheduleNextResponse()
{
    const double rate = std::max(rateNow(), 1e-9) / 60.0;
    std::exponential_distribution<double> gap(rate);
    m_nextResponse = m_time + REFRACTORY_SECONDS + gap(m_rng);
}

void SyntheticSkin::setHeld(bool held)
{
    m_held = held;
}

double SyntheticSkin::step(double dt)
{
    m_time += dt;
    const double target = m_phase == Stress  ? m_settings.stressSlopePerMinute / 60.0
                          : m_phase == Relax ? m_settings.relaxSlopePerMinute / 60.0
                                             : 0.0;
    m_velocity += (target - m_velocity) * (1 - std::exp(-dt / SLOPE_TAU));
    m_tonic = std::clamp(m_tonic + m_velocity * dt, FLOOR_MICROSIEMENS, CEILING_MICROSIEMENS);

    // A change of phase changes the pace of responses from now on.
    if (m_phase != m_scheduledFor) {
        m_scheduledFor = m_phase;
        const double lastOnset = m_onsets.empty() ? -1e9 : m_onsets.back();
        scheduleNextResponse();
        m_nextResponse = std::max(m_nextResponse - REFRACTORY_SECONDS, lastOnset + REFRACTORY_SECONDS);
    }
    if (m_time >= m_nextResponse) {
        if (m_held) {
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            // Amplitudes spread evenly on a log scale: many small responses, a few large ones.
            const double low = m_phase == Stress ? 0.1 : 0.08;
            const double high = m_phase == Stress ? 0.8 : 0.25;
            const double amplitude = low * std::pow(high / low, unit(m_rng));
            m_active.push_back({m_time, amplitude});
            m_onsets.push_back(m_time);
        }
        scheduleNextResponse();
    }

    double phasic = 0;
    for (const Active& response : m_active) {
        phasic += response.amplitude * responseShape(m_time - response.onset);
    }
    m_active.erase(std::remove_if(m_active.begin(), m_active.end(),
                                  [this](const Active& r) { return m_time - r.onset > 30.0; }),
                   m_active.end());

    if (m_settings.artefactsPerMinute > 0 && m_time >= m_nextArtefact && m_held) {
        std::uniform_real_distribution<double> size(0.5, 2.0);
        std::uniform_real_distribution<double> length(0.2, 0.8);
        m_artefactOffset = size(m_rng) * (m_rng() % 2 == 0 ? 1.0 : -0.6);
        m_artefactUntil = m_time + length(m_rng);
        m_artefactTimes.push_back({m_time, m_artefactUntil});
        std::exponential_distribution<double> gap(m_settings.artefactsPerMinute / 60.0);
        m_nextArtefact = m_artefactUntil + gap(m_rng);
    }
    if (!m_held) {
        return AIR_MICROSIEMENS + std::fabs(m_gauss(m_rng)) * 0.005;
    }
    double value = m_tonic + phasic + m_settings.noise * m_gauss(m_rng);
    if (m_time < m_artefactUntil) {
        value += m_artefactOffset;
    }
    return std::max(value, 0.0);
}
