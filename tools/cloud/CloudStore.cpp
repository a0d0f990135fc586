/*
 * Keeps accounts, known locations, sign-in sessions, reset tokens, recorded sessions with their
 * posts, and mailing list entries in one SQLite file. open() must succeed before any other call,
 * since it sets the db_ handle they share and creates the tables. After that, a call takes mutex_,
 * prepares a short-lived Statement, binds its values and copies the rows into plain structs, so
 * nothing returned points into SQLite. Times are compared as plain integers, and where a check
 * depends on the present the caller passes it in.
 */
#include "CloudStore.h"

#include "CloudIds.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One prepared statement with its bound values; finalised when it goes out of scope.
class Statement {
public:
    // If the SQL doesn't compile, SQLite leaves stmt_ null, and step() and run() then return
    // false. SQLite keeps its own copy of the text, so callers may pass the c_str() of a temporary
    // string.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Positions count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may die
    // before the statement runs.
    Statement& bind(int i, const std::string& v) {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Callers widen an int with int64_t{...} because a plain int converts equally well to int64_t
    // and double, which makes the call ambiguous.
    Statement& bind(int i, int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& bind(int i, double v) {
        sqlite3_bind_double(stmt_, i, v);
        return *this;
    }
    // True only while a row is ready. The end of the rows and an error both give false, so a while
    // loop over step() ends in either case.
    bool step() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
    // For statements that return no rows: true once the statement has completed, false for example
    // when a UNIQUE constraint rejects an insert.
    bool run() { return stmt_ && sqlite3_step(stmt_) == SQLITE_DONE; }
    // Columns count from 0, unlike bind positions. A NULL column reads as an empty string. The
    // text is fetched before its byte count, so that the count belongs to the UTF-8 form.
    std::string text(int c) {
        const unsigned char* t = sqlite3_column_text(stmt_, c);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, c)))
                 : std::string();
    }
    int64_t integer(int c) { return sqlite3_column_int64(stmt_, c); }
    double real(int c) { return sqlite3_column_double(stmt_, c); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs at every open. IF NOT EXISTS leaves existing tables untouched, so a column added here
// doesn't reach a database that already has the table. The seq columns record insertion order,
// which the listing queries sort by.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, salt TEXT NOT NULL, hash TEXT NOT NULL,
  iterations INTEGER NOT NULL, first_name TEXT, last_name TEXT, gender TEXT, dob TEXT, mobile TEXT,
  country TEXT, agree_emails INTEGER, failed_logins INTEGER DEFAULT 0, locked_until INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS locations (
  account_id TEXT NOT NULL, fingerprint TEXT NOT NULL, verified INTEGER NOT NULL DEFAULT 0,
  code TEXT, code_expires INTEGER DEFAULT 0, name TEXT, PRIMARY KEY (account_id, fingerprint));
CREATE TABLE IF NOT EXISTS auth_sessions (
  sid TEXT PRIMARY KEY, account_id TEXT NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS reset_tokens (
  token TEXT PRIMARY KEY, account_id TEXT NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS kiv_sessions (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, account_id TEXT NOT NULL,
  app_name TEXT NOT NULL, start_text TEXT NOT NULL, start_ms INTEGER NOT NULL, duration INTEGER,
  score REAL, stress INTEGER, relax INTEGER, steady INTEGER, events TEXT);
CREATE INDEX IF NOT EXISTS kiv_sessions_start ON kiv_sessions (account_id, app_name, start_ms);
CREATE TABLE IF NOT EXISTS posts (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, session_id TEXT NOT NULL, text TEXT);
CREATE TABLE IF NOT EXISTS subscriptions (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL, list_u TEXT, list_id TEXT);
)sql";

// Reads by position, so the order here must match kSessionColumns exactly.
CloudStore::KivSession readSession(Statement& s) {
    CloudStore::KivSession k;
    k.id = s.text(0);
    k.accountId = s.text(1);
    k.appName = s.text(2);
    k.startText = s.text(3);
    k.startMs = s.integer(4);
    k.duration = s.integer(5);
    k.score = s.real(6);
    k.stress = s.integer(7);
    k.relax = s.integer(8);
    k.steady = s.integer(9);
    k.events = s.text(10);
    return k;
}

// Shared by the queries whose rows go to readSession(); add or move a column in both places
// together.
constexpr const char* kSessionColumns =
    "id, account_id, app_name, start_text, start_ms, duration, score, stress, relax, steady, events";

}  // namespace

// sqlite3_close() refuses to close while statements are still open; the Statement objects here are
// locals, finalised before their method returns.
CloudStore::~CloudStore() {
    sqlite3_close(db_);
}

bool CloudStore::open(const std::string& path, std::string* error) {
    // The file holds password hashes and session cookies: readable by its owner only.
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot create " + path;
        return false;
    }
    ::close(fd);
    // Without SQLITE_OPEN_CREATE, SQLite must use the file made above and can't create one with
    // its own default permissions.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        *error = "cannot open " + path;
        return false;
    }
    // Waits up to five seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db_, 5000);
    // The second exec() is skipped if the first fails, so sqlite3_errmsg() describes the step that
    // went wrong.
    if (!exec("PRAGMA journal_mode=WAL;") || !exec(kSchema)) {
        *error = std::string("cannot set up the schema: ") + sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

// Takes no lock itself, because expireCodes() and deleteAllAuthSessions() call it with mutex_
// already held. It runs every statement in the string, which kSchema relies on.
bool CloudStore::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Ignores ASCII case, as the UNIQUE rule on the column does: "Ann@x" finds the account stored as
// "ann@x".
std::optional<CloudStore::Account> CloudStore::findAccountByEmail(const std::string& email) {
    return findAccount("email = ? COLLATE NOCASE", email);
}

std::optional<CloudStore::Account> CloudStore::findAccountById(const std::string& id) {
    return findAccount("id = ?", id);
}

// `where` is pasted into the SQL, so it must be a fixed condition from this class with exactly one
// placeholder; outside input goes in through `value`. The lock is taken here, not in the two
// callers.
std::optional<CloudStore::Account> CloudStore::findAccount(const char* where, const std::string& value) {
    std::lock_guard lock(mutex_);
    Statement s(db_, (std::string("SELECT id, email, salt, hash, iterations, first_name, last_name, gender, dob,"
                                  " mobile, country, agree_emails, failed_logins, locked_until FROM accounts WHERE ") +
                      where)
                         .c_str());
    s.bind(1, value);
    if (!s.step()) {
        return std::nullopt;
    }
    Account a;
    a.id = s.text(0);
    a.email = s.text(1);
    a.saltHex = s.text(2);
    a.hashHex = s.text(3);
    a.iterations = static_cast<int>(s.integer(4));
    a.firstName = s.text(5);
    a.lastName = s.text(6);
    a.gender = s.text(7);
    a.dob = s.text(8);
    a.mobile = s.text(9);
    a.country = s.text(10);
    a.agreeEmails = s.integer(11) != 0;
    a.failedLogins = static_cast<int>(s.integer(12));
    a.lockedUntilMs = s.integer(13);
    return a;
}

// Returns false if the id or the email, whatever its case, is already taken. The failure count and
// lock time in `a` are not written; a new row starts with both at 0.
bool CloudStore::createAccount(const Account& a) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "INSERT INTO accounts (id, email, salt, hash, iterations, first_name, last_name, gender, dob,"
                " mobile, country, agree_emails) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(1, a.id).bind(2, a.email).bind(3, a.saltHex).bind(4, a.hashHex).bind(5, int64_t{a.iterations});
    s.bind(6, a.firstName).bind(7, a.lastName).bind(8, a.gender).bind(9, a.dob).bind(10, a.mobile);
    s.bind(11, a.country).bind(12, int64_t{a.agreeEmails ? 1 : 0});
    return s.run();
}

// Stores both values as given; counting failures and choosing the lock time is left to the caller.
void CloudStore::setLoginFailures(const std::string& accountId, int failures, int64_t lockedUntilMs) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE accounts SET failed_logins = ?, locked_until = ? WHERE id = ?");
    s.bind(1, int64_t{failures}).bind(2, lockedUntilMs).bind(3, accountId).run();
}

// A new password also clears the failed logins and any lock on the account.
bool CloudStore::setPassword(const std::string& accountId, const std::string& saltHex, const std::string& hashHex,
                             int iterations) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE accounts SET salt = ?, hash = ?, iterations = ?, failed_logins = 0, locked_until = 0"
                     " WHERE id = ?");
    s.bind(1, saltHex).bind(2, hashHex).bind(3, int64_t{iterations}).bind(4, accountId);
    // An UPDATE that matches no row still completes, so the change count is what reveals an
    // unknown account id. It is read under the same lock, before another call on this store can
    // alter it.
    return s.run() && sqlite3_changes(db_) == 1;
}

// No value means this account has no row for the fingerprint; a row with `verified` false is one
// still waiting for its code. Expiry is returned, not checked.
std::optional<CloudStore::Location> CloudStore::findLocation(const std::string& accountId,
                                                             const std::string& fingerprint) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT verified, code, code_expires FROM locations WHERE account_id = ? AND fingerprint = ?");
    s.bind(1, accountId).bind(2, fingerprint);
    if (!s.step()) {
        return std::nullopt;
    }
    Location l;
    l.verified = s.integer(0) != 0;
    l.code = s.text(1);
    l.codeExpiresMs = s.integer(2);
    return l;
}

void CloudStore::setPendingLocation(const std::string& accountId, const std::string& fingerprint,
                                    const std::string& code, int64_t expiresMs) {
    std::lock_guard lock(mutex_);
    // The insert creates the row the first time and does nothing later, so the update always has a
    // row to work on. `verified` isn't touched: a location already verified stays so, and a newer
    // code replaces the old one.
    Statement(db_, "INSERT OR IGNORE INTO locations (account_id, fingerprint) VALUES (?,?)")
        .bind(1, accountId).bind(2, fingerprint).run();
    Statement(db_, "UPDATE locations SET code = ?, code_expires = ? WHERE account_id = ? AND fingerprint = ?")
        .bind(1, code).bind(2, expiresMs).bind(3, accountId).bind(4, fingerprint).run();
}

// Works without a pending row too, and clears the code so that it doesn't outlive the
// verification.
void CloudStore::verifyLocation(const std::string& accountId, const std::string& fingerprint,
                                const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement(db_, "INSERT OR IGNORE INTO locations (account_id, fingerprint) VALUES (?,?)")
        .bind(1, accountId).bind(2, fingerprint).run();
    Statement(db_, "UPDATE locations SET verified = 1, code = '', code_expires = 0, name = ?"
                   " WHERE account_id = ? AND fingerprint = ?")
        .bind(1, name).bind(2, accountId).bind(3, fingerprint).run();
}

void CloudStore::expireCodes() {
    std::lock_guard lock(mutex_);
    // An expiry of 1 lies in the distant past for any real clock. The code text stays, and
    // verified locations are left alone.
    exec("UPDATE locations SET code_expires = 1 WHERE verified = 0");
}

void CloudStore::createAuthSession(const std::string& sid, const std::string& accountId, int64_t expiresMs) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO auth_sessions (sid, account_id, expires) VALUES (?,?,?)");
    s.bind(1, sid).bind(2, accountId).bind(3, expiresMs).run();
}

// The expiry is exclusive: a session with expires 5000 is found at 4999 but not at 5000. Expired
// rows are skipped, not deleted.
std::optional<std::string> CloudStore::accountForAuthSession(const std::string& sid, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT account_id FROM auth_sessions WHERE sid = ? AND expires > ?");
    s.bind(1, sid).bind(2, nowMs);
    if (!s.step()) {
        return std::nullopt;
    }
    return s.text(0);
}

void CloudStore::deleteAuthSession(const std::string& sid) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM auth_sessions WHERE sid = ?");
    s.bind(1, sid).run();
}

void CloudStore::deleteAllAuthSessions() {
    std::lock_guard lock(mutex_);
    exec("DELETE FROM auth_sessions");
}

void CloudStore::addResetToken(const std::string& token, const std::string& accountId, int64_t expiresMs) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO reset_tokens (token, account_id, expires) VALUES (?,?,?)");
    s.bind(1, token).bind(2, accountId).bind(3, expiresMs).run();
}

// With `dedupe`, a session with the same account, app and start time is returned as stored, with
// its original id, and `k` is dropped; callers should use the result, not their own `k`. Lookup
// and insert share one lock, so two simultaneous uploads through this store can't both miss.
// Without `dedupe` duplicates may pile up, hence the lookup takes the earliest by seq.
CloudStore::KivSession CloudStore::insertSession(const KivSession& k, bool dedupe) {
    std::lock_guard lock(mutex_);
    if (dedupe) {
        Statement q(db_, (std::string("SELECT ") + kSessionColumns +
                          " FROM kiv_sessions WHERE account_id = ? AND app_name = ? AND start_ms = ? ORDER BY seq LIMIT 1")
                             .c_str());
        q.bind(1, k.accountId).bind(2, k.appName).bind(3, k.startMs);
        if (q.step()) return readSession(q);
    }
    Statement s(db_,
                "INSERT INTO kiv_sessions (id, account_id, app_name, start_text, start_ms, duration,"
                " score, stress, relax, steady, events) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(1, k.id).bind(2, k.accountId).bind(3, k.appName).bind(4, k.startText).bind(5, k.startMs);
    s.bind(6, k.duration).bind(7, k.score).bind(8, k.stress).bind(9, k.relax).bind(10, k.steady);
    s.bind(11, k.events).run();
    return k;
}

std::vector<CloudStore::KivSession> CloudStore::listSessions(const SessionQuery& query, bool* hasMore) {
    std::lock_guard lock(mutex_);
    // Numbered placeholders keep their positions when a filter is left out: with no appName, ?2 is
    // missing from the SQL but the limit is still ?4.
    std::string sql = std::string("SELECT ") + kSessionColumns + " FROM kiv_sessions WHERE account_id = ?1";
    if (query.appName) sql += " AND app_name = ?2";
    // Strictly after: a session starting exactly at the given time is left out.
    if (query.startAfterMs) sql += " AND start_ms > ?3";
    // seq breaks ties between equal start times, so rows keep a fixed order from one page to the
    // next.
    if (query.sortByStart > 0) sql += " ORDER BY start_ms ASC, seq ASC";
    else if (query.sortByStart < 0) sql += " ORDER BY start_ms DESC, seq DESC";
    else sql += " ORDER BY seq ASC";
    // One row more than asked tells whether another page exists.
    sql += " LIMIT ?4 OFFSET ?5";
    Statement s(db_, sql.c_str());
    s.bind(1, query.accountId);
    if (query.appName) s.bind(2, *query.appName);
    if (query.startAfterMs) s.bind(3, *query.startAfterMs);
    // The limit is widened to 64 bits before 1 is added, so the largest int can't overflow.
    s.bind(4, int64_t{query.limit} + 1).bind(5, int64_t{query.skip});
    std::vector<KivSession> rows;
    while (s.step()) {
        rows.push_back(readSession(s));
    }
    *hasMore = rows.size() > static_cast<size_t>(query.limit);
    // With limit 20 and skip 40, up to 21 rows are read from the 41st on. If all 21 arrive,
    // another page exists and the extra row is dropped; the next call with skip 60 returns it
    // first.
    if (*hasMore) {
        rows.pop_back();
    }
    return rows;
}

// The account is part of the condition, so the id of another account's session gives no value,
// just like an unknown id.
std::optional<CloudStore::KivSession> CloudStore::findSession(const std::string& accountId, const std::string& id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, (std::string("SELECT ") + kSessionColumns + " FROM kiv_sessions WHERE account_id = ? AND id = ?")
                         .c_str());
    s.bind(1, accountId).bind(2, id);
    if (!s.step()) {
        return std::nullopt;
    }
    return readSession(s);
}

// The two counts differ when sessions share a start time: five rows, two of them with the same
// start_ms, give total 5 and distinctStarts 4. The app name plays no part, so two apps starting at
// the same moment count as one start.
CloudStore::SessionCounts CloudStore::countSessions(const std::string& accountId) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT COUNT(*), COUNT(DISTINCT start_ms) FROM kiv_sessions WHERE account_id = ?");
    s.bind(1, accountId);
    SessionCounts c;
    if (s.step()) {
        c.total = s.integer(0);
        c.distinctStarts = s.integer(1);
    }
    return c;
}

// The post's id is made here and returned with the text. The table has no foreign key, so checking
// that the session exists is up to the caller.
CloudStore::Post CloudStore::addPost(const std::string& sessionId, const std::string& text) {
    std::lock_guard lock(mutex_);
    Post p{CloudIds::randomHex(12), text};
    Statement s(db_, "INSERT INTO posts (id, session_id, text) VALUES (?,?,?)");
    s.bind(1, p.id).bind(2, sessionId).bind(3, text).run();
    return p;
}

// Newest first, by insertion order. A session without posts gives an empty list.
std::vector<CloudStore::Post> CloudStore::listPosts(const std::string& sessionId) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id, text FROM posts WHERE session_id = ? ORDER BY seq DESC");
    s.bind(1, sessionId);
    std::vector<Post> posts;
    while (s.step()) {
        posts.push_back({s.text(0), s.text(1)});
    }
    return posts;
}

// Nothing in the table is unique but seq, so subscribing the same address again adds another row,
// which countSubscriptions() counts.
void CloudStore::addSubscription(const std::string& email, const std::string& listU, const std::string& listId) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO subscriptions (email, list_u, list_id) VALUES (?,?,?)");
    s.bind(1, email).bind(2, listU).bind(3, listId).run();
}

// This comparison is case-sensitive, unlike the account lookup, because the column has no NOCASE
// collation.
int64_t CloudStore::countSubscriptions(const std::string& email) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT COUNT(*) FROM subscriptions WHERE email = ?");
    s.bind(1, email);
    return s.step() ? s.integer(0) : 0;
}
