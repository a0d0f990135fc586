/*
 * Checks the manager that keeps one record per sensor, adds up the sensors' momenta and turns the
 * sum into a relaxation level that fills up to 10. The tests feed verdicts through UpdateEvents
 * and then let time pass through UpdateCumulativeRelaxation, whose gain depends on the chosen
 * session length and on whether the sum counts as relax, steady or stress. Recording times come
 * from the engine clock instead, which the fixture replaces by its own `now`. The manager is a
 * singleton, released after each test so that sensors and levels don't carry over; loops inside a
 * test remove and add sensors for the same reason.
 */
#include "core/KivDataManager.h"

#include <engine/base/Clock.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class KivDataManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The source reads `now` through this fixture, so a test moves the clock just by adding
        // milliseconds to it.
        engine::Clock::setSource([this] { return now; });
        model = KivDataManager::GetInstance();
    }
    void TearDown() override
    {
        KivDataManager::ReleaseInstance();
        // The installed source points into this fixture and must be gone before the fixture is
        // destroyed.
        engine::Clock::setSource({});
    }

    // Runs whole frames of 1/60 s; answers the seconds until relaxation first reached 10.
    double framesUntilFull(double limitSeconds)
    {
        const float dt = 1.0f / 60.0f;
        // Gives up after the limit and answers -1, which no expected time comes near; a limit of
        // 300 allows 18000 frames.
        for (int frame = 1; frame <= static_cast<int>(limitSeconds * 60); ++frame) {
            model->UpdateCumulativeRelaxation(dt);
            if (model->GetCumulativeRelaxation() >= 10.0f) {
                return frame / 60.0;
            }
        }
        return -1;
    }

    void run(float seconds)
    {
        // Adding a half rounds to the nearest frame, so that a product just under 600 still runs
        // 600 frames instead of 599.
        for (int frame = 0; frame < static_cast<int>(seconds * 60.0f + 0.5f); ++frame) {
            model->UpdateCumulativeRelaxation(1.0f / 60.0f);
        }
    }

    int64_t now = 1'700'000'000'000;
    // Belongs to the singleton and is valid only until TearDown releases it.
    KivDataManager* model = nullptr;
};

TEST_F(KivDataManagerTest, BuildsTheSessionLengthTable)
{
    const auto& table = model->GetDifficulties();
    ASSERT_EQ(table.size(), 3u);
    const char* names[] = {"Short", "Normal", "Marathon"};
    // The columns are relax, stress and steady gain. The float comparison takes -0 and 0 as equal,
    // so the sign of the first stress gain isn't tested.
    const float gains[][3] = {{0.2f, -0.0f, 0.15f}, {0.15f, -0.005f, 0.05f}, {0.05f, -0.01f, 0.01f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(table[i].name, names[i]);
        EXPECT_FLOAT_EQ(table[i].relaxGain, gains[i][0]);
        EXPECT_FLOAT_EQ(table[i].stressGain, gains[i][1]);
        EXPECT_FLOAT_EQ(table[i].steadyGain, gains[i][2]);
    }
    EXPECT_EQ(model->GetDifficultyLevel(), 0);
    EXPECT_EQ(model->GetNumKivs(), 0);
}

TEST_F(KivDataManagerTest, SessionLengthsOutsideTheTableAreBroughtIn)
{
    // The nearest end of the table is used: -4 becomes 0, while 3 and 99 become 2.
    const int asked[] = {-4, 0, 1, 2, 3, 99};
    const int used[] = {0, 0, 1, 2, 2, 2};
    for (size_t i = 0; i < 6; ++i) {
        model->SetDifficultyLevel(asked[i]);
        EXPECT_EQ(model->GetDifficultyLevel(), used[i]) << asked[i];
    }
}

TEST_F(KivDataManagerTest, KeepsOneEntryPerSensor)
{
    EXPECT_EQ(model->AddKiv(4), 1);
    // The answer is the number of sensors after the call, so adding a known sensor leaves it at 1,
    // just as removing unknown sensor 5 below leaves it at 2.
    EXPECT_EQ(model->AddKiv(4), 1);
    EXPECT_EQ(model->AddKiv(9), 2);
    EXPECT_EQ(model->GetHandleForKivAtIndex(1), 9);
    EXPECT_EQ(model->RemoveKiv(5), 2);
    EXPECT_EQ(model->RemoveKiv(4), 1);
    // Removing sensor 4 moves sensor 9 from index 1 to index 0; an index doesn't identify a sensor
    // across removals.
    EXPECT_EQ(model->GetHandleForKivAtIndex(0), 9);
    EXPECT_EQ(model->GetKivDataForKivID(4), nullptr);
}

TEST_F(KivDataManagerTest, UnknownSensorsAreIgnored)
{
    model->AddKiv(1);
    model->UpdateEvents(2, StressTrendFalling);
    EXPECT_EQ(model->GetKivDataForKivID(1)->GetMomentum(), 0.0f);
    EXPECT_FALSE(model->StartRecordingForKivID(2));
    // -1 tells an unknown sensor apart from a known one that has not paused, which answers 0.
    EXPECT_EQ(model->GetAccumPauseTimeForKiv(2), -1);
    EXPECT_EQ(model->GetAccumPauseTimeForKiv(1), 0);
}

TEST_F(KivDataManagerTest, RelaxedSensorFillsInTheSessionLength)
{
    // One falling verdict gives momentum -1, so the time is 10 divided by the relax gain: 10 / 0.2
    // = 50, 10 / 0.15 = 66.67 and 10 / 0.05 = 200.
    const double expected[] = {50.0, 66.67, 200.0};
    for (int level = 0; level < 3; ++level) {
        model->ResetCumulativeRelaxation();
        model->AddKiv(1);
        model->SetDifficultyLevel(level);
        model->UpdateEvents(1, StressTrendFalling);
        EXPECT_NEAR(framesUntilFull(300), expected[level], 0.1) << level;
        // A frame at Short adds about 0.0033, far more than this comparison tolerates, so the
        // level has to stop at 10 and not overshoot.
        EXPECT_FLOAT_EQ(model->GetCumulativeRelaxation(), 10.0f);
        model->RemoveKiv(1);
    }
}

TEST_F(KivDataManagerTest, TwoRelaxedSensorsFillTwiceAsFast)
{
    model->AddKiv(1);
    model->AddKiv(2);
    model->UpdateEvents(1, StressTrendFalling);
    model->UpdateEvents(2, StressTrendFalling);
    // The momenta add up to -2, so Short fills 0.2 x 2 = 0.4 per second and needs 25 seconds.
    EXPECT_NEAR(framesUntilFull(100), 25.0, 0.1);
    EXPECT_FLOAT_EQ(model->GetStressMomentum(), -2.0f);
}

TEST_F(KivDataManagerTest, StressDrainsNoLowerThanFourFifthsOfThePeak)
{
    model->AddKiv(1);
    model->SetDifficultyLevel(2);
    model->UpdateEvents(1, StressTrendFalling);
    // At Marathon 100 seconds give 100 x 0.05 = 5, which becomes the peak for the checks below.
    run(100);
    EXPECT_NEAR(model->GetCumulativeRelaxation(), 5.0f, 0.01f);
    // The falling verdict left the momentum at -1; the first rising one brings it to 0, the second
    // to +1.
    model->UpdateEvents(1, StressTrendRising);
    model->UpdateEvents(1, StressTrendRising);  // momentum +1
    run(10);
    EXPECT_NEAR(model->GetCumulativeRelaxation(), 4.9f, 0.01f) << "falls 0.01 per second";
    // Unlimited, 200 seconds would take off another 2.0 and end at 2.9; the floor of 5 x 0.8 = 4
    // stops the fall.
    run(200);
    EXPECT_FLOAT_EQ(model->GetCumulativeRelaxation(), model->GetPeakRelaxation() * 0.8f);
    EXPECT_NEAR(model->GetCumulativeRelaxation(), 4.0f, 0.01f);

    model->SetDifficultyLevel(0);  // no stress gain at all
    const float before = model->GetCumulativeRelaxation();
    run(30);
    EXPECT_FLOAT_EQ(model->GetCumulativeRelaxation(), before);
}

// Within ±0.05 the sum counts as steady and still fills, in proportion to its size.
TEST_F(KivDataManagerTest, SmallMomentaFallInTheSteadyBand)
{
    // Verdicts, then outputs without one, each shrinking the momentum by a tenth.
    auto fading = [](std::vector<int> trends, int silent) {
        trends.insert(trends.end(), static_cast<size_t>(silent), 0);
        return trends;
    };
    // The expected gain per second is the band's gain at Short times the size of the momentum.
    struct Case {
        const char* why;
        std::vector<int> trends;
        float perSecondAtShort;
    };
    // A steady verdict lowers the momentum by 0.45, so 2, 3, 3 leaves 1 - 0.45 - 0.45 = 0.1, and
    // seven silent outputs scale that by 0.9^7 to 0.0478. A lone 3 gives -0.45, which 22 silent
    // outputs bring to -0.0443, inside the band, but 20 only to -0.0547, where the relax gain of
    // 0.2 replaces 0.15.
    const Case cases[] = {
        {"+0.048 is steady and fills", fading({2, 3, 3}, 7), 0.15f * 0.1f * 0.4782969f},
        {"-0.044 is steady too", fading({3}, 22), 0.15f * 0.45f * 0.0984771f},
        {"-0.055 is relax", fading({3}, 20), 0.2f * 0.45f * 0.1215767f},
        {"+0.1 is stress, no gain at Short", {2, 3, 3}, 0.0f},
    };
    for (const Case& c : cases) {
        // Starts each case with fresh momentum; on the first pass there is no such sensor and the
        // call changes nothing.
        model->RemoveKiv(1);
        model->AddKiv(1);
        model->ResetCumulativeRelaxation();
        for (int trend : c.trends) {
            model->UpdateEvents(1, static_cast<StressTrend>(trend));
        }
        model->UpdateCumulativeRelaxation(10.0f);
        EXPECT_NEAR(model->GetCumulativeRelaxation(), c.perSecondAtShort * 10.0f, 1e-4f) << c.why;
    }
}

// Two sensors whose momenta add up to exactly ±0.05 in float, found by search over verdict
// sequences (0 none, 1 relax, 2 stress, 3 steady): the sum lies on the band's edge and still counts
// as steady.
TEST_F(KivDataManagerTest, ASumOfExactlyPlusOrMinusAFiftiethIsInTheSteadyBand)
{
    // Each digit of the two strings is one verdict, for sensor 1 and sensor 2.
    struct Case {
        const char* first;
        const char* second;
        float sum;
    };
    const Case cases[] = {
        {"10100003203200", "103022300203003", 0.05f},
        {"130022303", "301030020200300", -0.05f},
    };
    for (const Case& c : cases) {
        model->RemoveKiv(1);
        model->RemoveKiv(2);
        model->AddKiv(1);
        model->AddKiv(2);
        model->SetDifficultyLevel(1);
        model->ResetCumulativeRelaxation();
        for (const char* t = c.first; *t; ++t) model->UpdateEvents(1, static_cast<StressTrend>(*t - '0'));
        for (const char* t = c.second; *t; ++t) model->UpdateEvents(2, static_cast<StressTrend>(*t - '0'));
        // Brings the sum up to date without letting time pass, so it can be checked before
        // anything fills.
        model->UpdateStressMomentum();
        // Compared bit for bit: a sum that is off by the smallest float step would lie beside the
        // edge and no longer test it.
        ASSERT_EQ(model->GetStressMomentum(), c.sum) << "the fixture's sum is exact";
        model->UpdateCumulativeRelaxation(100.0f);
        // Steady at Normal: 0.05 x 0.05 per second; stress would give nothing, relax 0.15 x 0.05.
        EXPECT_NEAR(model->GetCumulativeRelaxation(), 0.05f * 0.05f * 100.0f, 1e-5f) << c.sum;
    }
}

TEST_F(KivDataManagerTest, StartRecordingStampsTheSessionLength)
{
    model->AddKiv(1);
    model->AddKiv(2);
    model->SetDifficultyLevel(1);
    ASSERT_TRUE(model->StartRecordingForKivID(2));
    // Index 1 is sensor 2, the one that recorded; sensor 1 keeps 0 because the length is stamped
    // at the start of a recording, not when it is chosen.
    EXPECT_EQ(model->GetSessionDataForIndex(1)->difficulty, 1);
    EXPECT_EQ(model->GetSessionDataForIndex(0)->difficulty, 0);

    model->PauseRecording(true);
    now += 1500;
    model->PauseRecording(false);
    EXPECT_EQ(model->GetAccumPauseTimeForKiv(2), 1500);
    now += 2500;
    model->StopRecording();
    // 4000 ms passed since the start, less the 1500 ms pause.
    EXPECT_EQ(model->GetSessionDataForIndex(1)->duration, 2500);

    // Clears times and durations but keeps the sensors, so index 1 can still be read.
    model->ResetKivs();
    EXPECT_EQ(model->GetAccumPauseTimeForKiv(2), 0);
    EXPECT_EQ(model->GetSessionDataForIndex(1)->duration, 0);
}

}  // namespace
