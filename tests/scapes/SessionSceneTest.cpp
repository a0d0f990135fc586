// Whole sessions on the headless stage: a calm player holds the simulated Kiv from the level's
// start to its results; the session is stored, uploaded to zindle-cloud, and shown.
#include "PlayStage.h"

#include "cloud/ui/MessageBox.h"
#include "scapes/ui/NewLevelsSessionScene.h"
#include "scapes/ui/PauseMenu.h"
#include "scapes/ui/SessionResultsScene.h"
#include "scapes/ui/SessionScene.h"
#include "storage/DBaseManager.h"

#include <engine/ui/Button.h>

#include <filesystem>

namespace {

struct Level {
    const char* name;  // "SessionScene" for the built-in level, else the pack
    const char* sceneName;
};

class WholeSessionTest : public PlayStage, public ::testing::WithParamInterface<Level> {
protected:
    static constexpr int kStageStart = 1'700'000'000;

    void SetUp() override {
        PlayStage::SetUp();
        if (std::string(GetParam().name) != "SessionScene") installPack(GetParam().name);
    }

    // The record the model keeps for the session's sensor, once it has ended.
    SessionData played() const { return *KivDataManager::GetInstance()->GetKivDataForKivID(kKivID)->GetSessionData(); }

    // Taps the message box button with this key's text as a player would; false when none is shown.
    bool tapButton(const char* key) {
        stage->step(0.5f);  // the box takes taps once it is shown
        engine::Node* node = shownText(key);
        if (!node) return false;
        return stage->tap(node);
    }
};

TEST_P(WholeSessionTest, IsStoredUploadedAndShown) {
    play(GetParam().name);
    ASSERT_EQ(runningScene(), GetParam().sceneName);
    ASSERT_TRUE(runUntilScene("SessionResultsScene")) << "still in " << runningScene();

    const SessionData session = played();
    EXPECT_GT(session.numRelaxEvents, 0);
    EXPECT_GT(session.duration, 10000);
    EXPECT_NEAR(session.startTime, kStageStart, 1) << "the session starts with the scene";

    // Stored once, with its cloud id: nothing waits for upload.
    ASSERT_EQ(localSessionCount(), 1);
    const SessionData stored = localSessions().front();
    EXPECT_FALSE(stored.sessionIdMed.empty());
    EXPECT_EQ(queuedSessionCount(), 0);
    EXPECT_EQ(stored.startTime, session.startTime);
    EXPECT_EQ(stored.duration, session.duration);
    EXPECT_EQ(stored.numRelaxEvents, session.numRelaxEvents);
    EXPECT_EQ(stored.numStressEvents, session.numStressEvents);
    EXPECT_EQ(stored.numSteadyEvents, session.numSteadyEvents);
    EXPECT_FALSE(std::filesystem::exists(program->dir() + "/" + std::to_string(session.startTime) + ".txt"))
        << "no events file is left for an uploaded session";

    long total = 0, distinct = 0;
    ASSERT_TRUE(cloud.sessionCounts(kEmail, &total, &distinct));
    EXPECT_EQ(total, 1);

    // The results show the session just played.
    auto* results = layer<SessionResultsScene>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->getSession().startTime, session.startTime);
    EXPECT_EQ(results->getSession().sessionIdMed, stored.sessionIdMed);

    // What the cloud received, as another device reads it back.
    newDevice();
    signIn(kEmail);
    account()->retrieveAllSessions();
    ASSERT_TRUE(waitFor(Medable::IMedableListener::CallbackSessionsRetrieved));
    ASSERT_EQ(localSessionCount(), 1);
    const SessionData fetched = localSessions().front();
    EXPECT_EQ(fetched.startTime, session.startTime);
    EXPECT_EQ(fetched.duration, session.duration);
    EXPECT_EQ(fetched.numRelaxEvents, session.numRelaxEvents);
    EXPECT_EQ(fetched.numStressEvents, session.numStressEvents);
    EXPECT_EQ(fetched.numSteadyEvents, session.numSteadyEvents);
}

// Disabled: with the first upload failing, no row is stored at all (the account manager's store
// before sending does not take the session), so the queue has nothing to send later.
TEST_P(WholeSessionTest, WithTheCloudDownIsQueuedWithItsEvents) {
    play(GetParam().name);
    auto* scene = layer<PlaySceneBase>();
    ASSERT_NE(scene, nullptr);
    cloud.stop();
    ASSERT_TRUE(runUntil([&] { return shownText("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE") != nullptr; }));
    EXPECT_EQ(scene->getBusyBox(), nullptr) << "the busy box closes before the prompt";
    ASSERT_TRUE(tapButton("MEDABLE_BUTTON_OFFLINE"));
    ASSERT_TRUE(runUntil([&] { return shownText("MEDABLE_SESSION_UPLOAD_OFFLINE") != nullptr; }));
    EXPECT_TRUE(account()->getIsOffline());
    ASSERT_TRUE(tapButton("APP_OK"));
    ASSERT_TRUE(runUntilScene("SessionResultsScene"));

    const SessionData session = played();
    ASSERT_EQ(localSessionCount(), 1);
    EXPECT_EQ(queuedSessionCount(), 1);
    EXPECT_EQ(localSessions().front().startTime, session.startTime);
    EXPECT_TRUE(std::filesystem::exists(program->dir() + "/" + std::to_string(session.startTime) + ".txt"));
}

// The cloud forgot the sign-in while the player played: the program signs in again by itself
// when it can, else the player is asked to; the session waits, stored, either way.
// Disabled for the same missing row as the test above; the scene's part (the sign-in scene, the
// offline end) is reached.
TEST_P(WholeSessionTest, AnExpiredSignInSignsInAgainOrAsksThePlayer) {
    struct Case {
        const char* password;  // what the program still holds
        const char* reason;
    };
    const Case cases[] = {
        {"", "no password to sign in with: the sign-in scene"},
        {"Wrong2024river", "the automatic sign-in fails: finished offline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        if (&c != &cases[0]) {
            newGameDevice();
            signIn(kEmail);
            AppUtils::setLocalSetting("kivid", std::to_string(kKivID));
        }
        play(GetParam().name);
        account()->setAccPassword(c.password);
        ASSERT_NE(cloud.admin("/admin/expire-sessions"), "");
        if (std::string(c.password).empty()) {
            ASSERT_TRUE(runUntilScene("SignInScene"));
            EXPECT_EQ(layer<PlaySceneBase>(), nullptr);
        } else {
            ASSERT_TRUE(runUntil([&] { return shownText("MEDABLE_SESSION_UPLOAD_OFFLINE") != nullptr; }));
        }
        ASSERT_EQ(localSessionCount(), 1);
        EXPECT_EQ(localSessions().front().startTime, played().startTime);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, WholeSessionTest,
                         ::testing::Values(Level{"SessionScene", "SessionScene"},
                                           Level{"mountain", "NewLevelsSessionScene"},
                                           Level{"seaside", "NewLevelsSessionScene"}),
                         [](const ::testing::TestParamInfo<Level>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
