// MedableManager: the cloud account, as the rest of the game calls it. A thin face over three
// parts that share one request channel (cloud/CloudChannel.h): the signed-in account
// (cloud/SignedInAccount.h: sign-in, sign-out, the encrypted session database, cookies and
// fingerprints), session sync (cloud/SessionSync.h: the queue, uploads, the paged download) and
// profile and note requests (cloud/ProfileRequests.h). Every request ends in one callback to the
// listeners, whose outcome says what happened.
//
//   Medable::MedableManager::configure("127.0.0.1:48443", clientKey, portalUrl);   // before first use
//   auto* account = Medable::MedableManager::GetInstance();
//   account->AddListener(this);
//   account->login("ann@example.com", password);   // ends in onMedableResponse(CallbackLogin)
#pragma once

#include "cloud/AccountDatabase.h"
#include "cloud/CloudChannel.h"
#include "cloud/CookieStore.h"
#include "cloud/CustomLogoutHandler.h"
#include "cloud/IMedableListener.h"
#include "cloud/MedableError.h"
#include "cloud/MedableRequest.h"
#include "cloud/ProfileRequests.h"
#include "cloud/SessionSync.h"
#include "cloud/SignedInAccount.h"
#include "core/SessionData.h"
#include "core/Subscription.h"
#include "storage/KivSession.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Medable {

class MedableManager {
public:
    using CookieMap = std::map<std::string, std::string>;

    static MedableManager* GetInstance();
    static void ReleaseInstance();

    // The service's host (with its port when not 443; a whole "https://host/kivcloud/v2" address
    // is taken too), the client key and the portal address from the configuration; the manager
    // applies them when it is created.
    static void configure(const std::string& host, const std::string& clientKey, const std::string& portalUrl);
    static void SetMedableApiUrlAndKey(const std::string& host, const std::string& path, const std::string& key,
                                       const std::string& portalUrl);

    // The service's host, its API address, the client key and the portal address, as set last.
    static const std::string& apiHost() { return ms_medableApiUrlBase; }
    static const std::string& apiUrlFull() { return ms_medableApiUrlFull; }
    static const std::string& apiKey() { return ms_medableApiKey; }
    static const std::string& webviewUrl() { return ms_webviewUrl; }
    static const char* const ms_medableLanguageFile;

    // ---- Listeners ----
    void AddListener(IMedableListener* listener) { channel.addListener(listener); }
    void RemoveListener(IMedableListener* listener) { channel.removeListener(listener); }
    // The listener hears every answer until the subscription goes (or the manager does).
    [[nodiscard]] Subscription subscribe(IMedableListener* listener);
    void setCustomLogoutHandler(CustomLogoutHandler* handler) { channel.setCustomLogoutHandler(handler); }
    CustomLogoutHandler* getCustomLogoutHandler() const { return channel.customLogoutHandler(); }
    void removeCustomLogoutHandler() { channel.setCustomLogoutHandler(nullptr); }

    // ---- Account ----
    void login(const std::string& email, const std::string& password) { account.login(email, password); }
    void loginWithLocationVerification(const std::string& code, const std::string& email, const std::string& password) {
        account.loginWithLocationVerification(code, email, password);
    }
    void registerAccount(const class UserInfo& userInfo) { profile.registerAccount(userInfo); }
    void resetPassword(const std::string& email) { profile.resetPassword(email); }
    // Sends what waits for upload first; what still cannot be sent stays on the device.
    void logout() { account.logout(); }
    void autoLogin(bool flag) { account.autoLogin(flag); }
    bool signInOffline(const std::string& password) { return account.signInOffline(password); }
    // Offline against `email`'s database on this machine, in place or kept aside at a sign-out:
    // true when `password` opens it (it is then open and `email` its owner).
    bool signInOffline(const std::string& email, const std::string& password) {
        return account.signInOffline(email, password);
    }
    bool hasDatabaseFor(const std::string& email) const { return account.hasDatabaseFor(email); }
    void checkInternetConnection() { profile.checkInternetConnection(); }
    void subscribeToMailingList(const std::string& email) { profile.subscribeToMailingList(email); }

    // ---- Sessions and notes ----
    // Stores the session as waiting for upload before its request goes out. A session that cannot
    // be stored is held in memory and reported with the outcome DiskFull or NotWritable (also
    // after the cloud took it); uploading it again retries the store.
    void uploadSession(const SessionData& sessionData) { sync.upload(sessionData); }
    // A played session's record, as the play session made it at the end of play: the same record
    // is stored, queued and sent; only the cloud's own fields are added on the way.
    void uploadSession(const KivSession& played) { sync.upload(played); }
    void uploadOfflineSessions() { sync.uploadOfflineSessions(); }
    // Finished sessions held in memory because they could not be stored.
    size_t heldSessionCount() const { return sync.heldCount(); }
    void checkAndUpdateSessions(bool clear) { sync.checkAndUpdateSessions(clear); }
    // One full download at a time; a list shorter than the table never empties it.
    void retrieveAllSessions() { sync.retrieveAllSessions(); }
    void updateSessions() { sync.updateSessions(); }
    void addNoteToSession(const std::string& sessionId, const std::string& text) {
        profile.addNoteToSession(sessionId, text);
    }
    void getNoteFromSession(const std::string& sessionId) { profile.getNoteFromSession(sessionId); }

    // ---- State ----
    bool getIsOffline() const { return account.offline; }
    void setOffline(bool value) { account.offline = value; }
    std::string getAccUsername();
    void setAccUsername(const std::string& text) { account.username = text; }
    std::string getAccPassword() const { return account.password; }
    void setAccPassword(const std::string& text) { account.password = text; }
    void setAppName(const std::string& text) { account.appName = text; }
    const std::string& getAppName() const { return account.appName; }
    bool prevLoggedIn();
    void setPrevLoggedIn(const std::string& text);
    int getKivID();
    std::string getFingerprint() const { return account.getFingerprint(); }
    bool isEncryptedDbCreated() { return account.isEncryptedDbCreated(); }
    void openEncryptedDB() { account.openEncryptedDB(); }
    void logoutCleanup() { account.logoutCleanup(); }
    // The encrypted database goes aside under its owner's name, closed, never deleted: it may hold
    // sessions that have not reached the cloud, and comes back at that account's next sign-in.
    void setDatabaseAside() { account.setDatabaseAside(); }
    void addCookieToDB(const std::string& text) { account.addCookieToDB(text); }
    void readAccountCookie() { account.readAccountCookie(); }
    void resetCookie() { account.resetCookie(); }
    void updateLocalSetting(const std::string& key, const std::string& value);
    std::string retrieveLocalSetting(const std::string& key);
    void removeLocalSetting(const std::string& key);
    void addToTimeouts() { channel.addToTimeouts(); }
    void resetTimeouts() { channel.resetTimeouts(); }
    int getTimeouts() const { return channel.timeouts(); }
    void resetError() { channel.setLastError(ErrNone); }
    void resetRequestInfo() { channel.resetRequestInfo(); }
    MedableError getLastError() const { return channel.lastError(); }
    bool isDbOpen() const { return account.isDbOpen(); }
    const std::string& getCookie() const { return account.cookie(); }
    // The account's cookies by name, for the web portal's view.
    const CookieMap& getCookieMap() const { return account.cookieMap(); }
    bool isUploading() const { return sync.isUploading(); }

    // The database of `user` kept aside at sign-out or at another user's sign-in.
    static std::string asideDatabaseName(const std::string& user);

private:
    MedableManager();
    ~MedableManager();

    static MedableManager* ms_instance;
    static std::string ms_configHost;
    static std::string ms_configKey;
    static std::string ms_configPortal;
    static std::string ms_medableApiUrlBase;
    static std::string ms_medableApiUrlFull;
    static std::string ms_medableApiKey;
    static std::string ms_webviewUrl;

    CloudChannel channel;
    SignedInAccount account{channel};
    SessionSync sync{channel, account};
    ProfileRequests profile{channel, account};
};

}  // namespace Medable
