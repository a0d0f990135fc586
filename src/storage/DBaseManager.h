// DBaseManager: the encrypted session database "cacheEnc.db" (keyed with the account password),
// its running per-period totals and account settings, plus the settings store's file duties.
//
//   auto* db = Medable::DBaseManager::getInstance();
//   if (!db->isEncryptedDbCreated()) db->createEncryptedDB(password);
//   else if (!db->openAndDecrypt(password)) { /* wrong password */ }
//   db->addNewMedSession(session);
#pragma once

#include "core/SessionData.h"
#include "storage/KivSession.h"
#include "storage/SqlConnection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Medable {

// How storing a session ended.
enum class StoreOutcome {
    Stored,
    AlreadyStored,   // a row of this start time is there: one row per session, whatever came twice
    NothingToStore,  // no events or no duration: such a session is never kept
    DiskFull,        // the disk (or the file's size limit) is full
    NotWritable,     // the database or its folder cannot be written
};

class DBaseManager {
public:
    // One table of the schema, in creation order.
    struct TableDefinition {
        int index;
        const char* name;
        const char* createStatement;
    };

    static const char* const ms_dbFile;          // "cacheEnc.db"
    static const char* const ms_dbSettingsFile;  // "cacheSettings.db"
    static const TableDefinition ms_dbaseTablesEncrypted[6];
    static constexpr int SCHEMA_VERSION = 1;

    static DBaseManager* getInstance();

    // ---- Lifecycle and keys ----
    std::string getDbName() const;
    bool isEncryptedDbCreated() const;
    // Opens (creating an empty file when missing) without keying.
    void openEncryptedDB();
    // Keys the connection and proves the key with a test query; false for a wrong or empty key.
    bool setKeyForDB(const std::string& key);
    // Re-encrypts the whole database under `key`; an empty key is refused.
    bool reKeyDB(const std::string& key);
    bool openAndDecrypt(const std::string& key);
    // Creates the schema in a new file keyed with `key`; false when the key is empty or the
    // tables could not be made.
    bool createEncryptedDB(const std::string& key);
    // Closes and removes the database with its journal files.
    void deleteEncryptedDB();
    // Closes the connection and keeps the file (the manager lives to the end of the process).
    void closeEncryptedDB();
    bool getIsOpen() const { return isOpen; }

    // ---- The settings store's file duties ----
    void createSettingsDB();
    // Writes `value` only when `key` is absent from the settings store.
    void addSetting(const std::string& key, const std::string& value);
    void removeAccountSettingsFromDB();
    void removeItemsOnLogout();
    static bool migrateNeccesary();
    static void deletePreMedableDB();

    // ---- Sessions ----
    // One row per start time: a session whose start time has a row is not stored again.
    bool addNewMedSession(const KivSession& session) { return storeSession(session, false) == StoreOutcome::Stored; }
    bool addNewMedSession(const KivSession& session, bool requiresUpload) {
        return storeSession(session, requiresUpload) == StoreOutcome::Stored;
    }
    // Stores the session with its totals in one transaction. Waiting for upload, it is flagged and
    // its events are kept in the encrypted database with it, in the same transaction: a crash, a
    // full disk or a folder that cannot be written leaves all of it or none.
    StoreOutcome storeSession(const KivSession& session, bool requiresUpload);
    // The events of a session waiting for upload; none when it has none kept.
    std::vector<KivSession::KivEvent> queuedEvents(std::int64_t startTime);
    // The cloud has it: its id recorded, its flag cleared and its kept events dropped, at once.
    bool markUploaded(const std::string& id, std::int64_t startTime);
    // Whether a row of this start time is stored, queued or not.
    bool hasSessionAt(std::int64_t startTime);
    // Start times are Unix seconds in 64 bits, so sessions after 2038 keep their identity.
    void addSessionIDMed(const std::string& id, std::int64_t startTime);
    void markSessionForUpload(std::int64_t startTime, int flag);
    bool checkEntryAlreadyInDB(std::int64_t startTime);
    std::optional<SessionData> getNextSessionForUpload();
    std::int64_t getLastSessionTime();
    SessionData getNewestSession();
    SessionData getSessionData(const std::string& id);
    int getTotalNumSessions();
    std::vector<SessionData> getLastSessionsByPage(int pageSize, int page, int& total, int& nextPage, int& prevPage);
    int checkNumSessionsForPage(int pageSize, int page);
    void clearSessionTable();

    // ---- The database's own settings table ----
    std::string retrieveSetting(const std::string& key);
    void addOrUpdateSetting(const std::string& key, const std::string& value);
    void addAccountName(const std::string& first, const std::string& last);
    void addAccountGender(const std::string& gender);
    std::string getCookie();
    void addCookie(const std::string& cookie);

    // The connection, so that tests can see its errors and bound its size.
    const SqlConnection& connection() const { return db; }
    SqlConnection& connection() { return db; }

private:
    DBaseManager() = default;

    std::string dbPath() const;
    void createIndexes();
    // The events of queued sessions that an older build wrote beside the database in the clear
    // (start time + ".txt") move into the database, once, and the clear files go.
    void takeInClearEventsFiles();
    StoreOutcome failureOutcome() const;
    bool updateAllAverages(int stress, int relax, int steady, int longest, std::int64_t startTime);
    bool updateAverageTable(const char* table, std::int64_t key, int stress, int relax, int steady, int longest);
    // Runs `work` inside one immediate transaction; true when it succeeded and was committed.
    template <typename Work>
    bool inTransaction(Work&& work);

    static DBaseManager* ms_instance;

    SqlConnection db;
    bool isOpen = false;
    // Rows in "sessions", or -1 when not known. This manager is the database's only writer, so
    // the count is taken once per opening and then kept by each insert and clear.
    int m_sessionCount = -1;

    // Where a page of sessions ends: its last row's start time and row number.
    struct PageKey {
        std::int64_t startTime = 0;
        std::int64_t row = 0;
    };
    // The end of every page before `page` (pages of `pageSize`) is known, walking on from the
    // deepest one known; false when the table holds too few rows for `page` to begin.
    bool findPageStart(int pageSize, int page, PageKey* after);
    // `columns` of the rows of page `page`, newest first; `exists` false when there is no such page.
    SqlConnection::Statement pageQuery(const std::string& columns, int pageSize, int page, bool* exists);
    // Ends of pages 0, 1, ... of `m_pageKeysSize` rows; forgotten whenever the table changes.
    std::vector<PageKey> m_pageEnds;
    int m_pageKeysSize = 0;
    // The SQLite code of the last failed transaction.
    int m_failureCode = 0;
};

}  // namespace Medable
