/*
 * Checks SessionData alone: the markers in a fresh record, the score computed from duration and
 * event counts, and the list of data points. The score cases share one table, and each fills a new
 * record so that no count carries over.
 */
#include "core/SessionData.h"

#include <gtest/gtest.h>

namespace {

// -1 keeps "not recorded" apart from a session that really had zero events.
TEST(SessionData, FreshRecordIsMarkedUnrecorded)
{
    const SessionData session;
    EXPECT_EQ(session.duration, -1);
    EXPECT_EQ(session.numRelaxEvents, -1);
    EXPECT_EQ(session.numStressEvents, -1);
    EXPECT_EQ(session.numSteadyEvents, -1);
    EXPECT_EQ(session.startTime, 0);
    EXPECT_EQ(session.difficulty, 0);
    EXPECT_EQ(session.score, 0);
    EXPECT_TRUE(session.sessionIdMed.empty());
    EXPECT_TRUE(session.dataPoints.empty());
}

// The score divides in floating point: integer division would give no slots for short sessions.
TEST(SessionData, ScoresFromDurationAndCounts)
{
    struct Case {
        const char* why;
        int duration, relax, stress, steady;
        float score;
    };
    // In the 34500 ms rows a relax is worth 25 and a steady a quarter of that, 6.25: 500 + 20 * 25
    // = 1000 and 500 + 4 * 6.25 = 525. Scores are held between 0 and 1000, which is why 1750
    // becomes 1000.
    const Case cases[] = {
        {"one minute, mostly relaxed", 60000, 10, 2, 4, 630.20f},
        {"no events is the middle", 60000, 0, 0, 0, 500.0f},
        {"0 ms with one relax: w = 1750 before the limit", 0, 1, 0, 0, 1000.0f},
        {"relax in every slot", 34500, 20, 0, 0, 1000.0f},
        {"stress in every slot", 34500, 0, 20, 0, 0.0f},
        {"steady counts a quarter", 34500, 0, 0, 4, 525.0f},
        {"under a second, one stress empties it", 499, 0, 1, 0, 0.0f},
        {"a negative stored duration counts as 0", -60000, 0, 0, 0, 500.0f},
        {"a negative duration of exactly -500 still scores", -500, 1, 0, 0, 1000.0f},
    };
    for (const Case& c : cases) {
        SessionData session;
        session.duration = c.duration;
        session.numRelaxEvents = c.relax;
        session.numStressEvents = c.stress;
        session.numSteadyEvents = c.steady;
        EXPECT_NEAR(session.GetScore(), c.score, 0.05f) << c.why;
    }
}

TEST(SessionData, DataPointsAreCopiedInOrderAndCleared)
{
    SessionData session;
    SessionData::DataPoint point{1200, SessionData::KivStatusRelax};
    session.AddDataPoint(point);
    point.time = 2900;
    point.status = SessionData::KivStatusSteady;
    session.AddDataPoint(point);
    // The local point is changed after it was added; if the list kept a reference, the second
    // entry would now read 0 instead of 2900.
    point.time = 0;
    ASSERT_EQ(session.dataPoints.size(), 2u);
    EXPECT_EQ(session.dataPoints[0].time, 1200);
    EXPECT_EQ(session.dataPoints[1].time, 2900);
    EXPECT_EQ(session.dataPoints[1].status, SessionData::KivStatusSteady);
    session.ClearDataPoints();
    EXPECT_TRUE(session.dataPoints.empty());
}

}  // namespace
