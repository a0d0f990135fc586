/*
 * Runs the saved-sensor scene against simulated sensors and checks where it leads: on to the next
 * scene, to the failed or pairing screen, or into the wizard. A case prepares the sensor settings
 * and calls open, which starts the bridge, registers sensor 1 if asked and runs the scene; waitFor
 * then steps frames until the scene reacts. Results are read from the running scene's name, the
 * visible screen, the registered list, the model and the facade's suspend flag. The layer pointer
 * leads into the scene opened last, so it is used only while that scene runs.
 */
#include "ConnectionStage.h"
#include "connection/SavedKiv.h"
#include "connection/ui/ConnectToSavedKivScene.h"
#include "connection/ui/KivConnectionScene.h"

#include <engine/app/Director.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>

#include <gtest/gtest.h>

namespace {

using Ids = std::vector<int>;

// The saved-sensor scene between a "previous" and a "next" scene, sensor 1 registered unless a
// case says otherwise.
class ConnectToSavedKivSceneTest : public ConnectionStage {
protected:
    // An empty scene that carries nothing but a name, so that running() can tell which way out was
    // taken.
    static Scenes::Factory marker(const std::string& name) {
        return [name] {
            auto* scene = engine::Scene::create();
            scene->setName(name);
            return scene;
        };
    }
    void open(Corvane::SimulatedKivBridgeSettings settings, bool registeredFirst = true) {
        startSensors(settings);
        if (registeredFirst) facade()->registerKiv(1);
        auto* scene = ConnectToSavedKivScene::createScene(marker("previous"), marker("next"), false);
        layer = dynamic_cast<ConnectToSavedKivScene*>(scene->getChildren().at(0));
        stage->run(scene);
    }
    // With no scene running this gives an empty string, so a comparison fails or a wait goes on
    // instead of following a null pointer.
    static std::string running() {
        engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
        return scene == nullptr ? "" : scene->getName();
    }
    bool shows(ConnectToSavedKivScene::Screen screen) {
        return waitFor([&] { return layer->getScreen(screen)->isVisible(); });
    }
    // Looks only at the direct children of the screen and matches the title in the current
    // language. A failed ASSERT or FAIL leaves this helper alone; the calling case carries on
    // after it.
    void tap(ConnectToSavedKivScene::Screen screen, const char* key) {
        for (engine::Node* child : layer->getScreen(screen)->getChildren()) {
            auto* b = dynamic_cast<engine::ui::Button*>(child);
            if (b != nullptr && b->getTitleText() == text(key)) {
                ASSERT_TRUE(stage->tap(b));
                stage->stepFrames(1);
                return;
            }
        }
        FAIL() << "no button " << key;
    }
    ConnectToSavedKivScene* layer = nullptr;
};

// Found: the next scene comes a second (60 frames) after the connect, not before.
TEST_F(ConnectToSavedKivSceneTest, TheSavedSensorFoundGoesOnASecondLater) {
    open(quick({sensor(1)}));
    EXPECT_FALSE(facade()->isSuspendEnabled());
    // An id in the model marks the connect, from which the second is counted.
    ASSERT_TRUE(waitFor([] { return !modelIds().empty(); }));
    // 50 frames leave a margin of 10 before the 60th, for frames that passed between the connect
    // and the end of the wait.
    stage->stepFrames(50);
    EXPECT_NE(running(), "next");
    ASSERT_TRUE(waitFor([] { return running() == "next"; }, 2.0));
    EXPECT_EQ(registered(), Ids{1});
    EXPECT_EQ(SavedKiv::storedKivID(), 1) << "\"kivid\" follows the registered sensor";
    EXPECT_EQ(modelIds(), Ids{1});
    EXPECT_TRUE(facade()->isSuspendEnabled());
}

// Not found (it fails, or drops during the second): the failed screen, and no switch later.
TEST_F(ConnectToSavedKivSceneTest, TheSavedSensorNotFoundShowsTheFailedScreenAndStays) {
    auto dropping = sensor(1);
    dropping.disconnectAfterMs = 0;
    auto failing = sensor(1);
    failing.failsToConnect = true;
    for (const auto& one : {failing, dropping}) {
        SCOPED_TRACE(one.failsToConnect ? "fails" : "drops during the second");
        open(quick({one}));
        ASSERT_TRUE(shows(ConnectToSavedKivScene::ConnectionFailed));
        // 1.5 seconds is past the one-second delay, so a switch still pending would have happened
        // by now.
        stage->step(1.5f);
        EXPECT_EQ(running(), "ConnectToSavedKivScene") << "the switch is cancelled";
        // The second sensor needs a fresh stage, bridge and facade. The SetUp after the last pass
        // leaves a live fixture for the TearDown that the framework runs itself.
        TearDown();
        SetUp();
    }
}

// Found after a retry: with Bluetooth off the connect is refused on the spot (no event comes) and
// the failed screen shows; Bluetooth on, its Connect button reconnects and play follows.
TEST_F(ConnectToSavedKivSceneTest, TheSavedSensorFoundAfterARetry) {
    auto settings = quick({sensor(1)});
    settings.bluetoothOn = false;
    open(settings);
    ASSERT_TRUE(shows(ConnectToSavedKivScene::ConnectionFailed));
    // Bluetooth is switched on the running bridge: changing `settings` now would do nothing, since
    // open and the bridge factory took copies.
    Corvane::KivInputHook::of(Corvane::KivSdk::kivGetBridge())->setBluetoothOn(true);
    tap(ConnectToSavedKivScene::ConnectionFailed, "KIV_CONN_CONNECT");
    EXPECT_TRUE(layer->getScreen(ConnectToSavedKivScene::Connecting)->isVisible());
    ASSERT_TRUE(waitFor([] { return running() == "next"; }, 3.0));
    EXPECT_EQ(registered(), Ids{1});
    EXPECT_EQ(modelIds(), Ids{1});
    EXPECT_TRUE(facade()->isSuspendEnabled());
}

// With nothing registered there is no sensor to look for, so no tap is needed. The wizard is
// recognised by the type of its scene's first child.
TEST_F(ConnectToSavedKivSceneTest, NoSavedSensorGoesStraightToTheWizard) {
    open(quick({sensor(1)}), false);
    ASSERT_TRUE(waitFor([] {
        auto* scene = engine::Director::getInstance()->getRunningScene();
        return scene != nullptr && !scene->getChildren().empty() &&
               dynamic_cast<KivConnectionScene*>(scene->getChildren().at(0)) != nullptr;
    }));
    EXPECT_FALSE(facade()->isSuspendEnabled()) << "the wizard has the flag now";
}

// Pairing needed: "Set up" opens the wizard with the same previous and next scenes, and the
// sensor set up there is the one saved.
TEST_F(ConnectToSavedKivSceneTest, PairingNeededSetUpOpensTheWizardWithTheSameScenes) {
    auto needsPairing = sensor(1);
    needsPairing.needsPairing = true;
    open(quick({needsPairing}));
    ASSERT_TRUE(shows(ConnectToSavedKivScene::PairingNeeded));
    tap(ConnectToSavedKivScene::PairingNeeded, "KIV_CONN_SET_UP");
    KivConnectionScene* wizard = nullptr;
    // The pointer is looked up again at every poll, so it ends on the scene that really runs and
    // stays null while the old one is still there.
    ASSERT_TRUE(waitFor([&] {
        auto* scene = engine::Director::getInstance()->getRunningScene();
        wizard = scene == nullptr || scene->getChildren().empty() ? nullptr
                                                                  : dynamic_cast<KivConnectionScene*>(scene->getChildren().at(0));
        return wizard != nullptr;
    }));
    EXPECT_FALSE(facade()->isSuspendEnabled());
    wizard->kivDiscovery();
    ASSERT_TRUE(waitFor([&] { return wizard->getShownScreen() == KivConnectionScene::ConnectionComplete; }));
    EXPECT_EQ(modelIds(), Ids{1}) << "with the flag off in the wizard, the chosen sensor enters the model";
    wizard->loadNextScene();
    ASSERT_TRUE(waitFor([] { return running() == "next"; }));
    EXPECT_EQ(SavedKiv::storedKivID(), 1);
    EXPECT_TRUE(facade()->isSuspendEnabled());
}

}  // namespace
