// Session sync against zindle-cloud where the device or the wire lets it down: a session that
// cannot be stored, two downloads at once, a short list, copies in the cloud and a cut reply.
#include "AccountTestSupport.h"

#include "localisation/LanguageManager.h"
#include "storage/DBaseManager.h"

#include <set>
#include <string>

using namespace Medable;
using CB = IMedableListener;
using Outcome = IMedableListener::Outcome;

namespace {

SqlConnection& database() {
    return DBaseManager::getInstance()->connection();
}

// The database refuses to grow (as on a full disk) or to be written at all (as in a folder that
// cannot be written), until lifted.
void refuseWrites(bool full) {
    if (full) {
        // Without free pages to fill first.
        ASSERT_TRUE(database().execute("VACUUM;"));
        const long long pages = database().scalarInt("PRAGMA page_count;");
        ASSERT_TRUE(database().execute("PRAGMA max_page_count=" + std::to_string(pages) + ";"));
    } else {
        ASSERT_TRUE(database().execute("PRAGMA query_only=1;"));
    }
}

void allowWrites() {
    ASSERT_TRUE(database().execute("PRAGMA query_only=0;"));
    ASSERT_TRUE(database().execute("PRAGMA max_page_count=1073741823;"));
}

long cloudTotal(CloudTestServer& cloud, const std::string& email) {
    long total = -1, distinct = -1;
    EXPECT_TRUE(cloud.sessionCounts(email, &total, &distinct));
    return total;
}

std::set<std::int64_t> localStartTimes(const std::vector<SessionData>& sessions) {
    std::set<std::int64_t> times;
    for (const auto& s : sessions) times.insert(s.startTime);
    return times;
}

}  // namespace

// A failed store is never called kept: the player hears why (its own message), the session waits in
// memory, and the retry stores it without sending the cloud a second copy. (A full disk after a
// successful upload may still take the small row without events; a folder that cannot be written
// refuses both.)
TEST_F(AccountTest, ASessionThatCannotBeStoredIsNeverCalledKept) {
    const std::string email = "sam@example.com";
    signUp(email);
    signIn(email);
    struct Case {
        const char* why;
        bool full;
        bool cloudFails;
        Outcome outcome;
        const char* key;
    };
    const Case cases[] = {
        {"a full disk, the upload failing", true, true, Outcome::DiskFull, "MEDABLE_ERR_SESSION_NOT_STORED_DISK_FULL"},
        {"a folder that cannot be written, the upload failing", false, true, Outcome::NotWritable,
         "MEDABLE_ERR_SESSION_NOT_STORED_NOT_WRITABLE"},
        {"a folder that cannot be written after a successful upload", false, false, Outcome::NotWritable,
         "MEDABLE_ERR_SESSION_NOT_STORED_NOT_WRITABLE"},
    };
    int start = 1700100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        start += 600;
        const int localBefore = localSessionCount();
        const long cloudBefore = cloudTotal(cloud, email);
        // Enough events that the kept events need pages of their own.
        const SessionData data = makeSession(start, 3000);
        refuseWrites(c.full);
        if (c.cloudFails) cloud.admin("/admin/misbehave?mode=500&count=1");
        account()->uploadSession(data);
        ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
        const auto& told = lastOf(CB::CallbackSessionUploaded);
        EXPECT_FALSE(told.success);
        EXPECT_EQ(told.outcome, c.outcome);
        EXPECT_TRUE(told.notStored());
        EXPECT_EQ(told.message, LanguageManager::GetInstance()->getStringForKey(c.key));
        EXPECT_EQ(account()->heldSessionCount(), 1u) << "held in memory";
        EXPECT_EQ(localSessionCount(), localBefore);
        EXPECT_EQ(cloudTotal(cloud, email), cloudBefore + (c.cloudFails ? 0 : 1));

        // Room again: the retry keeps it, and the cloud ends with one copy either way.
        allowWrites();
        account()->uploadSession(data);
        ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
        EXPECT_TRUE(lastOf(CB::CallbackSessionUploaded).success);
        EXPECT_EQ(lastOf(CB::CallbackSessionUploaded).outcome, Outcome::Succeeded);
        EXPECT_EQ(account()->heldSessionCount(), 0u);
        EXPECT_EQ(localSessionCount(), localBefore + 1);
        EXPECT_EQ(queuedSessionCount(), 0);
        EXPECT_EQ(cloudTotal(cloud, email), cloudBefore + 1);
    }
}

// The main menu's queue run stores what was held, so leaving the message for the menu loses nothing.
TEST_F(AccountTest, AHeldSessionIsStoredWhenTheQueueRunsAgain) {
    signUp("sid@example.com");
    signIn("sid@example.com");
    refuseWrites(false);
    cloud.admin("/admin/misbehave?mode=500&count=1");
    account()->uploadSession(makeSession(1700200000));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    ASSERT_TRUE(lastOf(CB::CallbackSessionUploaded).notStored());
    allowWrites();
    account()->uploadOfflineSessions();
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    EXPECT_TRUE(lastOf(CB::CallbackSessionUploaded).success);
    EXPECT_EQ(account()->heldSessionCount(), 0u);
    EXPECT_EQ(localSessionCount(), 1);
    EXPECT_EQ(queuedSessionCount(), 0);
}

// The history rebuilt from the cloud is whole: two full downloads asked at once (the sign-in scene
// and a database that had to start again) run as one, and a list shorter than the table adds to it
// rather than emptying it.
TEST_F(AccountTest, AFullDownloadNeverLeavesTheHistoryShort) {
    struct Case {
        const char* why;
        int inCloud;     // sessions the cloud holds
        int localOnly;   // sessions stored here that the cloud's list does not bring
        int downloads;   // full downloads asked for at once
        int expected;
    };
    const Case cases[] = {
        {"two downloads at once over three pages", 45, 0, 2, 45},
        {"a list shorter than the table", 3, 5, 1, 8},
    };
    int account_ = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string email = "dl" + std::to_string(++account_) + "@example.com";
        signUp(email);
        seedCloud(email, 1600000000, c.inCloud, "The Zindle");
        signIn(email);
        for (int i = 0; i < c.localOnly; ++i) {
            KivSession kept;
            kept.id = "local" + std::to_string(i);
            kept.startTime = 1650000000 + i * 60;
            kept.duration = 60000;
            kept.numRelaxEvents = 2;
            kept.appName = "The Zindle";
            ASSERT_TRUE(DBaseManager::getInstance()->addNewMedSession(kept));
        }
        const size_t before = listener.countOf(CB::CallbackSessionsRetrieved);
        for (int i = 0; i < c.downloads; ++i) account()->retrieveAllSessions();
        ASSERT_TRUE(waitFor(CB::CallbackSessionsRetrieved));
        EXPECT_TRUE(lastOf(CB::CallbackSessionsRetrieved).success);
        // Give a second download, if one ran, the time to finish and spoil the table.
        program->pumpUntil([] { return false; }, 1500);
        EXPECT_EQ(listener.countOf(CB::CallbackSessionsRetrieved), before + 1) << "one download, one answer";
        EXPECT_EQ(localSessionCount(), c.expected);
        account()->logoutCleanup();
        restartProgram();
    }
}

// One local row per session, whatever the cloud holds: copies in the cloud stay one row here, and a
// cut reply makes the retry ask the cloud first instead of sending another copy.
TEST_F(AccountTest, OneLocalRowPerSessionWhateverTheCloudHolds) {
    const std::string email = "uma@example.com";
    signUp(email);
    // The cloud holds three copies of one session and one of another.
    seedCloud(email, 1600000000, 3, "The Zindle", 0);
    seedCloud(email, 1600000600, 1, "The Zindle");
    signIn(email);
    account()->retrieveAllSessions();
    ASSERT_TRUE(waitFor(CB::CallbackSessionsRetrieved));
    EXPECT_EQ(localSessionCount(), 2);

    // The cloud stores the upload, then its reply is cut (Content-Length beyond the body).
    const SessionData data = makeSession(1700300000);
    cloud.admin("/admin/misbehave?mode=truncate&phase=after&count=1&scope=api&route=POST%20%2Fc_kiv_sessions");
    account()->uploadSession(data);
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    EXPECT_FALSE(lastOf(CB::CallbackSessionUploaded).success);
    const long afterCut = cloudTotal(cloud, email);
    EXPECT_EQ(afterCut, 5);
    for (int retry = 0; retry < 3; ++retry) {
        account()->uploadSession(data);
        ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
        EXPECT_TRUE(lastOf(CB::CallbackSessionUploaded).success) << "retry " << retry;
    }
    EXPECT_EQ(cloudTotal(cloud, email), afterCut) << "found in the cloud, never sent again";
    EXPECT_EQ(queuedSessionCount(), 0);
    EXPECT_EQ(localSessionCount(), 3);
    EXPECT_EQ(localStartTimes(localSessions()).size(), 3u);

    // The same after a restart: the queue asks before it sends.
    restartProgram();
    signIn(email);
    account()->uploadOfflineSessions();
    program->pumpUntil([] { return false; }, 500);
    EXPECT_EQ(cloudTotal(cloud, email), afterCut);
}

// Start times keep their 64 bits while the table is rebuilt: two queued sessions whose start times
// agree in their low 32 bits both come back queued, with their events.
TEST_F(AccountTest, QueuedSessionsSurviveARebuildWhateverTheirStartTimes) {
    const std::string email = "wes@example.com";
    signUp(email);
    seedCloud(email, 1600000000, 3, "The Zindle");
    signIn(email);
    const std::int64_t first = 4102444800;            // 2100
    const std::int64_t second = first + (1ll << 32);  // 2236: the same low 32 bits
    for (std::int64_t start : {first, second}) {
        cloud.admin("/admin/misbehave?mode=500&count=1");
        SessionData data = makeSession(0);
        data.startTime = start;
        account()->uploadSession(data);
        ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
        ASSERT_FALSE(lastOf(CB::CallbackSessionUploaded).success);
    }
    ASSERT_EQ(queuedSessionCount(), 2);
    account()->retrieveAllSessions();
    ASSERT_TRUE(waitFor(CB::CallbackSessionsRetrieved));
    EXPECT_EQ(localSessionCount(), 5);
    EXPECT_EQ(queuedSessionCount(), 2);
    for (std::int64_t start : {first, second}) {
        EXPECT_TRUE(DBaseManager::getInstance()->checkEntryAlreadyInDB(start)) << start;
        EXPECT_FALSE(DBaseManager::getInstance()->queuedEvents(start).empty()) << start;
    }
}
