/*
 * Reads recordings of heartbeat intervals from text, good and broken, and runs one through the
 * analysis. The first test parses short texts and compares the beats, the last time or the error
 * message. The second writes a made heart's intervals as text, parses them and counts the relax
 * verdicts among the outputs.
 */
#include "platform/kiv/HeartRateSignal.h"
#include "platform/kiv/KivRecording.h"
#include "platform/kiv/RrIntervalFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace Corvane;

TEST(RrIntervalFileTest, BothFormsAreReadAndBrokenFilesNameTheirLine)
{
    struct Case {
        const char* why;
        const char* text;
        bool ok;
        size_t beats;
        double lastTime;      // seconds, when ok
        const char* error;    // part of the message, when not
    };
    // Times count from the first row: 10.0 to 11.6 gives 1.6, and 5000 to 5800 ms gives 0.8.
    // Without a time column the intervals are added up: 800, 1000 and 1200 make 3.0. Line numbers
    // include the header.
    const Case cases[] = {
        {"one interval a line, times are their sum", "# a strap's export\n800\n\n1000\n1200\n", true, 3, 3.0, ""},
        {"CSV in seconds with a header", "time,rr\n10.0,800\n10.8,800\n11.6,810\n", true, 3, 1.6, ""},
        {"CSV in milliseconds says so in its header", "timestamp_ms;rr_ms\n5000;800\n5800;790\n", true, 2, 0.8, ""},
        {"CSV without a header, extra columns ignored", "0,800,72\n0.8,800,73\r\n", true, 2, 0.8, ""},
        {"a word for an interval", "800\nabc\n", false, 0, 0, "line 2"},
        {"a negative interval", "800\n-5\n", false, 0, 0, "not a beat"},
        {"a huge interval", "800\n99999\n", false, 0, 0, "not a beat"},
        {"time goes back", "time,rr\n2,800\n1,800\n", false, 0, 0, "line 3: time goes back"},
        {"a time stamp from the far future", "time,rr\n0,800\n9223372036854775807,800\n", false, 0, 0, "past a day"},
        {"a CSV row without its interval", "time,rr\n0,800\n1\n", false, 0, 0, "line 3"},
        {"nothing in it", "# only words\n", false, 0, 0, "no beat"},
        {"not a number at all", "nan\ninf\n", false, 0, 0, "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RrIntervalFile file;
        std::string error;
        ASSERT_EQ(file.parse(c.text, error), c.ok) << error;
        if (c.ok) {
            ASSERT_EQ(file.beats().size(), c.beats);
            EXPECT_NEAR(file.beats().back().timeSeconds, c.lastTime, 1e-9);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(RrIntervalFileTest, ARelaxingRecordingPlaysAsRelaxVerdictsWhileWorn)
{
    HeartRateSignal heart({.jitterMs = 5, .seed = 11});
    std::ostringstream text;
    while (heart.time() < 60) {
        // No times are written, so the parser has to rebuild them from the intervals.
        text << heart.nextInterval() << '\n';
    }
    heart.setPhase(HeartRateSignal::Phase::Relax);
    while (heart.time() < 150) {
        text << heart.nextInterval() << '\n';
    }
    RrIntervalFile file;
    std::string error;
    ASSERT_TRUE(file.parse(text.str(), error)) << error;
    KivRecording outputs;
    file.analyse({}, 1000, outputs);
    ASSERT_GE(outputs.samples().size(), 145u);
    int relax = 0;
    int late = 0;
    for (const auto& sample : outputs.samples()) {
        EXPECT_TRUE(sample.held);
        // The heart starts to relax at 60 s; the first 15 s after that are left out while the
        // verdict settles.
        if (sample.timeMs > 75000) {
            ++late;
            relax += sample.values[0] == 1 ? 1 : 0;
        }
    }
    EXPECT_GE(relax, late * 3 / 4);
}
