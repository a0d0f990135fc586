#include "RecordingAudioPlayer.h"
#include "ShellSceneStage.h"

#include "cloud/ui/BusyBox.h"
#include "shell/ui/MainMenuScene.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/ui/Text.h>

#include <gmock/gmock.h>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class MainMenuSceneTest : public ShellSceneStage {
protected:
    MainMenuScene* menu() const {
        return running() && !running()->getChildren().empty()
                   ? dynamic_cast<MainMenuScene*>(running()->getChildren().front())
                   : nullptr;
    }
    // The text of the popup shown now, or "".
    std::string popupText() const {
        for (engine::Node* node : stage->findAll([](const engine::Node* n) { return dynamic_cast<const ZindlePopup*>(n); })) {
            if (!node->isVisible()) continue;
            for (engine::Node* child : node->getChildren()) {
                if (auto* label = dynamic_cast<engine::Label*>(child)) return label->getString();
            }
        }
        return "";
    }
    std::string boxText() const {
        Medable::MessageBox* box = messageBox();
        return box && box->getMessageLabel() ? box->getMessageLabel()->getShownText() : "";
    }
};

TEST_F(MainMenuSceneTest, EnteringLogsItsEventAndSilencesTheMusicByTheSetting) {
    struct Case {
        const char* audioEnabled;
        const char* volume;
    };
    for (const Case& c : {Case{"1", "volume 1"}, Case{"0", "volume 0"}, Case{"", "volume 1"}}) {
        SCOPED_TRACE(c.audioEnabled);
        RecordedAudio audio;
        AppUtils::setLocalSetting("AudioEnabled", c.audioEnabled);
        show(Scenes::mainMenu());
        EXPECT_EQ(sceneName(), "MainMenuScene");
        EXPECT_THAT(audio.names(), ElementsAre("stopHard", "cleanup", c.volume));
    }
    EXPECT_THAT(analyticsEvents(), ElementsAre("MainMenu Scene", "MainMenu Scene", "MainMenu Scene"));
}

TEST_F(MainMenuSceneTest, NewSessionGoesWhereTheSensorStateLeads) {
    struct Case {
        bool bluetooth;
        int registered;
        int id;
        bool connected;
        const char* expected;
        const char* what;
    };
    const std::vector<Case> cases = {
        {false, 1, 42, true, "MainMenuScene", "Bluetooth off"},
        {true, 0, -1, false, "KivConnectionScene", "no sensor registered"},
        {true, 1, -1, false, "KivConnectionScene", "a registered sensor without an id"},
        {true, 1, 42, true, "LevelSelectionScene", "the saved sensor connected"},
        {true, 1, 42, false, "ConnectToSavedKivScene", "the saved sensor not connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppUtils::setLocalSetting("kivid", "7");
        show(Scenes::mainMenu());
        bridge().bluetooth = c.bluetooth;
        bridge().registered = c.registered;
        bridge().registeredId = c.id;
        bridge().connected = c.connected;
        ASSERT_TRUE(stage->tap(stage->findByName("newSession")));
        stage->stepFrames(2);
        EXPECT_EQ(sceneName(), c.expected);
        if (!c.bluetooth) {
            EXPECT_EQ(popupText(), text("APP_ENABLE_BLUETOOTH"));
        }
        // The saved id follows the registered sensor, so a session hears that sensor.
        if (c.id == 42 && c.bluetooth) {
            EXPECT_EQ(AppUtils::getLocalSetting("kivid"), "42");
        }
        if (c.id == -1) {
            EXPECT_EQ(AppUtils::getLocalSetting("kivid"), "7");
        }
    }
}

TEST_F(MainMenuSceneTest, StatisticsWithoutSessionsShowsAPopupInstead) {
    show(Scenes::mainMenu());
    ASSERT_TRUE(stage->tap(stage->findByName("statistics")));
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "MainMenuScene");
    EXPECT_EQ(popupText(), text("APP_NO_SESSIONS"));
}

TEST_F(MainMenuSceneTest, MyKivChecksTheInternetFirst) {
    account().setOffline(true);
    show(Scenes::mainMenu());
    ASSERT_TRUE(stage->tap(stage->findByName("myKiv")));
    stage->stepFrames(2);
    EXPECT_EQ(popupText(), text("APP_NO_INTER_MY_KIV"));
    EXPECT_EQ(menu()->getBusyBox(), nullptr);

    account().setOffline(false);
    show(Scenes::mainMenu());
    ASSERT_TRUE(stage->tap(stage->findByName("myKiv")));
    // Up from the tap until the check's answer.
    ASSERT_NE(menu()->getBusyBox(), nullptr);
    EXPECT_TRUE(menu()->isListening());
    // Nothing answers on the configured port: the check fails, the busy box goes, the box says so.
    ASSERT_TRUE(stepUntil([&] { return !boxText().empty(); }));
    EXPECT_EQ(menu()->getBusyBox(), nullptr);
    EXPECT_EQ(boxText(), text("MEDABLE_PROMPT_WEBVIEW_LOAD_FAILED"));
    EXPECT_EQ(sceneName(), "MainMenuScene");

    Medable::IMedableListener::MedableResponseObject answer;
    answer.type = Medable::IMedableListener::CallbackInternetCheck;
    answer.success = true;
    menu()->onMedableResponse(answer);
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "WebviewScene");
}

TEST_F(MainMenuSceneTest, AnOfflinePlayerIsSignedInQuietlyAndComesOnline) {
    account().setOffline(true);
    show(Scenes::mainMenu());
    ASSERT_TRUE(menu()->isListening());
    Medable::IMedableListener::MedableResponseObject answer;
    answer.type = Medable::IMedableListener::CallbackLogin;
    answer.success = false;
    menu()->onMedableResponse(answer);
    EXPECT_TRUE(account().getIsOffline());
    EXPECT_EQ(messageBox(), nullptr);  // a failed quiet sign-in shows nothing
    answer.success = true;
    menu()->onMedableResponse(answer);
    EXPECT_FALSE(account().getIsOffline());
}

TEST_F(MainMenuSceneTest, ItsLayoutIsCleanInEachLanguageAndAtEachAspect) {
    for (const engine::Size frame : {engine::Size(1024, 768), engine::Size(1792, 768)}) {
        engine::testing::StageOptions stageOptions;
        stageOptions.frameSize = frame;
        startStage(stageOptions);
        for (const char* language : {"en_GB", "fr_FR", "de_DE"}) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(static_cast<int>(frame.width)));
            useLanguage(language);
            show(Scenes::mainMenu());
            expectCleanLayout(running(), std::string("main menu, ") + language);
            bridge().bluetooth = false;
            ASSERT_TRUE(stage->tap(stage->findByName("newSession")));
            stage->stepFrames(2);
            expectCleanLayout(running(), std::string("Bluetooth popup, ") + language);
            bridge().bluetooth = true;
        }
    }
}

}  // namespace
