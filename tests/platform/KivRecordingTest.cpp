/*
 * Checks how KivRecording turns lines of time, held flag and output values into samples, and how
 * it words a mistake. Two tests hand text to parse directly; the others go through load, which
 * reads the same format from disk and puts the path before the message. Each test makes its own
 * recording, so no state passes between them.
 */
#include "platform/kiv/KivRecording.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(KivRecording, ReadsSamplesSkippingCommentsAndBlankLines)
{
    Corvane::KivRecording recording;
    std::string error;
    // Five lines give three samples, since the comment and the blank line yield none. The others
    // cover a CRLF ending, leading spaces, a tab between fields, a comment after the values and
    // two samples at the same time 1000, which is allowed.
    ASSERT_TRUE(recording.parse("# a recording\n\n0 1 1.0 4.2\r\n  1000\t0 -0.25   # put down\n1000 1 3 1 2\n", error))
        << error;
    const auto& samples = recording.samples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].values, (std::vector<double>{1.0, 4.2}));
    EXPECT_EQ(samples[1].timeMs, 1000);
    EXPECT_FALSE(samples[1].held);
    EXPECT_EQ(samples[1].values, (std::vector<double>{-0.25}));
    EXPECT_EQ(samples[2].values.size(), 3u);
}

TEST(KivRecording, NamesTheLineOfAMistake)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"0 1 1\nx 1 1\n", "line 2: time 'x' is not a whole number of milliseconds"},
        {"-5 1 1\n", "line 1: time '-5' is not a whole number of milliseconds"},
        {"1.5 1 1\n", "line 1: time '1.5' is not a whole number of milliseconds"},
        {"0 1 1\n\n# c\n2000 1 1\n1000 1 1\n", "line 5: time 1000 is before the previous line's 2000"},
        {"0\n", "line 1: missing the held flag (0 or 1)"},
        {"0 yes 1\n", "line 1: held flag 'yes' is not 0 or 1"},
        {"0 1\n", "line 1: no output values after the held flag"},
        {"0 1 1.0 abc\n", "line 1: value 'abc' is not a finite number"},
        {"0 1 nan\n", "line 1: value 'nan' is not a finite number"},
        {"0 1 1e999\n", "line 1: value '1e999' is not a finite number"},
        {"0 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n", "line 1: more than 16 output values"},
        {"# only a comment\n", "the recording holds no outputs"},
        {"99999999999999999999 1 1\n", "line 1: time '99999999999999999999' is not a whole number of milliseconds"},
    };
    for (const Case& c : cases) {
        Corvane::KivRecording recording;
        std::string error;
        EXPECT_FALSE(recording.parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(KivRecording, LoadNamesTheFile)
{
    const TempDir dir("kivrec");
    const std::string path = (dir / "bad.kivrec").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before load opens it.
    std::ofstream(path) << "0 1 1\n10 2 1\n";
    Corvane::KivRecording recording;
    std::string error;
    EXPECT_FALSE(recording.load(path, error));
    EXPECT_EQ(error, path + ": line 2: held flag '2' is not 0 or 1");
    EXPECT_FALSE(recording.load((dir / "missing.kivrec").string(), error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(KivRecording, ShippedExampleIsValid)
{
    Corvane::KivRecording recording;
    std::string error;
    ASSERT_TRUE(recording.load(std::string(ZINDLE_SOURCE_DIR) + "/data/recordings/calm-session.kivrec", error))
        << error;
    EXPECT_GT(recording.samples().size(), 100u);
}

}  // namespace
