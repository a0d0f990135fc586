// MedableManager: the signed-in cloud account. Sends every account request, turns each answer into
// one callback to the listeners, opens the encrypted session database with the account password,
// keeps finished sessions queued until they reach the cloud, and downloads the account's sessions.
//
//   Medable::MedableManager::configure("127.0.0.1:48443", clientKey, portalUrl);   // before first use
//   auto* account = Medable::MedableManager::GetInstance();
//   account->AddListener(this);
//   account->login("ann@example.com", password);   // ends in onMedableResponse(CallbackLogin)
#pragma once

#include "cloud/AccountDatabase.h"
#include "cloud/CookieStore.h"
#include "cloud/CustomLogoutHandler.h"
#include "cloud/IMedableListener.h"
#include "cloud/MedableError.h"
#include "cloud/MedableRequest.h"
#include "cloud/UploadQueue.h"
#include "core/SessionData.h"
#include "core/Subscription.h"
#include "storage/AccountSettings.h"
#include "storage/KivSession.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {
class HttpResponse;
}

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

    static std::string ms_medableApiUrlBase;
    static std::string ms_medableApiUrlFull;
    static std::string ms_medableApiKey;
    static std::string ms_webviewUrl;
    static const char* const ms_medableLanguageFile;

    // ---- Listeners ----
    void AddListener(IMedableListener* listener);
    void RemoveListener(IMedableListener* listener);
    // The listener hears every answer until the subscription goes (or the manager does).
    [[nodiscard]] Subscription subscribe(IMedableListener* listener);
    void setCustomLogoutHandler(CustomLogoutHandler* handler);
    CustomLogoutHandler* getCustomLogoutHandler() const { return customLogoutHandler; }
    void removeCustomLogoutHandler() { customLogoutHandler = nullptr; }

    // ---- Account ----
    void login(const std::string& email, const std::string& password);
    void loginWithLocationVerification(const std::string& code, const std::string& email, const std::string& password);
    void registerAccount(const class UserInfo& userInfo);
    void resetPassword(const std::string& email);
    // Sends what waits for upload first; what still cannot be sent stays on the device.
    void logout();
    void autoLogin(bool flag);
    bool signInOffline(const std::string& password);
    // Offline against `email`'s database on this machine, in place or kept aside at a sign-out:
    // true when `password` opens it (it is then open and `email` its owner).
    bool signInOffline(const std::string& email, const std::string& password);
    bool hasDatabaseFor(const std::string& email) const;
    void checkInternetConnection();
    void subscribeToMailingList(const std::string& email);

    // ---- Sessions and notes ----
    // Stores the session as waiting for upload before its request goes out.
    void uploadSession(const SessionData& sessionData);
    // A played session's record, stored and queued before its upload goes out; the app's name and
    // the cloud's start-time text are added here.
    void uploadSession(const KivSession& played);
    void uploadOfflineSessions();
    void checkAndUpdateSessions(bool clear);
    void retrieveAllSessions();
    void updateSessions();
    void addNoteToSession(const std::string& sessionId, const std::string& text);
    void getNoteFromSession(const std::string& sessionId);

    // ---- State ----
    bool getIsOffline() const { return offline; }
    void setOffline(bool value) { offline = value; }
    std::string getAccUsername();
    void setAccUsername(const std::string& text) { username = text; }
    std::string getAccPassword() const { return password; }
    void setAccPassword(const std::string& text) { password = text; }
    void setAppName(const std::string& text) { appName = text; }
    const std::string& getAppName() const { return appName; }
    bool prevLoggedIn();
    void setPrevLoggedIn(const std::string& text);
    int getKivID();
    std::string getFingerprint() const;
    bool isEncryptedDbCreated();
    void openEncryptedDB();
    void logoutCleanup();
    void addCookieToDB(const std::string& text);
    void readAccountCookie();
    void resetCookie() { cookies.resetText(); }
    void updateLocalSetting(const std::string& key, const std::string& value);
    std::string retrieveLocalSetting(const std::string& key);
    void removeLocalSetting(const std::string& key);
    void addToTimeouts() { ++timeouts; }
    void resetTimeouts() { timeouts = 0; }
    int getTimeouts() const { return timeouts; }
    void resetError() { lastError = ErrNone; }
    void resetRequestInfo();
    MedableError getLastError() const { return lastError; }
    bool isDbOpen() const { return database.isOpen(); }
    const std::string& getCookie() const { return cookies.text(); }
    // The account's cookies by name, for the web portal's view.
    const CookieMap& getCookieMap() const { return cookies.map(); }
    bool isUploading() const { return queue.uploading(); }

    // The database of `user` kept aside at sign-out or at another user's sign-in.
    static std::string asideDatabaseName(const std::string& user);

private:
    MedableManager();
    ~MedableManager();

    using Response = std::shared_ptr<engine::HttpResponse>;
    template <typename Request, typename Handler>
    void send(const std::shared_ptr<Request>& request, Handler handler);

    void triggerCallback(IMedableListener::MedableCallbackType type, bool success, const std::string& message,
                         MedableError error);
    void getMedableError(MedableRequest& request);
    bool checkIfLoggedOut();
    // A 200 that carries a fault (other than a new location) is a failure too.
    static bool succeeded(const MedableRequest& request);

    void sendSessionUpload(const KivSession& session, bool fromQueue);
    void onLoginResponse(MedableRequest& request, const Response& response);
    void addAccountInfoToDB(const std::string& name, const std::pair<std::string, std::string>& names,
                            const std::string& gender);
    void onSessionsPage(MedableRequest& request, bool all);
    void sendSessionsPage(bool all);
    void repopulateDatabase();
    void addSessionsToDatabase();
    void sendLogout();
    void finishLogout(bool success, const std::string& message, MedableError error);

    static MedableManager* ms_instance;
    static std::string ms_configHost;
    static std::string ms_configKey;
    static std::string ms_configPortal;

    // The service's API address and the client key every request is built with.
    std::string apiUrl;
    std::string clientKey;
    std::vector<IMedableListener*> listeners;
    CustomLogoutHandler* customLogoutHandler = nullptr;
    AccountSettings settings;
    CookieStore cookies{settings};
    AccountDatabase database{settings};
    UploadQueue queue;
    MedableError lastError = ErrNone;
    int timeouts = 0;
    bool autoLoginPending = false;
    bool offline = false;
    bool fetchingAllSessions = false;
    bool fetchingUpdatedSessions = false;
    int skip = 0;
    int pagesFetched = 0;
    std::string password;
    std::string username;
    std::string appName;
    std::vector<KivSession> downloadedSessions;
    // The ids of the sessions downloaded so far (app and start time when one has none).
    std::set<std::string> downloadedKeys;
    std::string updatedAfter;
    bool logoutPending = false;
    // A sign-out request is under way: no automatic sign-in may start meanwhile.
    bool logoutInFlight = false;
    // Cleared when the manager goes, so that an answer arriving afterwards finds nobody.
    std::shared_ptr<bool> alive;
};

}  // namespace Medable
