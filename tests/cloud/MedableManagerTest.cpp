// The account manager against zindle-cloud: sign-up, sign-in and location verification, the
// session database and its owner, uploads and the queue, downloads, notes, automatic sign-in and
// sign-out.
#include "AccountTestSupport.h"

#include "cloud/MailchimpRequest.h"
#include "cloud/MedableUtils.h"
#include "cloud/UserInfo.h"
#include "localisation/LanguageManager.h"
#include "shell/ui/AppUtils.h"
#include "storage/DBaseManager.h"
#include "storage/SettingsStore.h"

#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/network/HttpClient.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace Medable;
using CB = IMedableListener;

namespace {

bool fileExists(const std::string& path) {
    return engine::FileUtils::getInstance().isFileExist(path);
}

// File names are appended to this result with no separator between, so the tests count on the path
// ending in one.
std::string writable() {
    return engine::FileUtils::getInstance().getWritablePath();
}

// Signs up and signs in on one device, so no mailed code is asked for. It also follows the cookie
// from its first home in the settings store into the encrypted database that the sign-in creates.
TEST_F(AccountTest, SignUpThenSignInOnTheSameDevice) {
    signUp("ann@example.com");
    // Before any database exists the cookie waits in the settings store.
    EXPECT_NE(AppUtils::getLocalSetting("cookie").find("md.sid="), std::string::npos);

    account()->login("  Ann@Example.com ", kPassword);
    ASSERT_TRUE(waitFor(CB::CallbackLogin));
    ASSERT_TRUE(lastOf(CB::CallbackLogin).success) << "the registering device is a known location";
    EXPECT_EQ(listener.countOf(CB::CallbackLocationVerifyRequired), 0u);
    EXPECT_EQ(account()->getAccUsername(), "ann@example.com");
    EXPECT_TRUE(account()->prevLoggedIn());
    EXPECT_TRUE(account()->isDbOpen());
    EXPECT_TRUE(fileExists(writable() + "cacheEnc.db"));
    // The cookie moved into the encrypted database, with the three entries of the service.
    EXPECT_EQ(AppUtils::getLocalSetting("cookie"), "");
    std::string cookie = DBaseManager::getInstance()->getCookie();
    for (const char* name : {"md.fingerprint=", "md.goods=", "md.sid="}) {
        EXPECT_NE(cookie.find(name), std::string::npos) << name;
    }
    // The first 15 characters skipped are exactly as long as the entry name md.fingerprint= looked
    // for above. The settings store holds the bare 32-character value without that name.
    EXPECT_EQ(AppUtils::getLocalSetting("fingerprint"), account()->getFingerprint().substr(15, 32));
}

// Each refused registration must still end in CallbackRegister, with success false and
// ErrValidation, so a caller waiting for that callback is not left hanging.
TEST_F(AccountTest, SignUpFaultsReachTheListeners) {
    signUp("bob@example.com");
    struct Case {
        const char* why;
        std::string email;
        std::string password;
        std::string phone;
    } cases[] = {
        {"taken e-mail", "bob@example.com", kPassword, "7700900123"},
        {"weak password", "new@example.com", "abc", "7700900123"},
        {"invalid phone", "new@example.com", kPassword, "12ab"},
    };
    for (const auto& c : cases) {
        UserInfo info;
        info.email = c.email;
        info.password = c.password;
        info.phonePrefix = "+44";
        info.phoneNumber = c.phone;
        account()->registerAccount(info);
        ASSERT_TRUE(waitFor(CB::CallbackRegister)) << c.why;
        EXPECT_FALSE(lastOf(CB::CallbackRegister).success) << c.why;
        EXPECT_EQ(lastOf(CB::CallbackRegister).error, ErrValidation) << c.why;
    }
}

// The sign-up screen asks for a first name only. The statistics and results screens show the
// stored first name beside the user icon, so a new account must come out of its first sign-in
// with it, on the device that made it and on another one.
TEST_F(AccountTest, AnAccountMadeByTheGamesSignUpShowsItsFirstName) {
    // Just the fields the sign-up screen fills are set; last name and phone stay unset. The
    // registration has to succeed without them.
    UserInfo info;
    info.firstName = "cleo";
    info.email = "cleo@example.com";
    info.password = kPassword;
    info.gender = 1;
    account()->registerAccount(info);
    ASSERT_TRUE(waitFor(CB::CallbackRegister));
    ASSERT_TRUE(lastOf(CB::CallbackRegister).success);

    for (const char* device : {"the registering device", "a new device"}) {
        SCOPED_TRACE(device);
        // The comparison goes through std::string because comparing two const char pointers with
        // == would compare addresses and not text.
        if (std::string(device) == "a new device") newDevice();
        signIn("cleo@example.com");
        ASSERT_TRUE(lastOf(CB::CallbackLogin).success);
        const User user = SettingsStore::getUser();
        // The name was entered as cleo and must come back capitalised. On the second round the
        // settings of the registering device are gone, so the name has to come from the account in
        // the cloud.
        EXPECT_EQ(user.firstName, "Cleo");
        EXPECT_EQ(user.gender, User::UserIconFemale);
        // The last name that was left out has to read back as empty, not as some filler that a
        // screen might show beside the first name.
        EXPECT_EQ(DBaseManager::getInstance()->retrieveSetting("lastName"), "");
    }
}

// Walks the location check through its three outcomes: a code is demanded, a wrong code is
// refused, and the right code signs in. A restart then shows that the location is remembered.
TEST_F(AccountTest, ANewDeviceSignsInWithTheMailedCode) {
    signUp("cat@example.com");
    newDevice();
    account()->login("cat@example.com", kPassword);
    ASSERT_TRUE(waitFor(CB::CallbackLocationVerifyRequired));
    EXPECT_TRUE(lastOf(CB::CallbackLocationVerifyRequired).success);
    // A demand for a code is not a sign-in result. The caller gets CallbackLocationVerifyRequired
    // in place of CallbackLogin, so whoever waits for an answer to login has to expect either.
    EXPECT_EQ(listener.countOf(CB::CallbackLogin), 0u);
    EXPECT_TRUE(fileExists(writable() + "cacheEnc.db")) << "the database opens before the location is verified";

    std::string code = cloud.lastMailedCode("cat@example.com");
    // The code sent here must be wrong whatever was mailed: 123456 is used unless that happens to
    // be the real code, in which case 654321 goes out.
    account()->loginWithLocationVerification(code == "123456" ? "654321" : "123456", "cat@example.com", kPassword);
    ASSERT_TRUE(waitFor(CB::CallbackLogin));
    EXPECT_FALSE(lastOf(CB::CallbackLogin).success);
    // A wrong code is reported as a failed CallbackLogin with ErrNotFound, and not as a second
    // demand for verification.
    EXPECT_EQ(lastOf(CB::CallbackLogin).error, ErrNotFound);

    // The mailed code survives the failed attempt, so the player can mistype once and still use
    // the same mail.
    account()->loginWithLocationVerification(code, "cat@example.com", kPassword);
    ASSERT_TRUE(waitFor(CB::CallbackLogin));
    EXPECT_TRUE(lastOf(CB::CallbackLogin).success);
    EXPECT_EQ(account()->getAccUsername(), "cat@example.com");

    // Known from now on: the next start signs in straight away.
    restartProgram();
    account()->login("cat@example.com", kPassword);
    ASSERT_TRUE(waitFor(CB::CallbackLogin));
    EXPECT_TRUE(lastOf(CB::CallbackLogin).success);
    // The listener's counts run on across restartProgram. The one demand counted is from the first
    // sign-in, so the sign-in after the restart added none.
    EXPECT_EQ(listener.countOf(CB::CallbackLocationVerifyRequired), 1u);
}

// A location verified with the mailed code stays verified for that account on this machine: a
// sign-out removes the live fingerprint from the settings, but the next sign-in of the same account
// sends it again, and no new code is mailed. Another account signing in here is not handed it.
TEST_F(AccountTest, ASignOutKeepsTheLocationThisAccountVerifiedHere) {
    signUp("cal@example.com");
    signUp("cid@example.com");
    // Both accounts were made on the previous device, so on this one neither has a verified
    // location when the test begins.
    newDevice();
    account()->login("cal@example.com", kPassword);
    ASSERT_TRUE(waitFor(CB::CallbackLocationVerifyRequired));
    account()->loginWithLocationVerification(cloud.lastMailedCode("cal@example.com"), "cal@example.com", kPassword);
    ASSERT_TRUE(waitFor(CB::CallbackLogin));
    ASSERT_TRUE(lastOf(CB::CallbackLogin).success);
    // Kept for comparison: the second account must not end up with this value, and the first must
    // get exactly this value back.
    const std::string verified = AppUtils::getLocalSetting("fingerprint");
    ASSERT_FALSE(verified.empty());

    account()->logout();
    ASSERT_TRUE(waitFor(CB::CallbackLogout));
    ASSERT_TRUE(lastOf(CB::CallbackLogout).success);
    EXPECT_EQ(AppUtils::getLocalSetting("fingerprint"), "") << "the live fingerprint goes with the sign-out";
    // If another code were mailed to this account later, this text would be expected to differ
    // from the last mail; it is compared again at the end of the last case.
    const std::string mailedBefore = cloud.lastMailedCode("cal@example.com");

    struct Case {
        const char* email;
        bool askedForCode;
        const char* why;
    };
    // The order matters. The other account signs in between the sign-out and the return of the
    // first one, so the kept fingerprint has to outlast a stranger's visit as well as the
    // sign-out.
    const Case cases[] = {
        {"cid@example.com", true, "another account never verified here"},
        {"Cal@Example.com", false, "the account that verified this machine, typed with capitals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        restartProgram();
        const size_t asked = listener.countOf(CB::CallbackLocationVerifyRequired);
        // A sign-in is answered by one of two callbacks, so their sum is watched. In the first
        // case one sign-in and one demand have been counted, giving 2; a new demand makes it 3 and
        // ends the wait, and the demands rise from 1 to 2.
        const size_t answered = listener.countOf(CB::CallbackLogin) + asked;
        account()->login(c.email, kPassword);
        ASSERT_TRUE(program->pumpUntil([&] {
            return listener.countOf(CB::CallbackLogin) + listener.countOf(CB::CallbackLocationVerifyRequired) > answered;
        }));
        // The wait above goes through pumpUntil and not waitFor, so the test moves the fixture's
        // mark of what has been seen by hand.
        seen = listener.count();
        EXPECT_EQ(listener.countOf(CB::CallbackLocationVerifyRequired) > asked, c.askedForCode);
        if (c.askedForCode) {
            EXPECT_NE(AppUtils::getLocalSetting("fingerprint"), verified) << "another account took this one's location";
            // The database opens before a location is verified, so this half-finished sign-in has
            // to be put away before the next account tries its own.
            account()->logoutCleanup();
        } else {
            EXPECT_TRUE(lastOf(CB::CallbackLogin).success);
            EXPECT_EQ(AppUtils::getLocalSetting("fingerprint"), verified);
            EXPECT_EQ(cloud.lastMailedCode("cal@example.com"), mailedBefore) << "a new code was mailed";
        }
    }
}

// Offline, the database an account left at its sign-out is what its password is checked against:
// it comes back into place only for its own account and password, and a refusal moves no file.
TEST_F(AccountTest, AnOfflineSignInOpensTheDatabaseAnAccountLeftAtItsSignOut) {
    // Both accounts exist in the cloud, but just the first has signed in on this machine. That is
    // what makes the second one an account with no database here in the cases below.
    signUp("ida@example.com");
    signUp("ivo@example.com");
    signIn("ida@example.com");
    account()->logout();
    ASSERT_TRUE(waitFor(CB::CallbackLogout));
    ASSERT_TRUE(lastOf(CB::CallbackLogout).success);
    const std::string idaAside = writable() + MedableManager::asideDatabaseName("ida@example.com");
    const std::string ivoAside = writable() + MedableManager::asideDatabaseName("ivo@example.com");
    ASSERT_TRUE(fileExists(idaAside));
    struct Case {
        const char* email;
        const char* password;
        bool ivoInPlace;  // another account signed in since, and did not sign out
        bool opens;
        const char* why;
    };
    // The cases build on each other. The three refusals come first and must leave the file set
    // aside untouched for the fourth, which opens it. The clean-up after the fourth puts it aside
    // again so the fifth can open it once more.
    const Case cases[] = {
        {"ida@example.com", "not-the-password", false, false, "a wrong password"},
        {"ivo@example.com", kPassword, false, false, "an account with no database here"},
        {"ida@example.com", "not-the-password", true, false, "a wrong password, another account's database in place"},
        {" Ida@Example.com", kPassword, true, true, "the right password, another account's database in place"},
        {"ida@example.com", kPassword, false, true, "the right password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The other account is signed in once, at the third case, when it has no file either in
        // place or aside. The fourth case finds that database still in place, because the refusal
        // before it moved nothing.
        if (c.ivoInPlace && !fileExists(ivoAside) && !fileExists(writable() + "cacheEnc.db")) {
            signIn("ivo@example.com");
        }
        if (!c.ivoInPlace && fileExists(writable() + "cacheEnc.db")) account()->logoutCleanup();
        restartProgram();
        const bool anotherInPlace = fileExists(writable() + "cacheEnc.db");
        // Checks the stage and not the manager: the restart must leave in place exactly the
        // database this case asks for, or the results below would mean nothing.
        ASSERT_EQ(anotherInPlace, c.ivoInPlace);
        // The search leaves out the first letter so that it matches both ida@ and Ida@, while ivo@
        // does not match. The password plays no part: the answer is the same for the right one and
        // a wrong one.
        EXPECT_EQ(account()->hasDatabaseFor(c.email), std::string(c.email).find("da@") != std::string::npos);
        EXPECT_EQ(account()->signInOffline(c.email, c.password), c.opens);
        if (c.opens) {
            EXPECT_TRUE(fileExists(writable() + "cacheEnc.db"));
            EXPECT_FALSE(fileExists(idaAside));
            // Every case that opens is for this account, and the padded, capitalised form of the
            // address must be stored in its plain form.
            EXPECT_EQ(account()->getAccUsername(), "ida@example.com");
            if (c.ivoInPlace) {
                EXPECT_TRUE(fileExists(ivoAside)) << "the other account's database is kept aside";
            }
            // Puts the opened database aside again under the account's own name, which the next
            // line checks and the following case relies on.
            account()->logoutCleanup();
            EXPECT_TRUE(fileExists(idaAside));
        } else {
            EXPECT_TRUE(fileExists(idaAside));
            EXPECT_EQ(fileExists(writable() + "cacheEnc.db"), anotherInPlace) << "a refusal moved a file";
            // A refused attempt must not change who the current account is: still the owner of the
            // database in place, or nobody if there is none.
            EXPECT_EQ(account()->getAccUsername(), c.ivoInPlace ? "ivo@example.com" : "");
        }
    }
}

// The cloud is not reached, so there is no connection to it; but it is no time-out that a retry
// or an offline sign-in would cure, and the player is told what is wrong.
TEST_F(AccountTest, AnUntrustedCertificateIsNoConnectionNamedAsSuch) {
    signUp("dot@example.com");
    // Only the system's authorities: the development CA of the cloud is not among them.
    engine::HttpClient::getInstance()->setSslCaFile("");
    account()->login("dot@example.com", kPassword);
    ASSERT_TRUE(waitFor(CB::CallbackLogin));
    EXPECT_FALSE(lastOf(CB::CallbackLogin).success);
    // The error code is the general one for no connection, so the message is what tells the player
    // the cause. The time-out counter stays at 0, whereas the dropped connections in
    // ADownloadThatFailsIsReported raise it.
    EXPECT_EQ(lastOf(CB::CallbackLogin).error, ErrNoConnection);
    EXPECT_EQ(lastOf(CB::CallbackLogin).message,
              LanguageManager::GetInstance()->getStringForKey("MEDABLE_ERR_CLOUD_CERTIFICATE"));
    EXPECT_EQ(account()->getTimeouts(), 0);
}

TEST_F(AccountTest, AWrongPasswordFailsWithItsError) {
    signUp("dan@example.com");
    account()->login("dan@example.com", "wrong-password");
    ASSERT_TRUE(waitFor(CB::CallbackLogin));
    EXPECT_FALSE(lastOf(CB::CallbackLogin).success);
    EXPECT_EQ(lastOf(CB::CallbackLogin).error, ErrInvalidCredentials);
    // The database is created once the cloud has accepted the password. A file made here would be
    // keyed with a password that does not belong to the account.
    EXPECT_FALSE(fileExists(writable() + "cacheEnc.db"));
}

// There is one place for the live database, cacheEnc.db, and each account's own file has to move
// in and out of it. The first account's single stored session is the marker that tells the two
// databases apart.
TEST_F(AccountTest, AnotherUsersDatabaseIsReplacedAndKeptAside) {
    signUp("eve@example.com");
    signIn("eve@example.com");
    account()->uploadSession(makeSession(1700000000));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    ASSERT_EQ(localSessionCount(), 1);

    restartProgram();
    signUp("fox@example.com", "Other2024pass");
    signIn("fox@example.com", "Other2024pass");
    EXPECT_EQ(localSessionCount(), 0) << "a new database for the new user";
    // Opening with the second account's password proves that the file now in place was keyed for
    // that account and is not the first one's under the same name.
    EXPECT_TRUE(DBaseManager::getInstance()->openAndDecrypt("Other2024pass"));
    EXPECT_TRUE(fileExists(writable() + MedableManager::asideDatabaseName("eve@example.com")));

    // Eve's own database comes back at her next sign-in.
    restartProgram();
    signIn("eve@example.com");
    EXPECT_EQ(localSessionCount(), 1);
}

TEST_F(AccountTest, ADatabaseTheAcceptedPasswordCannotOpenIsMovedAside) {
    signUp("gil@example.com");
    signIn("gil@example.com");
    restartProgram();
    // The password was changed elsewhere: the local file was keyed with the old one.
    DBaseManager::getInstance()->deleteEncryptedDB();
    ASSERT_TRUE(DBaseManager::getInstance()->createEncryptedDB("TheOldPassword1"));
    DBaseManager::getInstance()->closeEncryptedDB();
    seedCloud("gil@example.com", 1700000000, 2, "The Zindle");

    signIn("gil@example.com");
    EXPECT_TRUE(account()->isDbOpen());
    // The test asks for no download itself; the sign-in that had to start an empty database begins
    // one. The 2 sessions seeded above are the ones expected locally.
    ASSERT_TRUE(waitFor(CB::CallbackSessionsRetrieved)) << "the new database is filled from the cloud";
    EXPECT_EQ(localSessionCount(), 2);
    int aside = 0;
    for (const auto& name : engine::FileUtils::getInstance().listFiles(writable())) {
        // The name set aside has parts the test does not know, so files are matched by the fixed
        // middle piece. Exactly one must be found, which shows the unreadable file was kept and
        // not deleted.
        aside += name.find("-unreadable-") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(aside, 1);
}

// Follows one session through the queue: uploadSession writes the row and its events at once, and
// the cloud's answer then adds the cloud id and takes both out of the queue.
TEST_F(AccountTest, AnUploadIsStoredWithItsCloudId) {
    signUp("hal@example.com");
    signIn("hal@example.com");
    SessionData data = makeSession(1700001000);
    account()->uploadSession(data);
    // Stored and queued before the answer comes.
    EXPECT_EQ(queuedSessionCount(), 1);
    // Its events wait inside the encrypted database, never in a clear file beside it.
    EXPECT_FALSE(fileExists(writable() + "1700001000.txt"));
    // Queued events are looked up by the session's start time, the number given to makeSession.
    // All of them must be there before the answer, since a failed upload is sent again from this
    // copy.
    EXPECT_EQ(DBaseManager::getInstance()->queuedEvents(1700001000).size(), data.dataPoints.size());
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    EXPECT_TRUE(lastOf(CB::CallbackSessionUploaded).success);
    auto sessions = localSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(sessions[0].sessionIdMed.empty());
    EXPECT_FALSE(DBaseManager::getInstance()->getNextSessionForUpload().has_value());
    // Once the cloud has the session, its queued events are removed along with its place in the
    // queue, so they do not pile up in the database.
    EXPECT_TRUE(DBaseManager::getInstance()->queuedEvents(1700001000).empty());
    long total = 0, distinct = 0;
    ASSERT_TRUE(cloud.sessionCounts("hal@example.com", &total, &distinct));
    EXPECT_EQ(total, 1);
}

TEST_F(AccountTest, AFailedUploadIsSentWithItsEventsAfterARestart) {
    signUp("ida@example.com");
    signIn("ida@example.com");
    // Set after the sign-in because no route is named: set earlier, the one failure could be spent
    // on a sign-in request and the upload would go through.
    cloud.admin("/admin/misbehave?mode=500&count=1");
    account()->uploadSession(makeSession(1700002000, 6));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    EXPECT_FALSE(lastOf(CB::CallbackSessionUploaded).success);
    EXPECT_EQ(queuedSessionCount(), 1);
    EXPECT_FALSE(fileExists(writable() + "1700002000.txt"));
    // Asking makeSession for 6 gives 8 events, the 6 plus 2 that it adds itself.
    ASSERT_EQ(DBaseManager::getInstance()->queuedEvents(1700002000).size(), 8u);

    restartProgram();
    signIn("ida@example.com");
    // After the restart the session object is gone from memory, so what is sent now can come from
    // nowhere but the encrypted database.
    account()->uploadOfflineSessions();
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    EXPECT_TRUE(lastOf(CB::CallbackSessionUploaded).success);
    EXPECT_EQ(queuedSessionCount(), 0);
    EXPECT_TRUE(DBaseManager::getInstance()->queuedEvents(1700002000).empty());

    // The cloud has the data points from the events file: 2 + 6 events.
    auto client = cloud.client();
    // This request bypasses the manager, so it has to carry the client key and the signed-in
    // cookie itself to see the account's sessions.
    httplib::Headers headers{{"Medable-Client-Key", CloudTestServer::kClientKey}, {"cookie", account()->getCookie()}};
    auto res = client->Get("/kivcloud/v2/c_kiv_sessions", headers);
    ASSERT_TRUE(res);
    // The leading 8 agrees with the eight events counted in the queue before the restart, so the
    // events travelled with the session and not just its summary.
    EXPECT_NE(res->body.find(R"("c_events_string":"8,23111111,500,900,2000,)"), std::string::npos) << res->body;
}

// Covers paging, the filter by app and the download of newer sessions. The cloud is told to ignore
// the app filter at first, so 50 sessions are served and the client itself has to drop the 5 of
// the other app.
TEST_F(AccountTest, FortyFiveSessionsComeInThreePagesAndOnlyThisAppsAreKept) {
    signUp("jay@example.com");
    seedCloud("jay@example.com", 1600000000, 45, "The Zindle");
    seedCloud("jay@example.com", 1600000030, 5, "Another App");
    cloud.admin("/admin/misbehave?ignoreAppFilter=1");
    signIn("jay@example.com");
    account()->checkAndUpdateSessions(false);
    ASSERT_TRUE(waitFor(CB::CallbackSessionsRetrieved));
    EXPECT_TRUE(lastOf(CB::CallbackSessionsRetrieved).success);
    EXPECT_EQ(localSessionCount(), 45);
    std::string log = readWholeFile(cloud.serverLog());
    size_t pages = 0;
    // The search covers the whole server log, so a list request made at any earlier point in the
    // test would also count towards the 3.
    for (size_t at = log.find("GET /kivcloud/v2/c_kiv_sessions 200"); at != std::string::npos;
         at = log.find("GET /kivcloud/v2/c_kiv_sessions 200", at + 1)) {
        ++pages;
    }
    EXPECT_EQ(pages, 3u);

    // Newer sessions only: later than the newest local one plus 5 seconds.
    cloud.admin("/admin/misbehave?ignoreAppFilter=0");
    // Seeded sessions lie a minute apart, so the newest of 45 starts 44 minutes after the first,
    // at 1600002640. The one at +3 falls inside the 5-second margin and is skipped; the two from
    // +10 on are taken, giving 45 + 2 = 47.
    const int newest = 1600000000 + 44 * 60;
    seedCloud("jay@example.com", newest + 3, 1, "The Zindle");
    seedCloud("jay@example.com", newest + 10, 2, "The Zindle");
    account()->checkAndUpdateSessions(false);
    ASSERT_TRUE(waitFor(CB::CallbackSessionsRetrieved));
    EXPECT_TRUE(lastOf(CB::CallbackSessionsRetrieved).success);
    EXPECT_EQ(localSessionCount(), 47);
}

// The cloud's claim that more pages follow cannot be the sole condition for going on. The download
// has to stop by itself, still report success and keep each of the 3 sessions once.
TEST_F(AccountTest, ADownloadEndsEvenWhenTheCloudAlwaysClaimsMore) {
    signUp("kit@example.com");
    seedCloud("kit@example.com", 1600000000, 3, "The Zindle");
    cloud.admin("/admin/misbehave?alwaysHasMore=1");
    signIn("kit@example.com");
    account()->retrieveAllSessions();
    ASSERT_TRUE(waitFor(CB::CallbackSessionsRetrieved));
    EXPECT_TRUE(lastOf(CB::CallbackSessionsRetrieved).success);
    EXPECT_EQ(localSessionCount(), 3);
}

TEST_F(AccountTest, ADownloadThatFailsIsReported) {
    signUp("kay@example.com");
    signIn("kay@example.com");
    // Two drops: the HTTP client tries once more on a fresh connection when a kept-alive one dies.
    cloud.admin("/admin/misbehave?mode=drop&count=2");
    account()->retrieveAllSessions();
    ASSERT_TRUE(waitFor(CB::CallbackSessionsRetrieved));
    EXPECT_FALSE(lastOf(CB::CallbackSessionsRetrieved).success);
    EXPECT_EQ(lastOf(CB::CallbackSessionsRetrieved).error, ErrNoConnection);
    // A lost connection is counted as well as reported, unlike the certificate failure above,
    // which leaves the counter at 0.
    EXPECT_GE(account()->getTimeouts(), 1);
}

TEST_F(AccountTest, NotesArePostedAndRead) {
    signUp("lee@example.com");
    signIn("lee@example.com");
    account()->uploadSession(makeSession(1700003000));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    // Notes are attached by the cloud's id for the session, which the local row has only after a
    // successful upload; hence the wait before this line.
    std::string id = localSessions().at(0).sessionIdMed;
    account()->addNoteToSession(id, "Felt calm by the lake");
    ASSERT_TRUE(waitFor(CB::CallbackNotePosted));
    EXPECT_TRUE(lastOf(CB::CallbackNotePosted).success);
    account()->getNoteFromSession(id);
    ASSERT_TRUE(waitFor(CB::CallbackNoteRetrieved));
    EXPECT_TRUE(lastOf(CB::CallbackNoteRetrieved).success);
    // The text of the note arrives in the callback's message, the same field that carries the
    // error text of a failed sign-in.
    EXPECT_EQ(lastOf(CB::CallbackNoteRetrieved).message, "Felt calm by the lake");

    // An empty note is refused with ErrValidation, and the refusal comes through the same callback
    // as a success, so the caller needs no separate path.
    account()->addNoteToSession(id, "");
    ASSERT_TRUE(waitFor(CB::CallbackNotePosted));
    EXPECT_FALSE(lastOf(CB::CallbackNotePosted).success);
    EXPECT_EQ(lastOf(CB::CallbackNotePosted).error, ErrValidation);
}

// When the cloud no longer knows the session, the manager signs in again with the remembered
// password but does not repeat the request that was refused. The caller is told through
// CallbackAutoLoginResult and has to send the note again.
TEST_F(AccountTest, ASignedOutNotePostSignsInAgainByItself) {
    signUp("max@example.com");
    signIn("max@example.com");
    account()->uploadSession(makeSession(1700004000));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    std::string id = localSessions().at(0).sessionIdMed;

    cloud.admin("/admin/expire-sessions");
    size_t postedBefore = listener.countOf(CB::CallbackNotePosted);
    account()->addNoteToSession(id, "after a while");
    ASSERT_TRUE(waitFor(CB::CallbackAutoLoginResult));
    EXPECT_FALSE(lastOf(CB::CallbackAutoLoginResult).success) << "false: the automatic sign-in worked";
    EXPECT_EQ(listener.countOf(CB::CallbackNotePosted), postedBefore);
    // The retry goes through with the new cookie, and later sign-ins report as themselves.
    account()->addNoteToSession(id, "after a while");
    ASSERT_TRUE(waitFor(CB::CallbackNotePosted));
    EXPECT_TRUE(lastOf(CB::CallbackNotePosted).success);
    // An automatic sign-in reports through its own callback. This explicit one must come back as
    // CallbackLogin, which shows that the automatic mode ended with the earlier attempt.
    account()->login("max@example.com", kPassword);
    ASSERT_TRUE(waitFor(CB::CallbackLogin));

    // Without a remembered password there is nothing to sign in with.
    cloud.admin("/admin/expire-sessions");
    account()->setAccPassword("");
    account()->addNoteToSession(id, "again");
    ASSERT_TRUE(waitFor(CB::CallbackAutoLoginUnavailable));
    // Of the three notes posted since the count was taken, just the retry reached the listener as
    // posted; the other two ended in the automatic sign-in callbacks.
    EXPECT_EQ(listener.countOf(CB::CallbackNotePosted), postedBefore + 1);
}

// For an upload the automatic sign-in works as for a note: the request is not repeated and no
// upload result is reported. The session is not lost, since it stays queued until
// uploadOfflineSessions sends it.
TEST_F(AccountTest, ASignedOutUploadSignsInAgainAndStaysQueued) {
    signUp("ned@example.com");
    signIn("ned@example.com");
    cloud.admin("/admin/misbehave?mode=notloggedin&count=1");
    account()->uploadSession(makeSession(1700004500));
    ASSERT_TRUE(waitFor(CB::CallbackAutoLoginResult));
    EXPECT_EQ(listener.countOf(CB::CallbackSessionUploaded), 0u);
    EXPECT_EQ(queuedSessionCount(), 1);
    account()->uploadOfflineSessions();
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    EXPECT_TRUE(lastOf(CB::CallbackSessionUploaded).success);
    EXPECT_EQ(queuedSessionCount(), 0);
}

// Stands in for a custom logout handler and records what it is given. The listener count starts at
// 0, so a count of 1 right after registration shows that the manager handed over its listener
// list.
class RecordingLogoutHandler : public CustomLogoutHandler {
public:
    void onLogoutResponse(bool success, const std::string&, MedableError) override { results.push_back(success); }
    void updateListeners(const std::vector<IMedableListener*>& l) override { listenerCount = l.size(); }
    std::vector<bool> results;
    size_t listenerCount = 0;
};

TEST_F(AccountTest, SignOutClearsTheAccountOrGoesToTheCustomHandler) {
    signUp("oli@example.com");
    signIn("oli@example.com");
    account()->uploadSession(makeSession(1700005000));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));

    RecordingLogoutHandler handler;
    account()->setCustomLogoutHandler(&handler);
    EXPECT_EQ(handler.listenerCount, 1u);
    // Registering the handler is not what this test relies on to divert the result; the flag is
    // switched on before the sign-out so that the answer goes to the handler.
    handler.enabled = true;
    account()->logout();
    // The listener hears nothing of this sign-out, so waiting for CallbackLogout would run into
    // its time limit; the handler's own record is watched instead.
    ASSERT_TRUE(program->pumpUntil([&] { return !handler.results.empty(); }));
    EXPECT_TRUE(handler.results[0]);
    EXPECT_EQ(listener.countOf(CB::CallbackLogout), 0u);
    // The handler is a local object, so the manager must let go of it before the test ends. It
    // also sends the second sign-out below back to the ordinary listener.
    account()->removeCustomLogoutHandler();

    EXPECT_FALSE(fileExists(writable() + "cacheEnc.db"));
    EXPECT_EQ(account()->getAccUsername(), "");
    EXPECT_EQ(account()->getCookie(), "");
    EXPECT_FALSE(account()->isDbOpen());

    signIn("oli@example.com");
    account()->logout();
    ASSERT_TRUE(waitFor(CB::CallbackLogout));
    EXPECT_TRUE(lastOf(CB::CallbackLogout).success);
}

TEST_F(AccountTest, SignOutSendsTheQueueFirst) {
    signUp("pat@example.com");
    signIn("pat@example.com");
    // Two failures for two uploads: both sessions end up in the queue, and the cloud answers
    // normally again by the time of the sign-out.
    cloud.admin("/admin/misbehave?mode=500&count=2");
    account()->uploadSession(makeSession(1700006000));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    account()->uploadSession(makeSession(1700006100));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    ASSERT_EQ(queuedSessionCount(), 2);

    account()->logout();
    ASSERT_TRUE(waitFor(CB::CallbackLogout));
    EXPECT_TRUE(lastOf(CB::CallbackLogout).success);
    long total = 0, distinct = 0;
    ASSERT_TRUE(cloud.sessionCounts("pat@example.com", &total, &distinct));
    EXPECT_EQ(total, 2) << "the queue went before the sign-out";
    EXPECT_FALSE(fileExists(writable() + "cacheEnc.db"));
    // The account's database is kept aside, with nothing left in it to send.
    EXPECT_TRUE(fileExists(writable() + MedableManager::asideDatabaseName("pat@example.com")));
    restartProgram();
    signIn("pat@example.com");
    // The sign-in brings back the database set aside. An empty queue in it shows that the sessions
    // were marked as sent before the file was moved, so they do not go out twice.
    EXPECT_EQ(queuedSessionCount(), 0);
}

// The counterpart of the test above: when the queue cannot be sent, the sign-out still succeeds,
// and the unsent session waits in the account's own database until its owner returns.
TEST_F(AccountTest, UnsentSessionsSurviveASignOutAndGoAtTheNextSignIn) {
    signUp("quinn@example.com");
    signIn("quinn@example.com");
    cloud.admin("/admin/misbehave?mode=500&count=2");
    account()->uploadSession(makeSession(1700007000));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    // At sign-out the queued upload fails again (the second 500); the sign-out itself goes through.
    account()->logout();
    ASSERT_TRUE(waitFor(CB::CallbackLogout));
    EXPECT_TRUE(lastOf(CB::CallbackLogout).success);
    EXPECT_FALSE(fileExists(writable() + "cacheEnc.db"));
    EXPECT_TRUE(fileExists(writable() + MedableManager::asideDatabaseName("quinn@example.com")));
    EXPECT_FALSE(fileExists(writable() + "1700007000.txt")) << "its events go aside inside the database";

    restartProgram();
    signIn("quinn@example.com");
    EXPECT_EQ(queuedSessionCount(), 1);
    account()->uploadOfflineSessions();
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    EXPECT_TRUE(lastOf(CB::CallbackSessionUploaded).success);
    long total = 0, distinct = 0;
    ASSERT_TRUE(cloud.sessionCounts("quinn@example.com", &total, &distinct));
    // One session in the cloud after two failed attempts and one good one: the failures left no
    // copy behind.
    EXPECT_EQ(total, 1);
}

TEST_F(AccountTest, PasswordResetConnectivityAndTheMailingList) {
    signUp("rae@example.com");
    account()->resetPassword("rae@example.com");
    ASSERT_TRUE(waitFor(CB::CallbackPasswordReset));
    EXPECT_TRUE(lastOf(CB::CallbackPasswordReset).success);
    EXPECT_NE(readWholeFile(cloud.mailLog()).find("to=rae@example.com subject=password-reset"), std::string::npos);

    account()->checkInternetConnection();
    ASSERT_TRUE(waitFor(CB::CallbackInternetCheck));
    EXPECT_TRUE(lastOf(CB::CallbackInternetCheck).success);

    // The mailing list has its own service address, which has to be pointed at the test cloud
    // before subscribing, or the request would go elsewhere.
    MailchimpRequest::setService(cloud.baseUrl() + "/mailinglist/", "zindle", "news");
    account()->subscribeToMailingList("rae@example.com");
    // The test waits on the server's log for this request and not on a listener callback.
    ASSERT_TRUE(program->pumpUntil([&] {
        return readWholeFile(cloud.serverLog()).find("GET /mailinglist/subscribe/post-json 200") != std::string::npos;
    }));

    // Stopping the cloud comes last because nothing after it could get an answer. The check must
    // then report failure through the same callback as before.
    cloud.stop();
    account()->checkInternetConnection();
    ASSERT_TRUE(waitFor(CB::CallbackInternetCheck));
    EXPECT_FALSE(lastOf(CB::CallbackInternetCheck).success);
}

TEST_F(AccountTest, ThePasswordIsWrittenNowhereButTheKeyedDatabase) {
    // A distinctive text, so that a match in a file can be nothing but this account's password.
    const std::string password = "Unique7Secret";
    signUp("sam@example.com", password);
    signIn("sam@example.com", password);
    account()->uploadSession(makeSession(1700008000));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    for (const auto& name : engine::FileUtils::getInstance().listFiles(writable())) {
        // An entry without a slash is taken as a bare name and gets the directory put in front;
        // any other is used as a path as it stands.
        std::string path = name.find('/') == std::string::npos ? writable() + name : name;
        EXPECT_EQ(readWholeFile(path).find(password), std::string::npos) << path;
    }
    for (const std::string& path : {cloud.serverLog(), cloud.mailLog()}) {
        EXPECT_EQ(readWholeFile(path).find(password), std::string::npos) << path;
    }
}

}  // namespace

// ---- Answers that are not the service's, and sign-outs that race the queue ----

namespace {

// Binary mode keeps the bytes exact for comparing database files. A file that cannot be opened
// gives an empty string, so two missing files would compare as equal; callers have to rule that
// out first.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The files of the writable directory whose names start with `prefix`.
int filesStartingWith(const std::string& prefix) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(writable())) {
        // Searching backwards from position 0 can match at the very start alone, so this tests for
        // a prefix. With cacheEnc- it counts the databases set aside and leaves out the live
        // cacheEnc.db.
        count += entry.path().filename().string().rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST_F(AccountTest, ASignInAnsweredWithoutTheAccountChangesNothing) {
    // A hotel's page or a reply cut short is no sign-in, even with a wrong password: the database
    // stays as it is and only the right password opens it offline.
    for (const char* misbehaviour : {"html200", "cutjson&phase=after", "deep", "html502"}) {
        SCOPED_TRACE(misbehaviour);
        newDevice();
        const std::string email = std::string("rita.") + (misbehaviour[0] == 'c' ? "c" : misbehaviour) + "@example.com";
        signUp(email);
        signIn(email);
        account()->uploadSession(makeSession(1700100000));
        ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
        restartProgram();
        const std::string before = readBytes(writable() + "cacheEnc.db");
        // An empty snapshot would mean there was no database to protect, and the comparison below
        // would prove nothing.
        ASSERT_FALSE(before.empty());

        // The misbehaviour is appended last because it may bring further parameters of its own, as
        // in cutjson&phase=after. Naming the route keeps the one bad answer for the sign-in
        // request.
        cloud.admin(std::string("/admin/misbehave?count=1&route=POST%20/accounts/login&mode=") + misbehaviour);
        // The password is wrong on purpose. If the odd answer were taken for acceptance, the
        // database would not open with this password and would be moved aside as unreadable, which
        // the checks below would show.
        account()->login(email, "Wrong2024password");
        ASSERT_TRUE(waitFor(CB::CallbackLogin));
        EXPECT_FALSE(lastOf(CB::CallbackLogin).success);
        EXPECT_FALSE(account()->isDbOpen());
        EXPECT_EQ(readBytes(writable() + "cacheEnc.db"), before);
        EXPECT_EQ(filesStartingWith("cacheEnc-"), 0) << "nothing moved aside";
        EXPECT_FALSE(account()->signInOffline("Wrong2024password"));
        EXPECT_TRUE(account()->signInOffline(kPassword));
        EXPECT_EQ(localSessionCount(), 1);
        cloud.admin("/admin/reset");
    }
}

TEST_F(AccountTest, OtherRequestsAnsweredWithAnHtmlPageFailAndChangeNothing) {
    signUp("sam@example.com");
    signIn("sam@example.com");
    // Each case names the request to spoil, how to send it, the callback that must report the
    // failure, and what must still hold afterwards.
    struct Case {
        const char* route;
        std::function<void()> send;
        CB::MedableCallbackType callback;
        std::function<void()> check;
    } cases[] = {
        {"POST%20/c_kiv_sessions", [&] { account()->uploadSession(makeSession(1700200000)); },
         CB::CallbackSessionUploaded, [&] { EXPECT_EQ(queuedSessionCount(), 1) << "still waiting for upload"; }},
        {"GET%20/c_kiv_sessions", [&] { account()->retrieveAllSessions(); }, CB::CallbackSessionsRetrieved,
         [&] { EXPECT_EQ(localSessionCount(), 1); }},
        {"POST%20/accounts/request-password-reset", [&] { account()->resetPassword("sam@example.com"); },
         CB::CallbackPasswordReset, [] {}},
        {"GET%20/", [&] { account()->checkInternetConnection(); }, CB::CallbackInternetCheck, [] {}},
        {"POST%20/accounts/me/logout", [&] { account()->logout(); }, CB::CallbackLogout, [&] {
             // A sign-out that the cloud has not really answered counts as failed, so the account
             // stays signed in with its database open. This case comes last, after the ones that
             // need a signed-in account.
             EXPECT_TRUE(account()->isDbOpen());
             EXPECT_EQ(account()->getAccUsername(), "sam@example.com");
         }},
    };
    // The order matters here too: the session left queued by the first case is the one local
    // session that the second case expects to find untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        cloud.admin(std::string("/admin/misbehave?mode=html200&phase=after&count=1&route=") + c.route);
        c.send();
        ASSERT_TRUE(waitFor(c.callback));
        EXPECT_FALSE(lastOf(c.callback).success);
        c.check();
        cloud.admin("/admin/reset");
    }
}

TEST_F(AccountTest, AFullDownloadAnsweredWithoutTheListKeepsTheLocalSessions) {
    signUp("tom@example.com");
    signIn("tom@example.com");
    // Four sessions go up and a fifth is refused below, so the device holds 5, one of which exists
    // nowhere else. Losing local rows here would lose that one for good.
    for (int i = 0; i < 4; ++i) {
        account()->uploadSession(makeSession(1700300000 + i * 100));
        ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    }
    cloud.admin("/admin/misbehave?mode=500&count=1");
    account()->uploadSession(makeSession(1700309000));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    ASSERT_EQ(localSessionCount(), 5);
    for (const char* misbehaviour : {"html200", "cutjson&phase=after", "deep", "huge&hugeBytes=3000000"}) {
        SCOPED_TRACE(misbehaviour);
        cloud.admin(std::string("/admin/misbehave?count=1&route=GET%20/c_kiv_sessions&mode=") + misbehaviour);
        // With true the whole list is fetched afresh. The local rows must stay until a readable
        // list has come, so after each bad answer there are still 5 sessions, 1 of them queued.
        account()->checkAndUpdateSessions(true);
        ASSERT_TRUE(waitFor(CB::CallbackSessionsRetrieved));
        EXPECT_FALSE(lastOf(CB::CallbackSessionsRetrieved).success);
        EXPECT_EQ(localSessionCount(), 5);
        EXPECT_EQ(queuedSessionCount(), 1);
        cloud.admin("/admin/reset");
    }
}

TEST_F(AccountTest, ACloudRepeatingOnePageEndsTheDownload) {
    signUp("uma@example.com");
    seedCloud("uma@example.com", 1700400000, 20, "The Zindle");
    signIn("uma@example.com");
    cloud.admin("/admin/misbehave?repeatFirstPage=1");
    // Clears the counts after the sign-in, so that its own requests do not add to the list
    // requests counted below.
    cloud.resetRequestCounts();
    account()->retrieveAllSessions();
    ASSERT_TRUE(waitFor(CB::CallbackSessionsRetrieved, 60000));
    EXPECT_TRUE(lastOf(CB::CallbackSessionsRetrieved).success);
    EXPECT_EQ(localSessionCount(), 20);
    // The second request is what reveals the repetition: it brings the same sessions as the first,
    // so the download ends there, with 20 sessions stored and not 40.
    EXPECT_EQ(cloud.requestCount("GET /c_kiv_sessions"), 2) << "the second page brought nothing new";
}

TEST_F(AccountTest, SignOutBeforeSignInKeepsTheQueuedSessions) {
    signUp("vic@example.com");
    signIn("vic@example.com");
    cloud.admin("/admin/misbehave?mode=500&count=1");
    account()->uploadSession(makeSession(1700500000));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    restartProgram();
    // Nobody signed in in this run: the database is closed and its rows unknown.
    account()->logoutCleanup();
    EXPECT_FALSE(fileExists(writable() + "cacheEnc.db"));
    EXPECT_TRUE(fileExists(writable() + MedableManager::asideDatabaseName("vic@example.com")));
    EXPECT_FALSE(fileExists(writable() + "1700500000.txt")) << "its events go aside inside the database";

    restartProgram();
    signIn("vic@example.com");
    EXPECT_EQ(queuedSessionCount(), 1);
    account()->uploadOfflineSessions();
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    EXPECT_TRUE(lastOf(CB::CallbackSessionUploaded).success);
}

TEST_F(AccountTest, ASignOutWithAnExpiredCloudSessionDoesNotSignBackIn) {
    signUp("wes@example.com");
    signIn("wes@example.com");
    // Leaves one session in the queue, so that the sign-out has something to send. With the cloud
    // session expired as well, that is the situation in which an upload would normally set off an
    // automatic sign-in.
    cloud.admin("/admin/misbehave?mode=500&count=1");
    account()->uploadSession(makeSession(1700600000));
    ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded));
    restartProgram();
    signIn("wes@example.com");
    cloud.admin("/admin/expire-sessions");
    const long logins = cloud.requestCount("POST /accounts/login");

    account()->logout();
    ASSERT_TRUE(waitFor(CB::CallbackLogout));
    // Keeps the program running for a while after the sign-out is reported, so that a late
    // automatic sign-in would still show up in the counts below.
    program->pumpFor(500);
    EXPECT_EQ(cloud.requestCount("POST /accounts/login"), logins) << "no automatic sign-in";
    EXPECT_EQ(listener.countOf(CB::CallbackAutoLoginResult), 0u);
    EXPECT_FALSE(account()->isDbOpen());
    EXPECT_EQ(account()->getAccUsername(), "");
    EXPECT_TRUE(fileExists(writable() + MedableManager::asideDatabaseName("wes@example.com")))
        << "the unsent session stays on the device";
}

TEST_F(AccountTest, SigningOutDuringAFreshUploadSendsTheSessionOnce) {
    signUp("xia@example.com");
    signIn("xia@example.com");
    cloud.resetRequestCounts();
    // No events are pumped between this call and the sign-out, so the session is both queued and
    // on its way when the sign-out comes to empty the queue. It must not be sent a second time.
    account()->uploadSession(makeSession(1700700000));
    account()->logout();  // the upload is still under way
    ASSERT_TRUE(waitFor(CB::CallbackLogout));
    EXPECT_TRUE(lastOf(CB::CallbackLogout).success);
    // Gives a second copy of the upload time to reach the cloud before the requests are counted.
    program->pumpFor(300);
    EXPECT_EQ(cloud.requestCount("POST /c_kiv_sessions"), 1);
    long total = 0, distinct = 0;
    ASSERT_TRUE(cloud.sessionCounts("xia@example.com", &total, &distinct));
    EXPECT_EQ(total, 1);
    EXPECT_FALSE(fileExists(writable() + "cacheEnc.db"));
    EXPECT_EQ(filesStartingWith("cacheEnc-"), 1) << "only the account's own database is kept aside";
    restartProgram();
    signIn("xia@example.com");
    // The answer to the upload has to be recorded before the database is put aside; otherwise the
    // session would come back as unsent and be uploaded again.
    EXPECT_EQ(queuedSessionCount(), 0) << "the session is waiting to be sent again";
}
