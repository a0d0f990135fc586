/*
 * Checks the main menu: where its buttons lead, what it says when a way is closed, and how it
 * looks in three languages and two window shapes. The first fixture works with a bridge whose
 * state the tests set directly, which makes each sensor situation a single assignment. The second
 * replaces that bridge with simulated sensors that answer over time and plays a whole set-up
 * through taps and keys. Its steps therefore wait for a condition instead of counting frames. Both
 * find the current screen as the first child of the running scene, so a pointer to a screen is
 * good only until the scene changes.
 */
#include "RecordingAudioPlayer.h"
#include "ShellSceneStage.h"

#include "cloud/ui/BusyBox.h"
#include "connection/ui/DevicesScene.h"
#include "connection/ui/KivChooser.h"
#include "connection/ui/KivConnectionScene.h"
#include "connection/ui/KivNamePopup.h"
#include "connection/ui/KivWidget.h"
#include "core/KivDataManager.h"
#include "platform/kiv/SimulatedKivBridge.h"
#include "shell/app/KivKeyboard.h"
#include "shell/ui/MainMenuScene.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/scene/Sprite.h>
#include <engine/ui/EditBox.h>
#include <engine/ui/Text.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class MainMenuSceneTest : public ShellSceneStage {
protected:
    // Gives nullptr when another scene is running, because the cast then fails. It looks the menu
    // up anew each time, so it stays right after `show` has replaced the scene.
    MainMenuScene* menu() const {
        return running() && !running()->getChildren().empty()
                   ? dynamic_cast<MainMenuScene*>(running()->getChildren().front())
                   : nullptr;
    }
    // The text of the popup shown now, or "".
    std::string popupText() const {
        // Popups can remain in the tree while hidden, so only a visible one counts. Its message is
        // taken to be the first label among its direct children.
        for (engine::Node* node : stage->findAll([](const engine::Node* n) { return dynamic_cast<const ZindlePopup*>(n); })) {
            if (!node->isVisible()) continue;
            for (engine::Node* child : node->getChildren()) {
                if (auto* label = dynamic_cast<engine::Label*>(child)) return label->getString();
            }
        }
        return "";
    }
    std::string boxText() const {
        // An empty result covers both no box and a box without a label, so the tests can wait for
        // the text to become non-empty.
        Medable::MessageBox* box = messageBox();
        return box && box->getMessageLabel() ? box->getMessageLabel()->getShownText() : "";
    }
};

// The third case is a setting that was never chosen: an empty value must leave the music on, just
// like "1".
TEST_F(MainMenuSceneTest, EnteringLogsItsEventAndSilencesTheMusicByTheSetting) {
    struct Case {
        const char* audioEnabled;
        const char* volume;
    };
    for (const Case& c : {Case{"1", "volume 1"}, Case{"0", "volume 0"}, Case{"", "volume 1"}}) {
        SCOPED_TRACE(c.audioEnabled);
        // Created anew for each case, so the exact list of calls holds only what this one entry
        // caused.
        RecordedAudio audio;
        // Stored before the scene is shown, since the menu applies the setting on entering.
        AppUtils::setLocalSetting("AudioEnabled", c.audioEnabled);
        show(Scenes::mainMenu());
        EXPECT_EQ(sceneName(), "MainMenuScene");
        EXPECT_THAT(audio.names(), ElementsAre("stopHard", "cleanup", c.volume));
    }
    // Three entries, three events: the list is compared as a whole, so an event logged twice would
    // fail as well.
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
    // The first case has a registered and connected sensor and still stays on the menu, which
    // shows that Bluetooth is asked about before anything else. The third has a registered sensor
    // but the id -1, and must be treated as if there were none.
    const std::vector<Case> cases = {
        {false, 1, 42, true, "MainMenuScene", "Bluetooth off"},
        {true, 0, -1, false, "KivConnectionScene", "no sensor registered"},
        {true, 1, -1, false, "KivConnectionScene", "a registered sensor without an id"},
        {true, 1, 42, true, "LevelSelectionScene", "the saved sensor connected"},
        {true, 1, 42, false, "ConnectToSavedKivScene", "the saved sensor not connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An id that no case uses as its sensor, so it is visible afterwards whether the menu
        // replaced the saved value or left it.
        AppUtils::setLocalSetting("kivid", "7");
        show(Scenes::mainMenu());
        // The bridge is changed after the menu is shown, so the tap has to read the current state
        // and not one remembered from entering.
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
        // Without a usable id the old value must survive: writing -1 over it would lose the saved
        // sensor.
        if (c.id == -1) {
            EXPECT_EQ(AppUtils::getLocalSetting("kivid"), "7");
        }
    }
}

// The fixture stores no session here, so the statistics would have nothing to show and the menu
// stays in place.
TEST_F(MainMenuSceneTest, StatisticsWithoutSessionsShowsAPopupInstead) {
    show(Scenes::mainMenu());
    ASSERT_TRUE(stage->tap(stage->findByName("statistics")));
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "MainMenuScene");
    EXPECT_EQ(popupText(), text("APP_NO_SESSIONS"));
}

TEST_F(MainMenuSceneTest, MyKivChecksTheInternetFirst) {
    // In offline mode the answer is known beforehand, so the popup comes at once and no check is
    // started. The missing busy box is the sign of that.
    account().setOffline(true);
    show(Scenes::mainMenu());
    ASSERT_TRUE(stage->tap(stage->findByName("myKiv")));
    stage->stepFrames(2);
    EXPECT_EQ(popupText(), text("APP_NO_INTER_MY_KIV"));
    EXPECT_EQ(menu()->getBusyBox(), nullptr);

    // Shown again to get a menu without the first popup, which would otherwise cover the buttons.
    account().setOffline(false);
    show(Scenes::mainMenu());
    ASSERT_TRUE(stage->tap(stage->findByName("myKiv")));
    // Up from the tap until the check's answer.
    ASSERT_NE(menu()->getBusyBox(), nullptr);
    // The answer arrives through the listener, so the menu has to be registered by the time the
    // check is under way.
    EXPECT_TRUE(menu()->isListening());
    // Nothing answers on the configured port: the check fails, the busy box goes, the box says so.
    ASSERT_TRUE(stepUntil([&] { return !boxText().empty(); }));
    EXPECT_EQ(menu()->getBusyBox(), nullptr);
    EXPECT_EQ(boxText(), text("MEDABLE_PROMPT_WEBVIEW_LOAD_FAILED"));
    EXPECT_EQ(sceneName(), "MainMenuScene");

    // A good answer is handed to the menu directly, since no server is there to give one. It takes
    // the same way in as a real answer would.
    Medable::IMedableListener::MedableResponseObject answer;
    answer.type = Medable::IMedableListener::CallbackInternetCheck;
    answer.success = true;
    menu()->onMedableResponse(answer);
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "WebviewScene");
}

// The sign-in's answer is passed in by hand, first as a failure and then as a success, to the same
// menu.
TEST_F(MainMenuSceneTest, AnOfflinePlayerIsSignedInQuietlyAndComesOnline) {
    account().setOffline(true);
    show(Scenes::mainMenu());
    ASSERT_TRUE(menu()->isListening());
    Medable::IMedableListener::MedableResponseObject answer;
    answer.type = Medable::IMedableListener::CallbackLogin;
    answer.success = false;
    menu()->onMedableResponse(answer);
    // A failure must leave the offline state as it was, so that a later success can still lift it.
    EXPECT_TRUE(account().getIsOffline());
    EXPECT_EQ(messageBox(), nullptr);  // a failed quiet sign-in shows nothing
    answer.success = true;
    menu()->onMedableResponse(answer);
    EXPECT_FALSE(account().getIsOffline());
}

TEST_F(MainMenuSceneTest, ItsLayoutIsCleanInEachLanguageAndAtEachAspect) {
    // The two sizes share a height and differ in width, from 4:3 to 7:3, so the layout is tried at
    // both a narrow and a wide shape.
    for (const engine::Size frame : {engine::Size(1024, 768), engine::Size(1792, 768)}) {
        engine::testing::StageOptions stageOptions;
        stageOptions.frameSize = frame;
        // The frame size is fixed when a stage starts, so each size needs a stage of its own. The
        // languages can then share it.
        startStage(screenshots::withView(stageOptions));
        for (const char* language : {"en_GB", "fr_FR", "de_DE"}) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(static_cast<int>(frame.width)));
            // Chosen before the scene is built, because the captions are made from the language in
            // force at that moment.
            useLanguage(language);
            show(Scenes::mainMenu());
            snapshot("main-menu-" + std::string(language) + "-" + std::to_string(int(frame.width)));
            expectCleanLayout(running(), std::string("main menu, ") + language);
            // The bar's captions end before the next icon, and the two round icons at the top
            // stand apart.
            expectApart({"devices", "myKiv", "statistics"}, MainMenuScene::BAR_LABEL_GAP, std::string("bottom bar, ") + language);
            // The gap is measured against the icon's own width, a fifth of it, so the rule holds
            // at whatever size the icons are drawn.
            expectApart({"options", "help"}, 0.2f * stage->findByName("help")->getContentSize().width,
                        std::string("top icons, ") + language);
            // Switching Bluetooth off is the shortest way to a popup with a long text over the
            // menu. It is switched back on below, so the next language starts from the same state.
            bridge().bluetooth = false;
            ASSERT_TRUE(stage->tap(stage->findByName("newSession")));
            stage->stepFrames(2);
            snapshot("bluetooth-popup-" + std::string(language) + "-" + std::to_string(int(frame.width)));
            expectCleanLayout(running(), std::string("Bluetooth popup, ") + language);
            bridge().bluetooth = true;
        }
    }
}

}  // namespace

namespace {

// The game's own sensor system, simulated: two sensors on the table, the number keys in the
// player's hands, and the menu, the wizard and the devices screen reached only by taps and keys.
class MainMenuSensorSetUpTest : public MainMenuSceneTest {
protected:
    void SetUp() override {
        MainMenuSceneTest::SetUp();
        // A fatal check in the base setup only leaves that function, not this one. Without this
        // line the setup would go on with a stage that may not exist.
        if (HasFatalFailure()) return;
        // The base setup has already created an interface on its own bridge. The listener is
        // detached first, then the interface is released, so the next `getInstance` builds a new
        // one from the factory set below.
        KivInterface::getInstance()->removeEventListener(KivListener::GetInstance());
        KivInterface::releaseInstance();
        engine::MainThreadQueue::getInstance().clear();
        Corvane::SimulatedKivBridgeSettings settings;
        for (int id : {1, 2}) {
            Corvane::SimulatedKivSensor sensor;
            sensor.kivID = id;
            // Name and battery differ between the sensors, so a screen showing the wrong one is
            // noticed: 64 % can only be the second.
            sensor.name = id == 1 ? "Kiv Blue" : "Kiv Green";
            sensor.battery = id == 1 ? 90 : 64;
            settings.sensors.push_back(sensor);
        }
        // Short intervals in milliseconds keep the waits brief. The values are still above zero,
        // so answers arrive later than the calls that asked for them.
        settings.outputIntervalMs = 20;
        settings.discoveryIntervalMs = 5;
        settings.connectDelayMs = 5;
        Corvane::KivSdk::setBridgeFactory([settings] { return std::make_unique<Corvane::SimulatedKivBridge>(settings); });
        KivInterface::getInstance(KivListener::GetInstance());
        KivKeyboard::install();
    }
    void TearDown() override {
        // Runs from the outside in: the keys, then the stage with its scenes, then the listener
        // and its data. The factory is cleared last, because the base teardown comes before it and
        // may still use the interface.
        KivKeyboard::uninstall();
        stage.reset();
        KivInterface::getInstance()->removeEventListener(KivListener::GetInstance());
        KivDataManager::ReleaseInstance();
        MainMenuSceneTest::TearDown();
        Corvane::KivSdk::setBridgeFactory({});
    }

    static Corvane::SimulatedKivBridge* sensors() {
        // Asked for anew at each call instead of being kept. The cast gives nullptr when the
        // bridge in use is not a simulated one.
        return dynamic_cast<Corvane::SimulatedKivBridge*>(Corvane::KivSdk::kivGetBridge());
    }
    // Frames, with the sensors' thread given a moment between them, until `done`; false after 10 s.
    bool waitFor(const std::function<bool()>& done) {
        // Uses the steady clock, so a change of the system time can't shorten or stretch the
        // limit. The condition is tested before the first frame, so a state already reached costs
        // nothing.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            stage->stepFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    // Gives nullptr when the running scene's first child is of another type, which is how the
    // tests below wait for a screen to arrive.
    template <class Layer>
    Layer* layer() const {
        return running() && !running()->getChildren().empty() ? dynamic_cast<Layer*>(running()->getChildren().front())
                                                              : nullptr;
    }
    // Taps the shown button with the text of `key` under `root`.
    void tapButton(const engine::Node* root, const char* key) {
        engine::Node* found = nullptr;
        // The caption alone is not enough: a button must also be shown and lie under `root`, or
        // one on a hidden screen could be picked. When several fit, the last one found is tapped.
        for (engine::Node* node : stage->findAll([&](const engine::Node* n) {
                 auto* b = dynamic_cast<const engine::ui::Button*>(n);
                 return b && b->getTitleText() == text(key) && layout_check::isShown(n) && layout_check::isAncestor(root, n);
             })) {
            found = node;
        }
        // A failed check here ends only this helper, and the calling test goes on. The scene's
        // name is in the message because later failures may only be consequences.
        ASSERT_NE(found, nullptr) << key << " on " << sceneName();
        ASSERT_TRUE(stage->tap(found)) << key;
        stage->stepFrames(2);
    }
    void tapOnWizard(const char* key) {
        auto* wizard = layer<KivConnectionScene>();
        ASSERT_NE(wizard, nullptr) << sceneName();
        // The search is limited to the screen shown now, since captions repeat: KIV_CONN_NEXT is
        // used on the screen after the search and again on the last one.
        tapButton(wizard->getScreen(wizard->getShownScreen()), key);
    }
    // Looks the wizard up on each try, so it can also be called while the scene is still changing,
    // when no wizard is there yet.
    bool wizardShows(KivConnectionScene::Screen screen) {
        return waitFor([&] {
            auto* wizard = layer<KivConnectionScene>();
            return wizard && wizard->getShownScreen() == screen;
        });
    }
};

// The whole way in one test: menu, devices screen without a sensor, wizard, back to the devices
// screen with sensor 2, and renaming it there. Each part needs the state the one before left
// behind.
TEST_F(MainMenuSensorSetUpTest, APlayerConnectsTheSensorTheyHoldAndRenamesItOnTheDevicesScreen) {
    show(Scenes::mainMenu());
    ASSERT_TRUE(stage->tap(stage->findByName("devices")));
    ASSERT_TRUE(waitFor([&] { return layer<DevicesScene>() != nullptr; })) << sceneName();
    // No sensor has been registered yet, so the devices screen shows the layer that offers to add
    // one.
    tapButton(layer<DevicesScene>()->getLayer(DevicesScene::NoKiv), "APP_NEW_KIV");
    ASSERT_TRUE(waitFor([&] { return layer<KivConnectionScene>() != nullptr; })) << sceneName();

    tapOnWizard("KIV_CONN_START");
    ASSERT_TRUE(wizardShows(KivConnectionScene::MultipleKivsFound));
    tapOnWizard("KIV_CONN_NEXT");
    ASSERT_TRUE(wizardShows(KivConnectionScene::SelectConnectedKiv));
    // The player picks up the second sensor and keeps it in hand.
    stage->pressKey(engine::keyForCharacter('2'));
    auto* wizard = layer<KivConnectionScene>();
    // The chooser starts with sensor 1 although sensor 2 is in hand. The player has to answer No
    // once before the right one is offered.
    ASSERT_EQ(wizard->getChooser()->getCurrentKivID(), 1);
    // Half a second passes before looking, so a light that came on wrongly would have had time to
    // show.
    stage->step(0.5f);
    EXPECT_EQ(wizard->getChooser()->getKivWidget(0)->getLight()->getOpacity(), 0) << "not the sensor in hand";
    tapOnWizard("KIV_CONN_NO");
    ASSERT_EQ(wizard->getChooser()->getCurrentKivID(), 2);
    // The tile's index is one less than the sensor's id here: widget 1 belongs to sensor 2. The
    // light needs the sensor's signal and a fade, so the test waits for full opacity.
    ASSERT_TRUE(waitFor([&] { return wizard->getChooser()->getKivWidget(1)->getLight()->getOpacity() == 255; }))
        << "the held sensor's tile lights up";
    tapOnWizard("KIV_CONN_YES");
    // Let go only after the answer, so the sensor is still held when the player confirms it.
    stage->releaseKey(engine::keyForCharacter('2'));
    ASSERT_TRUE(wizardShows(KivConnectionScene::ConnectionComplete));
    tapOnWizard("KIV_CONN_NEXT");

    ASSERT_TRUE(waitFor([&] { return layer<DevicesScene>() != nullptr; })) << sceneName();
    auto* devices = layer<DevicesScene>();
    EXPECT_EQ(AppUtils::getLocalSetting("kivid"), "2");
    // The connection is made in the background, so the layer is waited for and not expected at
    // once.
    ASSERT_TRUE(waitFor([&] { return devices->getLayer(DevicesScene::Connected)->isVisible(); }));
    EXPECT_EQ(devices->getShownKivID(), 2);
    ASSERT_TRUE(waitFor([&] { return devices->getBatteryLabel()->getString() == "64 %"; }))
        << devices->getBatteryLabel()->getString();

    tapButton(devices->getLayer(DevicesScene::Connected), "APP_RENAME");
    KivNamePopup* popup = devices->getNamePopup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->getSetName(), "Kiv Green");
    ASSERT_TRUE(stage->tap(popup->getField()));
    // "Kiv Green" has nine characters, so nine presses empty the field. One too few would leave a
    // "K" before the new name.
    for (size_t i = 0; i < std::string("Kiv Green").size(); ++i) {
        stage->pressKey(engine::KeyCode::Backspace);
        stage->releaseKey(engine::KeyCode::Backspace);
    }
    // Digits typed into the name hold no sensor.
    stage->type("Mine 2");
    // The name ends in 2, which is also the key that holds the second sensor. The text field has
    // the focus, so the digit must go into the name.
    stage->stepFrames(1);
    EXPECT_EQ(popup->getSetName(), "Mine 2");
    tapButton(popup, "APP_OK");
    EXPECT_FALSE(popup->isVisible());
    const auto journal = sensors()->journal();
    // The bridge's journal writes the call, the sensor's id and the new name in one line, so the
    // first 2 is the id and the last one part of the name.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "setName 2 Mine 2"), journal.end());
    std::string name;
    EXPECT_TRUE(waitFor([&] {
        // The name is read back from the interface, where it arrives some frames after it was
        // sent, so the question is repeated until the answer fits.
        KivInterface::getInstance()->getKivName(2, name);
        return name == "Mine 2";
    })) << name;
    // The battery of the renamed sensor stays shown and follows it.
    sensors()->setBattery(2, 41);
    // A value not used before, so the label can only show it if a new reading from this sensor
    // reached the screen after the renaming.
    EXPECT_TRUE(waitFor([&] { return devices->getBatteryLabel()->getString() == "41 %"; }))
        << devices->getBatteryLabel()->getString();
}

}  // namespace
