/*
 * Replays recorded sensor outputs through KivReplaySession and checks the resulting times, event
 * counts, score and report. A recording is text with one output per line: a time in milliseconds,
 * a 1 or 0 for whether the sensor is held, then the values. The expected numbers follow from the
 * relaxation rate, which the session length sets, and from the time the menus take to open and
 * close.
 */
#include "core/KivDataManager.h"
#include "core/KivReplaySession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

namespace {

// One output a second for `seconds` seconds; "held" false inside [downFrom, downTo).
Corvane::KivRecording recordingOf(int seconds, double trend, int downFrom = -1, int downTo = -1)
{
    std::ostringstream text;
    for (int s = 0; s < seconds; ++s) {
        // With the defaults the range from -1 to -1 is empty, so the sensor is held throughout.
        // For 10 and 15 it is down at 10, 11, 12, 13 and 14 s, which makes five outputs.
        const bool held = !(s >= downFrom && s < downTo);
        text << s * 1000 << ' ' << (held ? 1 : 0) << ' ' << trend << " 4.2\n";
    }
    Corvane::KivRecording recording;
    std::string error;
    // An EXPECT, as the fatal ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(recording.parse(text.str(), error)) << error;
    return recording;
}

class KivReplaySessionTest : public ::testing::Test {
protected:
    void TearDown() override { KivDataManager::ReleaseInstance(); }
};

TEST_F(KivReplaySessionTest, ARelaxedPlayerEndsOneSecondAfterTen)
{
    KivReplaySession::Options options;
    options.difficulty = 0;
    const auto result = KivReplaySession::run(recordingOf(120, 1.0), options);
    ASSERT_TRUE(result.finished);
    // 50 s to fill at Short, from the first frame after the first output, then the 1 s wait.
    EXPECT_NEAR(result.endTime, 51.03, 0.02);
    EXPECT_NEAR(result.session.duration, 51033, 20);
    // Outputs come once a second from 0 to 51 s, and the session ends just after the last of
    // these, which makes 52.
    EXPECT_EQ(result.session.numRelaxEvents, 52);
    EXPECT_EQ(result.session.numStressEvents, 0);
    EXPECT_EQ(result.session.dataPoints.size(), 52u);
    EXPECT_EQ(result.session.difficulty, 0);
    EXPECT_FLOAT_EQ(result.score, 1000.0f);
    EXPECT_FLOAT_EQ(result.rows.back().cumulativeRelaxation, 10.0f);
    for (size_t i = 1; i < result.rows.size(); ++i) {
        EXPECT_GE(result.rows[i].cumulativeRelaxation, result.rows[i - 1].cumulativeRelaxation);
    }
}

// Putting the sensor down opens the pause menu: recording pauses at once, relaxation freezes
// until the menu has closed again (0.7 s after the sensor is picked up).
TEST_F(KivReplaySessionTest, PuttingTheSensorDownPausesAndFreezes)
{
    KivReplaySession::Options options;
    options.difficulty = 0;
    const auto held = KivReplaySession::run(recordingOf(120, 1.0), options);
    const auto paused = KivReplaySession::run(recordingOf(120, 1.0, 10, 15), options);
    ASSERT_TRUE(paused.finished);
    EXPECT_NEAR(paused.endTime - held.endTime, 5.7, 0.05) << "frozen from 10 s until the close ends at 15.7 s";
    // Of the extra 5.7 s, recording stops for 5 s and runs again during the 0.7 s in which the
    // menu closes.
    EXPECT_NEAR(paused.session.duration - held.session.duration, 700, 40) << "only the 5 s pause is left out";
    // The session ends near 56.7 s, so the outputs from 0 to 56 s make 57. Leaving out the five
    // that came while the sensor was down gives the 52 recorded points below.
    EXPECT_EQ(paused.session.numRelaxEvents, 57) << "outputs while put down are counted";
    EXPECT_EQ(paused.session.dataPoints.size(), 52u) << "but not recorded";

    bool sawOpen = false;
    for (const auto& row : paused.rows) {
        if (row.time > 11.0 && row.time < 15.0) {
            EXPECT_EQ(row.menuStatus, KivReplaySession::MenuOpen);
            sawOpen = true;
        }
    }
    // Guards against the loop passing only because no row fell between 11 and 15 s.
    EXPECT_TRUE(sawOpen);
}

TEST_F(KivReplaySessionTest, TwentySecondsOfSilenceFreezesTheSession)
{
    KivReplaySession::Options options;
    options.difficulty = 2;
    const auto result = KivReplaySession::run(recordingOf(30, 1.0), options);
    EXPECT_FALSE(result.finished);
    // The last output arrives at 29 s; the disconnect screen opens just after 49 s.
    EXPECT_NEAR(result.endTime, 49.7, 0.05);
    // At this session length relaxation grows by 0.05 a second, so 49 s give 2.45. It goes on
    // growing through the silence until the screen opens.
    EXPECT_NEAR(result.rows.back().cumulativeRelaxation, 49.0f * 0.05f, 0.02f);
    EXPECT_EQ(result.rows.back().menuStatus, KivReplaySession::MenuOpen);
    EXPECT_NEAR(result.session.duration, 49700, 40) << "the disconnect screen does not pause recording";
}

TEST_F(KivReplaySessionTest, SessionLengthChangesTheScore)
{
    // Relax and stress alternate with steady outputs: the momentum stays negative but small.
    std::ostringstream text;
    const double pattern[] = {1, 3, 3, 2, 1, 1, 0, 3};
    for (int s = 0; s < 400; ++s) {
        text << s * 1000 << " 1 " << pattern[s % 8] << "\n";
    }
    Corvane::KivRecording recording;
    std::string error;
    ASSERT_TRUE(recording.parse(text.str(), error)) << error;
    float previousEnd = 0;
    for (int level = 0; level < 3; ++level) {
        KivReplaySession::Options options;
        options.difficulty = level;
        options.frameSeconds = 0.05;
        const auto result = KivReplaySession::run(recording, options);
        ASSERT_TRUE(result.finished) << level;
        EXPECT_GT(result.endTime, previousEnd) << "a longer session length takes longer";
        previousEnd = static_cast<float>(result.endTime);
        EXPECT_GT(result.score, 500.0f);
        // A recording of pure relaxation scores 1000, so this mixed one has to stay below it.
        EXPECT_LT(result.score, 1000.0f);
    }
}

TEST_F(KivReplaySessionTest, WritesRowsThenTheSummary)
{
    KivReplaySession::Options options;
    options.difficulty = 0;
    options.reportEverySeconds = 10;
    const auto result = KivReplaySession::run(recordingOf(120, 1.0), options);
    std::ostringstream csv;
    KivReplaySession::writeCsv(result, csv);
    const std::string text = csv.str();
    EXPECT_EQ(text.rfind("time_s,cumulative_relaxation,stress_momentum,menu_status\n0.000,0.0000,0.0000,0\n", 0), 0u);
    // Short fills 0.2 a second, and filling starts only with the frame after the first output, so
    // at 10 s the value is still just under 2.
    EXPECT_NE(text.find("\n10.000,1.9"), std::string::npos) << text;
    EXPECT_NE(text.find("\nfinished,end_time_s,duration_ms,relax_events,stress_events,steady_events,score\nyes,51.0"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 8), ",1000.0\n");
}

TEST_F(KivReplaySessionTest, TimesNoSessionCouldLastAreRefusedAtOnce)
{
    struct Case {
        const char* text;
        double maxSeconds;
        const char* why;
    };
    // The limit is one day, 86400000 ms, and it applies to the time stamps and to maxSeconds
    // alike: 1e12 s is refused although that recording lasts one second.
    const Case cases[] = {
        {"0 1 2.0\n9223372036854775807 1 2.0\n", 0, "the largest time stamp"},
        {"0 1 2.0\n86400001 1 2.0\n", 0, "a day and a millisecond"},
        {"0 1 2.0\n1000 1 2.0\n", 1e12, "a limit of thirty thousand years"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Corvane::KivRecording recording;
        std::string error;
        // Parsing accepts these time stamps; it is run that refuses them, with an error and no
        // rows.
        ASSERT_TRUE(recording.parse(c.text, error)) << error;
        KivReplaySession::Options options;
        options.maxSeconds = c.maxSeconds;
        const auto begin = std::chrono::steady_clock::now();
        const auto result = KivReplaySession::run(recording, options);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5)) << "refused, not played out";
        EXPECT_NE(result.error.find("beyond"), std::string::npos) << result.error;
        EXPECT_TRUE(result.rows.empty());
    }
    // A whole day's recording is still played.
    Corvane::KivRecording day;
    std::string error;
    ASSERT_TRUE(day.parse("0 1 2.0\n86400000 1 2.0\n", error)) << error;
    KivReplaySession::Options options;
    // Exactly one day is accepted. Playing only 30 s of it keeps the test short.
    options.maxSeconds = 30;
    const auto result = KivReplaySession::run(day, options);
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_FALSE(result.rows.empty());
}

}  // namespace
