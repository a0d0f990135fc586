/*
 * Checks the record of a single sensor. A trend moves a raw momentum limited to 2.5 either way,
 * from which the reported momentum is cut to 1 either way; this happens whether or not a recording
 * runs. Counts, data points and the duration need StartRecording first, and their times come from
 * the engine clock, which the fixture drives through `now`. The tests therefore alternate between
 * moving `now` and feeding trends or pausing.
 */
#include "core/KivData.h"

#include <engine/base/Clock.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class KivDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine::Clock::setSource([this] { return now; });
    }
    void TearDown() override { engine::Clock::setSource({}); }

    void feed(std::initializer_list<int> trends)
    {
        for (int trend : trends) {
            kiv.UpdateWithStressStatus(static_cast<StressTrend>(trend));
        }
    }

    // Milliseconds, like the pause times, data point times and duration; only startTime is in
    // whole seconds.
    int64_t now = 1'700'000'000'000;
    // Built with the fixture, before SetUp installs the clock, so a test can't rely on any time
    // taken during construction.
    KivData kiv{3};
};

TEST_F(KivDataTest, MomentumSaturatesAndNeedsThreeStressesToTurn)
{
    struct Step {
        int trend;
        float raw, momentum;
    };
    // Relax takes 1 off the raw value and stress adds 1. From the limit of -2.5 three stresses
    // give -1.5, -0.5 and 0.5, so the sign turns only at the third.
    const Step steps[] = {
        {1, -1.0f, -1.0f}, {1, -2.0f, -1.0f}, {1, -2.5f, -1.0f},  // limited at -2.5
        {2, -1.5f, -1.0f}, {2, -0.5f, -0.5f}, {2, 0.5f, 0.5f},
        {2, 1.5f, 1.0f},   {2, 2.5f, 1.0f},   {2, 2.5f, 1.0f},
    };
    for (const Step& step : steps) {
        kiv.UpdateWithStressStatus(static_cast<StressTrend>(step.trend));
        EXPECT_NEAR(kiv.GetRawMomentum(), step.raw, 1e-6f);
        EXPECT_NEAR(kiv.GetMomentum(), step.momentum, 1e-6f);
    }
}

TEST_F(KivDataTest, OutputsWithoutVerdictShrinkSteadyMomentumToZero)
{
    feed({3});
    EXPECT_NEAR(kiv.GetMomentum(), -0.45f, 1e-6f);
    // Each output without a verdict multiplies by 0.9: 0.45 becomes 0.405, then 0.3645.
    feed({0});
    EXPECT_NEAR(kiv.GetMomentum(), -0.405f, 1e-6f);
    feed({0});
    EXPECT_NEAR(kiv.GetMomentum(), -0.3645f, 1e-6f);
    // With the two above this makes 29 steps, 0.45 x 0.9^29 = 0.0212; the thirtieth would give
    // 0.0191 and is set to 0.
    for (int i = 0; i < 27; ++i) {
        feed({0});
    }
    EXPECT_NEAR(kiv.GetMomentum(), -0.0212f, 1e-4f) << "still above 0.02 after 29";
    feed({0});
    EXPECT_EQ(kiv.GetMomentum(), 0.0f) << "set to 0 once below 0.02";
}

// The analyser's trend numbers and the recorded status numbers differ: steady is 3 in, 4 out.
TEST_F(KivDataTest, TrendsMapToStatusesAndCounts)
{
    struct Case {
        int trend;
        int status;  // 0: no data point
        int relax, stress, steady;
        float momentum;
    };
    // Numbers outside 1 to 3, here 4, -1 and 1000, act like 0: nothing is counted or recorded and
    // the momentum stays put.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0.0f},      {1, 1, 1, 0, 0, -1.0f},     {2, 2, 0, 1, 0, 1.0f},
        {3, 4, 0, 0, 1, -0.45f},    {4, 0, 0, 0, 0, 0.0f},      {-1, 0, 0, 0, 0, 0.0f},
        {1000, 0, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        KivData data(1);
        data.StartRecording();
        data.UpdateWithStressStatus(static_cast<StressTrend>(c.trend));
        const SessionData* s = data.GetSessionData();
        EXPECT_EQ(s->numRelaxEvents, c.relax) << c.trend;
        EXPECT_EQ(s->numStressEvents, c.stress) << c.trend;
        EXPECT_EQ(s->numSteadyEvents, c.steady) << c.trend;
        EXPECT_NEAR(data.GetMomentum(), c.momentum, 1e-6f) << c.trend;
        ASSERT_EQ(s->dataPoints.size(), c.status == 0 ? 0u : 1u) << c.trend;
        if (c.status != 0) {
            EXPECT_EQ(s->dataPoints[0].status, c.status) << c.trend;
        }
    }
}

TEST_F(KivDataTest, NothingIsCountedOrRecordedWhileIdle)
{
    feed({1, 2, 3});
    EXPECT_EQ(kiv.GetSessionData()->numRelaxEvents, 0);
    EXPECT_TRUE(kiv.GetSessionData()->dataPoints.empty());
    // Relax and stress cancel out, -1 + 1 = 0, and the steady trend then gives -0.45.
    EXPECT_NEAR(kiv.GetMomentum(), -0.45f, 1e-6f) << "the momentum moves all the same";
}

// Times and the duration leave paused time out; counts go on inside a pause.
TEST_F(KivDataTest, PausesAreLeftOutOfTimesAndDuration)
{
    kiv.StartRecording();
    EXPECT_EQ(kiv.GetSessionData()->startTime, 1'700'000'000);
    now += 2000;
    feed({1});           // at 2000
    now += 1000;
    kiv.PauseRecording(true);  // from 3000
    now += 1000;
    kiv.PauseRecording(true);  // a second pause keeps the first start
    feed({2});           // counted, not recorded
    now += 1000;
    kiv.PauseRecording(false);  // 3000..5000 paused
    kiv.PauseRecording(false);  // resuming twice adds nothing
    // Taking the second pause as a new start would give only 1000 here.
    EXPECT_EQ(kiv.GetAccumPauseTime(), 2000);
    now += 500;
    feed({3});           // at 5500 - 2000
    now += 1500;
    kiv.StopRecording();  // at 7000 - 2000

    const SessionData* s = kiv.GetSessionData();
    EXPECT_EQ(s->numRelaxEvents, 1);
    EXPECT_EQ(s->numStressEvents, 1);
    EXPECT_EQ(s->numSteadyEvents, 1);
    // Three trends were counted but two recorded, as the stress trend fell inside the pause.
    ASSERT_EQ(s->dataPoints.size(), 2u);
    EXPECT_EQ(s->dataPoints[0].time, 2000);
    EXPECT_EQ(s->dataPoints[1].time, 3500);
    EXPECT_EQ(s->dataPoints[1].status, SessionData::KivStatusSteady);
    EXPECT_EQ(s->duration, 5000);
    EXPECT_FALSE(kiv.IsRecording());
}

TEST_F(KivDataTest, APauseOpenAtTheStopIsNotTakenOff)
{
    kiv.StartRecording();
    now += 4000;
    kiv.PauseRecording(true);
    now += 3000;
    kiv.StopRecording();
    // Only a pause closed by a resume is subtracted, so the duration is the full 4000 + 3000; the
    // stop still ends the paused state.
    EXPECT_EQ(kiv.GetSessionData()->duration, 7000);
    EXPECT_FALSE(kiv.IsPaused());
}

TEST_F(KivDataTest, StoppingASensorThatNeverRecordedChangesNothing)
{
    now += 5000;
    kiv.StopRecording();
    EXPECT_EQ(kiv.GetSessionData()->duration, 0) << "no negative or made-up duration";

    // A finished session keeps its duration when a later stop reaches every sensor again.
    kiv.StartRecording();
    now += 3000;
    kiv.StopRecording();
    now += 60000;
    // The recording has already ended, so the 60 seconds since then must not be added.
    kiv.StopRecording();
    EXPECT_EQ(kiv.GetSessionData()->duration, 3000);
    EXPECT_FALSE(kiv.IsRecording());
}

TEST_F(KivDataTest, ResetKeepsWhatOthersFilledIn)
{
    // Taken before the reset and used after it, as other holders of the pointer may do.
    SessionData* s = kiv.GetSessionData();
    kiv.StartRecording();
    feed({1, 1});
    kiv.PauseRecording(true);
    now += 1000;
    kiv.PauseRecording(false);
    s->score = 640;
    s->numSessions = 2;
    s->sessionIdMed = "5a1b";
    kiv.SetDifficulty(2);

    kiv.Reset();
    EXPECT_EQ(kiv.GetSessionData(), s) << "the record is reused";
    EXPECT_EQ(kiv.GetMomentum(), 0.0f);
    EXPECT_EQ(kiv.GetAccumPauseTime(), 0);
    EXPECT_EQ(s->duration, 0);
    EXPECT_EQ(s->numRelaxEvents, 0);
    EXPECT_EQ(s->difficulty, 0);
    EXPECT_TRUE(s->dataPoints.empty());
    // The start time survives the reset, unlike the duration, counts, data points and difficulty,
    // which are cleared.
    EXPECT_EQ(s->startTime, 1'700'000'000);
    EXPECT_EQ(s->score, 640);
    EXPECT_EQ(s->numSessions, 2);
    EXPECT_EQ(s->sessionIdMed, "5a1b");
}

}  // namespace
