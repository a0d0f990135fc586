#include "cloud/MedableManager.h"

#include "cloud/MailchimpRequest.h"
#include "cloud/MedableCheckInternetConnection.h"
#include "cloud/MedableKivSessions.h"
#include "cloud/MedableLocationVerify.h"
#include "cloud/MedableLogin.h"
#include "cloud/MedableLogout.h"
#include "cloud/MedableRegister.h"
#include "cloud/MedableResetPassword.h"
#include "cloud/MedableSessionNote.h"
#include "cloud/MedableSessionNoteGet.h"
#include "cloud/MedableSessionUpload.h"
#include "cloud/MedableUtils.h"
#include "cloud/UserInfo.h"
#include "localisation/LanguageManager.h"
#include "storage/DBaseManager.h"
#include "storage/SettingsStore.h"

#include <engine/network/HttpClient.h>
#include <engine/network/HttpResponse.h>

#include <algorithm>

namespace Medable {

namespace {

constexpr int kPageSize = 20;
// A service that keeps answering "hasMore" cannot make the download run for ever.
constexpr int kMaxPages = 500;

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

MedableManager* MedableManager::ms_instance = nullptr;
std::string MedableManager::ms_configHost;
std::string MedableManager::ms_configKey;
std::string MedableManager::ms_configPortal;
std::string MedableManager::ms_medableApiUrlBase;
std::string MedableManager::ms_medableApiUrlFull;
std::string MedableManager::ms_medableApiKey;
std::string MedableManager::ms_webviewUrl;
const char* const MedableManager::ms_medableLanguageFile = "medable/res/medableStrings.json";

// ---- Lifetime and settings ----

MedableManager* MedableManager::GetInstance() {
    if (!ms_instance) {
        ms_instance = new MedableManager();
    }
    return ms_instance;
}

void MedableManager::ReleaseInstance() {
    delete ms_instance;
    ms_instance = nullptr;
}

void MedableManager::configure(const std::string& host, const std::string& clientKey, const std::string& portalUrl) {
    // The configuration may give the whole API address: its host is what lies between.
    std::string name = host;
    const std::string scheme = "https://";
    const std::string path = "/kivcloud/v2";
    if (name.rfind(scheme, 0) == 0) name.erase(0, scheme.size());
    while (!name.empty() && name.back() == '/') name.pop_back();
    if (name.size() >= path.size() && name.compare(name.size() - path.size(), path.size(), path) == 0) {
        name.erase(name.size() - path.size());
    }
    ms_configHost = name;
    ms_configKey = clientKey;
    ms_configPortal = portalUrl;
}

void MedableManager::SetMedableApiUrlAndKey(const std::string& host, const std::string& path, const std::string& key,
                                            const std::string& portalUrl) {
    ms_medableApiUrlBase = host;
    ms_medableApiUrlFull = "https://" + host + path;
    ms_medableApiKey = key;
    ms_webviewUrl = portalUrl;
}

MedableManager::MedableManager() : alive(std::make_shared<bool>(true)) {
    SetMedableApiUrlAndKey(ms_configHost, "/kivcloud/v2", ms_configKey, ms_configPortal);
    // The requests are given these; the class-wide values only mirror them for other readers.
    apiUrl = ms_medableApiUrlFull;
    clientKey = ms_medableApiKey;
    LanguageManager::GetInstance()->addLanguageFile(ms_medableLanguageFile);
    UserInfo::getInstance();
    DBaseManager::getInstance()->createSettingsDB();
}

MedableManager::~MedableManager() {
    UserInfo::releaseInstance();
}

// ---- Listeners ----

void MedableManager::AddListener(IMedableListener* listener) {
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
    }
    if (customLogoutHandler) customLogoutHandler->updateListeners(listeners);
}

void MedableManager::RemoveListener(IMedableListener* listener) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    if (customLogoutHandler) customLogoutHandler->updateListeners(listeners);
}

void MedableManager::setCustomLogoutHandler(CustomLogoutHandler* handler) {
    customLogoutHandler = handler;
    if (handler) handler->updateListeners(listeners);
}

void MedableManager::triggerCallback(IMedableListener::MedableCallbackType type, bool success,
                                     const std::string& message, MedableError error) {
    IMedableListener::MedableResponseObject response{success, message, error, type};
    // A listener may remove itself or another one while it is told: each is asked only while it
    // is still registered.
    std::vector<IMedableListener*> snapshot = listeners;
    for (IMedableListener* listener : snapshot) {
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) {
            listener->onMedableResponse(response);
        }
    }
}

// ---- Requests and their failures ----

template <typename Request, typename Handler>
void MedableManager::send(const std::shared_ptr<Request>& request, Handler handler) {
    std::weak_ptr<bool> token = alive;
    request->setMedableResponseCallback(
        [token, handler](engine::HttpClient*, const Response& response, MedableRequest* r) {
            if (token.expired()) return;
            handler(static_cast<Request&>(*r), response);
        });
    engine::HttpClient::getInstance()->send(request);
}

void MedableManager::resetRequestInfo() {
    resetTimeouts();
    resetError();
}

void MedableManager::getMedableError(MedableRequest& request) {
    lastError = MedableUtils::manageFault(request.getFault().code);
    if (lastError == ErrUnhandled) {
        lastError = MedableUtils::checkHttpResponseCode(request);
    }
    request.setErrorMessage(MedableUtils::getFullErrorMessage(request.getFault(), lastError));
    // Reached, but not trusted: saying "no internet connection" would send the player to the wrong fix.
    if (lastError == ErrNoConnection && request.getTransportFailure() == engine::HttpResponse::Failure::Certificate) {
        request.setErrorMessage(LanguageManager::GetInstance()->getStringForKey("MEDABLE_ERR_CLOUD_CERTIFICATE"));
    }
}

bool MedableManager::succeeded(const MedableRequest& request) {
    return request.getResponseCode() == 200 && request.getFault().code == MedableRequest::kFaultNone &&
           request.replyUnderstood();
}

bool MedableManager::checkIfLoggedOut() {
    // A sign-out under way must not end signed in again.
    if (lastError != ErrLoginRequired || logoutPending || logoutInFlight) {
        return false;
    }
    autoLogin(true);
    return true;
}

// ---- Sign-in ----

void MedableManager::login(const std::string& email, const std::string& pass) {
    std::string address = trimmed(email);
    username = MedableUtils::convertToLowerCase(address);
    password = pass;
    resetRequestInfo();
    readAccountCookie();
    // After a sign-out this machine still knows the location it verified for this account.
    cookies.recallFingerprintOf(username);
    send(std::make_shared<MedableLogin>(clientKey, address, pass, cookies.text(), apiUrl),
         [this](MedableLogin& request, const Response& response) { onLoginResponse(request, response); });
}

void MedableManager::onLoginResponse(MedableRequest& request, const Response& response) {
    const bool newLocation = request.getFault().code == MedableRequest::kNewLocation;
    if (request.getResponseCode() == 200 && (succeeded(request) || newLocation)) {
        lastError = newLocation ? ErrNewLocation : ErrNone;
        resetTimeouts();
        openEncryptedDB();
        cookies.mergeIntoDatabase(MedableUtils::cookieStringToMap(response->getResponseHeader()));
        if (newLocation) {
            triggerCallback(IMedableListener::CallbackLocationVerifyRequired, true, "", ErrNone);
            return;
        }
        setPrevLoggedIn("true");
        if (autoLoginPending) {
            // The automatic sign-in's answer ends it: later sign-ins are reported as themselves.
            autoLoginPending = false;
            triggerCallback(IMedableListener::CallbackAutoLoginResult, false, "", lastError);
            return;
        }
        triggerCallback(IMedableListener::CallbackLogin, true, "", ErrNone);
        if (username.empty()) username = retrieveLocalSetting("medableUsername");
        std::string body = MedableUtils::getResponseString(response);
        addAccountInfoToDB(username, MedableUtils::getAcountNamesFromResponse(body),
                           MedableUtils::getAccountGenderFromResponse(body));
        if (database.takeResyncNeeded()) {
            checkAndUpdateSessions(true);
        }
        return;
    }
    getMedableError(request);
    if (autoLoginPending) {
        autoLoginPending = false;
        triggerCallback(IMedableListener::CallbackAutoLoginResult, true, request.getErrorMessage(), ErrNone);
        return;
    }
    triggerCallback(lastError == ErrUnverifiedLocation ? IMedableListener::CallbackUnverifiedLocation
                                                       : IMedableListener::CallbackLogin,
                    false, request.getErrorMessage(), lastError);
}

void MedableManager::loginWithLocationVerification(const std::string& code, const std::string& email,
                                                   const std::string& pass) {
    resetRequestInfo();
    readAccountCookie();
    send(std::make_shared<MedableLocationVerify>(clientKey, code, email, pass, cookies.text(), appName, apiUrl),
         [this](MedableLocationVerify& request, const Response& response) {
             resetTimeouts();
             if (!succeeded(request)) {
                 getMedableError(request);
                 triggerCallback(IMedableListener::CallbackLogin, false, request.getErrorMessage(), lastError);
                 return;
             }
             lastError = ErrNone;
             openEncryptedDB();
             cookies.mergeIntoDatabase(MedableUtils::cookieStringToMap(response->getResponseHeader()));
             setPrevLoggedIn("true");
             resetTimeouts();
             triggerCallback(IMedableListener::CallbackLogin, true, "", ErrNone);
             std::string body = MedableUtils::getResponseString(response);
             addAccountInfoToDB(username, MedableUtils::getAcountNamesFromResponse(body),
                                MedableUtils::getAccountGenderFromResponse(body));
             if (database.takeResyncNeeded()) {
                 checkAndUpdateSessions(true);
             }
         });
}

void MedableManager::addAccountInfoToDB(const std::string& name, const std::pair<std::string, std::string>& names,
                                        const std::string& gender) {
    updateLocalSetting("medableUsername", name);
    DBaseManager::getInstance()->addAccountName(names.first, names.second);
    DBaseManager::getInstance()->addAccountGender(gender);
}

bool MedableManager::signInOffline(const std::string& pass) {
    return DBaseManager::getInstance()->openAndDecrypt(pass);
}

bool MedableManager::signInOffline(const std::string& email, const std::string& pass) {
    return database.openOffline(MedableUtils::convertToLowerCase(trimmed(email)), pass);
}

bool MedableManager::hasDatabaseFor(const std::string& email) const {
    return database.existsFor(MedableUtils::convertToLowerCase(trimmed(email)));
}

void MedableManager::autoLogin(bool flag) {
    std::string user = retrieveLocalSetting("medableUsername");
    if (!user.empty() && !password.empty()) {
        autoLoginPending = flag;
        login(user, password);
        return;
    }
    triggerCallback(IMedableListener::CallbackAutoLoginUnavailable, true,
                    LanguageManager::GetInstance()->getStringForKey("MED_LOGIN_REQUIRED"), ErrNone);
}

// ---- The session database ----

std::string MedableManager::asideDatabaseName(const std::string& user) {
    return AccountDatabase::asideName(user);
}

bool MedableManager::isEncryptedDbCreated() {
    return database.exists();
}

void MedableManager::openEncryptedDB() {
    database.open(username, password);
}

// ---- Cookies ----

void MedableManager::readAccountCookie() {
    cookies.read(database.isOpen());
}

void MedableManager::addCookieToDB(const std::string& text) {
    cookies.writeToSettings(text);
}

std::string MedableManager::getFingerprint() const {
    return cookies.fingerprint();
}

// ---- Sign-up, reset, connectivity ----

void MedableManager::registerAccount(const UserInfo& userInfo) {
    resetRequestInfo();
    send(std::make_shared<MedableRegister>(clientKey, userInfo, apiUrl),
         [this](MedableRegister& request, const Response& response) {
             if (succeeded(request)) {
                 cookies.mergeIntoSettings(MedableUtils::cookieStringToMap(response->getResponseHeader()));
                 resetTimeouts();
                 triggerCallback(IMedableListener::CallbackRegister, true, "", ErrNone);
                 return;
             }
             getMedableError(request);
             triggerCallback(IMedableListener::CallbackRegister, false, request.getErrorMessage(), lastError);
         });
}

void MedableManager::resetPassword(const std::string& email) {
    resetRequestInfo();
    send(std::make_shared<MedableResetPassword>(clientKey, email, apiUrl),
         [this](MedableResetPassword& request, const Response&) {
             if (succeeded(request)) {
                 resetTimeouts();
                 triggerCallback(IMedableListener::CallbackPasswordReset, true, "", ErrNone);
                 return;
             }
             getMedableError(request);
             triggerCallback(IMedableListener::CallbackPasswordReset, false, request.getErrorMessage(), lastError);
         });
}

void MedableManager::checkInternetConnection() {
    resetRequestInfo();
    send(std::make_shared<MedableCheckInternetConnection>(clientKey, cookies.text(), apiUrl),
         [this](MedableCheckInternetConnection& request, const Response&) {
             // A 200 that is not the service's answer (a hotel's sign-in page) is no connection.
             bool reached = request.getResponseCode() == 200 && request.replyUnderstood();
             if (reached) resetTimeouts();
             triggerCallback(IMedableListener::CallbackInternetCheck, reached, "", ErrNone);
         });
}

void MedableManager::subscribeToMailingList(const std::string& email) {
    engine::HttpClient::getInstance()->send(std::make_shared<MailchimpRequest>(email));
}

// ---- Uploads ----

void MedableManager::sendSessionUpload(const SessionData& sessionData, bool fromQueue) {
    resetRequestInfo();
    readAccountCookie();
    KivSession session;
    MedableUtils::createKivSessionFromData(sessionData, session);
    // Stored and queued before the request goes out: quitting while it is under way loses nothing.
    if (!fromQueue) queue.store(session);
    auto request = std::make_shared<MedableSessionUpload>(clientKey, cookies.text(), apiUrl);
    request->setSessionData(session);
    queue.began(fromQueue);
    send(request, [this, fromQueue, session](MedableSessionUpload& r, const Response&) {
        const KivSession& uploaded = r.getSession();
        const bool ok = succeeded(r) && !uploaded.id.empty();
        queue.ended(fromQueue, ok);
        if (ok) {
            resetTimeouts();
            lastError = ErrNone;
            if (queue.isQueued(uploaded.startTime)) {
                queue.markUploaded(uploaded.id, uploaded.startTime);
            } else if (!fromQueue) {
                DBaseManager::getInstance()->addNewMedSession(uploaded);
            }
            if (fromQueue || logoutPending) {
                uploadOfflineSessions();
            }
            triggerCallback(IMedableListener::CallbackSessionUploaded, true, "", ErrNone);
            return;
        }
        getMedableError(r);
        queue.store(session);
        // A queued upload that fails leaves the queue resting until the next start.
        if (logoutPending && queue.inFlight() == 0) {
            sendLogout();
        }
        if (!checkIfLoggedOut()) {
            triggerCallback(IMedableListener::CallbackSessionUploaded, false, r.getErrorMessage(), lastError);
        }
    });
}

void MedableManager::uploadOfflineSessions() {
    // A fresh upload under way is queued too: sending the queue now would send it twice. Its
    // answer goes on with the queue when a sign-out waits for it.
    if (!queue.canSend()) {
        return;
    }
    std::optional<SessionData> next = queue.next();
    if (!next) {
        if (logoutPending) sendLogout();
        return;
    }
    sendSessionUpload(*next, true);
}

// ---- Downloads ----

void MedableManager::checkAndUpdateSessions(bool clear) {
    auto* db = DBaseManager::getInstance();
    if (clear) {
        // The table is rebuilt only from a list that was read: a failed download keeps it.
        retrieveAllSessions();
        return;
    }
    if (db->getTotalNumSessions() > 0) {
        updateSessions();
    } else {
        retrieveAllSessions();
    }
}

void MedableManager::retrieveAllSessions() {
    resetRequestInfo();
    readAccountCookie();
    downloadedSessions.clear();
    downloadedKeys.clear();
    fetchingAllSessions = true;
    skip = 0;
    pagesFetched = 0;
    sendSessionsPage(true);
}

void MedableManager::updateSessions() {
    updatedAfter = MedableUtils::convertEpochToUTSStr(DBaseManager::getInstance()->getLastSessionTime() + 5);
    downloadedSessions.clear();
    downloadedKeys.clear();
    skip = 0;
    pagesFetched = 0;
    fetchingUpdatedSessions = true;
    readAccountCookie();
    sendSessionsPage(false);
}

void MedableManager::sendSessionsPage(bool all) {
    auto request = std::make_shared<MedableKivSessions>(clientKey, cookies.text(), apiUrl);
    if (all) request->setForAllSessions(appName, kPageSize, skip);
    else request->setForUpdatedSessions(appName, updatedAfter, kPageSize, skip);
    send(request, [this, all](MedableKivSessions& r, const Response&) { onSessionsPage(r, all); });
}

void MedableManager::onSessionsPage(MedableRequest& request, bool all) {
    auto& page = static_cast<MedableKivSessions&>(request);
    if (!succeeded(request)) {
        getMedableError(request);
        fetchingAllSessions = fetchingUpdatedSessions = false;
        downloadedSessions.clear();
        triggerCallback(IMedableListener::CallbackSessionsRetrieved, false, request.getErrorMessage(), lastError);
        return;
    }
    // A service that answers the same page again is done: a page that brings nothing new ends
    // the download, as an empty one does.
    bool broughtNew = false;
    for (const KivSession& session : page.getSessions()) {
        if (downloadedKeys.insert(session.id.empty() ? session.appName + "@" + std::to_string(session.startTime)
                                                     : session.id)
                .second) {
            downloadedSessions.push_back(session);
            broughtNew = true;
        }
    }
    resetTimeouts();
    ++pagesFetched;
    if (page.getHasMore() && broughtNew && pagesFetched < kMaxPages) {
        skip += kPageSize;
        sendSessionsPage(all);
        return;
    }
    if (all) {
        fetchingAllSessions = false;
        repopulateDatabase();
    } else {
        fetchingUpdatedSessions = false;
        addSessionsToDatabase();
    }
    triggerCallback(IMedableListener::CallbackSessionsRetrieved, true, "", ErrNone);
    downloadedSessions.clear();
}

void MedableManager::repopulateDatabase() {
    auto* db = DBaseManager::getInstance();
    std::vector<SessionData> queued = queue.takeAll();
    db->clearSessionTable();
    for (const auto& session : downloadedSessions) {
        if (session.appName == appName) db->addNewMedSession(session);
    }
    queue.restore(queued, downloadedSessions, appName);
}

void MedableManager::addSessionsToDatabase() {
    queue.storeDownloaded(downloadedSessions, appName);
    downloadedSessions.clear();
}

// ---- Notes ----

void MedableManager::addNoteToSession(const std::string& sessionId, const std::string& text) {
    resetRequestInfo();
    readAccountCookie();
    send(std::make_shared<MedableSessionNote>(clientKey, cookies.text(), sessionId, text, apiUrl),
         [this](MedableSessionNote& request, const Response&) {
             if (succeeded(request)) {
                 autoLoginPending = false;
                 triggerCallback(IMedableListener::CallbackNotePosted, true, "", ErrNone);
                 return;
             }
             getMedableError(request);
             if (!checkIfLoggedOut()) {
                 triggerCallback(IMedableListener::CallbackNotePosted, false, request.getErrorMessage(), lastError);
             }
         });
}

void MedableManager::getNoteFromSession(const std::string& sessionId) {
    resetRequestInfo();
    readAccountCookie();
    send(std::make_shared<MedableSessionNoteGet>(clientKey, cookies.text(), sessionId, apiUrl),
         [this](MedableSessionNoteGet& request, const Response&) {
             if (succeeded(request)) {
                 resetTimeouts();
                 triggerCallback(IMedableListener::CallbackNoteRetrieved, true, request.getNoteText(), ErrNone);
                 return;
             }
             getMedableError(request);
             triggerCallback(IMedableListener::CallbackNoteRetrieved, false, request.getErrorMessage(), lastError);
         });
}

// ---- Sign-out ----

void MedableManager::logout() {
    resetRequestInfo();
    readAccountCookie();
    // What waits for upload goes first; the sign-out follows when the queue is empty or stuck.
    if (logoutPending || logoutInFlight) {
        return;
    }
    if (queue.inFlight() > 0) {
        // The upload under way answers first; the queue and the sign-out follow it.
        logoutPending = true;
        return;
    }
    if (!queue.uploading() && queue.next()) {
        logoutPending = true;
        uploadOfflineSessions();
        return;
    }
    sendLogout();
}

void MedableManager::sendLogout() {
    logoutPending = false;
    logoutInFlight = true;
    send(std::make_shared<MedableLogout>(clientKey, cookies.text(), apiUrl),
         [this](MedableLogout& request, const Response&) {
             logoutInFlight = false;
             if (succeeded(request)) {
                 logoutCleanup();
                 resetTimeouts();
                 finishLogout(true, "", ErrNone);
                 return;
             }
             getMedableError(request);
             finishLogout(false, request.getErrorMessage(), lastError);
         });
}

void MedableManager::finishLogout(bool success, const std::string& message, MedableError error) {
    if (customLogoutHandler && customLogoutHandler->enabled) {
        customLogoutHandler->onLogoutResponse(success, message, error);
    } else {
        triggerCallback(IMedableListener::CallbackLogout, success, message, error);
    }
}

void MedableManager::logoutCleanup() {
    const std::string owner = settings.username();
    cookies.keepFingerprintOf(!owner.empty() && owner != "0" ? owner : username);
    database.signOut(username);
    cookies.clear();
}

// ---- Settings ----

std::string MedableManager::getAccUsername() {
    return settings.username();
}

bool MedableManager::prevLoggedIn() {
    return settings.prevLoggedIn();
}

void MedableManager::setPrevLoggedIn(const std::string& text) {
    settings.setPrevLoggedIn(text);
}

int MedableManager::getKivID() {
    return settings.kivId();
}

void MedableManager::updateLocalSetting(const std::string& key, const std::string& value) {
    settings.set(key, value);
}

std::string MedableManager::retrieveLocalSetting(const std::string& key) {
    return settings.get(key);
}

void MedableManager::removeLocalSetting(const std::string& key) {
    settings.remove(key);
}

}  // namespace Medable
