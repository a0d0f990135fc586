/*
 * Runs sign-in, automatic sign-in and sign-out as requests on the channel whose answers arrive
 * later in callbacks. A sign-in keeps the account name and password in memory, sends the known
 * cookies, and on success opens the session database with them before merging the answer's cookies
 * into it; a database that needs filling then starts a full resync. Sign-out waits for the upload
 * queue, and sync calls back through queueSettled() when it may go. The flags autoLoginPending,
 * logoutPending and logoutInFlight carry state between a request and its answer and decide who
 * hears the outcome.
 */
#include "cloud/SignedInAccount.h"

#include "cloud/CookieTexts.h"
#include "cloud/CustomLogoutHandler.h"
#include "cloud/FaultMessages.h"
#include "cloud/MedableLocationVerify.h"
#include "cloud/MedableLogin.h"
#include "cloud/MedableLogout.h"
#include "cloud/TextChecks.h"
#include "localisation/LanguageManager.h"
#include "storage/DBaseManager.h"
#include "storage/SettingsStore.h"

#include <engine/network/HttpResponse.h>

namespace Medable {

namespace {

// Text made only of blanks gives an empty string; blanks inside the text stay, so " a b " becomes
// "a b".
std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

// ---- Requests ----

bool SignedInAccount::checkIfLoggedOut() {
    // A sign-out under way must not end signed in again.
    if (m_channel.lastError() != ErrLoginRequired || logoutPending || logoutInFlight) {
        return false;
    }
    // Returns true even when no password is remembered: autoLogin() then reports
    // CallbackAutoLoginUnavailable, so the listeners hear an outcome either way.
    autoLogin(true);
    return true;
}

std::string SignedInAccount::cookieForRequest() {
    readAccountCookie();
    return cookies.text();
}

// Sign-up cookies go to the settings, whereas the cookies of a sign-in answer go to the database
// that sign-in has just opened.
void SignedInAccount::keepSignUpCookies(const std::string& rawHeaders) {
    cookies.mergeIntoSettings(CookieTexts::toMap(rawHeaders));
}

// ---- Sign-in ----

void SignedInAccount::login(const std::string& email, const std::string& pass) {
    std::string address = trimmed(email);
    username = TextChecks::lowerCase(address);
    // Kept in memory because openEncryptedDB() needs it when the answer comes and autoLogin()
    // needs it later. When autoLogin() calls, pass refers to this same member and the assignment
    // changes nothing.
    password = pass;
    m_channel.resetRequestInfo();
    readAccountCookie();
    // After a sign-out this machine still knows the location it verified for this account.
    cookies.recallFingerprintOf(username);
    m_channel.send(std::make_shared<MedableLogin>(m_channel.clientKey(), address, pass, cookies.text(), m_channel.apiUrl()),
                 [this](MedableLogin& request, const CloudChannel::Response& response) { onLoginResponse(request, response); });
}

void SignedInAccount::onLoginResponse(MedableRequest& request, const CloudChannel::Response& response) {
    const bool newLocation = request.getFault().code == MedableRequest::kNewLocation;
    // A new location counts as accepted here although the request carries a fault: the database
    // opens and the cookies are stored, but the sign-in is not finished until
    // loginWithLocationVerification() succeeds.
    if (request.getResponseCode() == 200 && (CloudChannel::succeeded(request) || newLocation)) {
        m_channel.setLastError(newLocation ? ErrNewLocation : ErrNone);
        m_channel.resetTimeouts();
        // Must come before the merge below, which writes into the database.
        openEncryptedDB();
        cookies.mergeIntoDatabase(CookieTexts::toMap(response->getResponseHeader()));
        if (newLocation) {
            m_channel.tell(IMedableListener::CallbackLocationVerifyRequired, true, "", ErrNone);
            return;
        }
        SettingsStore::setPrevLoggedIn("true");
        // An automatic sign-in stops here: it neither rewrites the account's names and gender nor
        // starts a resync.
        if (autoLoginPending) {
            // The automatic sign-in's answer ends it: later sign-ins are reported as themselves.
            autoLoginPending = false;
            // `success` false is the older callers' "it worked"; the outcome says so plainly.
            m_channel.tell(IMedableListener::CallbackAutoLoginResult, false, "", m_channel.lastError(),
                         IMedableListener::Outcome::Succeeded);
            return;
        }
        m_channel.tell(IMedableListener::CallbackLogin, true, "", ErrNone);
        // Falls back to the stored name so that addAccountInfoToDB() does not replace it with an
        // empty one.
        if (username.empty()) username = SettingsStore::username();
        std::string body = FaultMessages::responseText(response);
        addAccountInfoToDB(username, FaultMessages::accountNames(body), FaultMessages::accountGender(body));
        if (database.takeResyncNeeded()) {
            m_sync->checkAndUpdateSessions(true);
        }
        return;
    }
    // Runs before lastError() is read below to choose between the two callbacks.
    m_channel.noteFailure(request);
    if (autoLoginPending) {
        autoLoginPending = false;
        m_channel.tell(IMedableListener::CallbackAutoLoginResult, true, request.getErrorMessage(), ErrNone,
                     IMedableListener::Outcome::Failed);
        return;
    }
    m_channel.tell(m_channel.lastError() == ErrUnverifiedLocation ? IMedableListener::CallbackUnverifiedLocation
                                                              : IMedableListener::CallbackLogin,
                 false, request.getErrorMessage(), m_channel.lastError());
}

// Second step after CallbackLocationVerifyRequired. The email and pass given here go only into the
// request; the database is opened and the account info stored under the username and password
// members, so login() must have set them before.
void SignedInAccount::loginWithLocationVerification(const std::string& code, const std::string& email,
                                                   const std::string& pass) {
    m_channel.resetRequestInfo();
    readAccountCookie();
    m_channel.send(std::make_shared<MedableLocationVerify>(m_channel.clientKey(), code, email, pass, cookies.text(), appName,
                                                         m_channel.apiUrl()),
         [this](MedableLocationVerify& request, const CloudChannel::Response& response) {
             m_channel.resetTimeouts();
             if (!CloudChannel::succeeded(request)) return m_channel.fail(IMedableListener::CallbackLogin, request);
             m_channel.setLastError(ErrNone);
             openEncryptedDB();
             cookies.mergeIntoDatabase(CookieTexts::toMap(response->getResponseHeader()));
             SettingsStore::setPrevLoggedIn("true");
             m_channel.resetTimeouts();
             m_channel.tell(IMedableListener::CallbackLogin, true, "", ErrNone);
             std::string body = FaultMessages::responseText(response);
             addAccountInfoToDB(username, FaultMessages::accountNames(body), FaultMessages::accountGender(body));
             if (database.takeResyncNeeded()) {
                 m_sync->checkAndUpdateSessions(true);
             }
         });
}

void SignedInAccount::addAccountInfoToDB(const std::string& name, const std::pair<std::string, std::string>& names,
                                        const std::string& gender) {
    SettingsStore::setUsername(name);
    DBaseManager::getInstance()->addAccountName(names.first, names.second);
    DBaseManager::getInstance()->addAccountGender(gender);
}

// Opens the database with the password alone, without naming an account; the overload below picks
// the database by address.
bool SignedInAccount::signInOffline(const std::string& pass) {
    return DBaseManager::getInstance()->openAndDecrypt(pass);
}

bool SignedInAccount::signInOffline(const std::string& email, const std::string& pass) {
    return database.openOffline(TextChecks::lowerCase(trimmed(email)), pass);
}

bool SignedInAccount::hasDatabaseFor(const std::string& email) const {
    return database.existsFor(TextChecks::lowerCase(trimmed(email)));
}

// Needs both the stored name and the password still in memory. The flag decides how the answer is
// reported: true gives CallbackAutoLoginResult, false leaves it to be reported like a typed
// sign-in. It is set before login() so that the answer finds it.
void SignedInAccount::autoLogin(bool flag) {
    std::string user = SettingsStore::username();
    if (!user.empty() && !password.empty()) {
        autoLoginPending = flag;
        login(user, password);
        return;
    }
    m_channel.tell(IMedableListener::CallbackAutoLoginUnavailable, true,
                 LanguageManager::GetInstance()->getStringForKey("MED_LOGIN_REQUIRED"), ErrNone,
                 IMedableListener::Outcome::NotAvailable);
}

// ---- The session database ----

bool SignedInAccount::isEncryptedDbCreated() {
    return database.exists();
}

void SignedInAccount::openEncryptedDB() {
    database.open(username, password);
}

// ---- Cookies ----

void SignedInAccount::readAccountCookie() {
    cookies.read(database.isOpen());
}

// Writes to the settings, not to the session database.
void SignedInAccount::addCookieToDB(const std::string& text) {
    cookies.writeToSettings(text);
}

std::string SignedInAccount::getFingerprint() const {
    return cookies.fingerprint();
}

// ---- Sign-out ----

void SignedInAccount::logout() {
    m_channel.resetRequestInfo();
    // Loads the cookie text that sendLogout() sends, since that method does not read it itself.
    readAccountCookie();
    // What waits for upload goes first; the sign-out follows when the queue is empty or stuck.
    if (logoutPending || logoutInFlight) {
        return;
    }
    if (m_sync->uploadsInFlight() > 0) {
        // The upload under way answers first; the queue and the sign-out follow it.
        logoutPending = true;
        return;
    }
    // logoutPending is set before the queue starts, because sync asks logoutWaiting() and answers
    // through queueSettled(), which calls sendLogout().
    if (m_sync->hasQueued()) {
        logoutPending = true;
        m_sync->uploadOfflineSessions();
        return;
    }
    sendLogout();
}

// Swaps one flag for the other before sending, so logout() and checkIfLoggedOut() keep refusing
// from the wait for the queue until the answer arrives.
void SignedInAccount::sendLogout() {
    logoutPending = false;
    logoutInFlight = true;
    m_channel.send(std::make_shared<MedableLogout>(m_channel.clientKey(), cookies.text(), m_channel.apiUrl()),
                 [this](MedableLogout& request, const CloudChannel::Response&) {
                     // Cleared before the outcome is told, so a listener may start another
                     // sign-out from its callback.
                     logoutInFlight = false;
                     if (CloudChannel::succeeded(request)) {
                         logoutCleanup();
                         m_channel.resetTimeouts();
                         finishLogout(true, "", ErrNone);
                         return;
                     }
                     // After a failure logoutCleanup() is not run: the database and the cookies
                     // stay as they were.
                     m_channel.noteFailure(request);
                     finishLogout(false, request.getErrorMessage(), m_channel.lastError());
                 });
}

// An enabled custom handler replaces the listeners; the outcome goes to one or the other, not
// both.
void SignedInAccount::finishLogout(bool success, const std::string& message, MedableError error) {
    CustomLogoutHandler* handler = m_channel.customLogoutHandler();
    if (handler && handler->enabled) {
        handler->onLogoutResponse(success, message, error);
    } else {
        m_channel.tell(IMedableListener::CallbackLogout, success, message, error);
    }
}

void SignedInAccount::logoutCleanup() {
    const std::string owner = SettingsStore::username();
    cookies.keepFingerprintOf(!owner.empty() && owner != "0" ? owner : username);
    database.signOut(username);
    cookies.clear();
}

}  // namespace Medable
