/*
 * Stores text values by key in an SQLite file through one connection shared by the process. init
 * opens the file, creates the table and prepares three statements, which getItem, setItem and
 * removeItem reuse; before init and after close these return false. Each of them takes the store's
 * mutex, binds its text, steps the statement and resets it on the way out. Another connection may
 * hold the file, so steps are retried a limited number of times.
 */
#include <engine/base/LocalStorage.h>

#include <engine/base/Log.h>

#include <mutex>
#include <sqlite3.h>

namespace engine {
namespace {

struct Store {
    std::mutex mutex;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    std::string path;

    void finalize() {
        // Statements go before the connection, because sqlite3_close refuses to close while any
        // remain. Finalizing null does nothing, so a half-prepared or unopened store can pass
        // through here too.
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        select = upsert = remove = nullptr;
        if (db) sqlite3_close(db);
        db = nullptr;
        path.clear();
    }
};

Store& store() {
    static Store s;
    return s;
}

// Resets a statement on every exit so that no read lock outlives the call.
struct StatementScope {
    sqlite3_stmt* statement;
    ~StatementScope() {
        sqlite3_reset(statement);
        // A reset keeps the bound values; clearing them stops the last key and value from staying
        // in the statement.
        sqlite3_clear_bindings(statement);
    }
};

void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string needn't outlive the call. The
    // explicit size keeps embedded zero bytes.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Waiting for another connection: each attempt waits up to the busy timeout.
constexpr int kAttempts = 3;
int g_busyTimeoutMs = 2000;

// Steps a statement, trying again while another connection holds the file.
int stepPatiently(sqlite3_stmt* statement) {
    int result = sqlite3_step(statement);
    // With a timeout of 2000 ms and three attempts, a blocked call can wait about 6 s, holding the
    // store's mutex all the while.
    for (int attempt = 1; attempt < kAttempts && (result == SQLITE_BUSY || result == SQLITE_LOCKED); ++attempt) {
        // The statement has to be reset before another try; its bindings survive that.
        sqlite3_reset(statement);
        result = sqlite3_step(statement);
    }
    return result;
}

}  // namespace

bool LocalStorage::init(const std::string& fullPath) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A second init keeps the file already open, even if given another path; call close first to
    // switch.
    if (s.db) return true;
    if (fullPath.empty()) return false;

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(fullPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        log("key-value store: cannot open %s: %s", fullPath.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
        // A failed open usually still yields a handle, which must be closed; closing null does
        // nothing.
        sqlite3_close(db);
        return false;
    }
    // Another connection may briefly hold the file while it drops its own tables.
    sqlite3_busy_timeout(db, g_busyTimeoutMs);
    char* error = nullptr;
    // Removed values (a cookie at sign-out) are overwritten in the file, not left in free pages.
    sqlite3_exec(db, "PRAGMA secure_delete = ON;", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT);", nullptr, nullptr,
                     &error) != SQLITE_OK) {
        log("key-value store: cannot create its table in %s: %s", fullPath.c_str(), error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        return false;
    }
    // Stored before the statements are prepared, so that finalize can release the connection and
    // whichever statements succeeded if one fails.
    s.db = db;
    s.path = fullPath;
    const bool prepared =
        sqlite3_prepare_v2(db, "SELECT value FROM data WHERE key=?;", -1, &s.select, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "REPLACE INTO data(key, value) VALUES(?, ?);", -1, &s.upsert, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "DELETE FROM data WHERE key=?;", -1, &s.remove, nullptr) == SQLITE_OK;
    if (!prepared) {
        log("key-value store: cannot prepare its statements: %s", sqlite3_errmsg(db));
        s.finalize();
        return false;
    }
    return true;
}

bool LocalStorage::isOpen() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.db != nullptr;
}

std::string LocalStorage::getPath() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.path;
}

bool LocalStorage::getItem(const std::string& key, std::string* out) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.db) return false;
    // Declared after the lock, so the reset runs before the mutex is released.
    StatementScope scope{s.select};
    bindText(s.select, 1, key);
    const int result = stepPatiently(s.select);
    // Finished without a row: the key is absent. Callers get false here as well as on failure; the
    // log line marks the failure.
    if (result == SQLITE_DONE) return false;
    if (result != SQLITE_ROW) {
        // Not "absent": the caller would take a default and may write it over the real value.
        log("key-value store: cannot read \"%s\" (%s): the store is busy or failing", key.c_str(),
            sqlite3_errmsg(s.db));
        return false;
    }
    if (out) {
        // The text is fetched before its size, so the byte count refers to the UTF-8 form. A NULL
        // value becomes an empty string, and the key still counts as found.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.select, 0));
        const int size = sqlite3_column_bytes(s.select, 0);
        out->assign(text ? text : "", text ? static_cast<size_t>(size) : 0);
    }
    return true;
}

bool LocalStorage::setItem(const std::string& key, const std::string& value) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.db) return false;
    StatementScope scope{s.upsert};
    bindText(s.upsert, 1, key);
    bindText(s.upsert, 2, value);
    // REPLACE overwrites the value of an existing key, so setting it twice leaves one row.
    if (stepPatiently(s.upsert) != SQLITE_DONE) {
        log("key-value store: cannot write a value: %s", sqlite3_errmsg(s.db));
        return false;
    }
    return true;
}

bool LocalStorage::removeItem(const std::string& key) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.db) return false;
    StatementScope scope{s.remove};
    bindText(s.remove, 1, key);
    // Deleting an absent key also ends in SQLITE_DONE and returns true.
    if (stepPatiently(s.remove) != SQLITE_DONE) {
        log("key-value store: cannot remove a value: %s", sqlite3_errmsg(s.db));
        return false;
    }
    return true;
}

void LocalStorage::setBusyTimeoutMs(int milliseconds) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Remembered for a later init as well as applied to a connection already open.
    g_busyTimeoutMs = milliseconds;
    if (s.db) sqlite3_busy_timeout(s.db, milliseconds);
}

void LocalStorage::close() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Harmless when nothing is open, and init may open a file again afterwards.
    s.finalize();
}

}  // namespace engine
