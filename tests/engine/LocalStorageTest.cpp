/*
 * Checks a key-value store kept in an SQLite file. LocalStorage is used through static calls on
 * one open store, so the fixture closes it around each test and offers a path in a fresh temporary
 * directory; init has to come before values can be set or read. Some tests open a second SQLite
 * connection to the same file to see which locks the store holds or how it meets a foreign one,
 * and one searches the closed file's raw bytes.
 */
#include "support/TempDir.h"

#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using engine::LocalStorage;

namespace {

class LocalStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A store left open would make the init in the test succeed without opening the new path,
        // and the test would work on the old file.
        LocalStorage::close();
        path = (dir / "cacheSettings.db").string();
    }
    void TearDown() override {
        LocalStorage::close();
    }
    TempDir dir{"localstorage"};
    std::string path;
};

TEST_F(LocalStorageTest, OpensOnceAndIgnoresEmptyPaths) {
    EXPECT_FALSE(LocalStorage::init(""));
    EXPECT_FALSE(LocalStorage::isOpen());
    std::string value = "untouched";
    EXPECT_FALSE(LocalStorage::getItem("k", &value)) << "no store open: nothing exists";
    EXPECT_FALSE(LocalStorage::setItem("k", "v"));
    EXPECT_EQ(value, "untouched");

    ASSERT_TRUE(LocalStorage::init(path));
    EXPECT_TRUE(LocalStorage::init((dir / "other.db").string())) << "already open: the call changes nothing";
    EXPECT_EQ(LocalStorage::getPath(), path);
    EXPECT_FALSE(fs::exists(dir / "other.db"));
}

TEST_F(LocalStorageTest, ValuesRoundTripAndPersist) {
    ASSERT_TRUE(LocalStorage::init(path));
    // The quotes row would break SQL built by joining strings, and the last value, 100000 bytes,
    // is larger than any SQLite page.
    const std::pair<std::string, std::string> rows[] = {
        {"plain", "1"},
        {"empty", ""},
        {"quotes", "O'Brien \"the\" ; DROP TABLE data; --"},
        {"unicode", "Entspannung \xc3\xa9t\xc3\xa9"},
        {std::string(2000, 'k'), std::string(100000, 'v')},
    };
    for (const auto& [key, value] : rows) ASSERT_TRUE(LocalStorage::setItem(key, value));
    ASSERT_TRUE(LocalStorage::setItem("plain", "2")) << "set replaces";

    // Reopening makes the reads come from the file, not from the connection that wrote it.
    LocalStorage::close();
    ASSERT_TRUE(LocalStorage::init(path));
    for (const auto& [key, value] : rows) {
        // Starts non-empty so the row with an empty value proves that getItem wrote to it.
        std::string out = "x";
        ASSERT_TRUE(LocalStorage::getItem(key, &out)) << key.substr(0, 20);
        EXPECT_EQ(out, key == "plain" ? "2" : value) << key.substr(0, 20);
    }
    std::string out = "untouched";
    EXPECT_FALSE(LocalStorage::getItem("absent", &out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(LocalStorage::getItem("empty", nullptr)) << "an empty value still exists";

    EXPECT_TRUE(LocalStorage::removeItem("plain"));
    EXPECT_TRUE(LocalStorage::removeItem("plain")) << "removing an absent key is harmless";
    EXPECT_FALSE(LocalStorage::getItem("plain", &out));
}

TEST_F(LocalStorageTest, ASecondConnectionCanDropOtherTablesWhileTheStoreIsOpen) {
    ASSERT_TRUE(LocalStorage::init(path));
    ASSERT_TRUE(LocalStorage::setItem("a", "1"));
    std::string out;
    // Leaves a finished read behind: a SELECT not reset would keep a shared lock, and the DROP
    // TABLE below would fail.
    ASSERT_TRUE(LocalStorage::getItem("a", &out));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "CREATE TABLE settings(k, v); INSERT INTO settings VALUES('x', 'y');", nullptr,
                           nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "DROP TABLE settings;", nullptr, nullptr, nullptr), SQLITE_OK)
        << "the store must hold no lock between calls";
    sqlite3_close(other);

    EXPECT_TRUE(LocalStorage::setItem("b", "2"));
    EXPECT_TRUE(LocalStorage::getItem("a", &out));
    EXPECT_EQ(out, "1");
}

TEST_F(LocalStorageTest, ARemovedValueLeavesNoTraceInTheFile) {
    ASSERT_TRUE(LocalStorage::init(path));
    const std::string secret = "md.sid=s3cr3t-cookie-value-0123456789";
    ASSERT_TRUE(LocalStorage::setItem("cookie", secret));
    ASSERT_TRUE(LocalStorage::removeItem("cookie"));
    LocalStorage::close();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unreadable file would give no bytes, and the search below would then pass without proving
    // anything.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(secret), std::string::npos) << "deleted text must be overwritten, not left in free pages";
}

}  // namespace

namespace {

// getItem returns false both for an absent key and for a locked store, so the log line is what
// tells them apart.
TEST_F(LocalStorageTest, AStoreHeldByAnotherConnectionFailsLoudlyInsteadOfReadingAbsent) {
    ASSERT_TRUE(LocalStorage::init(path));
    ASSERT_TRUE(LocalStorage::setItem("MusicOn", "1"));
    // Keeps each blocked call short, as it may wait this long for the lock.
    LocalStorage::setBusyTimeoutMs(10);
    std::vector<std::string> lines;
    engine::setLogSink([&lines](const std::string& line) { lines.push_back(line); });

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // Takes the lock at once, not at the first write, so even a read is refused until the COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string value = "untouched";
    EXPECT_FALSE(LocalStorage::getItem("MusicOn", &value));
    EXPECT_EQ(value, "untouched");
    ASSERT_EQ(lines.size(), 1u) << "a busy store is said so, once per read";
    EXPECT_NE(lines[0].find("MusicOn"), std::string::npos);
    EXPECT_NE(lines[0].find("busy"), std::string::npos);
    EXPECT_FALSE(LocalStorage::removeItem("MusicOn"));
    EXPECT_EQ(lines.size(), 2u);

    ASSERT_EQ(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    lines.clear();
    EXPECT_TRUE(LocalStorage::getItem("MusicOn", &value));
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(LocalStorage::getItem("NeverSet", &value)) << "absent";
    EXPECT_TRUE(lines.empty()) << "an absent key is no failure";
    // The sink holds a reference to the local lines, so it has to go before the test returns.
    engine::setLogSink({});
    LocalStorage::setBusyTimeoutMs(2000);
}

}  // namespace
