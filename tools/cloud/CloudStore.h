// The data of zindle-cloud in one SQLite file: accounts, locations, sign-in sessions, Kiv sessions,
// their notes and the mailing list. Every call is safe from any server thread.
//
//   CloudStore store;
//   store.open("/tmp/cloud/cloud.db", &error);
//   auto account = store.findAccountByEmail("a@b.com");
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

class CloudStore {
public:
    struct Account {
        std::string id;
        std::string email;  // as sent; found without regard to case
        std::string saltHex;
        std::string hashHex;
        int iterations = 0;
        std::string firstName;
        std::string lastName;
        std::string gender;
        std::string dob;
        std::string mobile;
        std::string country;
        bool agreeEmails = false;
        int failedLogins = 0;
        int64_t lockedUntilMs = 0;
    };

    struct Location {
        bool verified = false;
        std::string code;
        int64_t codeExpiresMs = 0;
    };

    struct KivSession {
        std::string id;
        std::string accountId;
        std::string appName;
        std::string startText;
        int64_t startMs = 0;
        int64_t duration = 0;
        double score = 0;
        int64_t stress = 0;
        int64_t relax = 0;
        int64_t steady = 0;
        std::string events;
    };

    struct SessionQuery {
        std::string accountId;
        std::optional<std::string> appName;
        std::optional<int64_t> startAfterMs;
        int sortByStart = 0;  // 1 ascending, -1 descending, 0 in upload order
        int skip = 0;
        int limit = 10;
    };

    struct Post {
        std::string id;
        std::string text;
    };

    struct SessionCounts {
        int64_t total = 0;
        int64_t distinctStarts = 0;
    };

    CloudStore() = default;
    ~CloudStore();
    CloudStore(const CloudStore&) = delete;
    CloudStore& operator=(const CloudStore&) = delete;

    bool open(const std::string& path, std::string* error);

    std::optional<Account> findAccountByEmail(const std::string& email);
    std::optional<Account> findAccountById(const std::string& id);
    // False when the e-mail address is taken.
    bool createAccount(const Account& account);
    void setLoginFailures(const std::string& accountId, int failures, int64_t lockedUntilMs);
    bool setPassword(const std::string& accountId, const std::string& saltHex, const std::string& hashHex,
                     int iterations);

    std::optional<Location> findLocation(const std::string& accountId, const std::string& fingerprint);
    void setPendingLocation(const std::string& accountId, const std::string& fingerprint,
                            const std::string& code, int64_t expiresMs);
    void verifyLocation(const std::string& accountId, const std::string& fingerprint, const std::string& name);
    void expireCodes();

    void createAuthSession(const std::string& sid, const std::string& accountId, int64_t expiresMs);
    std::optional<std::string> accountForAuthSession(const std::string& sid, int64_t nowMs);
    void deleteAuthSession(const std::string& sid);
    void deleteAllAuthSessions();

    void addResetToken(const std::string& token, const std::string& accountId, int64_t expiresMs);

    // Stores the session as sent. With `dedupe`, a session the account already holds (same app
    // and start time) is not stored again and the stored one is answered.
    KivSession insertSession(const KivSession& session, bool dedupe);
    std::vector<KivSession> listSessions(const SessionQuery& query, bool* hasMore);
    std::optional<KivSession> findSession(const std::string& accountId, const std::string& id);
    SessionCounts countSessions(const std::string& accountId);

    Post addPost(const std::string& sessionId, const std::string& text);
    std::vector<Post> listPosts(const std::string& sessionId);  // newest first

    void addSubscription(const std::string& email, const std::string& listU, const std::string& listId);
    int64_t countSubscriptions(const std::string& email);

private:
    bool exec(const char* sql);
    std::optional<Account> findAccount(const char* where, const std::string& value);
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};
