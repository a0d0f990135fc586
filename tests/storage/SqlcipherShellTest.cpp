// The database file checked from outside the program, with Debian's sqlcipher shell.
#include "storage/DBaseManager.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

using Medable::DBaseManager;

namespace {

const char* const kShell = "/usr/bin/sqlcipher";
// The blanks and single quotes put the quoting of the key to the test on both sides.
const std::string kPassword = "horse 'battery' staple";
// Holds two marker values, which the search for clear text looks for one by one.
const std::string kCookie = "md.sid=SESSIONCOOKIEVALUE; md.fingerprint=FINGERPRINTVALUE";

struct ShellResult {
    // Stays -1 when the shell could not be started or did not exit normally, so a check for 0
    // fails then.
    int status = -1;
    std::string output;
};

class SqlcipherShellTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        // A skip in SetUp keeps the test body from running, so a machine without the shell reports
        // no failure.
        if (!engine::FileUtils::getInstance().isFileExist(kShell)) GTEST_SKIP() << "no sqlcipher shell";
    }

    // The shell's own key syntax: the passphrase inside a quoted text, quotes doubled.
    static std::string keyPragma(const std::string& password) {
        std::string quoted;
        // Each single quote becomes two: horse 'battery' staple is written as horse ''battery''
        // staple.
        for (char c : password) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        return "PRAGMA key='" + quoted + "';\n";
    }

    // Feeds the script to the shell through a file, so its quotes never pass through the command
    // interpreter. Error messages are merged into the output, where the tests look for them.
    ShellResult shell(const std::string& script) {
        const std::string input = path("shell-input.sql");
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the command starts.
        std::ofstream(input) << script;
        const std::string command = std::string(kShell) + " -batch " + path("cacheEnc.db") + " < " + input + " 2>&1";
        ShellResult result;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return result;
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
        // pclose waits for the shell to end and returns a wait status, from which the exit code
        // still has to be extracted.
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::remove(input.c_str());
        return result;
    }

    void writeDatabaseWithTheProgram() {
        DBaseManager* db = DBaseManager::getInstance();
        ASSERT_TRUE(db->createEncryptedDB(kPassword));
        Medable::KivSession first = session(1519893000, 7, 2, 3, 90000, 812.4, "CLOUDIDFIRSTSESSION");
        ASSERT_TRUE(db->addNewMedSession(first));
        ASSERT_TRUE(db->addNewMedSession(session(1519993000, 1, 5, 0, 45000, 120.0, "CLOUDIDSECONDSESSION")));
        db->addCookie(kCookie);
        db->addAccountName("Firstnamevalue", "Lastnamevalue");
        ASSERT_TRUE(db->openAndDecrypt(kPassword));  // the rekey on every opening rewrites the file too
        db->closeEncryptedDB();
    }
};

TEST_F(SqlcipherShellTest, TheShellReadsTheProgramsDatabaseWithThePassword) {
    writeDatabaseWithTheProgram();
    const ShellResult result =
        shell(keyPragma(kPassword) +
              "SELECT sessionIdMed, duration, starttime, numrelaxevents, numstressevents, numsteadyevents, score "
              "FROM sessions ORDER BY sessionno;\n"
              "SELECT value FROM settings WHERE key='cookie';\n"
              "SELECT vernumber FROM version;\n");
    EXPECT_EQ(result.status, 0) << result.output;
    // The first session went in as 1519893000, 7, 2, 3, 90000, 812.4 and comes back in the order
    // of the select, its score without the fraction. The exact comparison also fails on any extra
    // line the shell prints.
    EXPECT_EQ(result.output,
              "CLOUDIDFIRSTSESSION|90000|1519893000|7|2|3|812\n"
              "CLOUDIDSECONDSESSION|45000|1519993000|1|5|0|120\n" +
                  kCookie + "\n1\n");
}

TEST_F(SqlcipherShellTest, TheShellRefusesAWrongPassword) {
    writeDatabaseWithTheProgram();
    // The password without its quotes, an unrelated single letter, and the password with one blank
    // added.
    for (const std::string& wrong : {std::string("horse battery staple"), std::string("x"), kPassword + " "}) {
        const ShellResult result = shell(keyPragma(wrong) + "SELECT count(*) FROM sessions;\n");
        EXPECT_NE(result.status, 0) << wrong;
        EXPECT_NE(result.output.find("is not a database"), std::string::npos) << wrong << ": " << result.output;
        // 2 is the number of stored sessions, which a successful count would print.
        EXPECT_EQ(result.output.find("2\n"), std::string::npos) << wrong;
    }
    // Without any key the file does not read as SQLite either.
    const ShellResult unkeyed = shell("SELECT count(*) FROM sqlite_master;\n");
    EXPECT_NE(unkeyed.status, 0);
    EXPECT_NE(unkeyed.output.find("is not a database"), std::string::npos) << unkeyed.output;
}

TEST_F(SqlcipherShellTest, TheFileHoldsNoneOfItsTextInTheClear) {
    writeDatabaseWithTheProgram();
    const std::string bytes = fileBytes("cacheEnc.db");
    // fileBytes gives an empty text for a missing file, and no search would find anything in that;
    // the size check rules it out.
    ASSERT_GT(bytes.size(), 4096u);
    for (const std::string& text :
         {std::string("SQLite format 3"), std::string("CLOUDIDFIRSTSESSION"), std::string("SESSIONCOOKIEVALUE"),
          std::string("FINGERPRINTVALUE"), std::string("Firstnamevalue"), std::string("create table"),
          std::string("sessions"), std::string("avgmonths"), kPassword})
        EXPECT_EQ(bytes.find(text), std::string::npos) << text;
}

TEST_F(SqlcipherShellTest, TheProgramOpensADatabaseKeyedByTheShell) {
    const ShellResult made = shell(keyPragma(kPassword) + "create table version(vernumber integer);\n"
                                   "insert into version values (1);\n");
    ASSERT_EQ(made.status, 0) << made.output;
    DBaseManager* db = DBaseManager::getInstance();
    // The wrong password comes first, so the test also shows that a refused opening does not block
    // the right one after it.
    EXPECT_FALSE(db->openAndDecrypt("horse battery staple"));
    EXPECT_TRUE(db->openAndDecrypt(kPassword));
}

}  // namespace
