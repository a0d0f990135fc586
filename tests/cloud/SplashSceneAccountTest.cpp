// The splash for a player who comes back: after its connectivity check it hands over to the
// sign-in, which signs in with the remembered account at once, online or, with the cloud out of
// reach, offline, without showing its form.
#include "AccountSceneStage.h"

#include "platform/permissions/AndroidPermissionsManager.h"
#include "platform/permissions/AndroidPermissionsManagerBridge.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/SplashScene.h"

namespace {

constexpr const char* kEmail = "rosa@example.org";

class SplashSceneAccountTest : public AccountSceneStage {
protected:
    void SetUp() override {
        AccountSceneStage::SetUp();
        if (HasFatalFailure()) return;
        Corvane::androidPermissionsManagerInitialize();
        Corvane::androidPermissionsManagerGet()->setPolicy(Corvane::PermissionPolicy::Granted);
        registerAccount(kEmail);
        restartProgram();
    }
    void TearDown() override {
        Corvane::androidPermissionsManagerSetCallback({});
        AccountSceneStage::TearDown();
    }
    // A start of the game: the splash, past the guide and the companion prompt of earlier starts.
    void startAtTheSplash() {
        account()->updateLocalSetting("displayKivHubPrompt", "0");
        account()->updateLocalSetting("InfoGuideEnabled", "0");
        stage->run(Scenes::splash());
        stage->step(SplashScene::SPLASH_SECONDS + 0.1f);
    }
    // Steps until `done`, noting whether the sign-in form was ever built on the way.
    bool untilWatchingTheForm(const std::function<bool()>& done) {
        return stepUntil([&] {
            if (named("emailBox")) formShown = true;
            return done();
        });
    }
    bool formShown = false;
};

TEST_F(SplashSceneAccountTest, AReturningPlayerWithARememberedAccountIsSignedInWithoutTheForm) {
    sharedAvailable = false;
    // The first start: typed, and remembered when the sign-in offers it.
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    signInOnForm(kEmail, kPassword);
    ASSERT_TRUE(waitForText(text("MEDABLE_PROMPT_SAVE_LOCAL_CREDS"))) << screen();
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_YES")));
    ASSERT_TRUE(waitForScene("Destination"));
    ASSERT_TRUE(local->stored().has_value());

    struct Case {
        bool cloudUp;
        const char* why;
    };
    const Case cases[] = {
        {true, "the cloud answers: signed in online"},
        {false, "the cloud is out of reach: offered to play offline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        stage->run(engine::Scene::create());
        restartProgram();
        if (!c.cloudUp) cloud.stop();
        formShown = false;
        const long logins = c.cloudUp ? cloud.requestCount("POST /accounts/login") : 0;
        startAtTheSplash();
        if (c.cloudUp) {
            ASSERT_TRUE(untilWatchingTheForm([&] { return runningName() == "Destination"; })) << screen();
            EXPECT_EQ(cloud.requestCount("POST /accounts/login"), logins + 1);
            EXPECT_FALSE(account()->getIsOffline());
        } else {
            ASSERT_TRUE(untilWatchingTheForm([&] { return stage->findByText(text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE")); }))
                << screen();
            ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OFFLINE")));
            ASSERT_TRUE(waitForText(text("MEDABLE_PROMPT_AUTO_LOGIN_OFFLINE"))) << screen();
            ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
            ASSERT_TRUE(untilWatchingTheForm([&] { return runningName() == "Destination"; })) << screen();
            EXPECT_TRUE(account()->getIsOffline());
        }
        EXPECT_FALSE(formShown) << "the remembered player was asked to type again";
        EXPECT_TRUE(account()->isDbOpen());
    }
}

}  // namespace
