// SqlConnection: one SQLite (SQLCipher) connection with the few operations storage needs; it never
// throws and never reports to callers, but keeps its last error for tests.
//
//   SqlConnection db;
//   db.open(path, SqlConnection::OpenMode::CreatePrivate);
//   db.key(password);
//   SqlConnection::Statement row = db.query("SELECT value FROM settings WHERE key=?;");
//   row.bindText(1, "cookie");
//   if (row.step()) use(row.columnText(0));
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class SqlConnection {
public:
    enum class OpenMode {
        ReadOnly,       // an existing file, never written
        ReadWrite,      // an existing file; a missing one is not created
        CreatePrivate,  // created when missing, readable by the owner only (0600)
    };

    // A prepared statement: bind, then step through its rows. A statement that failed to prepare
    // steps no rows and reads neutral values.
    class Statement {
    public:
        Statement() = default;
        Statement(SqlConnection* owner, sqlite3_stmt* statement);
        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&& other) noexcept;
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        ~Statement();

        bool isValid() const { return m_statement != nullptr; }
        // Whether preparing, binding or stepping failed (as opposed to finding no rows).
        bool hasFailed() const { return m_statement == nullptr || m_failed; }
        void bindText(int index, const std::string& text);
        void bindInt(int index, std::int64_t value);
        void bindDouble(int index, double value);

        // True while a row is available; false at the end or on an error (kept by the connection).
        bool step();
        // Whether the statement ran to its end without an error.
        bool run();
        int columnCount() const;
        bool columnIsNull(int column) const;
        std::int64_t columnInt(int column) const;
        double columnDouble(int column) const;
        std::string columnText(int column) const;

    private:
        SqlConnection* m_owner = nullptr;
        sqlite3_stmt* m_statement = nullptr;
        bool m_failed = false;
        bool m_finished = false;
    };

    SqlConnection() = default;
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;
    ~SqlConnection();

    // Opens `path` (closing any earlier connection); false when it cannot be opened.
    bool open(const std::string& path, OpenMode mode);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Key material is the passphrase's bytes. An empty key is refused: SQLCipher would attach no
    // cipher and write the file in the clear.
    bool key(const std::string& passphrase);
    bool rekey(const std::string& passphrase);

    void setBusyTimeout(int milliseconds);
    // Runs one or more statements without results; false on the first error.
    bool execute(const std::string& sql);
    Statement query(const std::string& sql);
    // First column of the first row as an integer; `fallback` when there is none.
    std::int64_t scalarInt(const std::string& sql, std::int64_t fallback = 0);
    // First column of the first row as text; empty when there is none or it is NULL.
    std::string scalarText(const std::string& sql);
    bool tableExists(const std::string& table);

    // The last failure's message ("" when the connection has not failed since it was opened) and
    // how many operations have failed; for diagnosis and tests, never shown to the user.
    const std::string& lastError() const { return m_lastError; }
    int errorCount() const { return m_errorCount; }
    // The primary SQLite result code of the last failure (SQLITE_FULL for a full disk); 0 when none.
    int lastErrorCode() const { return m_lastCode; }
    void clearErrors();

    // Makes the file, and its journals when present, readable by the owner only, creating an empty
    // one when missing: a file of an older install may have been made with the umask's 0644.
    static bool createPrivateFile(const std::string& path);

private:
    void recordError(const std::string& what);

    sqlite3* m_db = nullptr;
    std::string m_lastError;
    int m_errorCount = 0;
    int m_lastCode = 0;
};
