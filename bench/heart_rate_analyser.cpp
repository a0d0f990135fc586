// The heart-rate-variability analyser, measured on made hearts whose phase is known: how often its
// verdict agrees with the phase the heart was made in, at three noise levels, and how long after a
// change of phase the first matching verdict comes; then its cost per beat and its heap
// allocations per beat, beside a baseline in the same run that only sums the intervals.
#include "platform/kiv/HeartRateAnalyser.h"
#include "platform/kiv/HeartRateSignal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using Corvane::HeartRateAnalyser;
using Corvane::HeartRateSignal;
using Phase = HeartRateSignal::Phase;

namespace {

constexpr double PHASE_SECONDS = 60;
// The delay allowed before a verdict must follow a change of phase; agreement is also given for
// the outputs after it, which is what a player feels once the landscape has caught up.
constexpr double SETTLE_SECONDS = 10;

struct Score {
    long outputs = 0, agreeing = 0, settled = 0, settledAgreeing = 0;
    double delaySum = 0;
    int changes = 0, missed = 0;
};

int expected(Phase phase)
{
    return phase == Phase::Relax ? 1 : phase == Phase::Stress ? 2 : 3;
}

void playSeries(double jitterMs, double ectopicRate, uint32_t seed, Score& score)
{
    static const Phase order[] = {Phase::Steady, Phase::Relax,  Phase::Stress, Phase::Steady,
                                  Phase::Stress, Phase::Relax,  Phase::Relax,  Phase::Steady,
                                  Phase::Stress, Phase::Relax,  Phase::Steady, Phase::Stress};
    HeartRateSignal heart({.jitterMs = jitterMs, .ectopicRate = ectopicRate, .seed = seed});
    HeartRateAnalyser analyser;
    double next = 1;
    bool first = true;
    for (Phase phase : order) {
        heart.setPhase(phase);
        const double start = heart.time();
        bool matched = false;
        while (heart.time() < start + PHASE_SECONDS) {
            analyser.addInterval(heart.nextInterval(), heart.time());
            while (next <= heart.time()) {
                double out[HeartRateAnalyser::OUTPUT_VALUES];
                analyser.output(next, out, HeartRateAnalyser::OUTPUT_VALUES);
                const int verdict = static_cast<int>(out[0]);
                // The first phase only warms the analyser up.
                if (!first) {
                    ++score.outputs;
                    score.agreeing += verdict == expected(phase);
                    if (next - start >= SETTLE_SECONDS) {
                        ++score.settled;
                        score.settledAgreeing += verdict == expected(phase);
                    }
                    if (!matched && verdict == expected(phase)) {
                        matched = true;
                        score.delaySum += next - start;
                    }
                }
                next += 1;
            }
        }
        if (!first) {
            ++score.changes;
            if (!matched) {
                ++score.missed;
                score.delaySum += PHASE_SECONDS;
            }
        }
        first = false;
    }
}

}  // namespace

int main()
{
    struct Noise {
        const char* name;
        double jitterMs;
        double ectopicRate;
    };
    const Noise levels[] = {{"low (5 ms, no ectopic beats)", 5, 0},
                            {"medium (15 ms, 1% ectopic)", 15, 0.01},
                            {"high (30 ms, 3% ectopic)", 30, 0.03}};
    std::printf("verdict agreement with the made phase, 20 series of 11 phases of %.0f s each\n",
                PHASE_SECONDS);
    std::printf("%-32s %10s %16s %12s %8s\n", "noise", "agreement", "after settling", "mean delay",
                "missed");
    bool met = true;
    for (const Noise& level : levels) {
        Score score;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            playSeries(level.jitterMs, level.ectopicRate, seed, score);
        }
        const double agreement = static_cast<double>(score.agreeing) / score.outputs;
        const double settled = static_cast<double>(score.settledAgreeing) / score.settled;
        const double delay = score.delaySum / score.changes;
        std::printf("%-32s %10.3f %16.3f %10.1f s %8d\n", level.name, agreement, settled, delay, score.missed);
        if (&level == &levels[0]) {
            met = settled >= 0.85 && delay <= 10.0;
        }
    }
    std::printf("goal at the lowest noise: agreement after settling >= 0.85 and delay <= 10 s: %s\n",
                met ? "met" : "NOT met");

    // Cost per beat: a long made series, fed once to the analyser and once to a plain sum.
    HeartRateSignal heart({.jitterMs = 15, .ectopicRate = 0.01, .seed = 99});
    std::vector<double> intervals;
    std::vector<double> times;
    constexpr int BEATS = 2'000'000;
    intervals.reserve(BEATS);
    times.reserve(BEATS);
    for (int i = 0; i < BEATS; ++i) {
        intervals.push_back(heart.nextInterval());
        times.push_back(heart.time());
    }
    using Clock = std::chrono::steady_clock;
    volatile double sink = 0;
    auto t0 = Clock::now();
    double sum = 0;
    for (int i = 0; i < BEATS; ++i) {
        sum += intervals[static_cast<size_t>(i)] * 0.5 + times[static_cast<size_t>(i)];
    }
    sink = sum;
    auto t1 = Clock::now();
    HeartRateAnalyser analyser;
    const long allocationsBefore = g_allocations.load();
    double next = 1;
    for (int i = 0; i < BEATS; ++i) {
        analyser.addInterval(intervals[static_cast<size_t>(i)], times[static_cast<size_t>(i)]);
        if (times[static_cast<size_t>(i)] >= next) {
            double out[HeartRateAnalyser::OUTPUT_VALUES];
            analyser.output(next, out, HeartRateAnalyser::OUTPUT_VALUES);
            sink = sink + out[0];
            next += 1;
        }
    }
    const long allocations = g_allocations.load() - allocationsBefore;
    auto t2 = Clock::now();
    const double baselineNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / BEATS;
    const double analyserNs = std::chrono::duration<double, std::nano>(t2 - t1).count() / BEATS;
    std::printf("cost per beat, outputs once a second included: %.1f ns (baseline sum %.2f ns, ratio %.0f)\n",
                analyserNs, baselineNs, baselineNs > 0 ? analyserNs / baselineNs : 0.0);
    std::printf("heap allocations per beat: %.6f (%ld in %d beats)\n",
                static_cast<double>(allocations) / BEATS, allocations, BEATS);
    std::printf("goal: <= 1000 ns and 0 allocations a beat: %s\n",
                analyserNs <= 1000 && allocations == 0 ? "met" : "NOT met");
    (void)sink;
    return 0;
}
