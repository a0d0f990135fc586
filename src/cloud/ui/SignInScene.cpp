/*
 * Signs a player in to the cloud account and leads on to the destination scene. init looks at the
 * app's own store and the shared credential store; prepareSignIn then picks stored credentials or
 * builds the form, and doSignIn sends the login or turns to the offline path. Answers come back
 * through onMedableResponse: an accepted login is followed by a session update, after which the
 * player may be offered to save the credentials. The e-mail and password travel in the UserInfo
 * singleton, which must be filled before doSignIn and is wiped by switchScene. Answers from the
 * shared store arrive later and are matched to this scene's requests by the awaiting flags.
 */
#include "cloud/ui/SignInScene.h"

#include "cloud/MedableManager.h"
#include "cloud/MedableUtils.h"
#include "cloud/UserInfo.h"
#include "cloud/ui/AccountSceneFrame.h"
#include "cloud/ui/AccountText.h"
#include "cloud/ui/BusyBox.h"
#include "cloud/ui/MedableEditBox.h"
#include "cloud/ui/MessageBox.h"
#include "cloud/ui/SharedCredentialsObserver.h"
#include "cloud/ui/UIConfig.h"
#include "cloud/ui/UILogoutHandler.h"
#include "localisation/LanguageManager.h"
#include "platform/credentials/LocalCredentialsClient.h"
#include "platform/credentials/SharedCredentialsClient.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/SceneFactories.h"

#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/scene/Scheduler.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Layout.h>
#include <engine/ui/Text.h>

#include <cstdlib>

namespace Medable {

// Empty until setDestinationScene is called; switchScene tests for that and falls back to the main
// menu factory.
SignInScene::SceneFactory SignInScene::ms_fDestinationScene;

namespace {

// A count rather than a flag, because two scenes can overlap: manualSignInRequired builds the next
// sign-in scene while the current one is still alive, so the number goes 1, 2, 1.
int s_liveSignInScenes = 0;
// Set when stored credentials were refused and the player must type them: the next sign-in scene
// shows its form instead of trying the same stores again (they stay as they are).
bool s_manualSignInNext = false;

MedableManager* account() { return MedableManager::GetInstance(); }
UserInfo* user() { return UserInfo::getInstance(); }
Corvane::LocalCredentialsClient* localStore() { return Corvane::LocalCredentialsClient::getInstance(); }
Corvane::SharedCredentialsClient* sharedStore() { return Corvane::SharedCredentialsClient::getInstance(); }

// Passes a failed create on as a null scene instead of wrapping nothing.
engine::Scene* wrapSignIn(SignInScene* layer) {
    return layer ? SceneBase::wrap(layer, "SignInScene") : nullptr;
}

}  // namespace

// ---- factories ----

engine::Scene* SignInScene::createScene() { return createScene(false, false, false, false, false); }

engine::Scene* SignInScene::createScene(bool applyUsername, bool applyPassword, bool postVerification,
                                        bool postRegistration, bool credentialsChanged) {
    return wrapSignIn(create(applyUsername, applyPassword, postVerification, postRegistration, credentialsChanged));
}

// The presets differ in their flags alone. The first two prefill the form; the post-verification
// and post-registration ones start a sign-in inside init from what UserInfo already holds; the
// last asks for a notice before the changed shared credentials are used.
engine::Scene* SignInScene::createSceneApplyUsername() { return createScene(true, false, false, false, false); }
engine::Scene* SignInScene::createSceneApplyUsernameAndPassword() { return createScene(true, true, false, false, false); }
engine::Scene* SignInScene::createScenePostVerification() { return createScene(true, true, true, false, false); }
engine::Scene* SignInScene::createScenePostRegistration() { return createScene(true, true, false, true, false); }
engine::Scene* SignInScene::createSceneCredentialsChanged() { return createScene(false, false, false, false, true); }

SignInScene* SignInScene::create(bool applyUsername, bool applyPassword, bool postVerification, bool postRegistration,
                                 bool credentialsChanged) {
    // Installed here if no handler was set before, so a handler chosen by the application is kept.
    if (!account()->getCustomLogoutHandler()) account()->setCustomLogoutHandler(UILogoutHandler::getInstance());
    auto* scene = new SignInScene();
    if (!scene->init(applyUsername, applyPassword, postVerification, postRegistration, credentialsChanged)) {
        // Deleted directly because autorelease has not been called yet; after that call the
        // engine's pool owns the reference and a delete would free it twice.
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

void SignInScene::setDestinationScene(SceneFactory factory) { ms_fDestinationScene = std::move(factory); }

int SignInScene::liveCount() { return s_liveSignInScenes; }


// ---- construction ----

SignInScene::SignInScene() {
    // The count goes up before updateEnabled, so the logout handler already sees this scene when
    // it works out its state. The destructor keeps the same order in reverse.
    setName("SignInSceneImpl");
    ++s_liveSignInScenes;
    UILogoutHandler::updateEnabled();
}

bool SignInScene::init(bool applyUsernameFlag, bool applyPasswordFlag, bool postVerification, bool postRegistration,
                       bool credentialsChangedFlag) {
    // Must come before the local store is read below: on a first launch the store is emptied, so
    // nothing it held can start a sign-in.
    checkForFirstLaunch();
    if (!initWithColor(UIConfig::ColorSceneBk)) return false;
    // The flags are stored before any path that can reach createManualSignInLayout, which reads
    // them to decide what to prefill.
    applyUsername = applyUsernameFlag;
    applyPassword = applyPasswordFlag;
    credentialsChanged = credentialsChangedFlag;

    // Verification wins if both flags are set, so at most one sign-in is started here.
    if (postVerification) {
        doSignInWithVerification();
    } else if (postRegistration) {
        doSignIn();
    }
    // A sign-in under way must not be joined by a second one from the stores.
    signInStartedAtInit = postVerification || postRegistration;

    // This block finds out whether the local store can supply a complete pair. The values read are
    // dropped at the end of it; prepareSignIn reads them again if it decides to use them.
    auto* local = localStore();
    if (local->credentialsClientAvailable()) {
        localStoreAvailable = true;
        if (local->savedCredentialsExist()) {
            localCredentialsSaved = false;
            std::string email;
            std::string password;
            const Corvane::SecCredResult result = local->retrieveCredentials(email, password);
            if (result == Corvane::SecCredPasswordOnly) {
                // Only the password was kept: the store is mended with the account's user name.
                const std::string name = account()->getAccUsername();
                // Counts as saved only if the account name is a valid address and the store took
                // the pair (0 means success). Otherwise localCredentialsSaved stays false and the
                // form is used.
                if (MedableUtils::checkValidEmail(name) && local->storeCredentials(name, password) == 0) {
                    localCredentialsSaved = true;
                }
            } else if (result == Corvane::SecCredSuccess) {
                localCredentialsSaved = true;
            }
        }
    }

    auto* shared = sharedStore();
    // Registered before any request is made, so the answer finds this scene. The destructor
    // removes it again.
    shared->addListener(this);
    if (shared->isInitialized() && shared->credentialSharingAvailable()) {
        sharedStoreAvailable = true;
        if (!signInStartedAtInit) {
            // A return of 0 means the request is under way and onCredentialsRetrieved goes on from
            // there. With any other value no answer is awaited, so prepareSignIn must be called at
            // once or the scene would stay without a form.
            awaitingRetrieval = shared->retrieveCredentialsAsync() == 0;
            if (!awaitingRetrieval) {
                usedSharedCredentials = false;
                prepareSignIn();
            }
        }
    } else if (shared->isInitialized()) {
        // Initialised but nothing to share: the app's own store and the form do the work.
        sharedStoreAvailable = false;
        usedSharedCredentials = false;
        if (!signInStartedAtInit) prepareSignIn();
    } else {
        // The same pattern one step earlier: if initialisation starts, onClientInitialized makes
        // the choice; if it can't start, the scene goes on as though there were no shared store.
        awaitingInit = shared->initializeClientAsync() == 0;
        if (!awaitingInit) {
            sharedStoreAvailable = false;
            usedSharedCredentials = false;
            if (!signInStartedAtInit) prepareSignIn();
        }
    }

    // Subscribing from a scheduled callback puts it after init has returned.
    scheduleOnce([this](float) { keep(account()->subscribe(this)); }, 0.01f, "AddListener");
    return true;
}

void SignInScene::checkForFirstLaunch() {
    if (AppUtils::firstLaunchOnDevice()) localStore()->clearCredentials();
}

// ---- shared store answers ----

void SignInScene::onClientInitialized(Corvane::SecCredResult result) {
    // The store reports to its listeners whoever asked. Dropping answers not awaited, and clearing
    // the flag first, keeps a repeated answer from starting a second sign-in.
    if (!awaitingInit) return;
    awaitingInit = false;
    auto* shared = sharedStore();
    // A client may initialise well and still have no sharing to offer, so both conditions are
    // checked.
    if (result != 0 || !shared->credentialSharingAvailable()) {
        // No shared store on this desktop: the sign-in goes on without it.
        sharedStoreAvailable = false;
        usedSharedCredentials = false;
        if (!signInStartedAtInit) prepareSignIn();
        return;
    }
    // Recorded even when a sign-in is already running, because onSessionsRetrieved uses it later
    // to choose which store to offer.
    sharedStoreAvailable = true;
    if (signInStartedAtInit) return;
    awaitingRetrieval = shared->retrieveCredentialsAsync() == 0;
    if (!awaitingRetrieval) {
        usedSharedCredentials = false;
        prepareSignIn();
    }
}

void SignInScene::onCredentialsRetrieved(Corvane::SecCredResult result, std::string userName, std::string password,
                                         std::string fingerprint) {
    if (!awaitingRetrieval) return;
    awaitingRetrieval = false;
    // An answer without a name or a password is treated like a failed one: prepareSignIn then
    // tries the local store and after that the form.
    if (result != 0 || userName.empty() || password.empty()) {
        usedSharedCredentials = false;
        prepareSignIn();
        return;
    }
    UserInfo* info = user();
    info->email = userName;
    info->password = password;
    // doSignIn compares this fingerprint with the account's current one before it logs in.
    info->storedFingerprint = fingerprint;
    // The form's copies are filled as well, although no form is shown: if the server asks for a
    // verification, saveUserInfo writes these two back into UserInfo and would blank the record if
    // they were empty.
    emailText = userName;
    passwordText = password;
    usedSharedCredentials = true;
    // The flag is cleared so that the notice appears once. The old account state is cleaned up
    // first, and the sign-in waits until the player has pressed OK.
    if (credentialsChanged) {
        credentialsChanged = false;
        account()->logoutCleanup();
        showBox(text("MEDABLE_PROMPT_CREDENTIALS_CHANGED") + "\n" + userName,
                {{"MEDABLE_BUTTON_OK", [this] { prepareSignIn(); }}});
        return;
    }
    prepareSignIn();
}

void SignInScene::onCredentialsStored(Corvane::SecCredResult result) {
    if (!awaitingStore) return;
    awaitingStore = false;
    closeBusyBox();
    // The player is already signed in at this point, so a failed save is reported and then leads
    // on to the destination all the same.
    if (result != 0) {
        showSaveFailure();
        return;
    }
    usedSharedCredentials = true;
    AppUtils::setLastLoginUsedSharedCreds("true");
    SharedCredentialsObserver::getInstance()->usedSharedCredentials = true;
    // The local copy goes only after the shared store has confirmed its own, so a failed save does
    // not cost the player the credentials already kept.
    if (localCredentialsSaved) localStore()->clearCredentials();
    switchScene();
}

void SignInScene::onCredentialsCleared(Corvane::SecCredResult) {
    if (!awaitingClear) return;
    awaitingClear = false;
    // The result is ignored on purpose of flow: whether or not the clearing worked, the scene
    // waiting for it goes on to the typed sign-in.
    if (manualSignInPending) manualSignInRequired();
}

// ---- signing in ----

void SignInScene::prepareSignIn() {
    // Mode 0 means typed, 1 the local store, 2 the shared store. The shared pair wins when both
    // exist. Later code uses the mode to tell a wrong stored password from a mistyped one.
    storedCredentialMode = 0;
    if (s_manualSignInNext) {
        // The stored credentials were just refused: this time the player types them.
        s_manualSignInNext = false;
        usedSharedCredentials = false;
    } else if (usedSharedCredentials) {
        storedCredentialMode = 2;
    } else if (localCredentialsSaved) {
        std::string email;
        std::string password;
        // Read anew, and the mode is set only on success; if the store fails now, the mode stays 0
        // and the form appears.
        if (localStore()->retrieveCredentials(email, password) == 0) {
            storedCredentialMode = 1;
            user()->email = email;
            user()->password = password;
            emailText = email;
            passwordText = password;
        }
    }
    if (storedCredentialMode != 0) {
        doSignIn();
        return;
    }
    // Reached when the form is needed. If the last sign-in used shared credentials, its account
    // state is cleaned up before someone else may type a name; resetting the mark keeps this from
    // being repeated on the next form.
    if (AppUtils::lastLoginUsedSharedCreds() == "true") {
        account()->logoutCleanup();
        AppUtils::setLastLoginUsedSharedCreds("false");
    }
    createManualSignInLayout();
}

void SignInScene::doSignIn() {
    verificationPending = false;
    // Offline there is no server to ask, so the database check in signInOffline replaces the login
    // and no busy box is opened.
    if (account()->getIsOffline()) {
        signInOffline();
        return;
    }
    createSignInBusyBox();
    UserInfo* info = user();
    // The stored name is in lower case: the same account typed with capitals is no other account.
    usernameChanged = MedableUtils::convertToLowerCase(info->email) != AppUtils::username();
    // Only shared credentials bring a fingerprint; an empty one skips this. If it differs, the old
    // state is cleaned up first and the stored fingerprint is added afterwards, both before the
    // login goes out.
    if (!info->storedFingerprint.empty() && info->storedFingerprint != account()->getFingerprint()) {
        account()->logoutCleanup();
        account()->addCookieToDB(info->storedFingerprint);
    }
    account()->login(MedableUtils::convertToLowerCase(info->email), info->password);
}

void SignInScene::doSignInWithVerification() {
    createSignInBusyBox();
    // Set before the request, since onSignInComplete reads it to choose between the verification
    // errors and the ordinary ones.
    verificationPending = true;
    UserInfo* info = user();
    account()->loginWithLocationVerification(info->verificationCode, MedableUtils::convertToLowerCase(info->email),
                                             info->password);
}

void SignInScene::onMedableResponse(const MedableResponseObject& response) {
    switch (response.type) {
        case CallbackLogin:
            onSignInComplete(response);
            break;
        case CallbackLocationVerifyRequired:
        case CallbackUnverifiedLocation:
            // The server wants a mailed code before it lets this place in. The verification scene
            // takes over and finds the e-mail and password in UserInfo, which is why they are
            // saved before the scene is replaced.
            closeBusyBox();
            // A sign-in started for the player (after a sign-up) has no form: what it sent is
            // already in the record.
            if (!signInStartedAtInit) saveUserInfo();
            engine::Director::getInstance()->replaceScene(Scenes::verification(false));
            break;
        case CallbackSessionsRetrieved:
            // The busy box stays open from the login through the session update and is closed
            // here, before a prompt or the next scene appears.
            closeBusyBox();
            onSessionsRetrieved(response);
            break;
        default:
            break;
    }
}

void SignInScene::onSignInComplete(const MedableResponseObject& response) {
    if (response.success) {
        AppUtils::setLastLoginUsedSharedCreds(usedSharedCredentials ? "true" : "false");
        // Only an accepted online sign-in gives the offline attempts back.
        AppUtils::setOfflineLoginAttempts("3");
        // An accepted login is not the end: the box stays with a new text while the sessions are
        // updated, and CallbackSessionsRetrieved finishes the sign-in.
        if (busyBox) busyBox->setMessage(text("MEDABLE_BUSY_RETRIEVING_SESSIONS"));
        SharedCredentialsObserver::getInstance()->usedSharedCredentials = usedSharedCredentials;
        // usernameChanged was worked out in doSignIn by comparing the lower-case e-mail with the
        // stored name.
        account()->checkAndUpdateSessions(usernameChanged);
        verificationPending = false;
        return;
    }
    closeBusyBox();
    // Read before it is reset below, because it decides which error handling applies.
    if (verificationPending) {
        displaySignInWithVerificationError(response.message);
    } else {
        displaySignInError(response.message);
    }
    verificationPending = false;
}

void SignInScene::onSessionsRetrieved(const MedableResponseObject& response) {
    if (!response.success) {
        displaySignInError(response.message);
        return;
    }
    // With a shared store: credentials that came from it lead straight on, others are offered to
    // it. Without one: the local store is offered, unless it is absent or already holds the pair.
    // Either branch returns, so the player sees at most one save prompt.
    if (sharedStoreAvailable) {
        if (usedSharedCredentials) {
            // The shared copy has just proved good, so a local duplicate is removed.
            if (localStore()->credentialsClientAvailable()) localStore()->clearCredentials();
            switchScene();
            return;
        }
        showBox(text("MEDABLE_PROMPT_SAVE_SHARED_CREDS"),
                {{"MEDABLE_BUTTON_NO", [this] { switchScene(); }}, {"MEDABLE_BUTTON_YES", [this] { saveToSharedStore(); }}});
        return;
    }
    if (!localStoreAvailable || localCredentialsSaved) {
        switchScene();
        return;
    }
    showBox(text("MEDABLE_PROMPT_SAVE_LOCAL_CREDS"),
            {{"MEDABLE_BUTTON_NO", [this] { switchScene(); }}, {"MEDABLE_BUTTON_YES", [this] { saveToLocalStore(); }}});
}

void SignInScene::saveToSharedStore() {
    UserInfo* info = user();
    // 0 means the store accepted the request and onCredentialsStored will answer. UserInfo must
    // still be filled here, so switchScene, which clears it, has to come later.
    awaitingStore = sharedStore()->storeCredentialsAsync(info->email, info->password, account()->getFingerprint()) == 0;
    if (!awaitingStore) {
        showSaveFailure();
        return;
    }
    closeBusyBox();
    // The callback closes the box and nothing more. awaitingStore stays set, so the store's answer
    // still moves the scene on when it comes.
    busyBox = BusyBox::create(text("MEDABLE_BUSY_SAVING_CREDENTIALS"), [this] { closeBusyBox(); });
    if (busyBox) addChild(busyBox);
}

void SignInScene::saveToLocalStore() {
    UserInfo* info = user();
    // Unlike the shared store this one answers at once, so no busy box or waiting flag is needed.
    if (localStore()->storeCredentials(info->email, info->password) != 0) {
        showSaveFailure();
        return;
    }
    // One store at a time: the shared copy goes (its answer is not waited for).
    sharedStore()->clearCredentialsAsync();
    switchScene();
}

void SignInScene::showSaveFailure() {
    showBox(text("MEDABLE_ERR_SAVE_CREDS"), {{"MEDABLE_BUTTON_OK", [this] { switchScene(); }}});
}

void SignInScene::switchScene() {
    closeBusyBox();
    // Wipes the e-mail and password from the singleton. Everything that reads them, such as saving
    // to a store or setting the account password, must be done before this call.
    user()->clear();
    replaceWithExternalScene(ms_fDestinationScene ? ms_fDestinationScene : SceneFactory(Scenes::mainMenu));
}

// ---- failures ----

void SignInScene::displaySignInError(const std::string& message) {
    // Timeouts are looked at first: a server that did not answer says nothing about the password,
    // so stored credentials are not touched and the player may retry or go offline.
    if (account()->getTimeouts() >= 1) {
        showOfflineOrRetry();
        return;
    }
    // Typed credentials: the message is enough, and the form is still there for another try.
    // ensureForm builds it if the sign-in was started without one.
    if (storedCredentialMode == 0) {
        showBox(message, {{"MEDABLE_BUTTON_OK", [this] { ensureForm(); }}});
        return;
    }
    manualSignInPending = true;
    // The error is recognised by its localised text. Any other failure leaves the stores as they
    // are, since the stored pair may still be right.
    if (message != text("MEDABLE_ERR_INVALID_USERNAME_PASSWORD")) {
        showBox(message, {{"MEDABLE_BUTTON_OK", [this] { manualSignInRequired(); }}});
        return;
    }
    // Refused shared credentials are cleared after OK is pressed, the local ones with them. The
    // shared clearing is asynchronous, so the scene change waits for onCredentialsCleared; if the
    // request can't start, it happens at once.
    if (storedCredentialMode == 2) {
        showBox(text("MEDABLE_PROMPT_INVALID_STORED_CREDENTIALS"), {{"MEDABLE_BUTTON_OK", [this] {
                                                                         if (localStoreAvailable) {
                                                                             localStore()->clearCredentials();
                                                                         }
                                                                         awaitingClear =
                                                                             sharedStore()->clearCredentialsAsync() == 0;
                                                                         if (!awaitingClear) manualSignInRequired();
                                                                     }}});
        return;
    }
    // The local store clears synchronously, so this is done before the box opens and OK only has
    // to change the scene.
    localStore()->clearCredentials();
    showBox(text("MEDABLE_PROMPT_INVALID_STORED_CREDENTIALS"), {{"MEDABLE_BUTTON_OK", [this] { manualSignInRequired(); }}});
}

void SignInScene::displaySignInWithVerificationError(const std::string& message) {
    const bool expired = message == text("MEDABLE_ERR_VERIFICATION_TOKEN_EXPIRED");
    // These errors concern the code, not the password, so the player goes back to the verification
    // scene. It is told true for an expired code and false for the other two cases.
    if (expired || message == text("MEDABLE_ERR_INVALID_VERIFY_TOKEN") || message == text("MEDABLE_ERR_ACCESS_DENIED")) {
        showBox(message, {{"MEDABLE_BUTTON_OK", [expired] {
                               engine::Director::getInstance()->replaceScene(Scenes::verification(expired));
                           }}});
        return;
    }
    if (account()->getTimeouts() >= 1) {
        showOfflineOrRetry();
        return;
    }
    showBox(message, {{"MEDABLE_BUTTON_OK", [this] { ensureForm(); }}});
}

void SignInScene::ensureForm() {
    // A form already on screen keeps what was typed into it.
    if (emailBox) return;
    // A sign-in started for the player (after a sign-up or a mailed code) was refused: the form
    // takes over, with the e-mail and without the password typed on the other screen.
    applyPassword = false;
    user()->password.clear();
    createManualSignInLayout();
}

void SignInScene::showOfflineOrRetry() {
    showBox(text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE"),
            {{"MEDABLE_BUTTON_OFFLINE", [this] { signInOffline(); }}, {"MEDABLE_BUTTON_RETRY", [this] { doSignIn(); }}});
}

void SignInScene::manualSignInRequired() {
    // Reached both from message boxes and from onCredentialsCleared; clearing the flag lets the
    // scene be replaced once, whichever comes first.
    if (!manualSignInPending) return;
    manualSignInPending = false;
    // Set aside rather than in place when the next scene opens; hasDatabaseFor lets signInOffline
    // still find it.
    account()->setDatabaseAside();
    AppUtils::setPasswordSavePrompt("1");
    // Must be set before the new scene is made, because its init may already call prepareSignIn,
    // which uses up the flag.
    s_manualSignInNext = true;
    engine::Director::getInstance()->replaceScene(createScene());
}

// ---- offline ----

void SignInScene::signInOffline() {
    // atoi gives 0 for an empty or non-numeric setting, which then counts as no attempts left.
    const int attempts = std::atoi(AppUtils::offlineLoginAttempts().c_str());
    UserInfo* info = user();
    // Offline, the database is the only judge: the e-mail must be its owner's and the password must
    // open it. The one kept aside at a sign-out counts as much as the one in place.
    const bool anyDatabase = account()->isEncryptedDbCreated() || account()->hasDatabaseFor(info->email);
    // Shared credentials are judged apart from the attempt counter: a refusal costs no attempt,
    // and a counter at 0 does not stop them.
    if (usedSharedCredentials) {
        if (!anyDatabase) {
            showBox(text("MEDABLE_ERR_NO_ENCRYPTED_DB"), {{"MEDABLE_BUTTON_OK", nullptr}});
            return;
        }
        if (!account()->signInOffline(info->email, info->password)) {
            refuseStoredOfflinePassword();
            return;
        }
        // Password, name and offline state are set before the database is opened, and all of it
        // before switchScene clears UserInfo.
        account()->setAccPassword(info->password);
        account()->setAccUsername(AppUtils::username());
        account()->setOffline(true);
        account()->openEncryptedDB();
        switchScene();
        return;
    }
    // Checked before the password is tried, so a used-up counter can't be got round by finally
    // typing the right one. An accepted online sign-in sets it back to 3.
    if (attempts < 1) {
        showBox(text("MEDABLE_PROMPT_NO_MORE_OFFLINE_ATTEMPTS"), {{"MEDABLE_BUTTON_OK", nullptr}});
        return;
    }
    if (!anyDatabase) {
        showBox(text("MEDABLE_ERR_NO_ENCRYPTED_DB"), {{"MEDABLE_BUTTON_OK", nullptr}});
        return;
    }
    if (account()->signInOffline(info->email, info->password)) {
        account()->setAccUsername(AppUtils::username());
        signInOfflineComplete();
        return;
    }
    // A wrong password from the local store was not typed by the player, so it takes no attempt
    // away and leads to the form instead.
    if (storedCredentialMode != 0) {
        refuseStoredOfflinePassword();
        return;
    }
    // With "3" stored, a wrong password passes 2 and leaves "2"; with "1" stored it passes 0, and
    // the next try is stopped by the check above.
    displayRemainingOfflineLoginAttempts(attempts - 1);
}

void SignInScene::refuseStoredOfflinePassword() {
    // The stores are left alone here; the flag lets manualSignInRequired run, and that makes the
    // next scene show its form.
    manualSignInPending = true;
    showBox(text("MEDABLE_PROMPT_OFFLINE_BAD_PASSWORD"), {{"MEDABLE_BUTTON_OK", [this] { manualSignInRequired(); }}});
}

void SignInScene::signInOfflineComplete() {
    account()->setOffline(true);
    updateOfflineLoginAttempts("3");
    // passwordText is empty when the sign-in was started by init, as after a registration; the
    // password then exists only in UserInfo.
    account()->setAccPassword(passwordText.empty() ? user()->password : passwordText);
    // The manager's own view of the database, so the sessions played offline are stored.
    account()->openEncryptedDB();
    // A player who typed the password knows what happened. One signed in from a store is told
    // first that this took place offline.
    if (storedCredentialMode == 0) {
        switchScene();
        return;
    }
    showBox(text("MEDABLE_PROMPT_AUTO_LOGIN_OFFLINE"), {{"MEDABLE_BUTTON_OK", [this] { switchScene(); }}});
}

void SignInScene::displayRemainingOfflineLoginAttempts(int count) {
    updateOfflineLoginAttempts(std::to_string(count));
    std::string message;
    if (count == 1) {
        message = text("MEDABLE_PROMPT_OFFLINE_ONE_ATTEMPT_REMAINING");
    } else if (count <= 0) {
        message = text("MEDABLE_PROMPT_NO_MORE_OFFLINE_ATTEMPTS");
    } else {
        message = text("MEDABLE_PROMPT_OFFLINE_ATTEMPTS_REMAINING");
        // The count replaces the two characters of "%d" in the translated text. A translation
        // without the placeholder is shown unchanged.
        const size_t at = message.find("%d");
        if (at != std::string::npos) message.replace(at, 2, std::to_string(count));
    }
    showBox(message, {{"MEDABLE_BUTTON_OK", nullptr}});
}

void SignInScene::updateOfflineLoginAttempts(const std::string& value) {
    AppUtils::setOfflineLoginAttempts(value);
}

// ---- the form ----

void SignInScene::createManualSignInLayout() {
    if (emailBox) return;  // one form per scene
    const AccountSceneFrame frame = AccountSceneFrame::build(this, visibleSize, visibleOrigin);
    const engine::Size H = frame.layoutSize();
    const engine::Size P = frame.panelSize();
    LanguageManager* lm = LanguageManager::GetInstance();

    // Sizes and positions are fractions of the panel. On a panel 1000 by 400 a field is 900 by 72;
    // the tops lie at 356 and 268, which leaves 16 between the two fields.
    const engine::Size fieldSize(0.9f * P.width, 0.18f * P.height);
    emailBox = MedableEditBox::create(MedableEditBox::Email, "", lm->getStringForKey("MEDABLE_SIGNIN_EMAIL"), fieldSize, -1);
    emailBox->setName("emailBox");
    emailBox->setDelegate(this);
    emailBox->setPosition(P.width / 2, 0.89f * P.height);
    frame.panel->addChild(emailBox);

    passwordBox =
        MedableEditBox::create(MedableEditBox::Password, "", lm->getStringForKey("MEDABLE_SIGNIN_PASSWORD"), fieldSize, -1);
    passwordBox->setName("passwordBox");
    passwordBox->setDelegate(this);
    passwordBox->setPosition(P.width / 2, 0.67f * P.height);
    frame.panel->addChild(passwordBox);

    auto* reveal = engine::ui::Button::create("ma_button_reveal_password_up.png", "ma_button_reveal_password_down.png", "",
                                              engine::ui::Widget::TextureResType::PLIST);
    reveal->setName("revealButton");
    reveal->setAnchorPoint({1, 0.5f});
    // The field is anchored at its top centre; its own space starts at its lower-left corner.
    reveal->setPosition({0.98f * fieldSize.width, 0.49f * fieldSize.height});
    const float revealHeight = reveal->getContentSize().height;
    // Scales the button to half the field's height: a 48 high image in a 72 high field gets 36 /
    // 48 = 0.75. The test avoids dividing by zero when the image has no height.
    if (revealHeight > 0) reveal->setScale(0.5f * fieldSize.height / revealHeight);
    reveal->addClickEventListener([this](engine::Ref*) { passwordBox->revealPassword(!passwordBox->isPasswordRevealed()); });
    passwordBox->addChild(reveal);

    auto* forgot = AccountSceneFrame::textButton(lm->getStringForKey("MEDABLE_SIGNIN_FORGOT_PASSWORD"), UIConfig::ColorBlue,
                                                 UIConfig::FontSize4);
    forgot->setName("forgotPasswordButton");
    // The slightly negative anchor moves the text right by 2% of its own width, 6 units for a text
    // 300 wide, so it does not start flush with the field's edge.
    forgot->setAnchorPoint({-0.02f, 1});
    forgot->setPosition({P.width / 2 - fieldSize.width / 2, 0.47f * P.height});
    forgot->addClickEventListener([this](engine::Ref*) {
        // Passes the address typed so far, so it need not be typed again on the reset scene.
        engine::Director::getInstance()->replaceScene(Scenes::resetPassword(emailText));
    });
    frame.panel->addChild(forgot);

    signInButton = AccountSceneFrame::blueButton(lm->getStringForKey("MEDABLE_SIGNIN_SIGN_IN"), 0.08f * H.height);
    signInButton->setName("signInButton");
    signInButton->setAnchorPoint({0.5f, 1});
    signInButton->setPosition({P.width / 2, 0.27f * P.height});
    // Disabled until updateSignInButton finds both fields valid. Its last call below also covers
    // prefilled values.
    signInButton->setEnabled(false);
    signInButton->addClickEventListener([this](engine::Ref*) {
        // doSignIn reads UserInfo, not the fields, so the typed values have to be copied first.
        saveUserInfo();
        doSignIn();
    });
    frame.panel->addChild(signInButton);

    auto* prompt = AccountSceneFrame::text(lm->getStringForKey("MEDABLE_SIGNIN_PROMPT_SIGN_UP"), UIConfig::FontSize5,
                                           UIConfig::ColorNormalText, 0.9f * H.width);
    prompt->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    prompt->setTextVerticalAlignment(engine::TextVAlignment::TOP);
    prompt->setAnchorPoint({0.5f, 1});
    prompt->setPosition({H.width / 2, 0.17f * H.height});
    frame.layout->addChild(prompt);

    auto* signUp = AccountSceneFrame::blueButton(lm->getStringForKey("MEDABLE_SIGNIN_SIGN_UP"), 0.08f * H.height);
    signUp->setName("signUpButton");
    signUp->setAnchorPoint({0.5f, 1});
    signUp->setPosition({H.width / 2, 0.1f * H.height});
    signUp->addTouchEventListener([](engine::Ref*, engine::ui::Widget::TouchEventType type) {
        if (type == engine::ui::Widget::TouchEventType::ENDED) {
            // A password typed here never appears on the sign-up form.
            user()->password.clear();
            engine::Director::getInstance()->replaceScene(Scenes::signUp());
        }
    });
    frame.layout->addChild(signUp);

    UserInfo* info = user();
    if (applyUsername) {
        // Validating by hand brings emailText and emailValid in line with the prefilled text; the
        // button and saveUserInfo depend on those, not on the box.
        emailBox->setText(info->email);
        validateEmail(info->email);
    } else {
        // A returning player's address is there already; only the password is typed.
        const std::string last = account()->retrieveLocalSetting("medableUsername");
        // A setting that is not a valid address leaves the field empty instead of marking it wrong
        // before the player has typed.
        if (MedableUtils::checkValidEmail(last)) {
            emailBox->setText(last);
            validateEmail(last);
        }
    }
    addNoPasswordMemoryNote(frame, H);
    if (applyPassword) {
        passwordBox->setText(info->password);
        validatePassword(info->password);
    }
    updateSignInButton();
}

void SignInScene::addNoPasswordMemoryNote(const AccountSceneFrame& frame, const engine::Size& layoutSize) {
    // Said once, quietly, on the first form without either store: no keyring answers on this desktop.
    if (localStoreAvailable || sharedStoreAvailable) return;
    if (account()->retrieveLocalSetting("noPasswordMemoryNoteShown") == "1") return;
    // Written as soon as the note is going to be shown, so later forms skip it.
    account()->updateLocalSetting("noPasswordMemoryNoteShown", "1");
    auto* note = AccountSceneFrame::text(LanguageManager::GetInstance()->getStringForKey("MEDABLE_NOTE_NO_SECRET_SERVICE"),
                                         UIConfig::FontSize2, UIConfig::ColorNormalText, 0.62f * layoutSize.width);
    note->setName("noPasswordMemoryNote");
    note->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    note->setTextVerticalAlignment(engine::TextVAlignment::TOP);
    note->setAnchorPoint({0.5f, 1});
    note->setPosition({layoutSize.width / 2, 0.285f * layoutSize.height});
    frame.layout->addChild(note);
}

void SignInScene::editBoxReturn(MedableEditBox* box) {
    // Enter in the address goes on to the password; in the password it signs in, as the button would.
    if (box == emailBox && passwordBox) {
        // Put off to the scheduler so that the address box finishes its own return handling before
        // the other keyboard opens. The password box has two inner fields, and the one now visible
        // must get the focus.
        scheduleOnce(
            [this](float) {
                (passwordBox->isPasswordRevealed() ? passwordBox->getRevealField() : passwordBox->getInputField())
                    ->openKeyboard();
            },
            0, "focusPassword");
    } else if (box == passwordBox && signInButton && signInButton->isEnabled()) {
        // Enter follows the same two steps as the button, and the test above makes it do nothing
        // while the button is disabled.
        saveUserInfo();
        doSignIn();
    }
}

void SignInScene::editBoxTextChanged(MedableEditBox* box, const std::string&) {
    if (box == emailBox) {
        // Each change updates just the field it came from; the button is then worked out from both
        // results.
        validateEmail(box->getText());
    } else if (box == passwordBox) {
        validatePassword(box->getText());
    }
    updateSignInButton();
}

bool SignInScene::validateEmailText(const std::string& value, std::string* trimmed) {
    std::string t = AccountText::trim(value);
    const bool valid = MedableUtils::checkValidEmail(t);
    if (trimmed) *trimmed = std::move(t);
    return valid;
}

// "abc" is refused and "abcd" accepted.
bool SignInScene::validatePasswordText(const std::string& value) { return AccountText::characterCount(value) > 3; }

void SignInScene::validateEmail(const std::string& value) {
    emailValid = validateEmailText(value, &emailText);
    // An empty field is not marked, since nothing wrong has been typed yet.
    if (emailBox) emailBox->showInvalid(!value.empty() && !emailValid);
}

void SignInScene::validatePassword(const std::string& value) {
    // Kept exactly as typed, unlike the address: blanks at either end may belong to the password.
    passwordText = value;
    passwordValid = validatePasswordText(value);
    if (passwordBox) passwordBox->showInvalid(!passwordText.empty() && !passwordValid);
}

void SignInScene::updateSignInButton() {
    // The button is null until the form is built.
    if (signInButton) signInButton->setEnabled(emailValid && passwordValid);
}

void SignInScene::saveUserInfo() {
    // The address is trimmed but keeps its capitals; the login calls turn it to lower case
    // themselves.
    user()->email = emailText;
    user()->password = passwordText;
}

// ---- boxes ----

void SignInScene::createSignInBusyBox() {
    // A box already open is kept, so a second call neither stacks another nor loses the pointer to
    // the first.
    if (busyBox) return;
    busyBox = BusyBox::create(text("MEDABLE_BUSY_SIGNING_IN"), nullptr);
    if (busyBox) addChild(busyBox);
}

void SignInScene::closeBusyBox() {
    if (!busyBox) return;
    BusyBox* box = busyBox;
    // Forgotten before it is closed, so a callback that comes back here during close finds null
    // and returns.
    busyBox = nullptr;
    box->close();
}

MessageBox* SignInScene::showBox(const std::string& message,
                                 const std::vector<std::pair<std::string, std::function<void()>>>& buttons) {
    std::vector<MessageBox::ButtonInfo> infos;
    // Button texts are translated from their keys here, while the message must arrive translated.
    // A null action is used for boxes that are merely dismissed.
    for (const auto& [key, action] : buttons) infos.emplace_back(text(key.c_str()), action);
    MessageBox* box = MessageBox::create(message, infos);
    if (box) addChild(box);
    return box;
}

// ---- teardown ----

SignInScene::~SignInScene() {
    // Without this the store would go on calling a destroyed object.
    sharedStore()->removeListener(this);
    // Lowered before updateEnabled, so the handler no longer counts this scene.
    --s_liveSignInScenes;
    UILogoutHandler::updateEnabled();
}

}  // namespace Medable

namespace Scenes {

// Plain forwards, so other scenes can open the sign-in through a function without knowing the
// class.
engine::Scene* signIn() { return Medable::SignInScene::createScene(); }
engine::Scene* signIn(bool applyUsername, bool applyPassword, bool postVerification, bool postRegistration,
                      bool credentialsChanged) {
    return Medable::SignInScene::createScene(applyUsername, applyPassword, postVerification, postRegistration,
                                             credentialsChanged);
}
engine::Scene* signInApplyUsername() { return Medable::SignInScene::createSceneApplyUsername(); }
engine::Scene* signInApplyUsernameAndPassword() { return Medable::SignInScene::createSceneApplyUsernameAndPassword(); }
engine::Scene* signInPostVerification() { return Medable::SignInScene::createScenePostVerification(); }
engine::Scene* signInPostRegistration() { return Medable::SignInScene::createScenePostRegistration(); }
engine::Scene* signInCredentialsChanged() { return Medable::SignInScene::createSceneCredentialsChanged(); }

}  // namespace Scenes
