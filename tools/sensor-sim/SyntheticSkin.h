#pragma once

#include <cstdint>
#include <random>
#include <vector>

// A made skin-conductance signal with known truth: a tonic level that drifts up under stress and
// down in relaxation, responses shaped as the difference of two exponentials (often under stress,
// rarely when relaxed), noise, and movement artefacts. Near zero while nobody holds the sensor.
//
//   SyntheticSkin skin({.seed = 3, .noise = 0.005});
//   skin.setPhase(SyntheticSkin::Stress);
//   for (...) { double microsiemens = skin.step(1.0 / 16); }
//   skin.onsets();  // when each response started
class SyntheticSkin {
public:
    enum Phase { Relax, Stress, Steady };

    struct Settings {
        uint32_t seed = 1;
        double noise = 0.005;               // µS, one standard deviation per sample
        double artefactsPerMinute = 0;      // movement artefacts
        double startMicrosiemens = 5.0;
        double stressResponsesPerMinute = 15;
        double relaxResponsesPerMinute = 0.5;
        double steadyResponsesPerMinute = 3;
        double stressSlopePerMinute = 0.8;  // µS a minute
        double relaxSlopePerMinute = -0.6;
    };

    explicit SyntheticSkin(Settings settings);

    void setPhase(Phase phase) { m_phase = phase; }
    Phase phase() const { return m_phase; }
    void setHeld(bool held);
    bool held() const { return m_held; }

    // Advances the signal by `dt` seconds and answers the conductance now.
    double step(double dt);
    double seconds() const { return m_time; }

    // The truth so far: response onsets (seconds), and the artefact intervals.
    const std::vector<double>& onsets() const { return m_onsets; }
    struct Interval {
        double from = 0;
        double to = 0;
    };
    const std::vector<Interval>& artefacts() const { return m_artefactTimes; }

    // The shape of one response of amplitude 1, `t` seconds after its onset (0 before it).
    static double responseShape(double t);

private:
    struct Active {
        double onset = 0;
        double amplitude = 0;
    };

    double rateNow() const;
    void scheduleNextResponse();

    Settings m_settings;
    std::mt19937 m_rng;
    std::normal_distribution<double> m_gauss{0.0, 1.0};
    Phase m_phase = Relax;
    Phase m_scheduledFor = Relax;
    bool m_held = true;
    double m_time = 0;
    double m_tonic = 5;
    double m_velocity = 0;  // µS a second
    double m_nextResponse = 0;
    std::vector<Active> m_active;
    std::vector<double> m_onsets;
    double m_artefactUntil = -1;
    double m_artefactOffset = 0;
    double m_nextArtefact = 0;
    std::vector<Interval> m_artefactTimes;
};
