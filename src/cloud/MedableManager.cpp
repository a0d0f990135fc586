#include "cloud/MedableManager.h"

#include "cloud/FaultMessages.h"
#include "cloud/MedableLocationVerify.h"
#include "cloud/MedableLogin.h"
#include "cloud/MedableLogout.h"
#include "cloud/CookieTexts.h"
#include "cloud/TextChecks.h"
#include "cloud/UserInfo.h"
#include "localisation/LanguageManager.h"
#include "storage/DBaseManager.h"
#include "storage/SettingsStore.h"

#include <engine/network/HttpResponse.h>

namespace Medable {

namespace {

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

MedableManager::MedableManager() {
    SetMedableApiUrlAndKey(ms_configHost, "/kivcloud/v2", ms_configKey, ms_configPortal);
    // The requests are given these; the class-wide values only mirror them for other readers.
    channel.setEndpoint(ms_medableApiUrlFull, ms_medableApiKey);
    LanguageManager::GetInstance()->addLanguageFile(ms_medableLanguageFile);
    UserInfo::getInstance();
    DBaseManager::getInstance()->createSettingsDB();
}

Subscription MedableManager::subscribe(IMedableListener* listener) {
    if (!listener) return {};
    AddListener(listener);
    // Whichever manager lives when the subscription goes lets the listener go.
    return Subscription([listener] {
        if (ms_instance) ms_instance->RemoveListener(listener);
    });
}

MedableManager::~MedableManager() {
    UserInfo::releaseInstance();
}

// ---- Requests ----

bool MedableManager::checkIfLoggedOut() {
    // A sign-out under way must not end signed in again.
    if (channel.lastError() != ErrLoginRequired || logoutPending || logoutInFlight) {
        return false;
    }
    autoLogin(true);
    return true;
}

std::string MedableManager::cookieForRequest() {
    readAccountCookie();
    return cookies.text();
}

void MedableManager::keepSignUpCookies(const std::string& rawHeaders) {
    cookies.mergeIntoSettings(CookieTexts::toMap(rawHeaders));
}

// ---- Sign-in ----

void MedableManager::login(const std::string& email, const std::string& pass) {
    std::string address = trimmed(email);
    username = TextChecks::lowerCase(address);
    password = pass;
    channel.resetRequestInfo();
    readAccountCookie();
    // After a sign-out this machine still knows the location it verified for this account.
    cookies.recallFingerprintOf(username);
    channel.send(std::make_shared<MedableLogin>(channel.clientKey(), address, pass, cookies.text(), channel.apiUrl()),
                 [this](MedableLogin& request, const Response& response) { onLoginResponse(request, response); });
}

void MedableManager::onLoginResponse(MedableRequest& request, const Response& response) {
    const bool newLocation = request.getFault().code == MedableRequest::kNewLocation;
    if (request.getResponseCode() == 200 && (CloudChannel::succeeded(request) || newLocation)) {
        channel.setLastError(newLocation ? ErrNewLocation : ErrNone);
        channel.resetTimeouts();
        openEncryptedDB();
        cookies.mergeIntoDatabase(CookieTexts::toMap(response->getResponseHeader()));
        if (newLocation) {
            channel.tell(IMedableListener::CallbackLocationVerifyRequired, true, "", ErrNone);
            return;
        }
        setPrevLoggedIn("true");
        if (autoLoginPending) {
            // The automatic sign-in's answer ends it: later sign-ins are reported as themselves.
            autoLoginPending = false;
            // `success` false is the older callers' "it worked"; the outcome says so plainly.
            channel.tell(IMedableListener::CallbackAutoLoginResult, false, "", channel.lastError(),
                         IMedableListener::Outcome::Succeeded);
            return;
        }
        channel.tell(IMedableListener::CallbackLogin, true, "", ErrNone);
        if (username.empty()) username = SettingsStore::username();
        std::string body = FaultMessages::responseText(response);
        addAccountInfoToDB(username, FaultMessages::accountNames(body), FaultMessages::accountGender(body));
        if (database.takeResyncNeeded()) {
            checkAndUpdateSessions(true);
        }
        return;
    }
    channel.noteFailure(request);
    if (autoLoginPending) {
        autoLoginPending = false;
        channel.tell(IMedableListener::CallbackAutoLoginResult, true, request.getErrorMessage(), ErrNone,
                     IMedableListener::Outcome::Failed);
        return;
    }
    channel.tell(channel.lastError() == ErrUnverifiedLocation ? IMedableListener::CallbackUnverifiedLocation
                                                              : IMedableListener::CallbackLogin,
                 false, request.getErrorMessage(), channel.lastError());
}

void MedableManager::loginWithLocationVerification(const std::string& code, const std::string& email,
                                                   const std::string& pass) {
    channel.resetRequestInfo();
    readAccountCookie();
    channel.send(std::make_shared<MedableLocationVerify>(channel.clientKey(), code, email, pass, cookies.text(), appName,
                                                         channel.apiUrl()),
         [this](MedableLocationVerify& request, const Response& response) {
             channel.resetTimeouts();
             if (!CloudChannel::succeeded(request)) return channel.fail(IMedableListener::CallbackLogin, request);
             channel.setLastError(ErrNone);
             openEncryptedDB();
             cookies.mergeIntoDatabase(CookieTexts::toMap(response->getResponseHeader()));
             setPrevLoggedIn("true");
             channel.resetTimeouts();
             channel.tell(IMedableListener::CallbackLogin, true, "", ErrNone);
             std::string body = FaultMessages::responseText(response);
             addAccountInfoToDB(username, FaultMessages::accountNames(body), FaultMessages::accountGender(body));
             if (database.takeResyncNeeded()) {
                 checkAndUpdateSessions(true);
             }
         });
}

void MedableManager::addAccountInfoToDB(const std::string& name, const std::pair<std::string, std::string>& names,
                                        const std::string& gender) {
    SettingsStore::setUsername(name);
    DBaseManager::getInstance()->addAccountName(names.first, names.second);
    DBaseManager::getInstance()->addAccountGender(gender);
}

bool MedableManager::signInOffline(const std::string& pass) {
    return DBaseManager::getInstance()->openAndDecrypt(pass);
}

bool MedableManager::signInOffline(const std::string& email, const std::string& pass) {
    return database.openOffline(TextChecks::lowerCase(trimmed(email)), pass);
}

bool MedableManager::hasDatabaseFor(const std::string& email) const {
    return database.existsFor(TextChecks::lowerCase(trimmed(email)));
}

void MedableManager::autoLogin(bool flag) {
    std::string user = SettingsStore::username();
    if (!user.empty() && !password.empty()) {
        autoLoginPending = flag;
        login(user, password);
        return;
    }
    channel.tell(IMedableListener::CallbackAutoLoginUnavailable, true,
                 LanguageManager::GetInstance()->getStringForKey("MED_LOGIN_REQUIRED"), ErrNone,
                 IMedableListener::Outcome::NotAvailable);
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

// ---- Sign-out ----

void MedableManager::logout() {
    channel.resetRequestInfo();
    readAccountCookie();
    // What waits for upload goes first; the sign-out follows when the queue is empty or stuck.
    if (logoutPending || logoutInFlight) {
        return;
    }
    if (sync.uploadsInFlight() > 0) {
        // The upload under way answers first; the queue and the sign-out follow it.
        logoutPending = true;
        return;
    }
    if (sync.hasQueued()) {
        logoutPending = true;
        uploadOfflineSessions();
        return;
    }
    sendLogout();
}

void MedableManager::sendLogout() {
    logoutPending = false;
    logoutInFlight = true;
    channel.send(std::make_shared<MedableLogout>(channel.clientKey(), cookies.text(), channel.apiUrl()),
                 [this](MedableLogout& request, const Response&) {
                     logoutInFlight = false;
                     if (CloudChannel::succeeded(request)) {
                         logoutCleanup();
                         channel.resetTimeouts();
                         finishLogout(true, "", ErrNone);
                         return;
                     }
                     channel.noteFailure(request);
                     finishLogout(false, request.getErrorMessage(), channel.lastError());
                 });
}

void MedableManager::finishLogout(bool success, const std::string& message, MedableError error) {
    CustomLogoutHandler* handler = channel.customLogoutHandler();
    if (handler && handler->enabled) {
        handler->onLogoutResponse(success, message, error);
    } else {
        channel.tell(IMedableListener::CallbackLogout, success, message, error);
    }
}

void MedableManager::logoutCleanup() {
    const std::string owner = SettingsStore::username();
    cookies.keepFingerprintOf(!owner.empty() && owner != "0" ? owner : username);
    database.signOut(username);
    cookies.clear();
}

// ---- Settings ----

std::string MedableManager::getAccUsername() {
    return SettingsStore::username();
}

bool MedableManager::prevLoggedIn() {
    return SettingsStore::prevLoggedIn();
}

void MedableManager::setPrevLoggedIn(const std::string& text) {
    SettingsStore::setPrevLoggedIn(text);
}

int MedableManager::getKivID() {
    return SettingsStore::savedKivId();
}

void MedableManager::updateLocalSetting(const std::string& key, const std::string& value) {
    SettingsStore::setLocalSetting(key, value);
}

std::string MedableManager::retrieveLocalSetting(const std::string& key) {
    return SettingsStore::getLocalSetting(key);
}

void MedableManager::removeLocalSetting(const std::string& key) {
    SettingsStore::removeLocalSetting(key);
}

}  // namespace Medable
