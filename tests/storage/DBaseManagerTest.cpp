/*
 * Runs the encrypted session database through its manager and compares what comes back with
 * hand-worked values. SetUp fixes the time zone and creates the database, so a test body starts
 * with an open, keyed connection in `db`. Tests write through the manager, then check through its
 * own readers or through rows(), which opens the same file a second time with the same password
 * and sees what was committed. Tests about passwords, file modes and leftover files close the
 * database first and open it again, because that is when those rules take effect. The zone is put
 * back in TearDown, so other tests in the process keep theirs.
 */
#include "storage/DBaseManager.h"

#include "StorageTestSupport.h"
#include "storage/SessionPeriods.h"
#include "storage/SettingsStore.h"
#include "storage/User.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Medable::DBaseManager;

namespace {

// A quote inside the password shows the key goes to SQLCipher as bytes, not inside SQL text.
const std::string kPassword = "s3cret 'pass' word";

class DBaseManagerTest : public StorageTest {
protected:
    // The zone has to be in place before a session is stored, since the period keys are worked out
    // from local time. A failed ASSERT here makes GoogleTest skip the test body, so the bodies can
    // use `db` without checking it; TearDown still runs.
    void SetUp() override {
        StorageTest::SetUp();
        // Period keys depend on the zone; a fixed one keeps the totals below reproducible.
        if (const char* old = std::getenv("TZ")) m_oldTz = old;
        setenv("TZ", "Europe/Paris", 1);
        // localtime_r need not look at TZ again by itself, so the C library is told of the change
        // here.
        tzset();
        db = DBaseManager::getInstance();
        ASSERT_TRUE(db->createEncryptedDB(kPassword));
    }
    void TearDown() override {
        // SetUp leaves m_oldTz empty when TZ was not set. The variable is then removed, because an
        // empty TZ is a different setting from no TZ.
        if (m_oldTz.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_oldTz.c_str(), 1);
        tzset();
        StorageTest::TearDown();
    }

    // Reads the database through a connection of its own, as nothing in the manager reads totals.
    std::vector<std::vector<long long>> rows(const std::string& sql) {
        // A fresh connection for each call reads from the file, so a value the manager merely
        // remembers cannot satisfy a check. EXPECT is used because ASSERT returns without a value
        // and does not compile in a function that returns one.
        SqlConnection reader;
        EXPECT_TRUE(reader.open(path("cacheEnc.db"), SqlConnection::OpenMode::ReadOnly));
        // SQLCipher needs the key before the first statement that reads the file; a query made
        // earlier would fail.
        EXPECT_TRUE(reader.key(kPassword));
        std::vector<std::vector<long long>> result;
        SqlConnection::Statement statement = reader.query(sql);
        while (statement.step()) {
            std::vector<long long> row;
            // Columns are read as whole numbers, so queries must ask for numbers. That is why a
            // test below selects `sessiondata IS NULL` instead of the column itself.
            for (int c = 0; c < statement.columnCount(); ++c) row.push_back(statement.columnInt(c));
            result.push_back(row);
        }
        // step() returns false both at the end of the rows and on an error. Without this check a
        // failed query would pass for an empty result.
        EXPECT_FALSE(statement.hasFailed()) << reader.lastError();
        return result;
    }

    // Set in SetUp from getInstance() and not owned: the fixture never deletes it.
    DBaseManager* db = nullptr;
    std::string m_oldTz;
};

// The query counts six tables by name, so further ones, such as the queuedevents table used near
// the end, do not change the answer.
TEST_F(DBaseManagerTest, CreatesTheSixTablesAndOneVersionRowInAPrivateFile) {
    EXPECT_EQ(rows("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                   "('version','sessions','avgdays','avgweeks','avgmonths','settings');"),
              (std::vector<std::vector<long long>>{{6}}));
    EXPECT_EQ(rows("SELECT vernumber FROM version;"), (std::vector<std::vector<long long>>{{1}}));
    // Octal 0600 lets the owner read and write and gives group and others nothing.
    EXPECT_EQ(permissions("cacheEnc.db"), 0600u);

    // Creating again over the same file adds no second version row.
    EXPECT_TRUE(db->createEncryptedDB(kPassword));
    EXPECT_EQ(rows("SELECT count(*) FROM version;"), (std::vector<std::vector<long long>>{{1}}));
}

// A session needs a positive duration and at least one positive event count. The last case sits
// right on the edge, with one relax event and a duration of 1.
TEST_F(DBaseManagerTest, StoresOnlySessionsWithEventsAndADuration) {
    struct Case {
        const char* why;
        Medable::KivSession session;
        bool stored;
    };
    const Case cases[] = {
        {"all three counts 0", session(1000, 0, 0, 0), false},
        {"duration 0", session(1001, 3, 1, 1, 0), false},
        {"negative duration", session(1002, 3, 1, 1, -5), false},
        {"a fresh record's -1 counts and duration", session(1003, -1, -1, -1, -1), false},
        {"one steady event only", session(1004, 0, 0, 1), true},
        {"one relax event", session(1005, 1, 0, 0, 1), true},
    };
    // The expected row count so far. Comparing it after each case shows at once which session was
    // wrongly kept or dropped: it stays 0 through the four refused ones, then goes to 1 and 2.
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(db->addNewMedSession(c.session), c.stored);
        if (c.stored) ++stored;
        EXPECT_EQ(db->getTotalNumSessions(), stored);
    }
    // The rejected ones left the totals alone: only the two stored sessions are summed.
    EXPECT_EQ(rows("SELECT sum(numsessions) FROM avgdays;"), (std::vector<std::vector<long long>>{{2}}));
}

TEST_F(DBaseManagerTest, StoresTheRowAsGiven) {
    ASSERT_TRUE(db->addNewMedSession(session(1522527300, 7, 2, 3, 123456, 99.9, "abc")));
    // One row per session, its start time: a copy (from the cloud, or sent twice) is not stored
    // again, and the totals count it once.
    EXPECT_EQ(db->storeSession(session(1522527300, 7, 2, 3, 123456, 99.9, "abc"), false),
              Medable::StoreOutcome::AlreadyStored);
    // This copy differs in counts, duration, score and id and shares just the start time, so it is
    // the start time alone that makes it a duplicate.
    EXPECT_EQ(db->storeSession(session(1522527300, 1, 0, 0, 5000, 10, "other"), true),
              Medable::StoreOutcome::AlreadyStored);
    // The row is still the first one: duration 123456, counts 7, 2 and 3, and score 99 from 99.9.
    // requiresUpload stays 0 although the refused copy asked for upload, so a duplicate must not
    // alter the stored row.
    EXPECT_EQ(rows("SELECT sessionno, duration, starttime, numrelaxevents, numstressevents, numsteadyevents, "
                   "longestTimeBetweenStress, score, requiresUpload, sessiondata IS NULL FROM sessions;"),
              (std::vector<std::vector<long long>>{{1, 123456, 1522527300, 7, 2, 3, 0, 99, 0, 1}}));
    EXPECT_EQ(rows("SELECT sum(numsessions) FROM avgdays;"), (std::vector<std::vector<long long>>{{1}}));
}

TEST_F(DBaseManagerTest, StoresTheScoreWithoutItsFraction) {
    const struct {
        double score;
        long long stored;
    } cases[] = {{99.9, 99}, {0.99, 0}, {1000.0, 1000}, {500.5, 500}, {-0.5, 0}, {-3.7, -3}};
    int start = 2000;
    for (const auto& c : cases) {
        ASSERT_TRUE(db->addNewMedSession(session(start, 1, 1, 1, 60000, c.score)));
        EXPECT_EQ(rows("SELECT score FROM sessions WHERE starttime=" + std::to_string(start) + ";"),
                  (std::vector<std::vector<long long>>{{c.stored}}))
            << c.score;
        // A start time can be stored once, so each score needs its own; with the same one the
        // second store would be refused as a duplicate.
        ++start;
    }
}

TEST_F(DBaseManagerTest, TotalsSumEachDayWeekAndMonth) {
    // Thu 1 Mar 2018 09:30 and 18:00 (one day); Sat 3 Mar (same week); Sat 31 Mar (same month only).
    ASSERT_TRUE(db->addNewMedSession(session(1519893000, 5, 2, 1)));
    ASSERT_TRUE(db->addNewMedSession(session(1519923600, 3, 4, 2)));
    ASSERT_TRUE(db->addNewMedSession(session(1520067600, 1, 1, 1)));
    ASSERT_TRUE(db->addNewMedSession(session(1522527300, 10, 0, 0)));

    // Taken from the same function that makes day keys, so the day check is about the sums. The
    // week and month checks further down compare with literal keys and would also catch a changed
    // key.
    const long long thursday = SessionPeriods::getStartOfDay(1519893000);
    // Columns: dateindex, relax, stress, steady, longest, numsessions.
    const auto days = rows("SELECT * FROM avgdays ORDER BY dateindex;");
    // The days are 1, 3 and 31 March. The first row adds the two Thursday sessions: relax 5 + 3 =
    // 8, stress 2 + 4 = 6, steady 1 + 2 = 3, from 2 sessions.
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0], (std::vector<long long>{thursday, 8, 6, 3, 0, 2}));

    const auto weeks = rows("SELECT * FROM avgweeks ORDER BY dateindex;");
    ASSERT_EQ(weeks.size(), 2u);
    // The key is Monday 26 February 2018, 01:01:01 in Paris, so it holds only under the zone set
    // in SetUp. Saturday's session adds 1 to each count of the Thursday sums, giving 9, 7 and 4
    // from 3 sessions; 31 March falls in the second week row.
    EXPECT_EQ(weeks[0], (std::vector<long long>{1519603261, 9, 7, 4, 0, 3}));

    // 1 and 31 March share one month row, across the change to summer time.
    EXPECT_EQ(rows("SELECT * FROM avgmonths;"),
              (std::vector<std::vector<long long>>{{1519776061, 19, 7, 4, 0, 4}}));
}

// 7 and 25 share no factor, so (i * 7) % 25 takes each value from 0 to 24 once. The start times
// are therefore 10000 to 12400 in steps of 100, without duplicates that would be refused.
TEST_F(DBaseManagerTest, PagesNewestFirstByStartTime) {
    // Inserted out of order, so that start time and not insertion decides.
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(db->addNewMedSession(session(10000 + ((i * 7) % 25) * 100, i + 1, 2, 3)));

    int total = 0, next = 0, prev = 0;
    // Pages count from 0. The total, next and previous page come back through the last three
    // arguments, with -1 where there is no such page. Page 0 holds 12400 down to 11500.
    std::vector<SessionData> page = db->getLastSessionsByPage(10, 0, total, next, prev);
    ASSERT_EQ(page.size(), 10u);
    EXPECT_EQ(page.front().startTime, 12400);
    EXPECT_EQ(page.back().startTime, 11500);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(prev, -1);
    EXPECT_EQ(total, 25);

    page = db->getLastSessionsByPage(10, 1, total, next, prev);
    ASSERT_EQ(page.size(), 10u);
    EXPECT_EQ(page.front().startTime, 11400);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(prev, 0);

    page = db->getLastSessionsByPage(10, 2, total, next, prev);
    // 25 rows in pages of 10 leave five for page 2, 10400 down to 10000. The total stays 25, since
    // it counts the whole table and not the page.
    ASSERT_EQ(page.size(), 5u);
    EXPECT_EQ(page.back().startTime, 10000);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(prev, 1);
    EXPECT_EQ(total, 25);

    // A page past the end is an empty result, not an error.
    page = db->getLastSessionsByPage(10, 3, total, next, prev);
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(db->checkNumSessionsForPage(10, 2), 5);
}

// Walks every page of `pageSize` from the newest; each page's relax counts (the rows' identities
// here) and whether a next page was announced.
std::vector<std::vector<int>> walkPages(DBaseManager* db, int pageSize, std::vector<int>* nexts) {
    std::vector<std::vector<int>> pages;
    int total = 0, next = 0, prev = 0;
    // The limit of 50 keeps the walk finite should the end never be announced. It must stay above
    // the page count of the callers, whose longest walk is 6 pages.
    for (int page = 0; page < 50; ++page) {
        std::vector<int> ids;
        for (const SessionData& s : db->getLastSessionsByPage(pageSize, page, total, next, prev))
            ids.push_back(s.numRelaxEvents);
        // Recorded before the loop can stop, so the list has one entry per page and ends with the
        // -1 of the last one.
        nexts->push_back(next);
        pages.push_back(ids);
        if (next == -1) break;
    }
    return pages;
}

TEST_F(DBaseManagerTest, PagesHoldEveryRowOnceInAnyPageSizeAndFollowNewRows) {
    // Stored out of order; a row's relax count is its identity.
    auto startOf = [](int i) { return 20000 + ((i * 7) % 23) * 100; };
    for (int i = 0; i < 23; ++i) ASSERT_TRUE(db->addNewMedSession(session(startOf(i), i + 1, 2, 3)));
    std::vector<std::pair<int, int>> byStart;
    for (int i = 0; i < 23; ++i) byStart.push_back({startOf(i), i + 1});
    // Sorting through reverse iterators puts the largest start time first, which is the order the
    // pages should have.
    std::sort(byStart.rbegin(), byStart.rend());
    std::vector<int> newestFirst;
    for (const auto& [start, id] : byStart) newestFirst.push_back(id);
    struct Case {
        int pageSize;
        std::vector<int> sizes;  // rows of each page
    };
    // The sizes in each case add up to 23. The page of exactly 23 is the edge: a full last page
    // must still announce -1 and not point to an empty page after it.
    for (const Case& c : {Case{10, {10, 10, 3}}, Case{5, {5, 5, 5, 5, 3}}, Case{23, {23}}, Case{4, {4, 4, 4, 4, 4, 3}}}) {
        SCOPED_TRACE("pages of " + std::to_string(c.pageSize));
        std::vector<int> nexts;
        const std::vector<std::vector<int>> pages = walkPages(db, c.pageSize, &nexts);
        std::vector<int> seen, sizes;
        for (const auto& page : pages) {
            sizes.push_back(static_cast<int>(page.size()));
            seen.insert(seen.end(), page.begin(), page.end());
        }
        EXPECT_EQ(sizes, c.sizes);
        // The pages joined together must equal the sorted list, so a row that is skipped, repeated
        // or out of place fails here.
        EXPECT_EQ(seen, newestFirst);
        EXPECT_EQ(nexts.back(), -1);
        // Writing p + 1 < size() avoids size() - 1, which would wrap round to a huge number for an
        // empty list.
        for (size_t p = 0; p + 1 < nexts.size(); ++p) EXPECT_EQ(nexts[p], static_cast<int>(p) + 1);
        EXPECT_EQ(db->checkNumSessionsForPage(c.pageSize, static_cast<int>(c.sizes.size()) - 1), c.sizes.back());
        EXPECT_EQ(db->checkNumSessionsForPage(c.pageSize, static_cast<int>(c.sizes.size())), 0);
    }

    // A page read straight away, with no page before it read; then an older session lands inside
    // the second page, and the pages read before move along.
    int total = 0, next = 0, prev = 0;
    // Page 2 starts at position 20 of the 23 rows and so holds the three oldest, 20200, 20100 and
    // 20000.
    std::vector<SessionData> deep = db->getLastSessionsByPage(10, 2, total, next, prev);
    ASSERT_EQ(deep.size(), 3u);
    EXPECT_EQ(deep.front().numRelaxEvents, newestFirst[20]);
    // 20550 lands between 20600 and 20500, at position 17 and thus on page 1. Each older row moves
    // down by one, so position 19 becomes 20 and page 2 now begins with it and has four rows.
    ASSERT_TRUE(db->addNewMedSession(session(20550, 99, 2, 3)));
    deep = db->getLastSessionsByPage(10, 2, total, next, prev);
    ASSERT_EQ(deep.size(), 4u);
    EXPECT_EQ(deep.front().numRelaxEvents, newestFirst[19]);
    EXPECT_EQ(total, 24);
    db->clearSessionTable();
    // After clearing, page 1 must not be served from anything remembered about the earlier reads.
    EXPECT_TRUE(db->getLastSessionsByPage(10, 1, total, next, prev).empty());
    EXPECT_EQ(next, -1);
}

TEST_F(DBaseManagerTest, PagedRecordsCarryTheirCountsInTheRightFields) {
    ASSERT_TRUE(db->addNewMedSession(session(5000, 7, 2, 3, 4321, 10.0, "cloud-id")));
    ASSERT_TRUE(db->addNewMedSession(session(6000, 1, 1, 1)));
    int total = 0, next = 0, prev = 0;
    const std::vector<SessionData> page = db->getLastSessionsByPage(9, 0, total, next, prev);
    ASSERT_EQ(page.size(), 2u);
    // Newest first puts the session of 6000 at index 0 and this one at index 1. Its counts 7, 2
    // and 3 all differ, so two swapped columns would show.
    const SessionData& s = page[1];
    EXPECT_EQ(s.sessionIdMed, "cloud-id");
    EXPECT_EQ(s.duration, 4321);
    EXPECT_EQ(s.startTime, 5000);
    EXPECT_EQ(s.numRelaxEvents, 7);
    EXPECT_EQ(s.numStressEvents, 2);
    EXPECT_EQ(s.numSteadyEvents, 3);
    EXPECT_EQ(page[0].sessionIdMed, "");
    EXPECT_EQ(next, -1);
}

// Cut to a signed 32-bit number, 2147483648 would turn negative and sort behind the session one
// second older. 4102444800, the start of the year 2100 in UTC, lies far past the limit.
TEST_F(DBaseManagerTest, StartTimesPast2038ComeBackWhole) {
    // 2038-01-19 03:14:07 is the last second a 32-bit count holds; the sessions after it must
    // page, be found by id and be the newest as written.
    const std::int64_t times[] = {2147483647LL, 2147483648LL, 4102444800LL};
    for (const std::int64_t t : times) {
        ASSERT_TRUE(db->addNewMedSession(session(t, 3, 1, 0, 60000, 500.0, "id-" + std::to_string(t))));
    }
    int total = 0, next = 0, prev = 0;
    const std::vector<SessionData> page = db->getLastSessionsByPage(9, 0, total, next, prev);
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].startTime, 4102444800LL);
    EXPECT_EQ(page[1].startTime, 2147483648LL);
    EXPECT_EQ(page[2].startTime, 2147483647LL);
    // The newest session goes by insertion; here the last one stored also has the latest start
    // time.
    EXPECT_EQ(db->getNewestSession().startTime, 4102444800LL);
    EXPECT_EQ(db->getSessionData("id-2147483648").startTime, 2147483648LL);
}

TEST_F(DBaseManagerTest, UploadFlagsDecideWhatWaitsAndWhatIsTheLastSyncedTime) {
    // With no synced session the time is -1, which keeps it apart from a real start time.
    EXPECT_EQ(db->getLastSessionTime(), -1);
    EXPECT_FALSE(db->getNextSessionForUpload().has_value());

    ASSERT_TRUE(db->addNewMedSession(session(100, 1, 2, 3, 5000, 321.7)));
    ASSERT_TRUE(db->addNewMedSession(session(300, 4, 5, 6, 7000, 654.2)));
    ASSERT_TRUE(db->addNewMedSession(session(200, 1, 1, 1)));
    db->markSessionForUpload(300, 1);

    // The newest start time waits for upload, so the last synced one is 200.
    EXPECT_EQ(db->getLastSessionTime(), 200);

    const struct {
        int startTime;
        bool waiting;
    } entries[] = {{300, true}, {100, false}, {200, false}, {999, false}};
    // True means stored and waiting for upload, not merely stored: 100 and 200 are in the table
    // and still give false, as does 999, which is not.
    for (const auto& e : entries) EXPECT_EQ(db->checkEntryAlreadyInDB(e.startTime), e.waiting) << e.startTime;

    const std::optional<SessionData> next = db->getNextSessionForUpload();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->startTime, 300);
    EXPECT_EQ(next->duration, 7000);
    EXPECT_EQ(next->score, 654);
    EXPECT_EQ(next->numRelaxEvents, 4);
    EXPECT_EQ(next->numStressEvents, 5);
    EXPECT_EQ(next->numSteadyEvents, 6);

    db->addSessionIDMed("id-300", 300);
    // Clearing the flag is what makes a session count as synced: nothing waits any more, and the
    // last synced time moves from 200 to 300.
    db->markSessionForUpload(300, 0);
    EXPECT_FALSE(db->getNextSessionForUpload().has_value());
    EXPECT_EQ(db->getLastSessionTime(), 300);
    EXPECT_EQ(db->getSessionData("id-300").startTime, 300);
}

TEST_F(DBaseManagerTest, ASessionStoredForUploadIsFlaggedInTheSameChange) {
    // A crash between storing and flagging would leave it counted as synced: it is one insert.
    ASSERT_TRUE(db->addNewMedSession(session(400, 1, 2, 3), true));
    EXPECT_TRUE(db->checkEntryAlreadyInDB(400));
    EXPECT_EQ(db->getLastSessionTime(), -1) << "not synced";
    ASSERT_TRUE(db->getNextSessionForUpload().has_value());
    EXPECT_EQ(db->getNextSessionForUpload()->startTime, 400);
    EXPECT_FALSE(db->addNewMedSession(session(500, 0, 0, 0), true)) << "the storing rules still hold";
}

TEST_F(DBaseManagerTest, NewestAndByIdGiveNeutralRecordsWhenNothingMatches) {
    SessionData newest = db->getNewestSession();
    EXPECT_EQ(newest.sessionIdMed, "");
    EXPECT_EQ(newest.duration, 0);
    EXPECT_EQ(newest.numRelaxEvents, 0);
    EXPECT_EQ(newest.numStressEvents, 0);
    EXPECT_EQ(newest.numSteadyEvents, 0);

    // The id asked for comes back in the record even when nothing matched, so a filled
    // sessionIdMed is no proof of a hit.
    SessionData missing = db->getSessionData("no-such-id");
    EXPECT_EQ(missing.sessionIdMed, "no-such-id");
    EXPECT_EQ(missing.duration, 0);
    EXPECT_EQ(missing.numRelaxEvents, 0);
    EXPECT_EQ(missing.score, 0);

    // Newest is by insertion, not by start time.
    ASSERT_TRUE(db->addNewMedSession(session(900, 1, 1, 1, 1000, 1.0, "late")));
    ASSERT_TRUE(db->addNewMedSession(session(100, 2, 3, 4, 2000, 250.9)));
    newest = db->getNewestSession();
    // The session of 100 was stored after the one of 900, so it is the newest here, although
    // paging would list 900 first.
    EXPECT_EQ(newest.startTime, 100);
    EXPECT_EQ(newest.sessionIdMed, "");
    EXPECT_EQ(newest.duration, 2000);
    EXPECT_EQ(newest.numSteadyEvents, 4);

    const SessionData byId = db->getSessionData("late");
    EXPECT_EQ(byId.startTime, 900);
    EXPECT_EQ(byId.score, 1);
}

TEST_F(DBaseManagerTest, OutsideTextIsStoredAndReadBackUnchanged) {
    const std::string texts[] = {
        "md.sid=abc; md.fingerprint='x'y\"z'",
        "O'Brien",
        "x'); DROP TABLE sessions; --",
        std::string(5000, 'c') + "'",
        "",
    };
    // Each round overwrites the same two settings. The last text is empty, which must be stored as
    // an empty value and not leave the long text before it in place.
    for (const std::string& text : texts) {
        db->addCookie(text);
        EXPECT_EQ(db->getCookie(), text);
        db->addOrUpdateSetting("lastName", text);
        EXPECT_EQ(db->retrieveSetting("lastName"), text);
    }
    // An id with quotes matches exactly its own session.
    ASSERT_TRUE(db->addNewMedSession(session(42, 1, 1, 1, 1000, 3.0, "a'b")));
    // This replaces the id of the session at 42. Pasted into SQL text, its OR '1'='1 would be read
    // as a condition, so the exact match below shows it is handled as plain data.
    db->addSessionIDMed("it's' OR '1'='1", 42);
    EXPECT_EQ(db->getSessionData("it's' OR '1'='1").startTime, 42);
    // The old id no longer matches, so a neutral record with start time 0 comes back.
    EXPECT_EQ(db->getSessionData("a'b").startTime, 0);
    EXPECT_EQ(db->getTotalNumSessions(), 1);
    // Two rows, cookie and lastName: repeated writes updated them and added none.
    EXPECT_EQ(rows("SELECT count(*) FROM settings;"), (std::vector<std::vector<long long>>{{2}}));
}

TEST_F(DBaseManagerTest, AccountNameAndGenderAreStoredOnlyWhenGiven) {
    // Without a first name the call stores nothing, not even the last name it was given.
    db->addAccountName("", "Lee");
    EXPECT_EQ(db->retrieveSetting("firstName"), "");
    EXPECT_EQ(db->retrieveSetting("lastName"), "");
    db->addAccountGender("");
    EXPECT_EQ(db->retrieveSetting("gender"), "");

    db->addAccountName("ann", "Lee");
    db->addAccountName("bea", "O'Neil");
    db->addAccountGender("f");
    EXPECT_EQ(db->retrieveSetting("firstName"), "bea");
    EXPECT_EQ(db->retrieveSetting("lastName"), "O'Neil");
    EXPECT_EQ(db->retrieveSetting("gender"), "f");

    // An account made by the game's own sign-up has a first name only; an answer without a first
    // name keeps the one stored.
    db->addAccountName("cat", "");
    EXPECT_EQ(db->retrieveSetting("firstName"), "cat");
    // A given first name replaces both names, so the empty last name overwrites O'Neil.
    EXPECT_EQ(db->retrieveSetting("lastName"), "");
    db->addAccountName("", "");
    EXPECT_EQ(db->retrieveSetting("firstName"), "cat");
}

TEST_F(DBaseManagerTest, UserIconFollowsTheStoredNameAndGender) {
    const struct {
        const char* first;
        const char* gender;
        const char* shown;
        User::UserIconGender icon;
    } cases[] = {
        {"", "", "", User::UserIconMale},                // nothing stored
        {"anna", "f", "Anna", User::UserIconFemale},
        {"bob", "m", "Bob", User::UserIconMale},
        {"Carl", "", "Carl", User::UserIconMale},
        {"élodie", "f", "élodie", User::UserIconFemale},  // a UTF-8 first byte is left whole
        {"7eleven", "x", "7eleven", User::UserIconMale},  // an unknown gender shows the male icon
        {"dora", "F", "Dora", User::UserIconMale},        // only the cloud's lower-case "f" is female
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Unlike addAccountName and addAccountGender, this call also stores empty text, so a case
        // never inherits the name or gender of the one before.
        db->addOrUpdateSetting("firstName", c.first);
        db->addOrUpdateSetting("gender", c.gender);
        const User user = SettingsStore::getUser();
        EXPECT_EQ(user.firstName, c.shown);
        EXPECT_EQ(user.gender, c.icon);
        EXPECT_EQ(user.color, User::UserIconBlue);
    }
}

TEST_F(DBaseManagerTest, ClearingEmptiesSessionsAndTotalsButKeepsSettings) {
    ASSERT_TRUE(db->addNewMedSession(session(1519893000, 1, 2, 3)));
    db->addCookie("c");
    db->clearSessionTable();
    EXPECT_EQ(db->getTotalNumSessions(), 0);
    // Counts cannot be negative, so a sum of 0 means that each of the four tables is empty.
    EXPECT_EQ(rows("SELECT (SELECT count(*) FROM sessions) + (SELECT count(*) FROM avgdays) + "
                   "(SELECT count(*) FROM avgweeks) + (SELECT count(*) FROM avgmonths);"),
              (std::vector<std::vector<long long>>{{0}}));
    EXPECT_EQ(db->getCookie(), "c");
    // The same start time is accepted again. A row left over from before the clearing would have
    // made this a duplicate.
    ASSERT_TRUE(db->addNewMedSession(session(1519893000, 1, 2, 3)));
    EXPECT_EQ(db->getTotalNumSessions(), 1);
}

TEST_F(DBaseManagerTest, TheKeptSessionCountMatchesTheTableAcrossReopening) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(db->addNewMedSession(session(100 + i, 1, 1, 1)));
    EXPECT_EQ(db->getTotalNumSessions(), 5);
    db->closeEncryptedDB();
    EXPECT_EQ(db->getTotalNumSessions(), 0);  // closed: nothing to count, and nothing kept
    ASSERT_TRUE(db->openAndDecrypt(kPassword));
    EXPECT_EQ(db->getTotalNumSessions(), 5);
    ASSERT_TRUE(db->addNewMedSession(session(200, 1, 1, 1)));
    // A refused session must not raise the kept count, which goes from 5 to 6 through the session
    // of 200 alone.
    ASSERT_FALSE(db->addNewMedSession(session(201, 0, 0, 0)));
    EXPECT_EQ(db->getTotalNumSessions(), 6);
    EXPECT_EQ(rows("SELECT count(*) FROM sessions;"), (std::vector<std::vector<long long>>{{6}}));
}

TEST_F(DBaseManagerTest, AWrongPasswordIsRefusedAndTheRightOneStillOpens) {
    ASSERT_TRUE(db->addNewMedSession(session(777, 1, 2, 3)));
    db->addCookie("kept");
    db->closeEncryptedDB();

    // SQLCipher accepts a wrong key without complaint and fails at the first read, so opening has
    // to read something to tell. The connection stays open afterwards, and the calls below must
    // give neutral answers on it.
    EXPECT_FALSE(db->openAndDecrypt("wrong password"));
    EXPECT_TRUE(db->getIsOpen());  // open but unusable
    EXPECT_EQ(db->getTotalNumSessions(), 0);
    EXPECT_EQ(db->getCookie(), "");
    EXPECT_FALSE(db->addNewMedSession(session(778, 1, 1, 1)));
    EXPECT_FALSE(db->connection().lastError().empty());

    // A retry with the right password on the same connection works, and nothing was changed.
    EXPECT_TRUE(db->openAndDecrypt(kPassword));
    EXPECT_EQ(db->getTotalNumSessions(), 1);
    EXPECT_EQ(db->getNewestSession().startTime, 777);
    EXPECT_EQ(db->getCookie(), "kept");
}

TEST_F(DBaseManagerTest, AnEmptyPasswordIsRefused) {
    // SetUp has already made a database. It has to go first, or the check that a refused creation
    // leaves no file would find that one.
    db->deleteEncryptedDB();
    EXPECT_FALSE(db->createEncryptedDB(""));
    EXPECT_FALSE(db->isEncryptedDbCreated());

    ASSERT_TRUE(db->createEncryptedDB(kPassword));
    db->closeEncryptedDB();
    EXPECT_FALSE(db->openAndDecrypt(""));
    EXPECT_FALSE(db->reKeyDB(""));
    // The refused calls must leave the password as it was, so the original one still opens the
    // file.
    EXPECT_TRUE(db->openAndDecrypt(kPassword));
}

TEST_F(DBaseManagerTest, RekeyingChangesThePassword) {
    ASSERT_TRUE(db->addNewMedSession(session(555, 1, 2, 3)));
    ASSERT_TRUE(db->reKeyDB("new password"));
    // Closing makes the next open read the key afresh from the file, which shows that the change
    // was written and did not just live in the connection.
    db->closeEncryptedDB();
    EXPECT_FALSE(db->openAndDecrypt(kPassword));
    db->closeEncryptedDB();
    ASSERT_TRUE(db->openAndDecrypt("new password"));
    EXPECT_EQ(db->getNewestSession().startTime, 555);
}

TEST_F(DBaseManagerTest, AnOlderWorldReadableDatabaseBecomesPrivateWhenOpened) {
    db->closeEncryptedDB();
    ASSERT_EQ(chmod(path("cacheEnc.db").c_str(), 0644), 0);
    { std::ofstream journal(path("cacheEnc.db-journal")); }
    // The mode of a new file depends on the process umask, so it is set outright. No password is
    // needed for what follows: opening alone tightens both files.
    ASSERT_EQ(chmod(path("cacheEnc.db-journal").c_str(), 0644), 0);
    db->openEncryptedDB();
    EXPECT_EQ(permissions("cacheEnc.db"), 0600u);
    EXPECT_EQ(permissions("cacheEnc.db-journal"), 0600u);
}

TEST_F(DBaseManagerTest, DeletingRemovesTheFileWithItsJournals) {
    db->closeEncryptedDB();
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the deletion below.
        std::ofstream(path(std::string("cacheEnc.db") + suffix)) << "left by a crash";
    }
    db->deleteEncryptedDB();
    EXPECT_FALSE(db->getIsOpen());
    EXPECT_FALSE(db->isEncryptedDbCreated());
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        EXPECT_FALSE(engine::FileUtils::getInstance().isFileExist(path(std::string("cacheEnc.db") + suffix)))
            << suffix;
    EXPECT_EQ(db->getTotalNumSessions(), 0);
}

TEST_F(DBaseManagerTest, LogoutRemovesTheAccountKeysAndTheDatabase) {
    // The settings storage has to be open before local settings can be written to it.
    db->createSettingsDB();
    for (const char* key : {"medableUsername", "firstName", "lastName", "HasPrevLoggedIn", "cookie", "fingerprint",
                            "kivid"})
        SettingsStore::setLocalSetting(key, "value");
    db->removeItemsOnLogout();
    // The list leaves out kivid, which was set with the others and has to outlive the logout.
    for (const char* key : {"medableUsername", "firstName", "lastName", "HasPrevLoggedIn", "cookie", "fingerprint"})
        EXPECT_FALSE(engine::LocalStorage::getItem(key, nullptr)) << key;
    EXPECT_EQ(SettingsStore::getLocalSetting("kivid"), "value");
    EXPECT_FALSE(db->isEncryptedDbCreated());
}

TEST_F(DBaseManagerTest, ThePreCloudDatabaseIsFoundAndDeleted) {
    EXPECT_FALSE(DBaseManager::migrateNeccesary());
    // The file is not a real database; its presence alone decides whether a migration is needed.
    std::ofstream(path("cache.db")) << "old";
    EXPECT_TRUE(DBaseManager::migrateNeccesary());
    DBaseManager::deletePreMedableDB();
    EXPECT_FALSE(DBaseManager::migrateNeccesary());
}

// A session waiting for upload keeps its events inside the encrypted database with it; a store that
// cannot happen says why and leaves nothing behind.
TEST_F(DBaseManagerTest, AQueuedSessionKeepsItsEventsInsideAndAFailedStoreSaysWhy) {
    Medable::KivSession waiting;
    waiting.startTime = 1700000000;
    waiting.duration = 60000;
    waiting.numRelaxEvents = 2;
    waiting.events = {{1, 100}, {3, 900}, {2, 1200}};
    ASSERT_EQ(db->storeSession(waiting, true), Medable::StoreOutcome::Stored);
    EXPECT_EQ(db->queuedEvents(1700000000).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(path("1700000000.txt")));
    // One call takes the session out of the upload queue and drops its kept events, which are
    // needed only until the upload is done.
    ASSERT_TRUE(db->markUploaded("cloud-1", 1700000000));
    EXPECT_TRUE(db->queuedEvents(1700000000).empty());
    EXPECT_FALSE(db->checkEntryAlreadyInDB(1700000000));

    struct Case {
        const char* why;
        const char* refuse;
        Medable::StoreOutcome outcome;
    };
    // Many events, so that keeping them needs pages the database may not grow.
    Medable::KivSession big = waiting;
    big.events.assign(5000, {1, 123456});
    // The first text takes the current page count as its limit, after VACUUM has given back free
    // pages the events might have filled. The second has no placeholder, and snprintf ignores the
    // extra argument.
    const Case cases[] = {
        {"the disk is full", "VACUUM; PRAGMA max_page_count=%lld;", Medable::StoreOutcome::DiskFull},
        {"the database cannot be written", "PRAGMA query_only=1;", Medable::StoreOutcome::NotWritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new start time for each case, 1700000060 and then 1700000120. With the time of the
        // session already stored, the result would be AlreadyStored and the refusal would never be
        // reached.
        big.startTime += 60;
        const int before = db->getTotalNumSessions();
        char refuse[128];
        std::snprintf(refuse, sizeof refuse, c.refuse, static_cast<long long>(db->connection().scalarInt("PRAGMA page_count;")));
        ASSERT_TRUE(db->connection().execute(refuse)) << db->connection().lastError();
        EXPECT_EQ(db->storeSession(big, true), c.outcome) << db->connection().lastError();
        // Both limits belong to the connection and would carry over to the next case, so they are
        // lifted whichever of them was set.
        ASSERT_TRUE(db->connection().execute("PRAGMA query_only=0; PRAGMA max_page_count=1073741823;"));
        EXPECT_EQ(db->getTotalNumSessions(), before);
        EXPECT_FALSE(db->hasSessionAt(big.startTime)) << "nothing of it stays";
        EXPECT_TRUE(db->queuedEvents(big.startTime).empty());
    }
}

// The clear events file an older build left beside the database is taken in once at the next open
// and removed; nothing queued by that build is lost.
TEST_F(DBaseManagerTest, AnOlderBuildsClearEventsFileIsTakenInOnce) {
    Medable::KivSession waiting;
    waiting.startTime = 1700000500;
    waiting.duration = 60000;
    waiting.numRelaxEvents = 1;
    ASSERT_TRUE(db->addNewMedSession(waiting, true));
    // As the older build kept it: no events inside, a clear file beside.
    ASSERT_TRUE(db->connection().execute("DELETE FROM queuedevents;"));
    // The file is named after the start time of its session, which is how the two are matched. The
    // second event of the text is the 3 in 13 with the time 800, as checked below.
    std::ofstream(path("1700000500.txt")) << "2,13,400,800,";
    db->closeEncryptedDB();
    // Taking the file in happens while the database is opened with its password, hence the close
    // and reopen.
    ASSERT_TRUE(db->openAndDecrypt(kPassword));
    EXPECT_FALSE(std::filesystem::exists(path("1700000500.txt")));
    const auto events = db->queuedEvents(1700000500);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].eventNum, 3);
    EXPECT_EQ(events[1].timestamp, 800);
}

}  // namespace
