/*
 * Checks the analytics log by running sessions against a temporary directory and reading the file
 * back. Analytics, the file utilities and the clock are process-wide, so the fixture redirects the
 * last two before each test and restores them afterwards. Tests move time by changing m_now, which
 * makes the expected timestamps exact.
 */
#include "platform/analytics/Analytics.h"
#include "support/TempDir.h"

#include <engine/base/Clock.h>
#include <engine/base/FileUtils.h>

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Corvane::Analytics;

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedWritable = engine::FileUtils::getInstance().getWritablePath();
        engine::FileUtils::getInstance().setWritablePath(m_dir.path());
        engine::Clock::setSource([this] { return m_now; });
    }
    void TearDown() override {
        // The session ends while the temporary path and the test clock are still in place, so a
        // closing line cannot land in the saved directory.
        Analytics::getInstance().endSession();
        // The clock source captures this fixture and must be gone before the fixture is destroyed.
        engine::Clock::setSource(nullptr);
        engine::FileUtils::getInstance().setWritablePath(m_savedWritable);
    }
    // A file that was never created gives an empty list, the same as an empty file.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::ifstream in(m_dir / Analytics::kFileName);
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }

    TempDir m_dir{"analytics"};
    std::string m_savedWritable;
    int64_t m_now = 1700000000000;
};

// The clock starts at 1700000000000; adding 500 stamps both events ...0500, and adding 1000 more
// stamps the end ...1500. The second startSession must add no line.
TEST_F(AnalyticsTest, WritesTheSessionAndItsEventsAsJsonLines) {
    Analytics& analytics = Analytics::getInstance();
    analytics.logEvent("Splash Scene");  // before the session: lost, as the service would lose it
    analytics.startSession();
    analytics.startSession();  // a running session goes on
    m_now += 500;
    analytics.logEvent("MainMenu Scene");
    analytics.logEvent("Quote \" and \\ and \n line");
    m_now += 1000;
    analytics.endSession();
    analytics.logEvent("Options Scene");  // after the end: lost
    EXPECT_EQ(analytics.filePath(), (m_dir / Analytics::kFileName).string());
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           R"({"time":1700000000000,"type":"sessionStart"})",
                           R"({"time":1700000000500,"type":"event","name":"MainMenu Scene"})",
                           R"({"time":1700000000500,"type":"event","name":"Quote \" and \\ and \n line"})",
                           R"({"time":1700000001500,"type":"sessionEnd"})",
                       }));
    // Parsing line by line also proves that the newline inside the event name was escaped and did
    // not split the record.
    for (const std::string& line : lines()) {
        rapidjson::Document document;
        document.Parse(line.c_str());
        EXPECT_FALSE(document.HasParseError()) << line;
    }
}

// Two lines from the first session and three from the second make five, so the second start must
// not truncate the file.
TEST_F(AnalyticsTest, ASecondRunAppendsToTheSameFile) {
    Analytics& analytics = Analytics::getInstance();
    analytics.startSession();
    analytics.endSession();
    analytics.startSession();
    analytics.logEvent("Help Scene");
    analytics.endSession();
    EXPECT_EQ(lines().size(), 5u);
    EXPECT_FALSE(analytics.isSessionActive());
}

TEST_F(AnalyticsTest, AnUnwritableDirectoryLosesEventsQuietly) {
    engine::FileUtils::getInstance().setWritablePath((m_dir / "store").string());
    fs::remove_all(m_dir / "store");
    // A directory in the file's place makes opening fail even for a user who ignores permission
    // bits.
    fs::create_directories(m_dir / "store" / Analytics::kFileName);  // a folder where the file would go
    Analytics& analytics = Analytics::getInstance();
    analytics.startSession();
    analytics.logEvent("MainMenu Scene");
    // The session still counts as active, because state does not depend on the write succeeding.
    EXPECT_TRUE(analytics.isSessionActive());
    EXPECT_TRUE(fs::is_directory(m_dir / "store" / Analytics::kFileName));
}

}  // namespace
