/*
 * Wraps SQLite's C interface so that a failure becomes a false or neutral return value plus a
 * recorded message, code and count. A connection is opened, keyed if its file is encrypted, and
 * then used through execute() or query(). A Statement owns its prepared handle and points back at
 * the connection that made it, where its bind and step failures are recorded. That connection must
 * therefore stay alive while its statements are being bound or stepped.
 */
#include "storage/SqlConnection.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

// ---- Statement ----------------------------------------------------------------------------------

SqlConnection::Statement::Statement(SqlConnection* owner, sqlite3_stmt* statement)
    : m_owner(owner), m_statement(statement) {}

// The source is left with a null handle, which sqlite3_finalize ignores, so the prepared statement
// is finalized once, by its new owner.
SqlConnection::Statement::Statement(Statement&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)),
      m_statement(std::exchange(other.m_statement, nullptr)),
      m_failed(other.m_failed),
      m_finished(other.m_finished) {}

SqlConnection::Statement& SqlConnection::Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The handle held so far is released before the new one is taken, or it would leak; the
        // self-assignment test keeps this from finalizing the very handle being kept.
        sqlite3_finalize(m_statement);
        m_owner = std::exchange(other.m_owner, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_failed = other.m_failed;
        m_finished = other.m_finished;
    }
    return *this;
}

SqlConnection::Statement::~Statement() { sqlite3_finalize(m_statement); }

void SqlConnection::Statement::bindText(int index, const std::string& text) {
    if (!m_statement) return;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller may pass a temporary. Parameter
    // indexes start at 1.
    if (sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        // The failure sticks: step() then refuses to run, where SQLite itself would go on with the
        // parameter left as NULL.
        m_failed = true;
        m_owner->recordError("bind");
    }
}

void SqlConnection::Statement::bindInt(int index, std::int64_t value) {
    if (!m_statement) return;
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) {
        m_failed = true;
        m_owner->recordError("bind");
    }
}

void SqlConnection::Statement::bindDouble(int index, double value) {
    if (!m_statement) return;
    if (sqlite3_bind_double(m_statement, index, value) != SQLITE_OK) {
        m_failed = true;
        m_owner->recordError("bind");
    }
}

bool SqlConnection::Statement::step() {
    // The m_finished test matters because sqlite3_step on a reset statement starts it again; one
    // more call after the end would repeat an INSERT.
    if (!m_statement || m_failed || m_finished) return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        m_failed = true;
        m_owner->recordError("step");
    }
    // Reset at once so that no read lock outlives the rows; the statement is not run again.
    m_finished = true;
    sqlite3_reset(m_statement);
    return false;
}

bool SqlConnection::Statement::run() {
    while (step()) {
    }
    // step() returns false both at the end and on an error, so m_failed tells the two apart.
    // Calling run() again executes nothing and gives the same answer.
    return m_statement && !m_failed;
}

int SqlConnection::Statement::columnCount() const {
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

bool SqlConnection::Statement::columnIsNull(int column) const {
    return !m_statement || sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t SqlConnection::Statement::columnInt(int column) const {
    return m_statement ? sqlite3_column_int64(m_statement, column) : 0;
}

double SqlConnection::Statement::columnDouble(int column) const {
    return m_statement ? sqlite3_column_double(m_statement, column) : 0.0;
}

std::string SqlConnection::Statement::columnText(int column) const {
    if (!m_statement) return {};
    // The text is fetched before its length, since this call may convert the value and
    // sqlite3_column_bytes then measures the result: an integer 42 becomes "42", 2 bytes. NULL
    // comes back as empty text; columnIsNull() distinguishes them.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!text) return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
}

// ---- SqlConnection ------------------------------------------------------------------------------

SqlConnection::~SqlConnection() { close(); }

namespace {

// Owner-only access for an existing regular file (never through a link); true when it is so.
bool makePrivate(const std::string& path, bool create) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    struct stat info {};
    // Type and mode are checked and changed through the descriptor, so they concern the file
    // actually opened, even if the path is replaced meanwhile. A 0644 file fails the comparison
    // with 0600 and is changed by fchmod; one already at 0600 is left untouched.
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    ((info.st_mode & 0777) == (S_IRUSR | S_IWUSR) || ::fchmod(fd, S_IRUSR | S_IWUSR) == 0);
    ::close(fd);
    return ok;
}

}  // namespace

bool SqlConnection::createPrivateFile(const std::string& path) {
    if (!makePrivate(path, true)) return false;
    // Only side files already present are tightened, and a failure there does not fail the call;
    // SQLite gives those it creates later the database file's own mode.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (::access((path + suffix).c_str(), F_OK) == 0) makePrivate(path + suffix, false);
    }
    return true;
}

bool SqlConnection::open(const std::string& path, OpenMode mode) {
    close();
    clearErrors();
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
        case OpenMode::ReadOnly:
            flags |= SQLITE_OPEN_READONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case OpenMode::CreatePrivate:
            // SQLite would create the file with the process umask; the owner alone may read these.
            if (!createPrivateFile(path)) {
                recordError("cannot create " + path);
                return false;
            }
            // No SQLITE_OPEN_CREATE is needed, as the file exists by now; SQLite takes an empty
            // file as a new database.
            flags |= SQLITE_OPEN_READWRITE;
            break;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // recordError() would not do here: m_db is still null, so the message held by the local
        // handle would be lost. SQLite usually returns a handle even on failure, and it must still
        // be closed.
        m_lastError = std::string("open: ") + (db ? sqlite3_errmsg(db) : "out of memory");
        m_lastCode = db ? sqlite3_errcode(db) : SQLITE_NOMEM;
        ++m_errorCount;
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    // Freed pages are overwritten, so that removed secrets do not linger in the file.
    execute("PRAGMA secure_delete=ON;");
    return true;
}

void SqlConnection::close() {
    if (!m_db) return;
    // Statements still alive would keep the connection as a zombie; callers scope them tightly.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqlConnection::key(const std::string& passphrase) {
    if (!m_db) {
        recordError("key: not open");
        return false;
    }
    if (passphrase.empty()) {
        recordError("key: empty key refused");
        return false;
    }
    // Success does not prove the passphrase right: SQLCipher notices a wrong one only when the
    // first page is read. The key must be set before anything reads the database.
    if (sqlite3_key(m_db, passphrase.data(), static_cast<int>(passphrase.size())) != SQLITE_OK) {
        recordError("key");
        return false;
    }
    return true;
}

bool SqlConnection::rekey(const std::string& passphrase) {
    if (!m_db) {
        recordError("rekey: not open");
        return false;
    }
    if (passphrase.empty()) {
        recordError("rekey: empty key refused");
        return false;
    }
    // Existing pages are re-encrypted, so the current key must already have been given through
    // key().
    if (sqlite3_rekey(m_db, passphrase.data(), static_cast<int>(passphrase.size())) != SQLITE_OK) {
        recordError("rekey");
        return false;
    }
    return true;
}

void SqlConnection::setBusyTimeout(int milliseconds) {
    if (m_db) sqlite3_busy_timeout(m_db, milliseconds);
}

bool SqlConnection::execute(const std::string& sql) {
    if (!m_db) {
        recordError("execute: not open");
        return false;
    }
    char* message = nullptr;
    // Statements run in order up to the first error. If the second of three fails, the first stays
    // applied, unless the text opened a transaction, and the third is not run.
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        m_lastError = std::string("execute: ") + (message ? message : sqlite3_errmsg(m_db));
        m_lastCode = sqlite3_errcode(m_db);
        ++m_errorCount;
        sqlite3_free(message);
        return false;
    }
    return true;
}

SqlConnection::Statement SqlConnection::query(const std::string& sql) {
    if (!m_db) {
        recordError("query: not open");
        return {};
    }
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in the text is compiled; anything after it is ignored.
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        recordError("prepare");
        sqlite3_finalize(statement);
        return {};
    }
    return Statement(this, statement);
}

std::int64_t SqlConnection::scalarInt(const std::string& sql, std::int64_t fallback) {
    Statement statement = query(sql);
    // A failed query, an empty result and a NULL all give the fallback; errorCount() shows whether
    // it was a failure.
    if (!statement.step() || statement.columnIsNull(0)) return fallback;
    return statement.columnInt(0);
}

std::string SqlConnection::scalarText(const std::string& sql) {
    Statement statement = query(sql);
    if (!statement.step()) return {};
    return statement.columnText(0);
}

bool SqlConnection::tableExists(const std::string& table) {
    Statement statement = query("SELECT name FROM sqlite_master WHERE type='table' AND name=?;");
    // The comparison is case-sensitive, although SQLite's own table lookup is not: "Users" does
    // not match a table created as "users".
    statement.bindText(1, table);
    return statement.step();
}

void SqlConnection::clearErrors() {
    m_lastError.clear();
    m_lastCode = 0;
    m_errorCount = 0;
}

// Call this straight after the failing SQLite call, because sqlite3_errmsg describes the
// connection's most recent one. Without an open connection the code is SQLITE_CANTOPEN and the
// message is `what` alone.
void SqlConnection::recordError(const std::string& what) {
    m_lastError = what;
    if (m_db) m_lastError += std::string(": ") + sqlite3_errmsg(m_db);
    m_lastCode = m_db ? sqlite3_errcode(m_db) : SQLITE_CANTOPEN;
    ++m_errorCount;
}
