// How well the skin-conductance analyser reads the device simulator's made signals, whose truth
// is known: response detection (precision, recall and F1, an onset counting when it falls within
// 1 s of a made one), agreement of the verdict with the phase the signal was made in (stress: 2,
// relax: 1), and the delay from a change of phase to the first matching verdict, at three levels
// of noise and artefacts and at the slowest, usual and fastest sample rates.
#include "SyntheticSkin.h"
#include "platform/kiv/SkinConductanceAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double PHASE_SECONDS = 60;
constexpr int PHASES = 20;
constexpr int SEEDS = 5;
constexpr double ONSET_TOLERANCE = 1.0;

struct Level {
    const char* name;
    double noise;
    double artefactsPerMinute;
};

struct Score {
    int made = 0;
    int found = 0;
    int matched = 0;
    int outputs = 0;
    int agreeing = 0;
    double delaySum = 0;
    double delayMax = 0;
    int changes = 0;

    double precision() const { return found == 0 ? 0 : double(matched) / found; }
    double recall() const { return made == 0 ? 0 : double(matched) / made; }
    double f1() const
    {
        const double p = precision();
        const double r = recall();
        return p + r == 0 ? 0 : 2 * p * r / (p + r);
    }
    double agreement() const { return outputs == 0 ? 0 : double(agreeing) / outputs; }
    double meanDelay() const { return changes == 0 ? 0 : delaySum / changes; }
};

// Each detected onset is matched to the nearest unmatched made one within the tolerance.
int matchOnsets(const std::vector<double>& made, const std::vector<double>& found)
{
    std::vector<bool> used(made.size(), false);
    int matched = 0;
    for (double onset : found) {
        int best = -1;
        double bestDistance = ONSET_TOLERANCE;
        for (size_t i = 0; i < made.size(); ++i) {
            const double distance = std::fabs(made[i] - onset);
            if (!used[i] && distance <= bestDistance) {
                best = static_cast<int>(i);
                bestDistance = distance;
            }
        }
        if (best >= 0) {
            used[static_cast<size_t>(best)] = true;
            ++matched;
        }
    }
    return matched;
}

void run(const Level& level, double rateHz, uint32_t seed, Score& score)
{
    SyntheticSkin::Settings settings;
    settings.seed = seed;
    settings.noise = level.noise;
    settings.artefactsPerMinute = level.artefactsPerMinute;
    SyntheticSkin skin(settings);
    Corvane::SkinConductanceAnalyser analyser;
    const double dt = 1.0 / rateHz;
    std::vector<double> found;
    uint64_t responses = 0;
    double phaseStart = 0;
    bool waiting = false;
    for (int phase = 0; phase < PHASES; ++phase) {
        const bool stress = phase % 2 == 1;
        skin.setPhase(stress ? SyntheticSkin::Stress : SyntheticSkin::Relax);
        const int expected = stress ? 2 : 1;
        phaseStart = skin.seconds();
        waiting = phase > 0;
        while (skin.seconds() < phaseStart + PHASE_SECONDS) {
            const double value = skin.step(dt);
            if (analyser.addSample(skin.seconds(), value)) {
                const int verdict = static_cast<int>(std::lround(analyser.output()[0]));
                ++score.outputs;
                if (verdict == expected) {
                    ++score.agreeing;
                    if (waiting) {
                        const double delay = skin.seconds() - phaseStart;
                        score.delaySum += delay;
                        score.delayMax = std::max(score.delayMax, delay);
                        ++score.changes;
                        waiting = false;
                    }
                }
            }
            if (analyser.responseCount() != responses) {
                responses = analyser.responseCount();
                found.push_back(analyser.lastResponse().onsetSeconds);
            }
        }
        if (waiting) {
            // Never matched within the phase: the whole phase counts as the delay.
            score.delaySum += PHASE_SECONDS;
            score.delayMax = std::max(score.delayMax, PHASE_SECONDS);
            ++score.changes;
        }
    }
    // Made onsets whose whole response fell on an artefact are still counted: the analyser is
    // expected to see through short artefacts.
    score.made += static_cast<int>(skin.onsets().size());
    score.found += static_cast<int>(found.size());
    score.matched += matchOnsets(skin.onsets(), found);
}

}  // namespace

int main()
{
    const Level levels[] = {{"low", 0.005, 0}, {"medium", 0.02, 1}, {"high", 0.05, 3}};
    const double rates[] = {4, 16, 64};
    std::printf("Skin-conductance analyser on made signals: %d phases of %.0f s (relax, stress, ...), "
                "%d seeds each\n",
                PHASES, PHASE_SECONDS, SEEDS);
    std::printf("%-7s %5s %6s | %6s %6s %9s %6s %6s | %9s | %10s %10s\n", "noise", "µS", "Hz", "made",
                "found", "precision", "recall", "F1", "agreement", "delay mean", "delay max");
    bool goals = true;
    for (const Level& level : levels) {
        for (double rate : rates) {
            Score score;
            for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
                run(level, rate, seed, score);
            }
            std::printf("%-7s %5.3f %6.0f | %6d %6d %9.3f %6.3f %6.3f | %9.3f | %8.1f s %8.1f s\n", level.name,
                        level.noise, rate, score.made, score.found, score.precision(), score.recall(), score.f1(),
                        score.agreement(), score.meanDelay(), score.delayMax);
            if (level.noise == levels[0].noise) {
                goals = goals && score.f1() >= 0.9 && score.agreement() >= 0.85 && score.meanDelay() <= 5.0;
            }
        }
    }
    std::printf("goals at the lowest noise (F1 >= 0.9, agreement >= 0.85, mean delay <= 5 s): %s\n",
                goals ? "met" : "NOT met");
    return goals ? 0 : 1;
}
