#include "AccountSceneStage.h"

#include "cloud/ui/BusyBox.h"
#include "cloud/ui/MessageBox.h"
#include "storage/DBaseManager.h"

#include <engine/base/FileUtils.h>

using Medable::SignInScene;

namespace {

constexpr const char* kEmail = "ann@example.org";

class SignInSceneTest : public AccountSceneStage {
protected:
    // The registration runs in the base fixture's program, so the base SetUp has to come first.
    // The restart then follows the registration, which leaves the account known to the cloud and
    // its settings on disk while the program itself starts anew.
    void SetUp() override {
        AccountSceneStage::SetUp();
        registerAccount(kEmail);
        // What a player who signed up here finds on the next start of the game.
        restartProgram();
        // With this setting at "false" the scene treats the start as a first launch and empties
        // the app's own store, as TheFirstLaunchEmptiesTheAppsOwnStore shows. Tests that put
        // credentials in that store would then get the form instead of a sign-in.
        account()->updateLocalSetting("HasPrevLoggedIn", "true");
    }
    bool atDestination() { return waitForScene("Destination"); }
    // The next start of the game, with nothing of this one's scene left.
    void startAgain() {
        // The empty scene replaces the old one before the restart, so no sign-in scene is still
        // running while the program underneath it is replaced.
        stage->run(engine::Scene::create());
        restartProgram();
    }
    // 25 sessions of this game in the account, a minute apart: two pages to fetch them all.
    void seedCloudSessions() {
        std::string sessions = "[";
        // Builds one JSON array by hand: the comma goes before each element but the first, and the
        // closing bracket is added when the text is sent. Start times run from 1700000000 to
        // 1700000000 + 24 * 60, so no two sessions share one. The app name is the running game's
        // own, which makes them this game's sessions.
        for (int i = 0; i < 25; ++i) {
            sessions += std::string(i ? "," : "") + R"({"c_session_start_time":")" +
                        Medable::MedableUtils::convertEpochToUTSStr(1700000000 + i * 60) +
                        R"(","c_session_duration":61000,"c_kiv_score":400,"c_num_stress_events":1,)"
                        R"("c_num_relax_events":3,"c_num_steady_events":0,"c_app_name":")" + account()->getAppName() + R"("})";
        }
        // A fatal assertion in a helper returns from the helper alone; the calling test goes on
        // and would fail later at its request counts.
        ASSERT_NE(cloud.admin(std::string("/admin/sessions?email=") + kEmail, sessions + "]"), "");
    }
    // Looks for the file at its usual place and says nothing of whether it is open; isDbOpen()
    // answers that. A database set aside by a sign-out counts as absent here.
    bool dbExists() { return engine::FileUtils::getInstance().isFileExist(program->dir() + "/cacheEnc.db"); }
};

// From the keyboard alone: the address typed, Tab to the password, Enter signs in; Enter in the
// address goes on to the password too, and an Enter with the button still disabled does nothing.
TEST_F(SignInSceneTest, TabAndEnterReachAndPressTheSignInForm) {
    // With neither store available no stored account signs in before the form appears, and no save
    // prompt comes between the last Enter and the destination.
    localAvailable = false;
    sharedAvailable = false;
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    clearField("emailBox");
    // The named nodes are the framed boxes, while focus belongs to the input field inside each
    // one. That is why the focus checks below compare getInputField() and not the box.
    auto* email = dynamic_cast<Medable::MedableEditBox*>(named("emailBox"));
    auto* password = dynamic_cast<Medable::MedableEditBox*>(named("passwordBox"));
    ASSERT_TRUE(email && password);
    ASSERT_TRUE(stage->tap(email->getInputField()));
    stage->type(kEmail);
    stage->pressKey(engine::KeyCode::Tab);
    stage->stepFrames(1);
    EXPECT_EQ(engine::ui::EditBox::getFocusedEditBox(), password->getInputField()) << "Tab leads to the password";
    stage->pressKey(engine::KeyCode::Tab);
    stage->stepFrames(1);
    EXPECT_EQ(engine::ui::EditBox::getFocusedEditBox(), email->getInputField()) << "and from the last back to the first";
    stage->pressKey(engine::KeyCode::Enter);
    stage->stepFrames(2);
    EXPECT_EQ(engine::ui::EditBox::getFocusedEditBox(), password->getInputField()) << "Enter in the address goes on";
    // The focus is now in the still empty password, so this Enter is the one that would submit the
    // form. The half second that follows gives a wrongly started sign-in time to show itself
    // before the scene name is read.
    stage->pressKey(engine::KeyCode::Enter);
    stage->stepFrames(2);
    stage->step(0.5f);
    EXPECT_EQ(engine::Director::getInstance()->getRunningSceneName(), "SignInScene") << "no password yet: nothing is sent";
    ASSERT_TRUE(stage->tap(password->getInputField()));
    stage->type(kPassword);
    stage->pressKey(engine::KeyCode::Enter);
    ASSERT_TRUE(atDestination());
}

TEST_F(SignInSceneTest, TypedSignInWithoutStoresGoesStraightToTheDestination) {
    localAvailable = false;
    sharedAvailable = false;
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    // The blanks and capitals must be removed before the request or the cloud would see another
    // address; kEmail is the plain form of the same one.
    signInOnForm("  Ann@Example.org ", kPassword);
    ASSERT_TRUE(atDestination());
    EXPECT_EQ(setting("LastLoginUsedSharedCreds"), "false");
    // Three is the full number of offline attempts, and a successful online sign-in leaves the
    // counter there. The offline tests below count down from this value.
    EXPECT_EQ(setting("offlineLoginAttempts"), "3");
    // The director is shared by all scenes, so a scale factor left changed by the sign-in scene
    // would also apply to the scene that follows.
    EXPECT_FLOAT_EQ(engine::Director::getInstance()->getContentScaleFactor(), 1.0f);
    EXPECT_TRUE(Medable::UserInfo::getInstance()->password.empty()) << "the typed password outlives the sign-in";
    EXPECT_EQ(everythingWritten().find(kPassword), std::string::npos) << "the password was written in the clear";
}

TEST_F(SignInSceneTest, SavePromptsPutTheTypedAccountInTheOfferedStore) {
    struct Case {
        const char* why;
        bool sharedAvailable;
        const char* prompt;
        bool sharedHolds;  // else the local store holds it
        const char* lastUsedShared;
    };
    const Case cases[] = {
        {"no shared store: the app's own store is offered", false, "MEDABLE_PROMPT_SAVE_LOCAL_CREDS", false, "false"},
        {"a shared store is offered first", true, "MEDABLE_PROMPT_SAVE_SHARED_CREDS", true, "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The first case leaves the account in the local store. Without emptying both stores the
        // second case would start with credentials already held, and its check that the other
        // store is empty would fail.
        local->setStored(std::nullopt);
        shared->setStored(std::nullopt);
        // The clients and the observer are single instances that outlive a scene. Releasing them
        // before the availability changes keeps the previous case's instances, and what they
        // remember, out of this one.
        Medable::SharedCredentialsObserver::releaseInstance();
        Corvane::SharedCredentialsClient::releaseInstance();
        Corvane::LocalCredentialsClient::releaseInstance();
        sharedAvailable = c.sharedAvailable;
        showSignIn();
        ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
        signInOnForm(kEmail, kPassword);
        ASSERT_TRUE(waitForText(text(c.prompt))) << screen();
        ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_YES")));
        ASSERT_TRUE(atDestination());
        // The destination can be reached before the shared client has finished its work, so the
        // store is read only after the client is idle.
        Corvane::SharedCredentialsClient::getInstance()->waitUntilIdle();
        const auto held = c.sharedHolds ? shared->stored() : local->stored();
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(held->email, kEmail);
        EXPECT_EQ(held->password, kPassword);
        // The account must end up in exactly one store: the one whose prompt was answered with
        // Yes.
        EXPECT_FALSE((c.sharedHolds ? local->stored() : shared->stored()).has_value()) << "both stores hold the account";
        if (c.sharedHolds) {
            EXPECT_EQ(held->fingerprint, account()->getFingerprint());
        }
        EXPECT_EQ(setting("LastLoginUsedSharedCreds"), c.lastUsedShared);
        EXPECT_EQ(Medable::SharedCredentialsObserver::getInstance()->usedSharedCredentials, c.sharedHolds);
        stage->run(engine::Scene::create());
        restartProgram();
    }
}

TEST_F(SignInSceneTest, StoredCredentialsSignInWithoutTheForm) {
    struct Case {
        const char* why;
        bool inShared;
        int mode;
    };
    const Case cases[] = {
        {"the app's own store", false, 1},
        {"the shared store, whose fingerprint travels along", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // With a shared store, a sign-in from the app's own store would offer to share it.
        sharedAvailable = c.inShared;
        Corvane::SharedCredentialsClient::releaseInstance();
        Corvane::LocalCredentialsClient::releaseInstance();
        // Only the shared store's entry carries a fingerprint. The local entry has an empty one,
        // as that store belongs to this app on this machine, whose fingerprint the settings
        // already hold.
        const Corvane::Credentials saved{kEmail, kPassword, c.inShared ? account()->getFingerprint() : ""};
        (c.inShared ? shared : local)->setStored(saved);
        (c.inShared ? local : shared)->setStored(std::nullopt);
        showSignIn();
        ASSERT_TRUE(atDestination()) << screen();
        EXPECT_EQ(named("emailBox"), nullptr);
        EXPECT_EQ(setting("LastLoginUsedSharedCreds"), c.inShared ? "true" : "false");
        if (c.inShared) {
            EXPECT_FALSE(local->stored().has_value()) << "a shared sign-in keeps a local copy";
        }
        stage->run(engine::Scene::create());
        restartProgram();
    }
}

// A returning player signed in from the shared store keeps the sessions already on this machine:
// only newer ones are fetched (25 sessions in the cloud take two pages to fetch again, a look for
// newer ones takes one).
TEST_F(SignInSceneTest, AReturningPlayerFromTheSharedStoreKeepsTheSessionsOnTheMachine) {
    // The sessions are put in the cloud before the first sign-in, so that this sign-in brings all
    // 25 to the machine and the second has nothing new to fetch.
    seedCloudSessions();
    localAvailable = false;
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    signInOnForm(kEmail, kPassword);
    ASSERT_TRUE(waitForText(text("MEDABLE_PROMPT_SAVE_SHARED_CREDS"))) << screen();
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_YES")));
    ASSERT_TRUE(atDestination());
    Corvane::SharedCredentialsClient::getInstance()->waitUntilIdle();
    ASSERT_TRUE(shared->stored().has_value());

    stage->run(engine::Scene::create());
    restartProgram();
    Medable::SharedCredentialsObserver::releaseInstance();
    Corvane::SharedCredentialsClient::releaseInstance();
    // The first sign-in's page requests must not count. From zero, a look for newer sessions gives
    // 1, while fetching all 25 again would give 2.
    cloud.resetRequestCounts();
    showSignIn();
    ASSERT_TRUE(atDestination()) << screen();
    EXPECT_EQ(named("emailBox"), nullptr);
    EXPECT_EQ(cloud.requestCount("GET /c_kiv_sessions"), 1) << "every session was fetched again";
    EXPECT_EQ(setting("medableUsername"), kEmail);
}

TEST_F(SignInSceneTest, RejectedTypedPasswordShowsTheCloudsMessageAndKeepsTheForm) {
    sharedAvailable = false;
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    // The password is long enough for the form's own check, so the button is enabled and the
    // refusal comes from the cloud.
    signInOnForm(kEmail, "wrong-password");
    ASSERT_TRUE(waitForText(text("MEDABLE_ERR_INVALID_USERNAME_PASSWORD")));
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
    EXPECT_EQ(runningName(), "SignInScene");
    EXPECT_EQ(stage->findByText(text("MEDABLE_ERR_INVALID_USERNAME_PASSWORD")), nullptr);
    EXPECT_NE(named("emailBox"), nullptr);
}

TEST_F(SignInSceneTest, RefusedStoredCredentialsLeadToTheFormOnce) {
    struct Case {
        const char* why;
        const char* misbehave;  // a fault for the sign-in request, or none for a wrong password
        const char* shown;
        bool storeEmptied;
    };
    const Case cases[] = {
        {"wrong stored password: the store is emptied", nullptr, "MEDABLE_PROMPT_INVALID_STORED_CREDENTIALS", true},
        {"any other refusal keeps the store, and the form appears instead of a loop",
         "/admin/misbehave?mode=500&count=1", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Corvane::SharedCredentialsClient::releaseInstance();
        Corvane::LocalCredentialsClient::releaseInstance();
        sharedAvailable = false;
        // Each case has a single reason to be refused. With a fault armed the stored password is
        // right, so the server error alone stops the sign-in; without one the stale password does.
        local->setStored(Corvane::Credentials{kEmail, c.misbehave ? kPassword : "stale-password", ""});
        if (c.misbehave) {
            ASSERT_FALSE(cloud.admin(c.misbehave).empty());
        }
        showSignIn();
        ASSERT_TRUE(stepUntil([&] { return stage->findByText(text("MEDABLE_BUTTON_OK")) != nullptr; })) << screen();
        if (c.shown) {
            EXPECT_NE(stage->findByText(text(c.shown)), nullptr);
        }
        // Both refusals end in a dialog with OK, but the text is checked only where the case names
        // one. The form appears after the dialog is closed.
        ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
        ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; })) << "no form after the refusal";
        // The store of the second case still holds a working account and the fault is used up
        // after one request, so a repeated automatic sign-in would succeed. Thirty frames give
        // such a repeat time to begin and show its busy text.
        stage->stepFrames(30);
        EXPECT_EQ(stage->findByText(text("MEDABLE_BUSY_SIGNING_IN")), nullptr) << "signed in with the same store again";
        EXPECT_EQ(local->stored().has_value(), !c.storeEmptied) << screen();
        EXPECT_EQ(setting("passwordSavePrompt"), "1");
        // Clears the fault mode on the test cloud, so that nothing armed in this case reaches the
        // next one.
        cloud.admin("/admin/misbehave?mode=none");
    }
}

// Offline, the local database is the only judge: three wrong passwords in a row use up the
// attempts, and the fourth is refused before any check.
TEST_F(SignInSceneTest, OfflineAttemptsCountDownAndTheRightPasswordOpensTheDatabase) {
    sharedAvailable = false;
    localAvailable = false;
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    // This online sign-in creates the local database that later judges the offline passwords. It
    // has to happen before the cloud is stopped.
    signInOnForm(kEmail, kPassword);
    ASSERT_TRUE(atDestination());
    ASSERT_TRUE(dbExists());
    stage->run(engine::Scene::create());
    restartProgram();
    cloud.stop();

    // Fills the number into the translated text at its "%d", so the test follows the language
    // file. A text without the placeholder is left as it is, since replacing at npos would throw.
    const std::string remaining2 = [] {
        std::string t = text("MEDABLE_PROMPT_OFFLINE_ATTEMPTS_REMAINING");
        const size_t at = t.find("%d");
        if (at != std::string::npos) t.replace(at, 2, "2");
        return t;
    }();
    // One message per press of the button: two attempts left, one left, none, and again none for
    // the press that comes after the attempts are used up.
    const std::string expected[] = {remaining2, text("MEDABLE_PROMPT_OFFLINE_ONE_ATTEMPT_REMAINING"),
                                    text("MEDABLE_PROMPT_NO_MORE_OFFLINE_ATTEMPTS"),
                                    text("MEDABLE_PROMPT_NO_MORE_OFFLINE_ATTEMPTS")};
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    // The field is emptied first because typing adds to what it already holds. The form stays up
    // through all four refusals, so both fields are filled once, before the loop.
    clearField("emailBox");
    typeInto("emailBox", kEmail);
    typeInto("passwordBox", "not-the-password");
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(stage->tap(named("signInButton")));
        ASSERT_TRUE(waitForText(text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE")));
        ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OFFLINE")));
        ASSERT_TRUE(waitForText(expected[attempt]));
        // Starting from 3, the presses leave 2, 1, 0 and 0. The last one must not go below zero,
        // hence the max.
        EXPECT_EQ(setting("offlineLoginAttempts"), std::to_string(std::max(0, 2 - attempt)));
        ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
    }
    EXPECT_EQ(runningName(), "SignInScene");
    EXPECT_FALSE(account()->getIsOffline());

    // With attempts left, the right password opens the database and the game runs offline.
    account()->updateLocalSetting("offlineLoginAttempts", "1");
    // The wrong password is still in the field. Its 16 characters are removed with as many
    // backspaces before the right one is typed, otherwise the two would be joined.
    typeInto("passwordBox", std::string(16, '\b') + kPassword);
    ASSERT_TRUE(stage->tap(named("signInButton")));
    ASSERT_TRUE(waitForText(text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE")));
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OFFLINE")));
    ASSERT_TRUE(atDestination());
    EXPECT_TRUE(account()->getIsOffline());
    EXPECT_TRUE(account()->isDbOpen());
    // A successful offline sign-in restores the full three attempts, from the 1 set just above.
    EXPECT_EQ(setting("offlineLoginAttempts"), "3");
}

TEST_F(SignInSceneTest, OfflineSignInRefusesAnotherEmailWithTheRightPassword) {
    sharedAvailable = false;
    localAvailable = false;
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    signInOnForm(kEmail, kPassword);
    ASSERT_TRUE(atDestination());
    stage->run(engine::Scene::create());
    restartProgram();
    cloud.stop();

    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    // The password is the one that opens the database, so the address alone is wrong here.
    signInOnForm("someone.else@example.org", kPassword);
    ASSERT_TRUE(waitForText(text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE")));
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OFFLINE")));
    stage->stepFrames(5);
    EXPECT_EQ(runningName(), "SignInScene");
    EXPECT_FALSE(account()->getIsOffline());
    // While a database is in place, a foreign address costs an attempt just like a wrong password:
    // 3 becomes 2. After a sign-out, with no database for that address, the next test expects no
    // such cost.
    EXPECT_EQ(setting("offlineLoginAttempts"), "2");
}

// A player who signed out can still play with the cloud out of reach: the database the sign-out
// kept aside is keyed with the password the cloud last accepted here, and it alone decides.
TEST_F(SignInSceneTest, AfterASignOutTheSameAccountSignsInOfflineWithItsPassword) {
    sharedAvailable = false;
    localAvailable = false;
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    signInOnForm(kEmail, kPassword);
    ASSERT_TRUE(atDestination());
    // The count is taken before logout() and the wait is for a higher one, so a logout reported
    // earlier cannot be mistaken for this one.
    const size_t signedOut = listener.countOf(Medable::IMedableListener::CallbackLogout);
    account()->logout();
    ASSERT_TRUE(stepUntil([&] { return listener.countOf(Medable::IMedableListener::CallbackLogout) > signedOut; }));
    ASSERT_TRUE(listener.last().success);
    EXPECT_EQ(setting("medableUsername"), "");
    EXPECT_FALSE(dbExists());
    stage->run(engine::Scene::create());
    restartProgram();
    cloud.stop();

    struct Case {
        const char* email;
        const char* password;
        bool signsIn;
        bool noDatabase;  // told that this e-mail must first sign in online here
        const char* attemptsAfter;
        const char* why;
    };
    // The order matters because the attempt counter runs on through the cases. The wrong password
    // takes it from 3 to 2, the unknown address leaves it at 2, and the successful sign-in sets it
    // back to 3.
    const Case cases[] = {
        {kEmail, "not-the-password", false, false, "2", "a wrong password counts an attempt"},
        {"someone.else@example.org", kPassword, false, true, "2", "an e-mail that never signed in here"},
        {"Ann@Example.org", kPassword, true, false, "3", "the account's own e-mail and password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        showSignIn();
        ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
        signInOnForm(c.email, c.password);
        ASSERT_TRUE(waitForText(text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE"))) << screen();
        ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OFFLINE")));
        if (c.signsIn) {
            ASSERT_TRUE(atDestination()) << screen();
            EXPECT_TRUE(account()->getIsOffline());
            EXPECT_TRUE(account()->isDbOpen()) << "the sessions played offline would not be kept";
            EXPECT_TRUE(dbExists());
            EXPECT_EQ(setting("medableUsername"), "ann@example.org");
        } else {
            stage->stepFrames(5);
            EXPECT_EQ(runningName(), "SignInScene");
            // The missing-database text must appear for the unknown address and must not appear
            // for the wrong password; comparing the lookup with noDatabase checks both directions
            // in one line.
            EXPECT_EQ(stage->findByText(text("MEDABLE_ERR_NO_ENCRYPTED_DB")) != nullptr, c.noDatabase) << screen();
            EXPECT_FALSE(account()->getIsOffline());
            EXPECT_FALSE(dbExists()) << "a refused sign-in brought the database back";
        }
        EXPECT_EQ(setting("offlineLoginAttempts"), c.attemptsAfter);
    }
}

TEST_F(SignInSceneTest, FormChecksTrimmedEmailAndPasswordLength) {
    struct Case {
        const char* email;
        const char* password;
        bool enabled;
        bool emailMarker;
        bool passwordMarker;
        const char* why;
    };
    // The fourth password is three accented letters of two bytes each in UTF-8. Counted as 6 bytes
    // it would pass the minimum of 4; counted as 3 characters it is too short.
    const Case cases[] = {
        {" ann@example.org\t", "abcd", true, false, false, "blanks around the e-mail are trimmed; 4 characters pass"},
        {"ann@example.org", "abc", false, false, true, "3 characters are too few"},
        {"ann@", "abcd", false, true, false, "not an e-mail"},
        {"ann@example.org", "\xc3\xa9\xc3\xa9\xc3\xa9", false, false, true, "characters are counted, not bytes"},
        {"", "", false, false, false, "empty fields show no marker"},
    };
    sharedAvailable = false;
    localAvailable = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        showSignIn();
        ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
        if (*c.email) typeInto("emailBox", c.email);
        if (*c.password) typeInto("passwordBox", c.password);
        // A letter typed and erased at once makes the field report a change while ending up empty.
        // This shows that an emptied field gets no marker, and not just one that was never
        // touched.
        if (!*c.email && !*c.password) {
            clearField("emailBox");
    typeInto("emailBox", "a\b");
            typeInto("passwordBox", "a\b");
        }
        auto* email = dynamic_cast<Medable::MedableEditBox*>(named("emailBox"));
        auto* password = dynamic_cast<Medable::MedableEditBox*>(named("passwordBox"));
        EXPECT_EQ(enabled("signInButton"), c.enabled);
        EXPECT_EQ(email->getInvalidMarker()->isVisible(), c.emailMarker);
        EXPECT_EQ(password->getInvalidMarker()->isVisible(), c.passwordMarker);
    }
}

TEST_F(SignInSceneTest, SignInFromANewDeviceAsksForTheMailedCode) {
    sharedAvailable = false;
    localAvailable = false;
    // Another device: nothing of this one's fingerprint.
    program = std::make_unique<ProgramHarness>();
    program->start(&cloud);
    initLanguages();
    account()->AddListener(&listener);
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    signInOnForm(kEmail, kPassword);
    // The password is right, yet the scene is the verification and not the destination: the cloud
    // accepts the account but not yet the location. The address has to be in UserInfo at this
    // point, where the next scene can find it.
    ASSERT_TRUE(waitForScene("VerificationScene"));
    EXPECT_EQ(Medable::UserInfo::getInstance()->email, kEmail);
    EXPECT_FALSE(cloud.lastMailedCode(kEmail).empty());
}

// A store that fails to keep the account is said so, and the game goes on signed in.
TEST_F(SignInSceneTest, AFailedSaveOfTheCredentialsIsSaidAndTheGameGoesOn) {
    struct Case {
        const char* why;
        bool sharedAvailable;
        const char* prompt;
    };
    const Case cases[] = {
        {"the app's own store", false, "MEDABLE_PROMPT_SAVE_LOCAL_CREDS"},
        {"the shared store", true, "MEDABLE_PROMPT_SAVE_SHARED_CREDS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Medable::SharedCredentialsObserver::releaseInstance();
        Corvane::SharedCredentialsClient::releaseInstance();
        Corvane::LocalCredentialsClient::releaseInstance();
        sharedAvailable = c.sharedAvailable;
        showSignIn();
        ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
        signInOnForm(kEmail, kPassword);
        ASSERT_TRUE(waitForText(text(c.prompt))) << screen();
        (c.sharedAvailable ? shared : local)->failNext(Corvane::SecCredFailed);
        // The fault was armed only after the prompt came up, so it meets the save that this Yes
        // starts. Armed before showSignIn(), it could have been spent on an earlier access to the
        // store.
        ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_YES")));
        ASSERT_TRUE(waitForText(text("MEDABLE_ERR_SAVE_CREDS"))) << screen();
        EXPECT_NE(runningName(), "Destination") << "the failure was not shown";
        ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
        ASSERT_TRUE(atDestination());
        // A failed save leaves nothing behind in either store, while the stored user name shows
        // that the sign-in itself held. The empty stores also mean that the next case starts at
        // the form.
        EXPECT_FALSE(local->stored().has_value());
        EXPECT_FALSE(shared->stored().has_value());
        EXPECT_EQ(setting("medableUsername"), kEmail);
        startAgain();
    }
}

// The first launch after an install empties the app's own store, which an earlier install may have
// left: its account is not signed in with unasked.
TEST_F(SignInSceneTest, TheFirstLaunchEmptiesTheAppsOwnStore) {
    struct Case {
        const char* prevLoggedIn;
        bool signsIn;
        const char* why;
    };
    const Case cases[] = {
        {"false", false, "a first launch: the form, and the store emptied"},
        {"true", true, "a later launch signs in with it"},
    };
    sharedAvailable = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Corvane::LocalCredentialsClient::releaseInstance();
        // Both cases start from the same working credentials, so the setting below is the one
        // thing that decides between form and sign-in.
        local->setStored(Corvane::Credentials{kEmail, kPassword, ""});
        account()->updateLocalSetting("HasPrevLoggedIn", c.prevLoggedIn);
        showSignIn();
        if (c.signsIn) {
            ASSERT_TRUE(atDestination()) << screen();
        } else {
            ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; })) << screen();
            // The form alone does not prove that no sign-in was started. The extra frames let one
            // begin before the busy text is looked for.
            stage->stepFrames(10);
            EXPECT_EQ(stage->findByText(text("MEDABLE_BUSY_SIGNING_IN")), nullptr);
        }
        EXPECT_EQ(local->stored().has_value(), c.signsIn);
        startAgain();
    }
}

// Another Corvane app on this machine may have verified this location under another fingerprint:
// the shared store's one is taken for the sign-in, which then needs no mailed code.
TEST_F(SignInSceneTest, TheSharedStoresFingerprintIsTakenWhenItDiffers) {
    // The fingerprint the registration verified, kept with its cookie.
    const std::string verified =
        "md.fingerprint=" + Medable::MedableUtils::cookieStringToMap(setting("cookie"))["md.fingerprint"] + ";";
    // Looking up a missing entry gives an empty string and so "md.fingerprint=;", the value of a
    // device that has no fingerprint. With that the rest of the test would prove nothing. The
    // cookie has to be read before the program is replaced below, as the new one does not have it.
    ASSERT_NE(verified, "md.fingerprint=;");
    // Another device, whose own fingerprint (none yet) differs from the stored one.
    program = std::make_unique<ProgramHarness>();
    program->start(&cloud);
    initLanguages();
    account()->AddListener(&listener);
    localAvailable = false;
    shared->setStored(Corvane::Credentials{kEmail, kPassword, verified});
    showSignIn();
    ASSERT_TRUE(atDestination()) << screen();
    // Compare SignInFromANewDeviceAsksForTheMailedCode: the same kind of new device, without a
    // stored fingerprint, ends at the verification scene. Here the device must have taken over the
    // stored value in full.
    EXPECT_EQ(account()->getFingerprint(), verified);
    EXPECT_TRUE(cloud.lastMailedCode(kEmail).empty()) << "a code was mailed for a verified location";
}

// A fresh start with the shared store's account and the fingerprint it was saved with is the same
// sign-in as before: the database stays where it is (it is not set aside and brought back).
TEST_F(SignInSceneTest, AFreshStartWithTheSharedStoresAccountKeepsTheDatabaseInPlace) {
    localAvailable = false;
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    signInOnForm(kEmail, kPassword);
    ASSERT_TRUE(waitForText(text("MEDABLE_PROMPT_SAVE_SHARED_CREDS"))) << screen();
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_YES")));
    ASSERT_TRUE(atDestination());
    Corvane::SharedCredentialsClient::getInstance()->waitUntilIdle();
    ASSERT_TRUE(shared->stored().has_value());
    ASSERT_NE(shared->stored()->fingerprint, "md.fingerprint=;");
    startAgain();
    Medable::SharedCredentialsObserver::releaseInstance();
    Corvane::SharedCredentialsClient::releaseInstance();
    ASSERT_TRUE(dbExists());

    showSignIn();
    // Stops in the middle of the sign-in on purpose. A database set aside and brought back would
    // be in place again at the destination, so a check made there could not tell the difference.
    ASSERT_TRUE(stepUntil([&] { return stage->findByText(text("MEDABLE_BUSY_SIGNING_IN")) != nullptr; })) << screen();
    EXPECT_TRUE(dbExists()) << "signed out locally before the sign-in";
    ASSERT_TRUE(atDestination()) << screen();
}

// The same account typed with capitals is the same account: only newer sessions are fetched.
TEST_F(SignInSceneTest, AnEmailDifferingOnlyInCaseIsTheSameAccount) {
    seedCloudSessions();
    localAvailable = false;
    sharedAvailable = false;
    struct Case {
        const char* typed;
        long pagesFetched;
        const char* why;
    };
    // Each case builds on the sessions the one before it left on the machine. The first fetches 25
    // sessions in two pages; the later ones need one request, and a second page would mean the
    // account was taken for a different one.
    const Case cases[] = {
        {kEmail, 2, "the first sign-in here fetches every session"},
        {"Ann@Example.ORG", 1, "the same account with capitals: only newer ones"},
        {kEmail, 1, "and as stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        cloud.resetRequestCounts();
        showSignIn();
        ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
        signInOnForm(c.typed, kPassword);
        ASSERT_TRUE(atDestination()) << screen();
        EXPECT_EQ(cloud.requestCount("GET /c_kiv_sessions"), c.pagesFetched);
        // Whatever capitals were typed, the name is stored in its lower-case form, so later
        // sign-ins compare against one spelling.
        EXPECT_EQ(setting("medableUsername"), kEmail);
        startAgain();
    }
}

}  // namespace

namespace {

// Offline with the shared store's account: the database still has to open with its password.
class SharedOfflineTest : public SignInSceneTest {
protected:
    // Signs in online once to create a database keyed with kPassword, then stops the cloud and
    // places the account in the shared store under the given password. The sign-in that follows
    // uses the store without showing the form. The helper returns right after Offline is pressed,
    // so each test waits for its own outcome.
    void offlineWithShared(const std::string& storedPassword) {
        localAvailable = false;
        sharedAvailable = false;
        showSignIn();
        ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
        signInOnForm(kEmail, kPassword);
        ASSERT_TRUE(atDestination());
        startAgain();
        cloud.stop();
        // The first sign-in ran with the shared store unavailable. The instances from that time
        // are released before the store becomes available, so that the second sign-in starts with
        // new ones.
        Medable::SharedCredentialsObserver::releaseInstance();
        Corvane::SharedCredentialsClient::releaseInstance();
        sharedAvailable = true;
        shared->setStored(Corvane::Credentials{kEmail, storedPassword, ""});
        showSignIn();
        ASSERT_TRUE(waitForText(text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE"))) << screen();
        ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OFFLINE")));
    }
};

TEST_F(SharedOfflineTest, TheRightPasswordOpensTheDatabase) {
    offlineWithShared(kPassword);
    ASSERT_TRUE(atDestination()) << screen();
    EXPECT_TRUE(account()->getIsOffline());
    EXPECT_TRUE(account()->isDbOpen());
}

TEST_F(SharedOfflineTest, AWrongPasswordIsRefusedAndTheFormFollows) {
    // The stored password differs from the one the database is keyed with, and with the cloud
    // stopped no one else can confirm it. The offline attempt therefore fails, even though the
    // address is right.
    offlineWithShared("changed-elsewhere");
    ASSERT_TRUE(waitForText(text("MEDABLE_PROMPT_OFFLINE_BAD_PASSWORD"))) << screen();
    EXPECT_FALSE(account()->getIsOffline());
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; })) << screen();
    EXPECT_TRUE(shared->stored().has_value()) << "the shared store is other apps' too: it stays";
}

}  // namespace
