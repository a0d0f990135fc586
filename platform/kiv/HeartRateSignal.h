#pragma once

#include <cstdint>
#include <random>

namespace Corvane {

// A made heart: beat-to-beat intervals with breathing's rise and fall (sinus arrhythmia), jitter,
// and now and then an ectopic beat (early, then a compensating long one). In a "relax" phase the
// rate falls and the breathing swing grows; in "stress" the rate climbs and the swing shrinks;
// "steady" holds both. The fake heart-rate strap plays it, and the analyser's tests and
// benchmark measure against the phase it was made in.
//
//   HeartRateSignal heart({.jitterMs = 5});
//   heart.setPhase(HeartRateSignal::Phase::Relax);
//   double rr = heart.nextInterval();   // ms; heart.time() is when that beat ended
class HeartRateSignal {
public:
    enum class Phase { Steady, Relax, Stress };

    struct Settings {
        double startRate = 72;            // beats a minute
        double rateChangePerMinute = 6;   // in relax (down) and stress (up)
        double minRate = 52;
        double maxRate = 110;
        double breathsPerMinute = 12;
        double swingMs = 40;              // breathing's swing of the intervals at the start
        double swingChangePerMinute = 30; // grows in relax, shrinks in stress
        double minSwingMs = 8;
        double maxSwingMs = 90;
        double jitterMs = 5;              // beat-to-beat noise (standard deviation)
        double ectopicRate = 0;           // share of beats that are ectopic
        uint32_t seed = 1;
    };

    explicit HeartRateSignal(Settings settings);

    void setPhase(Phase phase) { m_phase = phase; }
    Phase phase() const { return m_phase; }
    // The next beat's interval in milliseconds.
    double nextInterval();
    // Seconds since the first beat began, at the end of the last beat given.
    double time() const { return m_time; }
    bool lastWasEctopic() const { return m_lastEctopic; }
    double rate() const { return m_rate; }

private:
    Settings m_settings;
    Phase m_phase = Phase::Steady;
    std::mt19937 m_rng;
    std::normal_distribution<double> m_noise{0.0, 1.0};
    std::uniform_real_distribution<double> m_uniform{0.0, 1.0};
    double m_time = 0;
    double m_rate;
    double m_swing;
    double m_compensate = 0;  // the long beat owed after an early one
    bool m_lastEctopic = false;
};

}  // namespace Corvane
