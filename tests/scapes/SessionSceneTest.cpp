// Whole sessions on the headless stage: a calm player holds the simulated Kiv from the level's
// start to its results; the session is stored, uploaded to zindle-cloud, and shown.
#include "PlayStage.h"

#include "cloud/ui/MessageBox.h"
#include "platform/kiv/KivBridge.h"
#include "scapes/JsonObject.h"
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
    // Its events wait inside the encrypted database, never in a clear file beside it.
    EXPECT_FALSE(std::filesystem::exists(program->dir() + "/" + std::to_string(session.startTime) + ".txt"));
    EXPECT_FALSE(Medable::DBaseManager::getInstance()->queuedEvents(session.startTime).empty());
}

// The saved sensor lost in the middle of a session (Bluetooth off and on again, or the sensor
// dropping) is connected again while the disconnect screen waits; the screen closes and the
// session goes on to its end, stored as one session.
class LostSensorTest : public WholeSessionTest {
protected:
    using Change = std::function<void(Corvane::SimulatedKivBridge&)>;
    // `comeBack` null: the sensor is back (in range, Bluetooth on) as soon as it dropped.
    void loseAndComeBack(const Change& lose, const Change& comeBack) {
        play(GetParam().name);
        auto* scene = layer<PlaySceneBase>();
        ASSERT_NE(scene, nullptr);
        stage->step(3.0f);
        auto* bridge = dynamic_cast<Corvane::SimulatedKivBridge*>(Corvane::KivSdk::kivGetBridge());
        ASSERT_NE(bridge, nullptr);
        lose(*bridge);
        ASSERT_TRUE(runUntil([&] { return scene->getPauseMenu()->getStatus() == PauseMenu::Open; }, 30))
            << "the disconnect screen shows";
        if (comeBack) {
            stage->step(5.0f);
            EXPECT_EQ(scene->getPauseMenu()->getStatus(), PauseMenu::Open) << "it waits while the sensor is away";
            comeBack(*bridge);
        }
        ASSERT_TRUE(runUntil([&] { return scene->getPauseMenu()->getStatus() == PauseMenu::Closed; }, 30))
            << "the disconnect screen closes when the sensor is back";
        ASSERT_TRUE(runUntilScene("SessionResultsScene")) << "still in " << runningScene();
        EXPECT_GT(played().numRelaxEvents, 0);
        EXPECT_EQ(localSessionCount(), 1) << "the session that went on is the one stored";
    }
};

TEST_P(LostSensorTest, BluetoothOffAndOnAgain) {
    loseAndComeBack([](auto& bridge) { bridge.setBluetoothOn(false); }, [](auto& bridge) { bridge.setBluetoothOn(true); });
}

TEST_P(LostSensorTest, TheSensorDrops) {
    loseAndComeBack([](auto& bridge) { bridge.disconnectFromKiv(kKivID); }, nullptr);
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

// The seasons follow the stored value even while the session is paused: with the menu open
// (the sensor put down) the value is set past each mark, and the snow, water and skies turn.
class SessionSeasonsTest : public PlayStage {};

TEST_F(SessionSeasonsTest, TheSeasonsTurnWhilePaused) {
    play("SessionScene");
    auto* scene = layer<SessionScene>();
    ASSERT_NE(scene, nullptr);
    Corvane::KivSdk::kivGetBridge()->setHeld(false);
    ASSERT_TRUE(runUntil([&] { return scene->getPauseMenu()->getStatus() == PauseMenu::Open; }, 30));
    const float modelValue = KivDataManager::GetInstance()->GetCumulativeRelaxation();
    engine::Sprite* winter = scene->getSky(SessionScene::SEASON_WINTER);
    engine::Sprite* autumn = scene->getSky(SessionScene::SEASON_AUTUMN);
    engine::Sprite* summer = scene->getSky(SessionScene::SEASON_SUMMER);
    struct Mark {
        float value;
        bool snowStopped, waterStarted;
        uint8_t winter, autumn;
        bool winterShown, autumnShown, summerShown;
    };
    const Mark marks[] = {
        {3.0f, false, false, 255, 255, true, false, false},  // "> 3", not ">= 3"
        {3.5f, true, false, 255, 255, true, false, false},
        {4.5f, true, true, 0, 255, false, true, false},
        {8.5f, true, true, 0, 0, false, false, true},
    };
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.value);
        scene->setCumulativeRelaxationForTest(m.value);
        stage->step(2.5f);  // the skies fade over 2 s
        ASSERT_EQ(scene->getPauseMenu()->getStatus(), PauseMenu::Open) << "still paused";
        EXPECT_EQ(scene->isSnowStopped(), m.snowStopped);
        EXPECT_EQ(scene->isWaterStarted(), m.waterStarted);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(scene->getWater(i)->isActive(), m.waterStarted) << "water " << i;
        EXPECT_EQ(winter->getOpacity(), m.winter);
        EXPECT_EQ(autumn->getOpacity(), m.autumn);
        // Only the skies that can show are drawn.
        EXPECT_EQ(winter->isVisible(), m.winterShown);
        EXPECT_EQ(autumn->isVisible(), m.autumnShown);
        EXPECT_EQ(summer->isVisible(), m.summerShown);
        EXPECT_FLOAT_EQ(KivDataManager::GetInstance()->GetCumulativeRelaxation(), modelValue) << "the model waits";
    }
}

// The level keeps the screen's height at c = 768 / 1200; on a wider screen a black bar each side
// covers what the 1600-wide level leaves, and together they fill the width.
struct BuiltInScreen {
    engine::Size frame;
    float bar;  // in design units; 0: none
};

class SessionLetterboxTest : public PlayStage, public ::testing::WithParamInterface<BuiltInScreen> {
protected:
    engine::testing::StageOptions stageOptions() const override {
        engine::testing::StageOptions o;
        o.frameSize = GetParam().frame;
        return o;
    }
};

TEST_P(SessionLetterboxTest, BarsCoverWhatTheLevelLeaves) {
    play("SessionScene");
    auto* scene = layer<SessionScene>();
    ASSERT_NE(scene, nullptr);
    const engine::Size screen = engine::Director::getInstance()->getVisibleSize();
    EXPECT_FLOAT_EQ(scene->getRoot()->getScale(), 768.0f / 1200.0f);
    const float shown = SessionScene::LEVEL_WIDTH * scene->getRoot()->getScale();
    std::vector<engine::Rect> bars;
    for (engine::Node* child : scene->getChildren()) {
        if (child->getLocalZOrder() == 10 && dynamic_cast<engine::Sprite*>(child)) bars.push_back(child->getBoundingBox());
    }
    if (GetParam().bar == 0) {
        EXPECT_TRUE(bars.empty());
        return;
    }
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_NEAR(bars[0].getMinX(), 0, 0.01f);
    EXPECT_NEAR(bars[1].getMaxX(), screen.width, 0.01f);
    for (const engine::Rect& bar : bars) {
        EXPECT_NEAR(bar.size.width, GetParam().bar, 0.01f);
        EXPECT_NEAR(bar.getMinY(), 0, 0.01f);
        EXPECT_NEAR(bar.getMaxY(), screen.height, 0.01f);
    }
    EXPECT_NEAR(2 * GetParam().bar + shown, screen.width, 0.01f) << "level and bars fill the width";
}

INSTANTIATE_TEST_SUITE_P(Screens, SessionLetterboxTest,
                         ::testing::Values(BuiltInScreen{{1024, 768}, 0},
                                           // 1363.2 units wide: (1363.2 - 1024) / 2 each side
                                           BuiltInScreen{{1136, 640}, 169.6f},
                                           // 16:9, 1365.33 units wide
                                           BuiltInScreen{{1920, 1080}, (768.0f * 1920 / 1080 - 1024) / 2}));

INSTANTIATE_TEST_SUITE_P(Levels, WholeSessionTest,
                         ::testing::Values(Level{"SessionScene", "SessionScene"},
                                           Level{"mountain", "NewLevelsSessionScene"},
                                           Level{"seaside", "NewLevelsSessionScene"}),
                         [](const ::testing::TestParamInfo<Level>& param) {
                             return std::string(param.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Levels, LostSensorTest,
                         ::testing::Values(Level{"SessionScene", "SessionScene"}, Level{"mountain", "NewLevelsSessionScene"}),
                         [](const ::testing::TestParamInfo<Level>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
