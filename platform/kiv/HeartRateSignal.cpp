/*
 * Makes beats one at a time: each interval comes from the current rate, breathing swing and noise,
 * and its length then moves the clock and drifts rate and swing for the next beat.
 */
#include "platform/kiv/HeartRateSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Corvane {

HeartRateSignal::HeartRateSignal(Settings settings)
    : m_settings(settings), m_rng(settings.seed), m_rate(settings.startRate), m_swing(settings.swingMs)
{
}

double HeartRateSignal::nextInterval()
{
    const double base = 60000.0 / m_rate;
    const double breath = std::sin(2 * std::numbers::pi * m_settings.breathsPerMinute / 60.0 * m_time);
    double interval = base + m_swing * breath + m_settings.jitterMs * m_noise(m_rng);
    m_lastEctopic = false;
    // An early beat and the one after it add up to two normal ones: from 800 ms come 520 and then
    // 1080. The owed beat comes first, so two early beats never follow each other directly.
    if (m_compensate > 0) {
        interval = m_compensate;
        m_compensate = 0;
        m_lastEctopic = true;
    } else if (m_settings.ectopicRate > 0 && m_uniform(m_rng) < m_settings.ectopicRate) {
        m_compensate = interval * 1.35;
        interval *= 0.65;
        m_lastEctopic = true;
    }
    interval = std::max(interval, 250.0);

    // Drift scales with beat length: 6 a minute over 1000 ms moves the rate by 0.1.
    const double minutes = interval / 60000.0;
    switch (m_phase) {
    case Phase::Relax:
        m_rate = std::max(m_settings.minRate, m_rate - m_settings.rateChangePerMinute * minutes);
        m_swing = std::min(m_settings.maxSwingMs, m_swing + m_settings.swingChangePerMinute * minutes);
        break;
    case Phase::Stress:
        m_rate = std::min(m_settings.maxRate, m_rate + m_settings.rateChangePerMinute * minutes);
        m_swing = std::max(m_settings.minSwingMs, m_swing - m_settings.swingChangePerMinute * minutes);
        break;
    case Phase::Steady:
        break;
    }
    m_time += interval / 1000.0;
    return interval;
}

}  // namespace Corvane
