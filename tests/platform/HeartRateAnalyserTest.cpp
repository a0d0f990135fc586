/*
 * Feeds made heartbeats to a HeartRateAnalyser and checks its verdicts, and decodes heart rate
 * measurement bytes in a table of cases. A HeartRateSignal hands out intervals and keeps its own
 * clock; play passes them on, asks for an output each second and tallies the verdict numbers in a
 * Counts. The analyser remembers earlier beats, so the order of calls matters: a steady stretch
 * comes first, and the time of the next output is carried from one play to the following one.
 * Single odd beats, lost contact and a source without intervals are tested by calling the analyser
 * directly.
 */
#include "platform/kiv/HeartRateAnalyser.h"
#include "platform/kiv/HeartRateMeasurement.h"
#include "platform/kiv/HeartRateSignal.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace Corvane;

namespace {

// Sorts the analyser's first output value: 1 is relax, 2 stress, 3 steady. Anything else, 0
// included, goes to none, so total() still covers each verdict added.
struct Counts {
    int none = 0, relax = 0, stress = 0, steady = 0;
    int total() const { return none + relax + stress + steady; }
    void add(int verdict)
    {
        (verdict == 1 ? relax : verdict == 2 ? stress : verdict == 3 ? steady : none)++;
    }
};

// Plays `seconds` of a made heart through the analyser, one output a second, and counts the
// verdicts given after `settle` seconds.
Counts play(HeartRateSignal& heart, HeartRateAnalyser& analyser, double seconds, double settle,
            double& nextOutput)
{
    Counts counts;
    const double start = heart.time();
    // The clock belongs to the made heart and moves with its intervals, so a minute plays without
    // waiting. The last beat may carry it a little past the end.
    while (heart.time() < start + seconds) {
        const double rr = heart.nextInterval();
        analyser.addInterval(rr, heart.time());
        // At 72 beats a minute the beats are about 0.83 s apart, so some pass no whole second and
        // bring no output. nextOutput belongs to the caller, which lets a second play go on from
        // there without asking for the same second twice.
        while (nextOutput <= heart.time()) {
            double out[HeartRateAnalyser::OUTPUT_VALUES];
            EXPECT_EQ(analyser.output(nextOutput, out, HeartRateAnalyser::OUTPUT_VALUES),
                      HeartRateAnalyser::OUTPUT_VALUES);
            // Settling is measured from the start of this call, not from the start of the series.
            if (nextOutput - start >= settle) {
                counts.add(static_cast<int>(out[0]));
            }
            nextOutput += 1;
        }
    }
    return counts;
}

}  // namespace

// Each made series starts with a steady minute, so the analyser has a past to compare with, then
// plays the phase under test; the verdicts after the analyser has settled must be mostly the one
// the heart was made to show.
TEST(HeartRateAnalyserTest, VerdictsFollowTheMadeHeart)
{
    struct Case {
        const char* why;
        HeartRateSignal::Phase phase;
        double ectopicRate;
        int expected;
    };
    const Case cases[] = {
        {"a steady heart is steady", HeartRateSignal::Phase::Steady, 0, 3},
        {"slowing with a growing swing is relaxing", HeartRateSignal::Phase::Relax, 0, 1},
        {"speeding up with a shrinking swing is stress", HeartRateSignal::Phase::Stress, 0, 2},
        {"ectopic beats do not turn a steady heart into stress", HeartRateSignal::Phase::Steady, 0.03, 3},
        {"ectopic beats do not hide relaxing", HeartRateSignal::Phase::Relax, 0.03, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HeartRateSignal heart({.jitterMs = 5, .ectopicRate = c.ectopicRate, .seed = 7});
        HeartRateAnalyser analyser;
        double next = 1;
        play(heart, analyser, 60, 60, next);
        heart.setPhase(c.phase);
        const Counts counts = play(heart, analyser, 60, 12, next);
        const int matching = c.expected == 1 ? counts.relax : c.expected == 2 ? counts.stress : counts.steady;
        // With 60 s played and 12 to settle, about 48 verdicts are counted and about 36 must
        // match.
        EXPECT_GE(matching, counts.total() * 3 / 4)
            << "relax " << counts.relax << " stress " << counts.stress << " steady " << counts.steady
            << " none " << counts.none;
        // Kept apart from the three-quarters bar: one second without a verdict fails the case.
        EXPECT_EQ(counts.none, 0);
    }
}

TEST(HeartRateAnalyserTest, EctopicAndArtefactBeatsAreRejectedAndARealChangeOfPaceIsNot)
{
    HeartRateAnalyser analyser;
    double t = 0;
    // Twenty beats of 800 ms, 75 a minute, set the pace against which the odd beats are judged.
    for (int i = 0; i < 20; ++i) {
        t += 0.8;
        EXPECT_TRUE(analyser.addInterval(800, t));
    }
    // The rows depend on their order, as each beat is judged after those above it. 500 and 1100
    // add up to two beats of 800, as an early beat and its pause do; 900 is 12.5 % off the pace
    // and still passes.
    const struct {
        const char* why;
        double rr;
        bool accepted;
    } beats[] = {
        {"an early beat", 500, false},
        {"its compensating pause", 1100, false},
        {"back to the pace", 805, true},
        {"no heart beats this fast", 200, false},
        {"nor this slowly", 2500, false},
        {"not a number", std::nan(""), false},
        {"a small change is a beat", 900, true},
    };
    for (const auto& beat : beats) {
        SCOPED_TRACE(beat.why);
        // The time moves on by 0.8 s whatever the interval says, so no row brings a gap with it.
        t += 0.8;
        EXPECT_EQ(analyser.addInterval(beat.rr, t), beat.accepted);
    }
    // Standing up: the pace jumps and stays; after a few beats the new pace is believed.
    int accepted = 0;
    for (int i = 0; i < 20; ++i) {
        t += 0.55;
        accepted += analyser.addInterval(550, t) ? 1 : 0;
    }
    // Up to three of the twenty may be refused while the new pace is taken in. 550 ms is about 109
    // beats a minute, hence the bound of 100 below.
    EXPECT_GE(accepted, 17);
    double out[HeartRateAnalyser::OUTPUT_VALUES];
    analyser.output(t, out, HeartRateAnalyser::OUTPUT_VALUES);
    EXPECT_GT(analyser.heartRate(), 100.0);
}

TEST(HeartRateAnalyserTest, AGapOrLostContactGivesNoVerdictAndNoQuality)
{
    HeartRateSignal heart({.jitterMs = 5, .seed = 3});
    HeartRateAnalyser analyser;
    double next = 1;
    play(heart, analyser, 40, 40, next);
    double out[HeartRateAnalyser::OUTPUT_VALUES];
    analyser.output(heart.time(), out, HeartRateAnalyser::OUTPUT_VALUES);
    EXPECT_EQ(out[0], 3);
    EXPECT_GT(out[4], 0.9);
    EXPECT_NEAR(out[1], 72, 3);
    EXPECT_NEAR(out[3], 12, 3) << "breathing rate";
    EXPECT_GT(out[2], 10) << "RMSSD";

    // The strap slips: no beat for six seconds.
    analyser.output(heart.time() + 6, out, HeartRateAnalyser::OUTPUT_VALUES);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4], 0);

    // Beats again, but the strap says it has no skin contact.
    HeartRateAnalyser touched;
    // The heart's clock already stands past 40 s, so the first beat of this play asks for some
    // forty outputs in a row before the pace of one a second returns.
    next = 1;
    play(heart, touched, 40, 40, next);
    touched.setContact(false);
    // next lies less than a second after the last beat, so the missing verdict comes from the
    // contact and not from a gap.
    touched.output(next, out, HeartRateAnalyser::OUTPUT_VALUES);
    EXPECT_EQ(out[0], 0);
}

TEST(HeartRateAnalyserTest, ARateOnlyStrapStillGivesVerdicts)
{
    HeartRateAnalyser analyser;
    double out[HeartRateAnalyser::OUTPUT_VALUES] = {};
    // Steady at 70 for a minute, then climbing a beat a minute every 6 s.
    for (int s = 1; s <= 120; ++s) {
        // Dividing by 6.0 keeps the fractions, so the rate climbs smoothly and reaches 80 at
        // second 120. The checks after the loop see the last output alone.
        const double rate = s <= 60 ? 70 : 70 + (s - 60) / 6.0;
        analyser.addRate(rate, s);
        analyser.output(s, out, HeartRateAnalyser::OUTPUT_VALUES);
    }
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[2], 0) << "no intervals, no RMSSD";
}

TEST(HeartRateMeasurementTest, ValuesAreReadAsTheProfileLaysThemOut)
{
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        bool ok;
        int rate;
        bool contactSupported, contact;
        int energy;
        std::vector<double> rrMs;
    };
    // Numbers are low byte first: 0x2c, 0x01 is 300. Intervals count 1024ths of a second, so
    // 0x0400 gives 1000 ms, 0x0200 gives 500 and 0x0300 gives 750. An energy of -1 means that the
    // field is absent.
    const Case cases[] = {
        {"8-bit rate only", {0x00, 72}, true, 72, false, false, -1, {}},
        {"16-bit rate", {0x01, 0x2c, 0x01}, true, 300, false, false, -1, {}},
        {"contact supported and detected", {0x06, 60}, true, 60, true, true, -1, {}},
        {"contact supported, not detected", {0x04, 60}, true, 60, true, false, -1, {}},
        {"contact bit without support means nothing", {0x02, 60}, true, 60, false, false, -1, {}},
        {"energy then two intervals", {0x18, 64, 0x10, 0x00, 0x00, 0x04, 0x00, 0x02}, true, 64, false, false, 16,
         {1000.0, 500.0}},
        {"16-bit rate, intervals, odd trailing byte ignored", {0x11, 70, 0, 0x00, 0x03, 0x7f}, true, 70, false,
         false, -1, {750.0}},
        {"empty", {}, false, 0, false, false, -1, {}},
        {"16-bit rate cut short", {0x01, 0x2c}, false, 0, false, false, -1, {}},
        {"energy cut short", {0x08, 60, 0x01}, false, 0, false, false, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HeartRateMeasurement m;
        ASSERT_EQ(parseHeartRateMeasurement(c.bytes.data(), c.bytes.size(), m), c.ok);
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(m.beatsPerMinute, c.rate);
        EXPECT_EQ(m.contactSupported, c.contactSupported);
        EXPECT_EQ(m.contactDetected, c.contact);
        EXPECT_EQ(m.hasEnergy, c.energy >= 0);
        if (c.energy >= 0) {
            EXPECT_EQ(m.energyKiloJoules, c.energy);
        }
        // Must hold before the loop, which indexes both lists by the expected count.
        ASSERT_EQ(m.rrCount, static_cast<int>(c.rrMs.size()));
        for (size_t i = 0; i < c.rrMs.size(); ++i) {
            EXPECT_NEAR(m.rrMs[i], c.rrMs[i], 1e-9);
        }
    }
}
