/*
 * Keeps session results in an encrypted SQLite database: a row per session, running totals per
 * day, week and month, the events of sessions waiting for upload, and a small key/value table. The
 * file must be opened and given its key before other statements can work. Storing a session writes
 * its row, totals and queued events in one transaction, and marking it uploaded later drops those
 * events. Start time is what ties a session's row to its events. The list pages rest on remembered
 * page ends and a cached count, which have to follow each change of the sessions table, key or
 * connection.
 */
#include "storage/DBaseManager.h"

#include "storage/EventsText.h"
#include "storage/SessionPeriods.h"
#include "storage/SettingsStore.h"

#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace Medable {
namespace {

constexpr const char* PRE_MEDABLE_DB_FILE = "cache.db";
// A wait for a lock held elsewhere (the shell, a dying process) rather than a failed statement.
constexpr int BUSY_TIMEOUT_MS = 60000;

// Formats a statement whose only variable parts are integers and fixed table names.
__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
    // The text is cut at 511 characters. The longest statement built here, the UPDATE of a totals
    // table with six 64-bit numbers, stays well below that. Ids, keys and other free text are
    // bound as parameters instead, so they need no quoting.
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

std::string writablePath() { return engine::FileUtils::getInstance().getWritablePath(); }

// Clamps where a plain cast would wrap: with a 32-bit int, 3000000000 becomes 2147483647.
int toInt(std::int64_t value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The stored score is the session score without its fraction.
std::int64_t truncatedScore(double score) {
    // NaN and the infinities have no integer value, and casting them would be undefined.
    if (!std::isfinite(score)) return 0;
    // The bound lies just below 2^63 (about 9.22e18), where the cast stops being defined. Ordinary
    // scores lose their fraction towards zero: 812.9 gives 812 and -3.7 gives -3.
    if (score >= 9.0e18 || score <= -9.0e18) return 0;
    return static_cast<std::int64_t>(std::trunc(score));
}

// The record that neutral reads start from: zeros and no id.
SessionData zeroedSession() {
    SessionData session;
    session.duration = 0;
    session.startTime = 0;
    session.numRelaxEvents = 0;
    session.numStressEvents = 0;
    session.numSteadyEvents = 0;
    session.score = 0;
    session.sessionIdMed.clear();
    return session;
}

}  // namespace

const char* const DBaseManager::ms_dbFile = "cacheEnc.db";
const char* const DBaseManager::ms_dbSettingsFile = "cacheSettings.db";
DBaseManager* DBaseManager::ms_instance = nullptr;

// The version table must keep index 0, by which createEncryptedDB recognises it. The sessions
// table and the three totals tables are also read with SELECT * by column position, so reordering
// their columns would mix up the values. Changing a statement here does not alter a database that
// already has the table, because existing tables are skipped.
const DBaseManager::TableDefinition DBaseManager::ms_dbaseTablesEncrypted[6] = {
    {0, "version", "create table version(vernumber integer);"},
    {1, "sessions",
     "create table sessions(sessionno integer primary key, sessionIdMed char(50), duration integer, starttime "
     "integer, numrelaxevents integer, numstressevents integer, numsteadyevents integer, longestTimeBetweenStress "
     "integer, score integer, requiresUpload integer DEFAULT 0 , sessiondata blob);"},
    {2, "avgdays",
     "create table avgdays(dateindex integer, numrelaxevents integer, numstressevents integer, numsteadyevents "
     "integer, longestTimeBetweenStress integer, numsessions integer, PRIMARY KEY (dateindex));"},
    {3, "avgweeks",
     "create table avgweeks(dateindex integer, numrelaxevents integer, numstressevents integer, numsteadyevents "
     "integer, longestTimeBetweenStress integer, numsessions integer, PRIMARY KEY (dateindex));"},
    {4, "avgmonths",
     "create table avgmonths(dateindex integer, numrelaxevents integer, numstressevents integer, numsteadyevents "
     "integer, longestTimeBetweenStress integer, numsessions integer, PRIMARY KEY (dateindex));"},
    {5, "settings", "create table settings(key char(50) unique, value char(50));"},
};

DBaseManager* DBaseManager::getInstance() {
    if (!ms_instance) ms_instance = new DBaseManager();
    return ms_instance;
}

// ---- Lifecycle and keys -------------------------------------------------------------------------

std::string DBaseManager::getDbName() const { return ms_dbFile; }

std::string DBaseManager::dbPath() const { return writablePath() + ms_dbFile; }

bool DBaseManager::isEncryptedDbCreated() const { return engine::FileUtils::getInstance().isFileExist(dbPath()); }

// Opens the file without a key; setKeyForDB has to follow before its content can be read. A failed
// open leaves isOpen false, which is what callers look at, as there is no return value.
void DBaseManager::openEncryptedDB() {
    if (isOpen) return;
    if (!db.open(dbPath(), SqlConnection::OpenMode::CreatePrivate)) return;
    db.setBusyTimeout(BUSY_TIMEOUT_MS);
    isOpen = true;
    // A count of -1 means "not counted yet". The count and the page ends describe what an earlier
    // connection saw, so both start afresh.
    m_sessionCount = -1;
    m_pageEnds.clear();
}

// SQLCipher takes a key without checking it, so reading the version table is the real test. A
// wrong key makes the select fail, and so does a new file that has no tables yet.
bool DBaseManager::setKeyForDB(const std::string& key) {
    m_sessionCount = -1;
    m_pageEnds.clear();
    if (!db.key(key)) return false;
    SqlConnection::Statement test = db.query("SELECT * from version");
    return test.run();
}

bool DBaseManager::reKeyDB(const std::string& key) { return db.rekey(key); }

// Opens the file if needed and applies the key. Only a key that passes the test leads on to the
// upkeep of an existing database, and the result tells whether it did.
bool DBaseManager::openAndDecrypt(const std::string& key) {
    if (!isOpen) openEncryptedDB();
    const bool keyed = setKeyForDB(key);
    if (keyed) {
        reKeyDB(key);
        // This has to come before the next step, which reads and fills the queuedevents table that
        // older databases get here.
        createIndexes();
        takeInClearEventsFiles();
    }
    return keyed;
}

// Makes just the tables that are missing, so a call after a partial failure fills the gaps and
// existing data stays. One failed table does not stop the rest; it only turns the result to false.
bool DBaseManager::createEncryptedDB(const std::string& key) {
    // Without a key SQLCipher writes the file in the clear; no file is made at all.
    if (key.empty()) return false;
    openEncryptedDB();
    if (!isOpen) return false;
    // The result is deliberately unused: in a new file the version table does not exist yet, so
    // the test inside fails although the key has been applied.
    setKeyForDB(key);
    bool complete = true;
    bool versionTableCreated = false;
    for (const TableDefinition& table : ms_dbaseTablesEncrypted) {
        if (db.tableExists(table.name)) continue;
        if (!db.execute(table.createStatement)) {
            complete = false;
            continue;
        }
        if (table.index == 0) versionTableCreated = true;
    }
    // Only a new version table gets its row, so that creating twice keeps one version row.
    if (versionTableCreated) db.execute(format("insert into version values (%d);", SCHEMA_VERSION));
    // Runs after the loop because the index needs the sessions table to exist.
    createIndexes();
    m_sessionCount = -1;
    m_pageEnds.clear();
    return complete;
}

// Called at creation and again at each successful openAndDecrypt; IF NOT EXISTS turns the repeats
// into no-ops.
void DBaseManager::createIndexes() {
    // Newest-first paging and the updates by start time read this index instead of the table.
    db.execute("CREATE INDEX IF NOT EXISTS sessionsByStartTime ON sessions(starttime);");
    // Databases of older builds lack the table of queued events.
    db.execute("CREATE TABLE IF NOT EXISTS queuedevents(starttime integer primary key, events text);");
}

// Moves the events of sessions waiting for upload from plain text files into the database. A
// session that started at 1700000000000 has its file under "1700000000000.txt" in the writable
// path. Sessions that already have a queuedevents row are not selected, so a run that was
// interrupted carries on with the remaining ones.
void DBaseManager::takeInClearEventsFiles() {
    std::vector<std::int64_t> queued;
    {
        // The start times are collected first, so that this select is finished before rows are
        // inserted into the table its subquery reads.
        SqlConnection::Statement rows = db.query(
            "SELECT starttime FROM sessions WHERE requiresUpload=1 AND starttime NOT IN "
            "(SELECT starttime FROM queuedevents);");
        while (rows.step()) queued.push_back(rows.columnInt(0));
    }
    auto& files = engine::FileUtils::getInstance();
    for (std::int64_t startTime : queued) {
        const std::string path = writablePath() + std::to_string(startTime) + ".txt";
        if (!files.isFileExist(path)) continue;
        SqlConnection::Statement insert = db.query("INSERT INTO queuedevents (starttime, events) VALUES (?, ?);");
        insert.bindInt(1, startTime);
        insert.bindText(2, files.getStringFromFile(path));
        // The clear file goes only once its events are safe inside.
        if (insert.run()) files.removeFile(path);
    }
}

void DBaseManager::deleteEncryptedDB() {
    // The connection is closed before the files are removed, so that SQLite no longer has them
    // open.
    isOpen = false;
    db.close();
    m_sessionCount = -1;
    m_pageEnds.clear();
    // A hot journal left beside the file would be rolled into the next database of this name.
    auto& files = engine::FileUtils::getInstance();
    const std::string path = dbPath();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) files.removeFile(path + suffix);
}

void DBaseManager::closeEncryptedDB() {
    isOpen = false;
    db.close();
    m_sessionCount = -1;
    m_pageEnds.clear();
}

// ---- The settings store's file duties -----------------------------------------------------------

void DBaseManager::createSettingsDB() {
    SettingsStore::openStore(writablePath() + ms_dbSettingsFile);
    addSetting("HasPrevLoggedIn", "false");
    addSetting("medableUsername", "");
    addSetting("offlineLoginAttempts", "3");
}

void DBaseManager::addSetting(const std::string& key, const std::string& value) {
    SettingsStore::addItemToDB(key, value);
}

void DBaseManager::removeAccountSettingsFromDB() { SettingsStore::removeAccountKeys(); }

// The sessions go along with the account keys, including those still waiting for upload; nothing
// in the encrypted database outlives this call.
void DBaseManager::removeItemsOnLogout() {
    removeAccountSettingsFromDB();
    deleteEncryptedDB();
}

// The presence of the old file is the only sign used, so the answer stays true until
// deletePreMedableDB has removed it.
bool DBaseManager::migrateNeccesary() {
    return engine::FileUtils::getInstance().isFileExist(writablePath() + PRE_MEDABLE_DB_FILE);
}

void DBaseManager::deletePreMedableDB() {
    auto& files = engine::FileUtils::getInstance();
    const std::string path = writablePath() + PRE_MEDABLE_DB_FILE;
    files.removeFile(path);
    files.removeFile(path + "-journal");
}

// ---- Sessions -----------------------------------------------------------------------------------

template <typename Work>
bool DBaseManager::inTransaction(Work&& work) {
    // IMMEDIATE takes the write lock at the start, so a lock held elsewhere shows here, after the
    // busy timeout, and not halfway through the work. SQLite does not nest transactions, so `work`
    // must not call inTransaction itself.
    if (!db.execute("BEGIN IMMEDIATE;")) {
        m_failureCode = db.lastErrorCode();
        return false;
    }
    // COMMIT is tried only when the work returned true. False from the work and a failed COMMIT
    // both fall through to the rollback.
    if (work() && db.execute("COMMIT;")) return true;
    // Why it failed, before the rollback (which SQLite may have done already) speaks over it.
    m_failureCode = db.lastErrorCode();
    db.execute("ROLLBACK;");
    return false;
}

// Relies on the code saved by the last failed inTransaction, so it is meaningful only right after
// such a failure. A full disk is told apart; other errors become NotWritable.
StoreOutcome DBaseManager::failureOutcome() const {
    const int code = m_failureCode;
    return code == SQLITE_FULL ? StoreOutcome::DiskFull : StoreOutcome::NotWritable;
}

// The start time identifies a session: storing the same one twice gives AlreadyStored and does not
// count it twice in the totals. Sessions without events or without a positive duration are turned
// away before the database is touched.
StoreOutcome DBaseManager::storeSession(const KivSession& session, bool requiresUpload) {
    if (session.numRelaxEvents == 0 && session.numStressEvents == 0 && session.numSteadyEvents == 0) {
        return StoreOutcome::NothingToStore;
    }
    if (session.duration <= 0) return StoreOutcome::NothingToStore;
    if (!isOpen) return StoreOutcome::NotWritable;

    // The row, its three totals and its kept events are one change: a crash leaves all or none.
    bool already = false;
    const bool stored = inTransaction([&] {
        SqlConnection::Statement existing = db.query("SELECT 1 FROM sessions WHERE starttime=? LIMIT 1;");
        existing.bindInt(1, session.startTime);
        if (existing.step()) {
            // False makes inTransaction roll back although nothing was changed; `already` tells
            // this case from a real failure afterwards.
            already = true;
            return false;
        }
        // step() returns false for "no row" and for an error alike. Without this check an error
        // would pass for a session not stored yet.
        if (existing.hasFailed()) return false;
        // Ends the select before the same table is written to.
        existing = SqlConnection::Statement();
        SqlConnection::Statement insert = db.query(
            "INSERT INTO sessions (sessionIdMed, duration, starttime, numrelaxevents, numstressevents, "
            "numsteadyevents, longestTimeBetweenStress, score, requiresUpload, sessiondata) "
            "VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?);");
        insert.bindText(1, session.id);
        insert.bindInt(2, session.duration);
        insert.bindInt(3, session.startTime);
        insert.bindInt(4, session.numRelaxEvents);
        insert.bindInt(5, session.numStressEvents);
        insert.bindInt(6, session.numSteadyEvents);
        // The SQL has a literal 0 for longestTimeBetweenStress, so from here on the parameter
        // number is one behind the column's place in the list: score is column 8 but parameter 7.
        insert.bindInt(7, truncatedScore(session.score));
        insert.bindInt(8, requiresUpload ? 1 : 0);
        // The session length goes in the otherwise unused "sessiondata" column, as text; rows of
        // older versions keep NULL there and read as the short length.
        if (session.difficulty >= 0) insert.bindText(9, std::to_string(session.difficulty));
        if (!insert.run()) return false;
        insert = SqlConnection::Statement();
        if (requiresUpload) {
            // REPLACE lets a row left over for this start time be overwritten; a plain INSERT
            // would hit the primary key and undo the whole session.
            SqlConnection::Statement events =
                db.query("INSERT OR REPLACE INTO queuedevents (starttime, events) VALUES (?, ?);");
            events.bindInt(1, session.startTime);
            events.bindText(2, EventsText::encode(session.events));
            if (!events.run()) return false;
        }
        // The arguments go stress, relax, steady, while the columns go relax, stress, steady. All
        // are integers, so the compiler would not notice a swap.
        return updateAllAverages(session.numStressEvents, session.numRelaxEvents, session.numSteadyEvents, 0,
                                 session.startTime);
    });
    if (stored) {
        // A known count is carried forward without a new query, and an unknown one stays at -1.
        // The page ends are dropped because the new row shifts the pages that come after it.
        if (m_sessionCount >= 0) ++m_sessionCount;
        m_pageEnds.clear();
        return StoreOutcome::Stored;
    }
    if (already) return StoreOutcome::AlreadyStored;
    const StoreOutcome outcome = failureOutcome();
    engine::log("session database: a session could not be stored (%s)",
                outcome == StoreOutcome::DiskFull ? "the disk is full" : "it cannot be written");
    return outcome;
}

// A start time without a queued row gives an empty list.
std::vector<KivSession::KivEvent> DBaseManager::queuedEvents(std::int64_t startTime) {
    SqlConnection::Statement row = db.query("SELECT events FROM queuedevents WHERE starttime=?;");
    row.bindInt(1, startTime);
    if (!row.step()) return {};
    return EventsText::decode(row.columnText(0));
}

// The id, the cleared flag and the removal of the events are one change, so a session still marked
// for upload does not lose its events if a step fails.
bool DBaseManager::markUploaded(const std::string& id, std::int64_t startTime) {
    return inTransaction([&] {
        SqlConnection::Statement update =
            db.query("UPDATE sessions SET sessionIdMed=?, requiresUpload=0 WHERE starttime=?;");
        update.bindText(1, id);
        update.bindInt(2, startTime);
        if (!update.run()) return false;
        update = SqlConnection::Statement();
        SqlConnection::Statement drop = db.query("DELETE FROM queuedevents WHERE starttime=?;");
        drop.bindInt(1, startTime);
        return drop.run();
    });
}

// Finds a session whether or not it still waits for upload.
bool DBaseManager::hasSessionAt(std::int64_t startTime) {
    SqlConnection::Statement row = db.query("SELECT 1 FROM sessions WHERE starttime=? LIMIT 1;");
    row.bindInt(1, startTime);
    return row.step();
}

// Stops at the first table that fails. The tables changed before it are undone only because
// storeSession calls this inside its transaction and passes the false on.
bool DBaseManager::updateAllAverages(int stress, int relax, int steady, int longest, std::int64_t startTime) {
    return updateAverageTable("avgdays", SessionPeriods::getStartOfDay(startTime), stress, relax, steady, longest) &&
           updateAverageTable("avgweeks", SessionPeriods::getStartOfWeek(startTime), stress, relax, steady, longest) &&
           updateAverageTable("avgmonths", SessionPeriods::getStartOfMonth(startTime), stress, relax, steady, longest);
}

// The rows hold sums and a session count, not averages. A day with 4 relax events from 1 session
// that gains a session with 6 then holds 10 from 2.
bool DBaseManager::updateAverageTable(const char* table, std::int64_t key, int stress, int relax, int steady,
                                      int longest) {
    // %lld expects long long, while std::int64_t is plain long on some platforms.
    const long long dateIndex = key;
    SqlConnection::Statement current = db.query(format("SELECT * FROM %s WHERE dateindex=%lld ;", table, dateIndex));
    if (current.step()) {
        // Positions follow the create statement: 0 dateindex, 1 relax, 2 stress, 3 steady, 4
        // longest, 5 sessions.
        const long long sumRelax = current.columnInt(1) + relax;
        const long long sumStress = current.columnInt(2) + stress;
        const long long sumSteady = current.columnInt(3) + steady;
        const long long sumLongest = current.columnInt(4) + longest;
        const long long sessions = current.columnInt(5) + 1;
        // The sums are copied out by now, so the select can end before its table is updated.
        current = SqlConnection::Statement();
        return db.execute(format("UPDATE %s SET numrelaxevents = %lld, numstressevents = %lld, numsteadyevents = "
                                 "%lld, longestTimeBetweenStress = %lld, numsessions = %lld  WHERE dateindex=%lld ;",
                                 table, sumRelax, sumStress, sumSteady, sumLongest, sessions, dateIndex));
    }
    if (current.hasFailed()) return false;
    // The first session of a period supplies the starting sums, with a session count of 1.
    return db.execute(format("INSERT INTO %s (dateindex, numrelaxevents, numstressevents, numsteadyevents, "
                             "longestTimeBetweenStress, numsessions) VALUES (%lld, %d, %d, %d, %d, %d);",
                             table, dateIndex, relax, stress, steady, longest, 1));
}

// Unlike markUploaded, this leaves the upload flag and the queued events as they are.
void DBaseManager::addSessionIDMed(const std::string& id, std::int64_t startTime) {
    SqlConnection::Statement update = db.query("UPDATE sessions SET sessionIdMed=? WHERE starttime=?;");
    update.bindText(1, id);
    update.bindInt(2, startTime);
    update.run();
}

// Changes the flag alone: setting it to 0 keeps any queued events, and setting it to 1 does not
// create them.
void DBaseManager::markSessionForUpload(std::int64_t startTime, int flag) {
    db.execute(format("UPDATE sessions SET requiresUpload=%d  WHERE startTime = %lld;", flag,
                      static_cast<long long>(startTime)));
}

// True only while the session waits for upload. A stored session whose flag is 0 gives false, so
// use hasSessionAt to ask for mere presence.
bool DBaseManager::checkEntryAlreadyInDB(std::int64_t startTime) {
    SqlConnection::Statement row = db.query(
        format("SELECT requiresUpload FROM sessions WHERE startTime=%lld;", static_cast<long long>(startTime)));
    return row.step() && !row.columnIsNull(0) && row.columnInt(0) == 1;
}

// Without an ORDER BY, the choice among several waiting sessions is SQLite's. The row stays
// flagged, so it can come back on the next call until its flag is cleared. The id is not filled
// in.
std::optional<SessionData> DBaseManager::getNextSessionForUpload() {
    // The quoted '1' matches the stored number because the column's integer affinity converts it
    // for the comparison.
    SqlConnection::Statement row = db.query("SELECT * FROM Sessions WHERE requiresUpload='1' LIMIT 1;");
    if (!row.step()) return std::nullopt;
    // Columns of the table in order: sessionno, sessionIdMed, duration, starttime, numrelaxevents,
    // numstressevents, numsteadyevents, longestTimeBetweenStress, score, requiresUpload, sessiondata.
    SessionData session;
    session.duration = toInt(row.columnInt(2));
    session.startTime = row.columnInt(3);
    session.numRelaxEvents = toInt(row.columnInt(4));
    session.numStressEvents = toInt(row.columnInt(5));
    session.numSteadyEvents = toInt(row.columnInt(6));
    session.score = toInt(row.columnInt(8));
    return session;
}

// Sessions still waiting for upload are passed over; -1 means that no other session was found.
std::int64_t DBaseManager::getLastSessionTime() {
    SqlConnection::Statement row =
        db.query("SELECT starttime FROM sessions WHERE requiresUpload='0' ORDER BY starttime DESC LIMIT 1;");
    if (!row.step()) return -1;
    return row.columnInt(0);
}

// Newest here means the highest sessionno, the row number, and not the latest start time by which
// the list pages are sorted. The score is not read and stays 0; without a session the zeroed
// record comes back as it is.
SessionData DBaseManager::getNewestSession() {
    SessionData session = zeroedSession();
    SqlConnection::Statement row =
        db.query("SELECT sessionIdMed, duration, starttime, numrelaxevents, numstressevents, numsteadyevents, "
                 "longestTimeBetweenStress, sessiondata FROM sessions ORDER BY sessionno DESC LIMIT 1;");
    if (!row.step()) return session;
    session.sessionIdMed = row.columnText(0);
    session.duration = toInt(row.columnInt(1));
    session.startTime = row.columnInt(2);
    session.numRelaxEvents = toInt(row.columnInt(3));
    session.numStressEvents = toInt(row.columnInt(4));
    session.numSteadyEvents = toInt(row.columnInt(5));
    return session;
}

// An unknown id gives a record of zeros that still carries the id asked for. A duration of 0 marks
// that case, as storeSession refuses sessions without a positive duration.
SessionData DBaseManager::getSessionData(const std::string& id) {
    SessionData session = zeroedSession();
    session.sessionIdMed = id;
    SqlConnection::Statement row =
        db.query("SELECT duration, starttime, numrelaxevents, numstressevents, numsteadyevents, "
                 "longestTimeBetweenStress, score FROM sessions WHERE sessionIdMed=?;");
    row.bindText(1, id);
    if (!row.step()) return session;
    session.duration = toInt(row.columnInt(0));
    session.startTime = row.columnInt(1);
    session.numRelaxEvents = toInt(row.columnInt(2));
    session.numStressEvents = toInt(row.columnInt(3));
    session.numSteadyEvents = toInt(row.columnInt(4));
    session.score = toInt(row.columnInt(6));
    return session;
}

// Each list page asks for the total, so it is kept after the first count; storeSession raises it
// and clearSessionTable sets it to 0.
int DBaseManager::getTotalNumSessions() {
    if (m_sessionCount >= 0) return m_sessionCount;
    SqlConnection::Statement count = db.query("SELECT COUNT(sessionno) FROM sessions;");
    if (!count.step()) return 0;
    const int total = toInt(count.columnInt(0));
    // A count read through a wrong key or a closed connection fails above and is never kept.
    if (isOpen) m_sessionCount = total;
    return total;
}

// Pages run newest first, ties in start time by row number. Each page starts after the last row
// of the page before it, found on the start-time index (which holds the row number too), so a deep
// page costs what the first does; the ends of the pages read so far are kept until the table changes.
namespace {

// Selects the rows that come after the key (?1 start time, ?2 row number) in newest-first order.
// After the key (500, 7), rows (500, 6) and (400, 9) qualify, but (500, 8) and (600, 1) do not.
// The first condition follows from the second, yet gives SQLite a simple range on the index.
constexpr const char* kAfterKey = " WHERE starttime <= ?1 AND (starttime < ?1 OR sessionno < ?2)";
constexpr const char* kNewestFirst = " ORDER BY starttime DESC, sessionno DESC";

}  // namespace

// Fills m_pageEnds until it holds the last row of each page before `page`: entry i ends page i,
// and page i + 1 starts after it. For page 3 entries 0, 1 and 2 are needed; if only entry 0 is
// known, two steps are read. Page 0 needs no key and leaves `after` untouched.
bool DBaseManager::findPageStart(int pageSize, int page, PageKey* after) {
    // The ends are valid for one page size only, so a different size starts the list over.
    if (pageSize != m_pageKeysSize) {
        m_pageEnds.clear();
        m_pageKeysSize = pageSize;
    }
    // Each missing page end is one step of `pageSize` rows along the index from the one before.
    while (static_cast<int>(m_pageEnds.size()) < page) {
        const bool first = m_pageEnds.empty();
        // The numbered parameters let the offset keep index 3 even in the first page's statement,
        // which has no ?1 and ?2.
        SqlConnection::Statement end = db.query(std::string("SELECT starttime, sessionno FROM sessions") +
                                                (first ? "" : kAfterKey) + kNewestFirst + " LIMIT 1 OFFSET ?3");
        if (!first) {
            end.bindInt(1, m_pageEnds.back().startTime);
            end.bindInt(2, m_pageEnds.back().row);
        }
        // Skips all but the last row of the page: for a size of 10, offset 9 lands on the tenth
        // row after the previous end.
        end.bindInt(3, pageSize - 1);
        if (!end.step()) return false;  // fewer rows than the pages before it hold
        m_pageEnds.push_back({end.columnInt(0), end.columnInt(1)});
    }
    if (page > 0) *after = m_pageEnds[static_cast<size_t>(page) - 1];
    return true;
}

// `exists` tells that the pages before this one are full, not that this one has rows. With 20
// sessions and a size of 10, page 2 exists but is empty, and page 3 does not exist. `columns` goes
// into the SQL as it stands, so pass only fixed text.
SqlConnection::Statement DBaseManager::pageQuery(const std::string& columns, int pageSize, int page, bool* exists) {
    PageKey after;
    *exists = pageSize > 0 && page >= 0 && findPageStart(pageSize, page, &after);
    if (!*exists) return {};
    SqlConnection::Statement rows =
        db.query("SELECT " + columns + " FROM sessions" + (page > 0 ? kAfterKey : "") + kNewestFirst + " LIMIT ?3");
    if (page > 0) {
        rows.bindInt(1, after.startTime);
        rows.bindInt(2, after.row);
    }
    rows.bindInt(3, pageSize);
    return rows;
}

std::vector<SessionData> DBaseManager::getLastSessionsByPage(int pageSize, int page, int& total, int& nextPage,
                                                             int& prevPage) {
    std::vector<SessionData> sessions;
    PageKey last;
    bool exists = false;
    {
        // The row number is selected last, at position 8, because it forms the page key together
        // with the start time. The scope ends this select before the queries below.
        SqlConnection::Statement rows =
            pageQuery("sessionIdMed, duration, starttime, numrelaxevents, numsteadyevents, numstressevents, "
                      "longestTimeBetweenStress, sessiondata, sessionno",
                      pageSize, page, &exists);
        while (exists && rows.step()) {
            SessionData session;
            session.sessionIdMed = rows.columnText(0);
            session.duration = toInt(rows.columnInt(1));
            session.startTime = rows.columnInt(2);
            session.numRelaxEvents = toInt(rows.columnInt(3));
            session.numSteadyEvents = toInt(rows.columnInt(4));
            session.numStressEvents = toInt(rows.columnInt(5));
            // NULL reads as 0, and other values are forced into 0..2, so a stored 5 becomes 2.
            session.difficulty = rows.columnIsNull(7) ? 0 : std::clamp(toInt(rows.columnInt(7)), 0, 2);
            // Overwritten on each row, so after the loop it holds the end of this page.
            last = {session.startTime, rows.columnInt(8)};
            sessions.push_back(std::move(session));
        }
    }
    nextPage = -1;
    // A page with fewer rows than its size is the last one, so only a full page is checked for a
    // successor.
    if (exists && static_cast<int>(sessions.size()) == pageSize) {
        // This page's end is the next one's start: one step on the index tells whether it has a row.
        if (static_cast<int>(m_pageEnds.size()) == page) m_pageEnds.push_back(last);
        // Needs no ordering: any row behind the key proves that there is a next page.
        SqlConnection::Statement more = db.query(std::string("SELECT 1 FROM sessions") + kAfterKey + " LIMIT 1");
        more.bindInt(1, last.startTime);
        more.bindInt(2, last.row);
        if (more.step()) nextPage = page + 1;
    }
    // Page 0 gives -1, the same "no such page" value that nextPage uses.
    prevPage = page - 1;
    total = getTotalNumSessions();
    return sessions;
}

// Counts the rows really on the page, from 0 up to pageSize. The constant "1" is selected because
// only the number of rows matters.
int DBaseManager::checkNumSessionsForPage(int pageSize, int page) {
    bool exists = false;
    SqlConnection::Statement rows = pageQuery("1", pageSize, page, &exists);
    int count = 0;
    while (exists && rows.step()) ++count;
    return count;
}

// Sessions, their queued events and the totals are emptied together, so that no totals remain for
// sessions that are gone. The settings table is kept.
void DBaseManager::clearSessionTable() {
    const bool cleared = inTransaction([&] {
        return db.execute("DELETE FROM sessions") && db.execute("DELETE FROM queuedevents") &&
               db.execute("DELETE FROM avgdays") &&
               db.execute("DELETE FROM avgweeks") && db.execute("DELETE FROM avgmonths");
    });
    // After a failure the rows are rolled back, so the count becomes unknown and is read again
    // when next asked for.
    m_sessionCount = cleared ? 0 : -1;
    m_pageEnds.clear();
}

// ---- The database's own settings table ----------------------------------------------------------

std::string DBaseManager::retrieveSetting(const std::string& key) {
    SqlConnection::Statement row = db.query("SELECT value FROM settings WHERE key=?");
    row.bindText(1, key);
    // A missing key and a stored empty value look the same to the caller.
    if (!row.step()) return {};
    return row.columnText(0);
}

void DBaseManager::addOrUpdateSetting(const std::string& key, const std::string& value) {
    bool exists = false;
    {
        // The key column is unique, so a second INSERT for the same key would fail; this lookup
        // chooses between UPDATE and INSERT.
        SqlConnection::Statement row = db.query("SELECT value FROM settings WHERE key=?");
        row.bindText(1, key);
        exists = row.step();
    }
    // Both statements take the value first and the key second, so the same two bindings serve
    // either.
    SqlConnection::Statement write = db.query(exists ? "UPDATE settings SET value=? WHERE key=?"
                                                     : "INSERT INTO settings (value, key) VALUES (?, ?)");
    write.bindText(1, value);
    write.bindText(2, key);
    write.run();
}

void DBaseManager::addAccountName(const std::string& first, const std::string& last) {
    // The game's own sign-up asks for a first name only, so an account may well have no last name;
    // an answer without a first name leaves the stored name as it was.
    if (first.empty()) return;
    addOrUpdateSetting("firstName", first);
    addOrUpdateSetting("lastName", last);
}

void DBaseManager::addAccountGender(const std::string& gender) {
    // An empty answer keeps the gender stored earlier.
    if (!gender.empty()) addOrUpdateSetting("gender", gender);
}

// Reads the settings table inside the encrypted database, not the separate settings store that
// addSetting writes to, so the cookie is gone once deleteEncryptedDB has run.
std::string DBaseManager::getCookie() { return retrieveSetting("cookie"); }

void DBaseManager::addCookie(const std::string& cookie) { addOrUpdateSetting("cookie", cookie); }

}  // namespace Medable
