/*
 * Checks that keys pressed at the window act on simulated sensors: numbers and Space hold a
 * sensor, and B switches Bluetooth. A key goes through the test stage to the installed keyboard
 * handler and from there to the bridge, where the tests read the outcome. The bridge factory must
 * be set before `KivInterface` is first asked for, because the bridge is created from it. While a
 * text field has the focus, the same keys must leave the sensors alone.
 */
#include "core/KivInterface.h"
#include "core/KivSdk.h"
#include "platform/kiv/SimulatedKivBridge.h"
#include "shell/app/KivKeyboard.h"

#include <engine/app/Director.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/TextInputTarget.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The methods can stay empty, because being registered as the text target is what matters here,
// not the text that arrives.
class TypingField : public engine::TextInputTarget {
public:
    void insertText(const std::string&) override {}
    void deleteBackward() override {}
    void returnKey() override {}
};

// Three simulated sensors nobody holds, and the keys a person at the window presses.
class KivKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Corvane::SimulatedKivBridgeSettings settings;
        for (int id : {1, 2, 3}) {
            Corvane::SimulatedKivSensor sensor;
            sensor.kivID = id;
            settings.sensors.push_back(sensor);
        }
        // The queue is shared by the whole process, so calls left over from an earlier test are
        // dropped before they can reach the new objects.
        engine::MainThreadQueue::getInstance().clear();
        // The settings are captured by value because the factory stays registered after this
        // function and its local variables are gone.
        Corvane::KivSdk::setBridgeFactory([settings] { return std::make_unique<Corvane::SimulatedKivBridge>(settings); });
        kiv = KivInterface::getInstance(nullptr);
        stage = std::make_unique<engine::testing::Stage>();
        stage->run(engine::Scene::create());
        KivKeyboard::install();
        sim = dynamic_cast<Corvane::SimulatedKivBridge*>(Corvane::KivSdk::kivGetBridge());
        ASSERT_NE(sim, nullptr);
        // Pairing comes before connecting, and connecting takes time: the call only starts it, so
        // frames are run until all three sensors report a connection.
        for (int id : {1, 2, 3}) sim->pair(id);
        // Held reads true only for a connected sensor: connect them all on the bridge directly.
        for (int id : {1, 2, 3}) ASSERT_TRUE(sim->connectToKiv(id));
        while (!(sim->isConnected(1) && sim->isConnected(2) && sim->isConnected(3))) stage->stepFrames(1);
    }
    void TearDown() override {
        // The keyboard handler goes first and the factory last, so nothing is left that could act
        // on a bridge already released.
        KivKeyboard::uninstall();
        stage.reset();
        KivInterface::releaseInstance();
        Corvane::KivSdk::setBridgeFactory({});
        engine::MainThreadQueue::getInstance().clear();
    }

    // Goes through the ids in rising order, so the expected lists don't depend on the order in
    // which the keys were pressed.
    std::vector<int> held() const {
        std::vector<int> ids;
        for (int id : {1, 2, 3}) {
            if (sim->isActive(id)) ids.push_back(id);
        }
        return ids;
    }

    KivInterface* kiv = nullptr;
    // Belongs to the SDK and is only borrowed here, so it must not be used once the interface is
    // released in `TearDown`.
    Corvane::SimulatedKivBridge* sim = nullptr;
    std::unique_ptr<engine::testing::Stage> stage;
};

TEST_F(KivKeyboardTest, NumberKeysHoldSensorsByPlaceAndSpaceTheSavedOne) {
    stage->pressKey(engine::keyForCharacter('2'));
    EXPECT_EQ(held(), (std::vector<int>{2}));
    stage->pressKey(engine::keyForCharacter('3'));
    EXPECT_EQ(held(), (std::vector<int>{2, 3}));
    // Releasing the key puts the sensor down again: a sensor is held only as long as its key is.
    stage->releaseKey(engine::keyForCharacter('2'));
    stage->releaseKey(engine::keyForCharacter('3'));
    EXPECT_EQ(held(), std::vector<int>{});

    // Sensor 3 is registered and not 1, so a Space key that simply took the first sensor would
    // fail.
    sim->registerKiv(3);
    stage->pressKey(engine::KeyCode::Space);
    EXPECT_EQ(held(), (std::vector<int>{3})) << "Space holds the saved sensor";
    stage->releaseKey(engine::KeyCode::Space);
    EXPECT_EQ(held(), std::vector<int>{});
}

TEST_F(KivKeyboardTest, BSwitchesBluetoothOffAndOnAgain) {
    stage->pressKey(engine::keyForCharacter('b'));
    stage->releaseKey(engine::keyForCharacter('b'));
    // Starts as the opposite of the expected answer, so the check can't pass when the call leaves
    // the variable alone. The second query works the same way, as `on` is false by then.
    bool on = true;
    kiv->isBluetoothActive(on);
    EXPECT_FALSE(on);
    EXPECT_FALSE(sim->isConnected(1)) << "off, every connection drops";
    stage->pressKey(engine::keyForCharacter('b'));
    stage->releaseKey(engine::keyForCharacter('b'));
    kiv->isBluetoothActive(on);
    EXPECT_TRUE(on);
}

// Typing a sensor's new name must not pick sensors up.
TEST_F(KivKeyboardTest, KeysDoNothingWhileATextFieldHasTheFocus) {
    TypingField field;
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    dispatcher->setTextInputTarget(&field);
    // One key from each group: a sensor number, Space and the Bluetooth switch.
    for (char key : {'1', ' ', 'b'}) stage->pressKey(engine::keyForCharacter(key));
    EXPECT_EQ(held(), std::vector<int>{});
    EXPECT_TRUE(sim->isBluetoothOn());
    // The dispatcher holds a pointer to a local object, so it is cleared before the field goes
    // away. It also gives the keys back their effect, which the next check needs.
    dispatcher->setTextInputTarget(nullptr);
    stage->pressKey(engine::keyForCharacter('1'));
    EXPECT_EQ(held(), (std::vector<int>{1}));
}

}  // namespace
