/*
 * Checks how a running game reacts when the account in the shared store changes or vanishes behind
 * its back, and how a sign-out empties the stores. The fixtures sign a player in, from the shared
 * store or through the form, alter `shared` directly as another app would, then send the stage to
 * the background and back. The client answers asynchronously, so the helpers wait for it to be
 * idle and step frames before a test looks at the running scene.
 */
#include "AccountSceneStage.h"

#include "cloud/ui/RemoteSignOutScene.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "platform/kiv/SimulatedKivBridge.h"
#include "shell/ui/SceneFactories.h"

#include <engine/base/MainThreadQueue.h>
#include <engine/render/SpriteFrameCache.h>

using Medable::SharedCredentialsObserver;

namespace {

constexpr const char* kEmail = "ann@example.org";

// A player signed in from the shared store; another app of the desktop then changes that store
// while the game is in the background.
class SharedCredentialsObserverTest : public AccountSceneStage {
protected:
    // The account is registered and the program restarted, so the sign-in runs as on a later start
    // of the game. With the local store unavailable, the shared one supplies the account and the
    // Destination is reached without typing.
    void SetUp() override {
        AccountSceneStage::SetUp();
        registerAccount(kEmail);
        restartProgram();
        account()->updateLocalSetting("HasPrevLoggedIn", "true");
        localAvailable = false;
        shared->setStored(Corvane::Credentials{kEmail, kPassword, account()->getFingerprint()});
        showSignIn();
        ASSERT_TRUE(waitForScene("Destination")) << screen();
        // The observer's first look only learns who is signed in.
        for (int i = 0; i < 3; ++i) {
            // Waiting lets the client finish its work and the frames deliver the result; repeating
            // it covers a request that an earlier answer sets off.
            Corvane::SharedCredentialsClient::getInstance()->waitUntilIdle();
            stage->stepFrames(2);
        }
    }
    SharedCredentialsObserver* observer() { return SharedCredentialsObserver::getInstance(); }
    // Calls onResume() by hand, because the tests that use this helper do not start the
    // application's own watch.
    void backToForeground() {
        stage->enterBackground();
        stage->enterForeground();
        observer()->onResume();
        Corvane::SharedCredentialsClient::getInstance()->waitUntilIdle();
        stage->stepFrames(3);
    }
};

TEST_F(SharedCredentialsObserverTest, VanishedSharedAccountSignsThePlayerOut) {
    ASSERT_TRUE(observer()->usedSharedCredentials);
    shared->setStored(std::nullopt);
    backToForeground();
    ASSERT_TRUE(waitForScene("RemoteSignOutScene"));
    EXPECT_NE(stage->findByText(text("MEDABLE_TITLE_REMOTE_SIGNOUT")), nullptr);
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
    ASSERT_TRUE(waitForScene("SignInScene"));
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; })) << screen();
}

TEST_F(SharedCredentialsObserverTest, UnchangedSharedAccountLeavesTheGameAlone) {
    backToForeground();
    // Half a second outlasts the 0.1 s delay of a switch, so a wrong reaction would be on the
    // screen by now.
    stage->step(0.5f);
    EXPECT_EQ(runningName(), "Destination");
}

TEST_F(SharedCredentialsObserverTest, AnotherSharedUserSignsInAfterThePrompt) {
    // Ben needs an account in the cloud, because accepting the prompt signs in with the stored
    // credentials.
    registerAccount("ben@example.org");
    shared->setStored(Corvane::Credentials{"ben@example.org", kPassword, account()->getFingerprint()});
    backToForeground();
    // Together with the three frames of backToForeground() this is still short of the delay, so
    // the old scene must be running.
    stage->stepFrames(2);
    EXPECT_EQ(runningName(), "Destination") << "the switch comes 0.1 s later";
    ASSERT_TRUE(waitForText(text("MEDABLE_PROMPT_CREDENTIALS_CHANGED") + "\nben@example.org")) << screen();
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
    ASSERT_TRUE(waitForScene("Destination")) << screen();
    EXPECT_EQ(setting("medableUsername"), "ben@example.org");
}

TEST_F(SharedCredentialsObserverTest, SameUserInOtherLetterCaseIsNoChange) {
    // The capitals differ from kEmail and nothing else does: the comparison has to ignore case, or
    // the player would be asked to switch to the same account.
    shared->setStored(Corvane::Credentials{"Ann@Example.org", kPassword, account()->getFingerprint()});
    backToForeground();
    stage->step(0.5f);
    EXPECT_EQ(runningName(), "Destination");
}

TEST_F(SharedCredentialsObserverTest, ASessionBeingPlayedIsNotInterrupted) {
    bool playing = true;
    SharedCredentialsObserver::setSwitchGuard([&] { return playing; });
    shared->setStored(std::nullopt);
    backToForeground();
    stage->step(0.5f);
    EXPECT_EQ(runningName(), "Destination") << "the session was cut short";
    // The store is still empty, so the change that was held back is found again at the next
    // return, now that the guard lets it through.
    playing = false;
    backToForeground();
    ASSERT_TRUE(waitForScene("RemoteSignOutScene"));
}

// The game's own start-up and returns to the foreground, with nobody calling the observer by hand:
// another app signs out of the shared store while the game is away.
class ForegroundWatchTest : public SharedCredentialsObserverTest {
protected:
    void SetUp() override {
        SharedCredentialsObserverTest::SetUp();
        // A failed ASSERT in the base SetUp() leaves that function alone, so without this check
        // the watch would start over a half-prepared stage.
        if (HasFatalFailure()) return;
        ZindleApplication::watchSharedCredentials();
    }
    void TearDown() override {
        engine::MainThreadQueue::getInstance().clear();
        KivInterface::releaseInstance();
        Corvane::KivSdk::setBridgeFactory({});
        SharedCredentialsObserverTest::TearDown();
    }
    // Away and back, as a minimised window restored: the application object hears of both.
    void awayAndBack() {
        stage->enterBackground();
        stage->enterForeground();
        Corvane::SharedCredentialsClient::getInstance()->waitUntilIdle();
        stage->stepFrames(3);
        stage->step(0.5f);
    }
    // The built-in landscape being played, on a simulated sensor.
    void playSession() {
        for (const char* sheet : ZindleApplication::gameSheets()) {
            engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet);
        }
        Corvane::SimulatedKivBridgeSettings settings;
        Corvane::SimulatedKivSensor sensor;
        sensor.kivID = 1;
        sensor.name = "Kiv Blue";
        settings.sensors = {sensor};
        settings.held = true;
        // Set before the interface is created, so that it is built on the simulated bridge. The
        // settings are captured by value because the factory outlives this function.
        Corvane::KivSdk::setBridgeFactory([settings] { return std::make_unique<Corvane::SimulatedKivBridge>(settings); });
        KivInterface::getInstance(KivListener::GetInstance());
        // The same 1 as the sensor's kivID above, so the saved choice names a sensor that exists.
        account()->updateLocalSetting("kivid", "1");
        stage->run(Scenes::session());
        stage->stepFrames(2);
        ASSERT_EQ(runningName(), "SessionScene");
    }
    ZindleApplication app{CommandLine{}, AppConfig{}};
};

TEST_F(ForegroundWatchTest, ARemoteSignOutShowsOnTheReturnToTheForeground) {
    ASSERT_TRUE(observer()->usedSharedCredentials);
    shared->setStored(std::nullopt);
    awayAndBack();
    EXPECT_EQ(runningName(), "RemoteSignOutScene") << screen();
}

TEST_F(ForegroundWatchTest, ASessionIsPlayedToItsEndBeforeTheRemoteSignOut) {
    playSession();
    // An ASSERT in playSession() returns from the helper alone; going on would test the return to
    // the foreground without a session.
    if (HasFatalFailure()) return;
    shared->setStored(std::nullopt);
    awayAndBack();
    EXPECT_EQ(runningName(), "SessionScene") << "the session was cut short";
    // The session over, the next return to the foreground signs the player out.
    auto* after = engine::Scene::create();
    after->setName("Destination");
    stage->run(after);
    stage->stepFrames(2);
    awayAndBack();
    EXPECT_EQ(runningName(), "RemoteSignOutScene") << screen();
}

// A player who typed the account in is not signed out by another app's shared store.
class TypedSignInObserverTest : public AccountSceneStage {};

TEST_F(TypedSignInObserverTest, NoRemoteSignOutWithoutTheSharedStore) {
    registerAccount(kEmail);
    restartProgram();
    account()->updateLocalSetting("HasPrevLoggedIn", "true");
    localAvailable = false;
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    signInOnForm(kEmail, kPassword);
    ASSERT_TRUE(waitForText(text("MEDABLE_PROMPT_SAVE_SHARED_CREDS")));
    // After this No the sign-in counts as a typed one, and usedSharedCredentials stays false.
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_NO")));
    ASSERT_TRUE(waitForScene("Destination"));
    auto* observer = SharedCredentialsObserver::getInstance();
    EXPECT_FALSE(observer->usedSharedCredentials);
    // The observer's first look merely learns who is signed in, so a second round is needed to
    // catch a reaction to a difference.
    for (int round = 0; round < 2; ++round) {
        stage->enterBackground();
        stage->enterForeground();
        observer->onResume();
        Corvane::SharedCredentialsClient::getInstance()->waitUntilIdle();
        stage->step(0.3f);
    }
    EXPECT_EQ(runningName(), "Destination");
}

// The sign-in scene acts on the shared store's answers to its own questions only.
TEST_F(TypedSignInObserverTest, TheFormIgnoresAnswersItDidNotAskFor) {
    registerAccount(kEmail);
    restartProgram();
    account()->updateLocalSetting("HasPrevLoggedIn", "true");
    localAvailable = false;
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    // Another app shares an account meanwhile, and someone else asks the store about it.
    shared->setStored(Corvane::Credentials{kEmail, kPassword, account()->getFingerprint()});
    // The stored account is valid, so a form that took these answers for its own would sign in and
    // leave the scene.
    for (int i = 0; i < 3; ++i) {
        Corvane::SharedCredentialsClient::getInstance()->retrieveCredentialsAsync();
        Corvane::SharedCredentialsClient::getInstance()->initializeClientAsync();
        Corvane::SharedCredentialsClient::getInstance()->waitUntilIdle();
        stage->step(0.2f);
    }
    EXPECT_EQ(runningName(), "SignInScene");
    EXPECT_EQ(stage->findByText(text("MEDABLE_BUSY_SIGNING_IN")), nullptr) << "a sign-in nobody asked for";
    // Exactly one box also shows that the form was not built a second time.
    EXPECT_EQ(stage->findAll([](const engine::Node* n) { return n->getName() == "emailBox"; }).size(), 1u);
}

// A sign-out empties both stores before anyone hears of it, and is a failure when either keeps
// the account.
class SignOutTest : public SharedCredentialsObserverTest {
protected:
    // Signs out with the account in both stores and checks the order of events; the caller then
    // judges the recorded answer. With `localFails` the local store refuses its next operation and
    // must still hold the account afterwards, while the shared one is empty.
    void signOut(bool localFails) {
        auto localStore = std::make_shared<Corvane::MemoryCredentialStore>();
        localStore->setStored(Corvane::Credentials{kEmail, kPassword, ""});
        if (localFails) {
            localStore->failNext(Corvane::SecCredFailed);
        }
        Corvane::LocalCredentialsClient::releaseInstance();
        Corvane::LocalCredentialsClient::setStoreFactory([localStore] { return localStore; });
        // No sign-in scene is alive, so the emptying seen below is not the form's doing.
        ASSERT_EQ(Medable::SignInScene::liveCount(), 0);
        ASSERT_TRUE(shared->stored().has_value());
        // Counted from here, so callbacks recorded earlier do not end the wait; the check for
        // before + 1 also catches a sign-out reported twice.
        const size_t before = listener.countOf(Medable::IMedableListener::CallbackLogout);
        account()->logout();
        ASSERT_TRUE(stepUntil([&] { return listener.countOf(Medable::IMedableListener::CallbackLogout) > before; }));
        EXPECT_EQ(listener.countOf(Medable::IMedableListener::CallbackLogout), before + 1);
        // Looked at without further waiting: a store emptied well after the callback would still
        // hold the account here.
        EXPECT_FALSE(shared->stored().has_value()) << "heard before the shared store was emptied";
        EXPECT_EQ(localStore->stored().has_value(), localFails);
    }
};

TEST_F(SignOutTest, BothStoresEmptiedIsASuccess) {
    signOut(false);
    EXPECT_TRUE(listener.last().success);
    EXPECT_FALSE(observer()->usedSharedCredentials);
}

// The shared store is emptied and the local one refuses, so the joint result has to be the
// failure, whichever store answers last.
TEST_F(SignOutTest, AStoreThatKeepsTheAccountMakesTheSignOutFail) {
    signOut(true);
    EXPECT_FALSE(listener.last().success) << "the shared store's success hid the local failure";
    EXPECT_EQ(listener.last().error, Medable::ErrClearCredentials);
    EXPECT_EQ(listener.last().message, text("MEDABLE_ERR_LOGOUT_CLEAR_CREDENTIALS"));
}

}  // namespace
