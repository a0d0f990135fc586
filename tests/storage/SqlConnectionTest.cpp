/*
 * Tests the SQLite wrapper: how errors are recorded, how statements run, how tables are looked up
 * and which open modes may create a file. The fixture gives every test a table t holding (1,
 * 'one') and (2, NULL). A failing call returns false, an empty text or the caller's fallback, and
 * leaves a message and a count in the connection until they are cleared.
 */
#include "storage/SqlConnection.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class SqlConnectionTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        ASSERT_TRUE(db.open(path("plain.db"), SqlConnection::OpenMode::CreatePrivate));
        ASSERT_TRUE(db.execute("CREATE TABLE t(a integer, b text); INSERT INTO t VALUES (1, 'one'), (2, NULL);"));
    }
    SqlConnection db;
};

TEST_F(SqlConnectionTest, FailuresAreKeptForInspectionAndYieldNeutralValues) {
    EXPECT_FALSE(db.execute("INSERT INTO missing VALUES (1);"));
    EXPECT_NE(db.lastError().find("no such table"), std::string::npos) << db.lastError();

    SqlConnection::Statement broken = db.query("SELEC a FROM t;");
    EXPECT_TRUE(broken.hasFailed());
    EXPECT_FALSE(broken.step());
    EXPECT_EQ(broken.columnText(0), "");
    EXPECT_EQ(db.scalarInt("SELECT a FROM missing;", -7), -7);
    EXPECT_EQ(db.scalarText("SELECT b FROM missing;"), "");
    // Counts the failed insert, the broken query and the two scalar reads; stepping the broken
    // statement adds nothing.
    EXPECT_EQ(db.errorCount(), 4);

    db.clearErrors();
    EXPECT_EQ(db.scalarInt("SELECT a FROM t WHERE a=99;", -1), -1);  // no row is not an error
    EXPECT_EQ(db.scalarText("SELECT b FROM t WHERE a=2;"), "");     // NULL reads as empty
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t;"), 2);
    EXPECT_EQ(db.errorCount(), 0);
}

TEST_F(SqlConnectionTest, AFinishedStatementIsNotRunAgain) {
    SqlConnection::Statement insert = db.query("INSERT INTO t VALUES (?, ?);");
    insert.bindInt(1, 3);
    insert.bindText(2, "three");
    EXPECT_TRUE(insert.run());
    // SQLite itself restarts a finished statement on the next step, which would insert the row a
    // second time, so the wrapper has to remember that it is done.
    EXPECT_FALSE(insert.step());
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t WHERE a=3;"), 1);
}

TEST_F(SqlConnectionTest, TellsWhichTablesExist) {
    EXPECT_TRUE(db.tableExists("t"));
    EXPECT_FALSE(db.tableExists("T'; DROP TABLE t; --"));
    EXPECT_FALSE(db.tableExists("u"));
    // Asked again because the name with the quote and the DROP must be taken as plain text; t
    // still being there shows that it was.
    EXPECT_TRUE(db.tableExists("t"));
}

TEST_F(SqlConnectionTest, RefusesAnEmptyKey) {
    SqlConnection encrypted;
    ASSERT_TRUE(encrypted.open(path("enc.db"), SqlConnection::OpenMode::CreatePrivate));
    EXPECT_FALSE(encrypted.key(""));
    EXPECT_FALSE(encrypted.rekey(""));
    EXPECT_NE(encrypted.lastError().find("empty key"), std::string::npos);
}

TEST_F(SqlConnectionTest, OpenModesCreateOnlyWhenAskedAndOnlyForTheOwner) {
    SqlConnection other;
    // Both modes fail on an absent file and must not leave an empty one behind.
    EXPECT_FALSE(other.open(path("absent.db"), SqlConnection::OpenMode::ReadOnly));
    EXPECT_FALSE(other.open(path("absent.db"), SqlConnection::OpenMode::ReadWrite));
    EXPECT_FALSE(engine::FileUtils::getInstance().isFileExist(path("absent.db")));

    // Even a permissive umask leaves a new database readable by its owner alone.
    const mode_t old = umask(0);
    const bool opened = other.open(path("new.db"), SqlConnection::OpenMode::CreatePrivate);
    // Restored before the assertion, because a failed ASSERT_TRUE leaves the test at once and the
    // umask of 0 would carry over to later tests.
    umask(old);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(other.execute("CREATE TABLE x(y); INSERT INTO x VALUES (1);"));
    EXPECT_EQ(permissions("new.db"), 0600u);

    SqlConnection reader;
    ASSERT_TRUE(reader.open(path("new.db"), SqlConnection::OpenMode::ReadOnly));
    EXPECT_FALSE(reader.execute("INSERT INTO x VALUES (2);"));
    EXPECT_EQ(reader.scalarInt("SELECT count(*) FROM x;"), 1);
}

}  // namespace
