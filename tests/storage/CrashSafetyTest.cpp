// A process killed while it stores sessions leaves a database with every committed session whole.
#include "storage/DBaseManager.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <set>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using Medable::DBaseManager;

namespace {

const std::string kPassword = "crash test password";
constexpr int kBaseTime = 1519893000;

class CrashSafetyTest : public StorageTest {};

TEST_F(CrashSafetyTest, KillingTheWriterLosesNoCommittedSession) {
    ASSERT_TRUE(DBaseManager::getInstance()->createEncryptedDB(kPassword));
    DBaseManager::getInstance()->closeEncryptedDB();

    int reports[2];
    ASSERT_EQ(pipe(reports), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The writer: stores sessions one after another and reports each one that was committed.
        close(reports[0]);
        DBaseManager* db = DBaseManager::getInstance();
        if (!db->openAndDecrypt(kPassword)) _exit(2);
        for (int i = 0; i < 100000; ++i) {
            // Half an hour apart, so the totals span many days, weeks and months.
            if (!db->addNewMedSession(session(kBaseTime + i * 1800, 1 + i % 5, i % 3, 1, 60000 + i))) _exit(3);
            if (write(reports[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(4);
        }
        _exit(0);
    }
    close(reports[1]);

    std::set<int> committed;
    int index = 0;
    auto readReport = [&] { return read(reports[0], &index, sizeof index) == static_cast<ssize_t>(sizeof index); };
    ASSERT_TRUE(readReport());
    committed.insert(index);
    const auto first = std::chrono::steady_clock::now();
    while (committed.size() < 40 && readReport()) committed.insert(index);
    ASSERT_EQ(committed.size(), 40u);
    // Half a session's time after a report, the writer is inside its next session's statements.
    const auto perSession = (std::chrono::steady_clock::now() - first) / 39;
    std::this_thread::sleep_for(perSession / 2);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Reports already written stand for committed sessions too.
    while (readReport()) committed.insert(index);
    close(reports[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << WEXITSTATUS(status);

    DBaseManager* db = DBaseManager::getInstance();
    ASSERT_TRUE(db->openAndDecrypt(kPassword));
    const int total = db->getTotalNumSessions();
    // Sessions reported are there; at most the one in flight when the kill came is extra.
    EXPECT_GE(total, static_cast<int>(committed.size()));
    EXPECT_LE(total, static_cast<int>(committed.size()) + 1);

    int pageTotal = 0, next = 0, prev = 0;
    const std::vector<SessionData> stored = db->getLastSessionsByPage(1000, 0, pageTotal, next, prev);
    std::set<int> found;
    for (const SessionData& s : stored) {
        const int i = (s.startTime - kBaseTime) / 1800;
        EXPECT_EQ(s.duration, 60000 + i);
        EXPECT_EQ(s.numRelaxEvents, 1 + i % 5);
        EXPECT_TRUE(found.insert(i).second) << "stored twice: " << i;
    }
    for (int i : committed) EXPECT_TRUE(found.count(i)) << "lost: " << i;

    // Each session went in together with its totals, never one without the other.
    SqlConnection reader;
    ASSERT_TRUE(reader.open(path("cacheEnc.db"), SqlConnection::OpenMode::ReadOnly));
    ASSERT_TRUE(reader.key(kPassword));
    for (const char* table : {"avgdays", "avgweeks", "avgmonths"}) {
        EXPECT_EQ(reader.scalarInt(std::string("SELECT sum(numsessions) FROM ") + table + ";"), total) << table;
        EXPECT_EQ(reader.scalarInt(std::string("SELECT sum(numrelaxevents) FROM ") + table + ";"),
                  reader.scalarInt("SELECT sum(numrelaxevents) FROM sessions;"))
            << table;
    }

    // And the database takes new sessions again.
    EXPECT_TRUE(db->addNewMedSession(session(kBaseTime - 100, 1, 1, 1)));
    EXPECT_EQ(db->getTotalNumSessions(), total + 1);
}

}  // namespace
