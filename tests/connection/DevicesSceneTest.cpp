/*
 * Takes the devices screen through its layers with simulated sensors and checks what the player
 * sees and what reaches the sensor. open starts the bridge, registers and connects sensor 1 unless
 * told otherwise, and only then runs the scene. The cases tap buttons by their text or call the
 * scene directly, then wait for the layer or text they expect. Effects behind the screen are read
 * from the bridge's journal, the stored id, the registered list and the model.
 */
#include "ConnectionStage.h"
#include "connection/SavedKiv.h"
#include "connection/ui/DevicesScene.h"
#include "connection/ui/KivConnectionScene.h"
#include "connection/ui/KivNamePopup.h"
#include "connection/ui/KivSprite.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>
#include <engine/ui/EditBox.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Ids = std::vector<int>;

// The devices screen with sensor 1 registered (and connected, unless a case says otherwise).
class DevicesSceneTest : public ConnectionStage {
protected:
    void open(Corvane::SimulatedKivBridgeSettings settings, bool connect = true, bool registerIt = true) {
        startSensors(settings);
        if (registerIt) facade()->registerKiv(1);
        if (connect) {
            facade()->connectKiv(1);
            // The connection is complete before the scene is built, so the scene starts with a
            // connected sensor and not halfway through connecting. If the wait fails, the ASSERT
            // leaves open before `devices` is set.
            ASSERT_TRUE(waitFor([] {
                bool on = false;
                facade()->isKivConnected(1, on);
                return on;
            }));
        }
        auto* s = DevicesScene::createScene();
        devices = dynamic_cast<DevicesScene*>(s->getChildren().at(0));
        stage->run(s);
    }
    // Answers from the bridge arrive some frames later, so the layer is polled. Where a case looks
    // at a layer without this wait, the scene has to switch on its own, without waiting for the
    // sensor.
    bool shows(DevicesScene::Layers layer) {
        return waitFor([&] { return devices->getLayer(layer)->isVisible(); });
    }
    // Hidden buttons are passed over, so a tap goes only to one the player could see. As in any
    // helper, a failed ASSERT or FAIL here does not end the calling case.
    void tapIn(engine::Node* parent, const char* key) {
        for (engine::Node* child : parent->getChildren()) {
            auto* b = dynamic_cast<engine::ui::Button*>(child);
            if (b != nullptr && b->isVisible() && b->getTitleText() == text(key)) {
                ASSERT_TRUE(stage->tap(b)) << key;
                stage->stepFrames(2);
                return;
            }
        }
        FAIL() << "no button " << key;
    }
    // Keeps the journal lines that begin with the call's name; an entry reads like "setName 1 Kiv
    // Red", the id and then the name.
    std::vector<std::string> setNames() const {
        std::vector<std::string> calls;
        for (const auto& line : bridge()->journal()) {
            if (line.rfind("setName", 0) == 0) calls.push_back(line);
        }
        return calls;
    }
    DevicesScene* devices = nullptr;
};

TEST_F(DevicesSceneTest, TheBatteryShowsItsPercentAndABarColouredByLevel) {
    auto s = sensor(1);
    s.battery = 15;
    s.version = "2.4.1";
    open(quick({s}));
    ASSERT_TRUE(shows(DevicesScene::Connected));
    ASSERT_TRUE(waitFor([&] { return devices->getBatteryLabel()->getString() == "15 %"; }));
    // The bar's scale is the level over 100, so 15 gives 0.15; its colour is the one for levels
    // below 20.
    EXPECT_FLOAT_EQ(devices->getBatteryBar()->getScaleX(), 0.15f);
    EXPECT_EQ(devices->getBatteryBar()->getColor(), engine::Color3B(227, 91, 91));
    ASSERT_TRUE(waitFor([&] { return devices->getVersionLabel()->getString() == "Version: 2.4.1"; }));
    EXPECT_FALSE(facade()->isSuspendEnabled());

    struct Row {
        int level;
        float scale;
        engine::Color3B colour;
        const char* why;
    };
    // 20 is the lowest level that is green. 130 tests the upper end, where the bar stops at full
    // length.
    const Row rows[] = {{20, 0.2f, {74, 166, 79}, "20 is green"},
                        {100, 1.0f, {74, 166, 79}, "full"},
                        {130, 1.0f, {74, 166, 79}, "more than full is full"}};
    for (const Row& row : rows) {
        bridge()->setBattery(1, row.level);
        // The text is not capped as the bar is: level 130 reads "130 %" over a bar at scale 1.0.
        const std::string shown = std::to_string(row.level) + " %";
        ASSERT_TRUE(waitFor([&] { return devices->getBatteryLabel()->getString() == shown; })) << row.why;
        // Only the label is waited for, so label and bar have to change together in one update.
        EXPECT_FLOAT_EQ(devices->getBatteryBar()->getScaleX(), row.scale) << row.why;
        EXPECT_EQ(devices->getBatteryBar()->getColor(), row.colour) << row.why;
    }
}

// Rename: the same name is refused without a word to the sensor; a new one is sent and the
// power-off prompt follows; a name the sensor cannot keep is refused in the dialog.
TEST_F(DevicesSceneTest, RenameRefusesTheSameNameAndSendsANewOne) {
    open(quick({sensor(1, "Kiv Blue")}));
    ASSERT_TRUE(shows(DevicesScene::Connected));
    tapIn(devices->getLayer(DevicesScene::Connected), "APP_RENAME");
    KivNamePopup* popup = devices->getNamePopup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->getSetName(), "Kiv Blue");
    popup->okPressed();
    ASSERT_NE(popup->getMessage(), nullptr);
    EXPECT_NE(stage->findByText(text("APP_NOT_UPDATE_KIV_NAME")), nullptr);
    EXPECT_TRUE(popup->isVisible()) << "the dialog stays open under the message";
    // The refusal happens in the dialog: no setName has reached the bridge.
    EXPECT_EQ(setNames(), std::vector<std::string>{});

    struct Row {
        const char* name;
        const char* message;
    };
    // The sensor gives back names of at most 16 bytes: a longer one could never be read again.
    const Row refused[] = {{"", "APP_KIV_NAME_EMPTY"},
                           {"Kiv Bläu", "APP_KIV_NAME_CHARACTERS"},
                           {"Kiv of the Garden", "APP_KIV_NAME_TOO_LONG"},
                           {"Kiv of the Gardens and the Lake", "APP_KIV_NAME_TOO_LONG"}};
    // "Kiv of the Garden" has 17 bytes, just one over the limit. "Kiv Bläu" has 9 in UTF-8, so its
    // length is fine and only the ä gets it refused.
    for (const Row& row : refused) {
        popup->getField()->setText(row.name);
        // A field that cut its text to 16 bytes would turn the 17-byte name into "Kiv of the
        // Garde", which would pass as valid and be sent.
        EXPECT_EQ(popup->getSetName(), row.name) << "the field cut the name before it could be refused";
        popup->okPressed();
        EXPECT_NE(stage->findByText(text(row.message)), nullptr) << row.name;
        EXPECT_TRUE(popup->isVisible());
    }
    EXPECT_EQ(setNames(), std::vector<std::string>{});

    popup->getField()->setText("Kiv Red");
    popup->okPressed();
    EXPECT_FALSE(popup->isVisible());
    // Checked with no frame in between, so okPressed itself has to send the name.
    EXPECT_EQ(setNames(), std::vector<std::string>{"setName 1 Kiv Red"});
    EXPECT_NE(stage->findByText(text("APP_CHANGE_NAME_POWER_OFF")), nullptr);
    std::string name;
    // The facade gives the new name only after the sensor's side has answered, hence the wait.
    ASSERT_TRUE(waitFor([&] {
        facade()->getKivName(1, name);
        return name == "Kiv Red";
    }));
}

// Delete: the no-sensor layer with no icon and an empty registered list; a late disconnect of
// the old id changes nothing.
TEST_F(DevicesSceneTest, DeleteLeavesTheNoSensorLayer) {
    open(quick({sensor(1)}));
    ASSERT_TRUE(shows(DevicesScene::Connected));
    // Stored by hand first, so that the 0 below shows that the delete cleared it.
    SavedKiv::storeKivID(1);
    devices->deleteOkCallback();
    EXPECT_EQ(SavedKiv::storedKivID(), 0) << "the saved sensor outlived its registration";
    EXPECT_TRUE(devices->getLayer(DevicesScene::NoKiv)->isVisible());
    EXPECT_FALSE(devices->getKivSprite()->isVisible());
    EXPECT_FALSE(devices->getTestLabel()->isVisible());
    EXPECT_EQ(registered(), Ids{});
    EXPECT_EQ(modelIds(), Ids{});
    // The event is handed straight to the scene, as if it had still been on its way during the
    // delete. The scene no longer shows sensor 1, so it must not switch to the Disconnected layer.
    devices->onKivDisconnect(1, 0);
    EXPECT_TRUE(devices->getLayer(DevicesScene::NoKiv)->isVisible());
    EXPECT_FALSE(devices->getLayer(DevicesScene::Disconnected)->isVisible());
}

TEST_F(DevicesSceneTest, DisconnectThenConnectAgainAndPowerOff) {
    open(quick({sensor(1)}));
    ASSERT_TRUE(shows(DevicesScene::Connected));
    tapIn(devices->getLayer(DevicesScene::Connected), "APP_DISCONNECT");
    ASSERT_TRUE(shows(DevicesScene::Disconnected));
    EXPECT_FALSE(devices->getKivSprite()->isConnected());
    tapIn(devices->getLayer(DevicesScene::Disconnected), "APP_CONNECT");
    // Looked at right after the tap: a wait for the bridge's answer would let the Connected layer
    // take its place.
    EXPECT_TRUE(devices->getLayer(DevicesScene::Connecting)->isVisible());
    ASSERT_TRUE(shows(DevicesScene::Connected));
    EXPECT_TRUE(devices->getKivSprite()->isConnected());
    tapIn(devices->getLayer(DevicesScene::Connected), "APP_POWER_OFF");
    // Power-off shows the Disconnected layer without waiting for an event from the sensor.
    EXPECT_TRUE(devices->getLayer(DevicesScene::Disconnected)->isVisible());
    EXPECT_TRUE(bridge()->isPoweredOff(1));
    // Switched off, it cannot connect: the failure popup says so.
    tapIn(devices->getLayer(DevicesScene::Disconnected), "APP_CONNECT");
    ASSERT_TRUE(waitFor([&] { return stage->findByText(text("APP_CONNECTION_FAILED")) != nullptr; }));
    EXPECT_TRUE(devices->getLayer(DevicesScene::Disconnected)->isVisible());
}

// The icon looks connected (green, lights on) only while the sensor answers: a saved sensor that
// is not connected, or one just disconnected, shows the pale not-connected icon with no light.
TEST_F(DevicesSceneTest, TheIconLooksConnectedOnlyWhileTheSensorIs) {
    // The two looks are told apart by opacity, and each test asks for both images and the lights,
    // so an icon caught halfway between them passes neither.
    const auto looksConnected = [this] {
        KivSprite* icon = devices->getKivSprite();
        return icon->getActiveImage()->getOpacity() == 255 && icon->getInactiveImage()->getOpacity() == 0 &&
               icon->getLightGroup()->getOpacity() == 255;
    };
    const auto looksNotConnected = [this] {
        KivSprite* icon = devices->getKivSprite();
        return icon->getActiveImage()->getOpacity() == 0 && icon->getInactiveImage()->getOpacity() == 255 &&
               icon->getLightGroup()->getOpacity() == 0;
    };
    open(quick({sensor(1)}), /*connect=*/false);
    ASSERT_TRUE(shows(DevicesScene::Disconnected));
    EXPECT_TRUE(looksNotConnected()) << "saved but not connected";

    tapIn(devices->getLayer(DevicesScene::Disconnected), "APP_CONNECT");
    ASSERT_TRUE(shows(DevicesScene::Connected));
    EXPECT_TRUE(looksConnected());

    tapIn(devices->getLayer(DevicesScene::Connected), "APP_DISCONNECT");
    ASSERT_TRUE(shows(DevicesScene::Disconnected));
    EXPECT_TRUE(looksNotConnected()) << "after a disconnect";
}

TEST_F(DevicesSceneTest, HoldingTheSensorLightsItsIcon) {
    auto s = quick({sensor(1)});
    // Set before open, because the bridge is built from a copy of these settings.
    s.held = false;
    open(s);
    ASSERT_TRUE(shows(DevicesScene::Connected));
    // Half a second of frames goes by first, so that the 0 is a level that lasts and not just the
    // one the icon starts with.
    stage->step(0.5f);
    EXPECT_EQ(devices->getKivSprite()->getLightLevel(), 0.0f);
    Corvane::KivInputHook::of(Corvane::KivSdk::kivGetBridge())->holdSavedSensor(true);
    // The light may take some frames to rise, so the case waits until it is at exactly full level.
    ASSERT_TRUE(waitFor([&] { return devices->getKivSprite()->getLightLevel() == 1.0f; }));
}

// "New sensor" needs Bluetooth; with it the wizard opens, and ends back on a devices screen
// showing the new sensor, which alone is saved and in the model.
TEST_F(DevicesSceneTest, NewSensorNeedsBluetoothAndEndsOnTheDevicesScreen) {
    auto settings = quick({sensor(1)});
    settings.bluetoothOn = false;
    // Neither connected nor registered, so the scene opens on the NoKiv layer, where the button
    // for a new sensor is.
    open(settings, false, false);
    ASSERT_TRUE(devices->getLayer(DevicesScene::NoKiv)->isVisible());
    tapIn(devices->getLayer(DevicesScene::NoKiv), "APP_NEW_KIV");
    EXPECT_NE(stage->findByText(text("APP_ENABLE_BLUETOOTH")), nullptr);
    Corvane::KivInputHook::of(Corvane::KivSdk::kivGetBridge())->setBluetoothOn(true);
    // Called directly this time and not through the button; with Bluetooth on, it leads to the
    // wizard.
    devices->goToKivConnectionScene();
    KivConnectionScene* wizard = nullptr;
    // Once the wizard runs, `devices` points into the scene that was left, so it is not used again
    // until it is looked up below.
    ASSERT_TRUE(waitFor([&] {
        auto* scene = engine::Director::getInstance()->getRunningScene();
        wizard = scene->getChildren().empty() ? nullptr : dynamic_cast<KivConnectionScene*>(scene->getChildren().at(0));
        return wizard != nullptr;
    }));
    EXPECT_FALSE(facade()->isSuspendEnabled());
    wizard->kivDiscovery();
    ASSERT_TRUE(waitFor([&] { return wizard->getShownScreen() == KivConnectionScene::ConnectionComplete; }));
    // The wizard ends in a new devices scene, not the one it was opened from, which is why the
    // pointer is fetched afresh.
    wizard->loadNextScene();
    ASSERT_TRUE(waitFor([&] {
        auto* scene = engine::Director::getInstance()->getRunningScene();
        devices = scene->getChildren().empty() ? nullptr : dynamic_cast<DevicesScene*>(scene->getChildren().at(0));
        return devices != nullptr;
    }));
    // The flag passes from one scene to the next. If the wizard, on leaving, turned it on after
    // the new devices scene had turned it off, this check would fail.
    EXPECT_FALSE(facade()->isSuspendEnabled()) << "the devices scene holds the flag after the wizard";
    EXPECT_EQ(devices->getShownKivID(), 1);
    EXPECT_TRUE(devices->getLayer(DevicesScene::Connected)->isVisible());
    EXPECT_EQ(SavedKiv::storedKivID(), 1);
    EXPECT_EQ(modelIds(), Ids{1});
}

}  // namespace
