/*
 * Checks that stored sessions can be written out as CSV or JSON from a data folder, a target path
 * and a password. The fixture fills a fresh encrypted database for each test and closes it again,
 * so the export has to open it by itself. The first two tests compare the same three sessions in
 * both formats, and the last one checks that a failed export leaves no file behind. The database
 * manager and the local storage are shared by the whole process, which is why the setup closes
 * them before it uses a new folder.
 */
#include "shell/app/ExportSessions.h"

#include "storage/DBaseManager.h"
#include "storage/KivSession.h"

#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The comma and the double quotes would break a password that is pasted unescaped into a statement
// or a line of text.
const std::string kPassword = "export, \"password\"";

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A player's data folder with three stored sessions, one still waiting for upload with its events.
class ExportSessionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` replaces the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/zindle-export-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The writable path has to point at the new folder before the database is created, so that
        // it is created there.
        engine::FileUtils::getInstance().setWritablePath(dir.string());
        engine::LocalStorage::close();
        auto* db = Medable::DBaseManager::getInstance();
        db->closeEncryptedDB();
        ASSERT_TRUE(db->createEncryptedDB(kPassword));
        struct Stored {
            const char* id;
            int start, duration, relax, stress, steady, difficulty;
            double score;
        };
        // Stored as middle, newest, oldest, so an export in the order of storing would fail the
        // check for oldest first.
        for (const Stored& s : {Stored{"cloud-a", 1700000000, 61000, 5, 1, 2, 1, 812},
                                Stored{"", 1800000000, 300000, 9, 0, 1, -1, 990},
                                Stored{"cloud,b", 1600000000, 45000, 1, 4, 0, 2, 120}}) {
            // The one without a cloud id waits for upload, its events kept in the database.
            const bool waiting = std::string(s.id).empty();
            Medable::KivSession session;
            session.id = s.id;
            session.startTime = s.start;
            session.duration = s.duration;
            session.numRelaxEvents = s.relax;
            session.numStressEvents = s.stress;
            session.numSteadyEvents = s.steady;
            session.difficulty = s.difficulty;
            session.score = s.score;
            if (waiting) session.events = {{1, 1200}, {2, 4000}, {3, 9000}};
            ASSERT_TRUE(db->addNewMedSession(session, waiting));
        }
        // Closed so that the export must open the database with the password it is given, and
        // can't profit from a connection already open.
        db->closeEncryptedDB();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(ExportSessionsTest, CsvHasOneRowPerSessionOldestFirstWithTheTimelineWhereKept) {
    // The rows show the conversions: start 1600000000 becomes 2020-09-13T12:26:40Z, difficulty 2
    // becomes "long", 1 "medium" and -1 an empty field. The id with a comma is quoted, and an
    // event stored as {1, 1200} is written time first, as 1200:1.
    const auto result = ExportSessions::run(dir.string(), (dir / "out.csv").string(), kPassword);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.sessions, 3);
    EXPECT_EQ(readAll(dir / "out.csv"),
              "start_time_utc,duration_ms,score,relax_events,stress_events,steady_events,session_length,cloud_id,"
              "note,events\n"
              "2020-09-13T12:26:40Z,45000,120,1,4,0,long,\"cloud,b\",,\n"
              "2023-11-14T22:13:20Z,61000,812,5,1,2,medium,cloud-a,,\n"
              "2027-01-15T08:00:00Z,300000,990,9,0,1,,,,1200:1;4000:2;9000:3\n");
}

TEST_F(ExportSessionsTest, JsonCarriesTheSameFieldsAndTheEventsAsObjects) {
    // Only the ending of the file name differs from the CSV test, and that is what selects the
    // format.
    const auto result = ExportSessions::run(dir.string(), (dir / "out.json").string(), kPassword);
    ASSERT_TRUE(result.ok) << result.error;
    rapidjson::Document document;
    document.Parse(readAll(dir / "out.json").c_str());
    ASSERT_TRUE(document.IsArray());
    ASSERT_EQ(document.Size(), 3u);
    EXPECT_STREQ(document[0]["start_time_utc"].GetString(), "2020-09-13T12:26:40Z");
    EXPECT_EQ(document[1]["score"].GetInt(), 812);
    EXPECT_STREQ(document[1]["session_length"].GetString(), "medium");
    ASSERT_EQ(document[2]["events"].Size(), 3u);
    EXPECT_EQ(document[2]["events"][1]["ms"].GetInt(), 4000);
    EXPECT_EQ(document[2]["events"][1]["kind"].GetInt(), 2);
}

TEST_F(ExportSessionsTest, NothingIsWrittenWithoutTheRightPasswordOrAKnownFileType) {
    // An empty `dataDir` stands for the fixture's own folder, so only the last case has to name
    // one.
    struct Case {
        const char* why;
        std::string password;
        std::string file;
        std::string dataDir;
    };
    const std::vector<Case> cases = {
        {"a wrong password", "not the password", "out.csv", ""},
        {"an empty password", "", "out.csv", ""},
        {"an unknown file type", kPassword, "out.txt", ""},
        {"no database there", kPassword, "out.csv", "/nonexistent-zindle-dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path out = dir / c.file;
        const auto result = ExportSessions::run(c.dataDir.empty() ? dir.string() : c.dataDir, out.string(), c.password);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_FALSE(fs::exists(out));
        // No half-written ".part" file may remain either, whichever step failed.
        EXPECT_FALSE(fs::exists(out.string() + ".part"));
    }
}

}  // namespace
