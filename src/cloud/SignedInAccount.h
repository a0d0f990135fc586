// SignedInAccount: who is signed in on this device: sign-in (typed, verified at a new location,
// automatic, offline), sign-out after the queue, the encrypted session database keyed with the
// password, and the cookies and fingerprints of the account. Session sync and the profile
// requests ask it for the cookie and for a new sign-in when the cloud has forgotten the account.
//
//   SignedInAccount account(channel);
//   account.setSync(&sync);
//   account.login("ann@example.com", password);   // ends in CallbackLogin
#pragma once

#include "cloud/AccountDatabase.h"
#include "cloud/CloudChannel.h"
#include "cloud/CookieStore.h"
#include "cloud/ProfileRequests.h"
#include "cloud/SessionSync.h"

#include <string>
#include <utility>

namespace Medable {

class SignedInAccount : public SessionSync::Host, public ProfileRequests::Host {
public:
    explicit SignedInAccount(CloudChannel& channel) : m_channel(channel) {}
    // The sync a sign-out waits for and a new database is filled by.
    void setSync(SessionSync* sync) { m_sync = sync; }

    void login(const std::string& email, const std::string& password);
    void loginWithLocationVerification(const std::string& code, const std::string& email, const std::string& password);
    // Sends what waits for upload first; what still cannot be sent stays on the device.
    void logout();
    void autoLogin(bool flag);
    bool signInOffline(const std::string& password);
    bool signInOffline(const std::string& email, const std::string& password);
    bool hasDatabaseFor(const std::string& email) const;
    void logoutCleanup();
    void setDatabaseAside() { database.setAside(); }

    bool isEncryptedDbCreated();
    void openEncryptedDB();
    bool isDbOpen() const { return database.isOpen(); }
    void addCookieToDB(const std::string& text);
    void readAccountCookie();
    void resetCookie() { cookies.resetText(); }
    const std::string& cookie() const { return cookies.text(); }
    const CookieStore::CookieMap& cookieMap() const { return cookies.map(); }
    std::string getFingerprint() const;

    bool offline = false;
    std::string password;
    std::string username;
    std::string appName;

    // What sync and the profile requests ask of the account.
    std::string cookieForRequest() override;
    const std::string& recordingAppName() const override { return appName; }
    bool signInAgainIfSignedOut() override { return checkIfLoggedOut(); }
    bool logoutWaiting() const override { return logoutPending; }
    void queueSettled() override { sendLogout(); }
    void keepSignUpCookies(const std::string& rawHeaders) override;
    void automaticSignInDone() override { autoLoginPending = false; }

private:
    bool checkIfLoggedOut();
    void onLoginResponse(MedableRequest& request, const CloudChannel::Response& response);
    void addAccountInfoToDB(const std::string& name, const std::pair<std::string, std::string>& names,
                            const std::string& gender);
    void sendLogout();
    void finishLogout(bool success, const std::string& message, MedableError error);

    CloudChannel& m_channel;
    SessionSync* m_sync = nullptr;
    CookieStore cookies;
    AccountDatabase database;
    bool autoLoginPending = false;
    bool logoutPending = false;
    // A sign-out request is under way: no automatic sign-in may start meanwhile.
    bool logoutInFlight = false;
};

}  // namespace Medable
