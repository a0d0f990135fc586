#include "../core/KivTestListener.h"
#include "connection/KivConnectionManager.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "platform/kiv/SimulatedKivBridge.h"

#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane;

namespace {

SimulatedKivSensor plain(int id)
{
    SimulatedKivSensor s;
    s.kivID = id;
    s.name = "Kiv " + std::to_string(id);
    return s;
}

// A name longer than the facade gives back (16 bytes): its read fails, its id's does not.
SimulatedKivSensor unreadableName(int id)
{
    SimulatedKivSensor s = plain(id);
    s.name = "Kiv of the Gardens";
    return s;
}

SimulatedKivSensor pairing(int id)
{
    SimulatedKivSensor s = plain(id);
    s.needsPairing = true;
    return s;
}

SimulatedKivSensor failing(int id)
{
    SimulatedKivSensor s = plain(id);
    s.failsToConnect = true;
    return s;
}

SimulatedKivBridgeSettings quick(std::vector<SimulatedKivSensor> sensors)
{
    SimulatedKivBridgeSettings s;
    s.sensors = std::move(sensors);
    s.outputIntervalMs = 20;
    s.discoveryIntervalMs = 5;
    s.connectDelayMs = 5;
    return s;
}

using Events = std::vector<std::string>;
using Ids = std::vector<int>;

// The wizard's side: every notification as one line, with the frame it came in.
class RecordingWizard : public IKivManagerListener {
public:
    struct Trend {
        bool isActive;
        StressTrend trend;
        int kivID;
    };

    explicit RecordingWizard(const int& frame) : m_frame(frame) {}
    ~RecordingWizard() override = default;

    Events events;
    std::vector<int> frames;
    std::vector<Trend> trends;
    std::function<void(const std::string&)> hook;

    void OnNoKivsRetry() override { heard("NoKivsRetry"); }
    void OnConnectToOneKiv() override { heard("ConnectToOneKiv"); }
    void OnMultipleKivsConnected() override { heard("MultipleKivsConnected"); }
    void OnConnectToMultipleKivs() override { heard("ConnectToMultipleKivs"); }
    void OnEndScreen() override { heard("EndScreen"); }
    void OnConnectionFailed() override { heard("ConnectionFailed"); }
    void OnRequiresPairing() override { heard("RequiresPairing"); }
    void OnPairingFailed() override { heard("PairingFailed"); }
    void OnStartKivDiscoverey() override { heard("StartKivDiscoverey"); }
    void OnStressTrendEvent(bool isActive, StressTrend trend, int kivID) override
    {
        trends.push_back({isActive, trend, kivID});
    }

private:
    void heard(const std::string& line)
    {
        events.push_back(line);
        frames.push_back(m_frame);
        if (hook) {
            hook(line);
        }
    }

    const int& m_frame;
};

class KivConnectionManagerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        manager.reset();
        rawHeard.reset();
        KivInterface::releaseInstance();
        engine::MainThreadQueue::getInstance().clear();
        KivSdk::setBridgeFactory({});
        KivDataManager::ReleaseInstance();
    }

    // The facade with the hub as its listener, the flag as a connection scene leaves it while it
    // shows (off) unless told otherwise, and a manager initialised as the wizard does.
    void start(const SimulatedKivBridgeSettings& settings, bool suspend = false)
    {
        startBridge(settings, suspend);
        createManager();
    }

    void startBridge(const SimulatedKivBridgeSettings& settings, bool suspend = false)
    {
        engine::MainThreadQueue::getInstance().clear();
        KivSdk::setBridgeFactory([this, settings] {
            auto bridge = std::make_unique<SimulatedKivBridge>(settings);
            sim = bridge.get();
            return bridge;
        });
        kiv = KivInterface::getInstance(KivListener::GetInstance());
        kiv->enableSuspend(suspend);
    }

    void createManager()
    {
        manager = std::make_unique<KivConnectionManager>([this](int kivID) {
            chosen.push_back(kivID);
            return true;
        });
        manager->setListener(&wizard);
        manager->init();
    }

    // Frames (one drain of the main-thread queue each) until `done` or a time-out.
    bool frames(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            ++frame;
            engine::MainThreadQueue::getInstance().drain();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Long enough for every answer still on its way (connects take 5 ms) to arrive.
    void settle(int ms = 150)
    {
        frames([] { return false; }, ms);
    }

    bool heardCount(size_t count)
    {
        return frames([&] { return wizard.events.size() >= count; });
    }

    bool heard(const std::string& line)
    {
        return frames([&] {
            return std::find(wizard.events.begin(), wizard.events.end(), line) != wizard.events.end();
        });
    }

    // Before the manager exists: while it exists, every connect answer counts in its pass.
    void connectOutsideThePass(int kivID)
    {
        ASSERT_EQ(kiv->connectKiv(kivID), KivResultSuccess);
        ASSERT_TRUE(frames([&] { return isConnected(kivID); }));
        ASSERT_TRUE(frames([&] { return std::count(raw.events.begin(), raw.events.end(),
                                                   "connect " + std::to_string(kivID) + " 0") > 0; }));
    }

    bool isConnected(int kivID)
    {
        bool connected = false;
        kiv->isKivConnected(kivID, connected);
        return connected;
    }

    Ids registeredIDs()
    {
        Ids ids;
        int count = 0;
        kiv->getNumRegisteredKivs(count);
        for (int i = 0; i < count; ++i) {
            KivInfo info;
            kiv->getRegisteredKivInfo(i, info);
            ids.push_back(info.kivID);
        }
        return ids;
    }

    static Ids modelIDs()
    {
        Ids ids;
        KivDataManager* model = KivDataManager::GetInstance();
        for (int i = 0; i < model->GetNumKivs(); ++i) {
            ids.push_back(model->GetHandleForKivAtIndex(i));
        }
        return ids;
    }

    int frame = 0;
    RecordingWizard wizard{frame};
    KivTestListener raw;  // hears the hub beside the manager, registered only by tests that need it
    Subscription rawHeard;
    KivInterface* kiv = nullptr;
    SimulatedKivBridge* sim = nullptr;
    std::unique_ptr<KivConnectionManager> manager;
    Ids chosen;
};

// One pass, from the discovery to the first situation the wizard must act on.
TEST_F(KivConnectionManagerTest, OnePassEndsInTheSituationTheSensorsCauseWithTheModelInStep)
{
    struct Case {
        const char* why;
        std::vector<SimulatedKivSensor> sensors;
        Events events;
        Ids connectedInPass;
        Ids registered;  // a lone sensor that connects is taken at once
        Ids chosen;
    };
    const Case cases[] = {
        {"nothing in range", {}, {"NoKivsRetry"}, {}, {}, {}},
        {"a lone sensor is registered without asking the user", {plain(1)},
         {"ConnectToOneKiv", "EndScreen"}, {1}, {1}, {1}},
        {"a lone sensor must be paired first", {pairing(1)},
         {"ConnectToOneKiv", "RequiresPairing"}, {}, {}, {}},
        {"a lone sensor refuses", {failing(1)}, {"ConnectToOneKiv", "ConnectionFailed"}, {}, {}, {}},
        {"several connect: the user must pick", {plain(1), plain(2), plain(3)},
         {"ConnectToMultipleKivs", "MultipleKivsConnected"}, {1, 2, 3}, {}, {}},
        {"one of two fails: only the other is offered", {failing(1), plain(2)},
         {"ConnectToMultipleKivs", "MultipleKivsConnected"}, {2}, {}, {}},
        {"one needs pairing, one connects", {pairing(1), plain(2)},
         {"ConnectToMultipleKivs", "MultipleKivsConnected"}, {2}, {}, {}},
        {"both fail", {failing(1), failing(2)}, {"ConnectToMultipleKivs", "PairingFailed"}, {}, {}, {}},
        {"one needs pairing, one fails", {pairing(1), failing(2)},
         {"ConnectToMultipleKivs", "PairingFailed"}, {}, {}, {}},
        {"a lone sensor whose name cannot be read is still found", {unreadableName(1)},
         {"ConnectToOneKiv", "EndScreen"}, {1}, {1}, {1}},
        {"of two, the one whose name cannot be read still counts: the user picks", {plain(1), unreadableName(2)},
         {"ConnectToMultipleKivs", "MultipleKivsConnected"}, {1, 2}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        start(quick(c.sensors));
        manager->startDiscovery();
        ASSERT_TRUE(heardCount(c.events.size()));
        settle();
        EXPECT_EQ(wizard.events, c.events);
        EXPECT_EQ(manager->getCurrentKivIDs(), c.connectedInPass);
        EXPECT_EQ(manager->getNumberOfConnectedKivs(), static_cast<int>(c.connectedInPass.size()));
        EXPECT_EQ(manager->getTotalNumberOfKivsInProcess(), static_cast<int>(c.sensors.size()));
        EXPECT_EQ(registeredIDs(), c.registered);
        EXPECT_EQ(chosen, c.chosen);
        // The connections the pass made are the model's sensors, and nothing else.
        EXPECT_EQ(modelIDs(), c.connectedInPass);
        for (int kivID : c.connectedInPass) {
            EXPECT_TRUE(isConnected(kivID)) << kivID;
            const bool registered = std::count(c.registered.begin(), c.registered.end(), kivID) > 0;
            EXPECT_EQ(manager->isKivRegistered(kivID), registered) << kivID;
        }
        TearDown();
        wizard.events.clear();
        chosen.clear();
    }
}

// After the pairing screen the wizard asks again for the same sensor, which is now paired.
TEST_F(KivConnectionManagerTest, RetryAfterPairingRegistersTheLoneSensorWithoutAPairingFailure)
{
    start(quick({pairing(1)}));
    manager->startDiscovery();
    ASSERT_TRUE(heard("RequiresPairing"));
    manager->connectToOneKiv();
    ASSERT_TRUE(heard("EndScreen"));
    settle();
    EXPECT_EQ(wizard.events, (Events{"ConnectToOneKiv", "RequiresPairing", "EndScreen"}));
    EXPECT_EQ(registeredIDs(), (Ids{1}));
    EXPECT_EQ(chosen, (Ids{1}));
    EXPECT_EQ(modelIDs(), (Ids{1}));
}

// The user picks b of a and b, while c was the registered sensor: only b is left, connected,
// registered, handed on and in the model.
TEST_F(KivConnectionManagerTest, ConfirmKeepsOnlyTheChosenSensor)
{
    startBridge(quick({plain(1), plain(2), plain(3)}));
    rawHeard = KivListener::GetInstance()->subscribe(&raw);
    ASSERT_EQ(kiv->registerKiv(3), KivResultSuccess);
    connectOutsideThePass(3);  // connected sensors do not advertise: the pass finds 1 and 2
    createManager();
    manager->startDiscovery();
    ASSERT_TRUE(heard("MultipleKivsConnected"));
    ASSERT_EQ(manager->getCurrentKivIDs(), (Ids{1, 2}));
    ASSERT_EQ(modelIDs(), (Ids{3, 1, 2}));

    manager->confirmKiv(2);
    EXPECT_EQ(wizard.events.back(), "EndScreen");
    EXPECT_EQ(chosen, (Ids{2}));
    EXPECT_EQ(registeredIDs(), (Ids{2}));
    // At once, not only when the disconnects arrive: they may come after the manager is gone.
    EXPECT_EQ(modelIDs(), (Ids{2}));

    ASSERT_TRUE(frames([&] { return !isConnected(1) && !isConnected(3); }));
    manager.reset();
    settle();
    EXPECT_TRUE(isConnected(2));
    EXPECT_EQ(modelIDs(), (Ids{2}));
    EXPECT_EQ(std::count(wizard.events.begin(), wizard.events.end(), "EndScreen"), 1);
}

// When the sensor found is already the registered one, it stays registered and connected; any
// other registered sensor goes, so the app keeps one.
TEST_F(KivConnectionManagerTest, ChoosingTheRegisteredSensorKeepsItAndDropsTheOthers)
{
    startBridge(quick({plain(1), plain(2)}));
    rawHeard = KivListener::GetInstance()->subscribe(&raw);
    ASSERT_EQ(kiv->registerKiv(1), KivResultSuccess);
    ASSERT_EQ(kiv->registerKiv(2), KivResultSuccess);
    connectOutsideThePass(2);
    createManager();
    manager->startDiscovery();
    ASSERT_TRUE(heard("EndScreen"));
    ASSERT_TRUE(frames([&] { return !isConnected(2); }));
    settle();
    EXPECT_EQ(wizard.events, (Events{"ConnectToOneKiv", "EndScreen"}));
    EXPECT_EQ(registeredIDs(), (Ids{1}));
    EXPECT_TRUE(isConnected(1));
    EXPECT_EQ(modelIDs(), (Ids{1}));
}

// A retry starts the pass from nothing, whatever the last pass left.
TEST_F(KivConnectionManagerTest, NewDiscoveryForgetsTheLastPass)
{
    struct Case {
        const char* why;
        std::vector<SimulatedKivSensor> sensors;
        const char* firstOutcome;
    };
    const Case cases[] = {
        // The sensors count as paired after their first answer 3.
        {"OK on the retry-pairing screen", {pairing(1), pairing(2)}, "PairingFailed"},
        // Still connected, they would neither advertise nor be asked again, and the pass would wait.
        {"every connected sensor rejected", {plain(1), plain(2)}, "MultipleKivsConnected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        start(quick(c.sensors));
        manager->startDiscovery();
        ASSERT_TRUE(heard(c.firstOutcome));
        ASSERT_TRUE(heardCount(2));
        wizard.events.clear();

        manager->startNewDiscovery();
        ASSERT_TRUE(heardCount(2));
        settle();
        EXPECT_EQ(wizard.events, (Events{"ConnectToMultipleKivs", "MultipleKivsConnected"}));
        EXPECT_EQ(manager->getCurrentKivIDs(), (Ids{1, 2}));
        EXPECT_EQ(manager->getTotalNumberOfKivsInProcess(), 2);
        EXPECT_EQ(modelIDs(), (Ids{1, 2}));
        TearDown();
        wizard.events.clear();
    }
}

// "Search again" after every offered sensor went away: with nothing refused the manager looks
// again by itself; with a refusal among them it shows the retry-pairing screen.
TEST_F(KivConnectionManagerTest, SearchAgainRestartsDiscoveryOnlyWhenNothingWasRefused)
{
    struct Case {
        const char* why;
        std::vector<SimulatedKivSensor> sensors;
        Events afterSearchAgain;
    };
    const Case cases[] = {
        {"all went away", {plain(1), plain(2)},
         {"StartKivDiscoverey", "ConnectToMultipleKivs", "MultipleKivsConnected"}},
        {"one had failed", {plain(1), failing(2)}, {"PairingFailed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        start(quick(c.sensors));
        manager->startDiscovery();
        ASSERT_TRUE(heard("MultipleKivsConnected"));
        for (int kivID : manager->getCurrentKivIDs()) {
            kiv->disconnectKiv(kivID);  // out of range: still switched on, found again
        }
        ASSERT_TRUE(frames([&] { return manager->getNumberOfConnectedKivs() == 0; }));
        EXPECT_EQ(manager->getTotalNumberOfKivsInProcess(), 2);
        EXPECT_EQ(modelIDs(), Ids{});
        wizard.events.clear();

        manager->checkForConnectionFails();
        ASSERT_TRUE(heardCount(c.afterSearchAgain.size()));
        settle();
        EXPECT_EQ(wizard.events, c.afterSearchAgain);
        TearDown();
        wizard.events.clear();
    }
}

// A sensor lost while the user compares them leaves the offer; one the pass never knew stays out.
TEST_F(KivConnectionManagerTest, DisconnectDuringThePassLeavesOnlyTheSensorsStillConnected)
{
    startBridge(quick({plain(1), plain(2), plain(3)}));
    rawHeard = KivListener::GetInstance()->subscribe(&raw);
    connectOutsideThePass(3);
    createManager();
    manager->startDiscovery();
    ASSERT_TRUE(heard("MultipleKivsConnected"));
    ASSERT_EQ(manager->getCurrentKivIDs(), (Ids{1, 2}));

    kiv->requestPowerOff(1);
    kiv->requestPowerOff(3);
    ASSERT_TRUE(frames([&] { return manager->getCurrentKivIDs() == Ids{2}; }));
    ASSERT_TRUE(frames([&] { return modelIDs() == Ids{2}; }));
    settle();
    EXPECT_EQ(manager->getTotalNumberOfKivsInProcess(), 2);
    EXPECT_EQ(manager->getNumberOfConnectedKivs(), 1);
    EXPECT_EQ(wizard.events, (Events{"ConnectToMultipleKivs", "MultipleKivsConnected"}));
}

// A connect refused on the spot raises no event; its refusal is the answer, one frame later.
TEST_F(KivConnectionManagerTest, ConnectRefusedAtOnceIsTakenAsTheAnswerOnTheNextFrame)
{
    struct Case {
        const char* why;
        std::vector<SimulatedKivSensor> sensors;
        const char* connecting;
        const char* outcome;
    };
    const Case cases[] = {
        {"lone sensor", {plain(1)}, "ConnectToOneKiv", "ConnectionFailed"},
        {"several", {plain(1), plain(2)}, "ConnectToMultipleKivs", "PairingFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        start(quick(c.sensors));
        // Bluetooth goes off between the discovery and the connects: the bridge refuses them.
        wizard.hook = [&](const std::string& line) {
            if (line == c.connecting) {
                sim->setBluetoothOn(false);
            }
        };
        manager->startDiscovery();
        ASSERT_TRUE(heard(c.outcome));
        settle();
        ASSERT_EQ(wizard.events, (Events{c.connecting, c.outcome}));
        EXPECT_GT(wizard.frames[1], wizard.frames[0]);
        TearDown();
        wizard.events.clear();
        wizard.frames.clear();
        wizard.hook = {};
    }
}

// A discovery refused on the spot (Bluetooth off) raises no end either: it ends as one that found
// nothing, and the retry screen's discovery works once Bluetooth is back.
TEST_F(KivConnectionManagerTest, DiscoveryRefusedAtOnceEndsAsNothingFound)
{
    start(quick({plain(1)}));
    sim->setBluetoothOn(false);
    const int asked = frame;
    manager->startDiscovery();
    ASSERT_TRUE(heard("NoKivsRetry"));
    EXPECT_GT(wizard.frames[0], asked);

    sim->setBluetoothOn(true);
    manager->startNewDiscovery();
    ASSERT_TRUE(heard("EndScreen"));
    settle();
    EXPECT_EQ(wizard.events, (Events{"NoKivsRetry", "ConnectToOneKiv", "EndScreen"}));
    EXPECT_EQ(registeredIDs(), (Ids{1}));
}

// A refusal still queued reaches neither a manager that is gone nor a pass that was reset.
TEST_F(KivConnectionManagerTest, QueuedRefusalIsDroppedWhenItsPassOrManagerIsGone)
{
    start(quick({pairing(1)}));
    manager->startDiscovery();
    ASSERT_TRUE(heard("RequiresPairing"));

    // A new pass: the stale refusal would count as the new pass's answer and claim its sensor.
    sim->setBluetoothOn(false);
    manager->connectToOneKiv();
    sim->setBluetoothOn(true);
    wizard.events.clear();
    manager->startNewDiscovery();
    ASSERT_TRUE(heardCount(2));
    settle();
    EXPECT_EQ(wizard.events, (Events{"ConnectToOneKiv", "EndScreen"}));

    // The manager gone before its refusal runs.
    wizard.events.clear();
    sim->setBluetoothOn(false);
    manager->connectToOneKiv();
    manager.reset();
    settle(30);
    EXPECT_EQ(wizard.events, Events{});
}

// Once cancelled, no discovery's end moves the manager on, this one's or a later one's.
TEST_F(KivConnectionManagerTest, DiscoveryCompleteAfterCancelChangesNothing)
{
    auto settings = quick({plain(1)});
    settings.discoveryIntervalMs = 100;
    start(settings);
    rawHeard = KivListener::GetInstance()->subscribe(&raw);
    manager->startDiscovery();
    manager->cancelDiscovery();
    ASSERT_TRUE(frames([&] { return raw.events.size() >= 2; }));  // ready and complete
    manager->startDiscovery();
    ASSERT_TRUE(frames([&] {
        return std::count(raw.events.begin(), raw.events.end(), "discoveryComplete 0") == 2;
    }));
    settle();
    EXPECT_EQ(wizard.events, Events{});
    EXPECT_FALSE(isConnected(1));
    EXPECT_EQ(registeredIDs(), Ids{});
}

// The discovered event stands for "the newest sensor": one read that fails, or the same sensor
// told twice, must not count, or the pass waits for an answer that never comes.
TEST_F(KivConnectionManagerTest, DiscoveredEventsCountEachReadableSensorOnce)
{
    start(quick({plain(1)}));
    // Nothing discovered yet: the newest sensor cannot be read.
    manager->onKivDiscovered(KivResultSuccess);
    EXPECT_EQ(manager->getTotalNumberOfKivsInProcess(), 0);

    rawHeard = KivListener::GetInstance()->subscribe(&raw);  // after the manager: hears each event second
    raw.hook = [&](const std::string& line) {
        if (line == "discovered 0") {
            manager->onKivDiscovered(KivResultSuccess);  // the same sensor again
            manager->onKivDiscovered(KivResultFailed);   // a failed event
        }
    };
    manager->startDiscovery();
    ASSERT_TRUE(heard("EndScreen"));
    settle();
    EXPECT_EQ(wizard.events, (Events{"ConnectToOneKiv", "EndScreen"}));
    EXPECT_EQ(manager->getTotalNumberOfKivsInProcess(), 1);
    EXPECT_EQ(registeredIDs(), (Ids{1}));
}

// Outputs of the connected sensors reach the wizard with whether each is held; one put down
// carries no verdict.
TEST_F(KivConnectionManagerTest, AnalyzerOutputsReachTheWizardWithTheHeldState)
{
    auto settings = quick({plain(1), plain(2)});
    settings.outputIntervalMs = 5;
    settings.held = true;
    settings.heldSensorID = 1;
    start(settings);
    manager->startDiscovery();
    ASSERT_TRUE(heard("MultipleKivsConnected"));
    const auto outputsOf = [&](int kivID) {
        return std::count_if(wizard.trends.begin(), wizard.trends.end(),
                             [&](const RecordingWizard::Trend& t) { return t.kivID == kivID; });
    };
    ASSERT_TRUE(frames([&] { return outputsOf(1) >= 20 && outputsOf(2) >= 20; }));
    int verdicts = 0;
    for (const RecordingWizard::Trend& t : wizard.trends) {
        ASSERT_TRUE(t.kivID == 1 || t.kivID == 2);
        EXPECT_EQ(t.isActive, t.kivID == 1);
        if (t.kivID == 2) {
            EXPECT_EQ(t.trend, StressTrendNone);
        } else {
            EXPECT_GE(t.trend, StressTrendNone);
            EXPECT_LE(t.trend, StressTrendSteady);
            verdicts += t.trend != StressTrendNone ? 1 : 0;
        }
    }
    EXPECT_GT(verdicts, 0);  // a calm player's held sensor mostly gives verdicts
}

// The flag belongs to the connection scenes: the manager leaves it as it found it, while it runs
// and after it goes, so a devices scene entered after the wizard keeps the model in step.
TEST_F(KivConnectionManagerTest, SuspendFlagIsLeftToTheScenes)
{
    struct Case {
        const char* why;
        bool suspend;
        Ids modelAfterPass;
        Ids modelAfterDisconnect;
    };
    const Case cases[] = {
        {"a connection scene showing: the model follows", false, {1}, {}},
        {"no connection scene: the model is left alone", true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        start(quick({plain(1)}), c.suspend);
        EXPECT_EQ(kiv->isSuspendEnabled(), c.suspend);
        manager->startDiscovery();
        ASSERT_TRUE(heard("EndScreen"));
        EXPECT_EQ(kiv->isSuspendEnabled(), c.suspend);
        EXPECT_EQ(modelIDs(), c.modelAfterPass);

        manager.reset();
        EXPECT_EQ(kiv->isSuspendEnabled(), c.suspend);
        kiv->requestPowerOff(1);
        ASSERT_TRUE(frames([&] { return !isConnected(1); }));
        settle(30);
        EXPECT_EQ(modelIDs(), c.modelAfterDisconnect);
        TearDown();
        wizard.events.clear();
        chosen.clear();
    }
}

// Gone, the manager hears nothing more: a discovery it started ends without it.
TEST_F(KivConnectionManagerTest, DestroyedManagerHearsNoLaterEvents)
{
    start(quick({plain(1), plain(2)}));
    rawHeard = KivListener::GetInstance()->subscribe(&raw);
    manager->startDiscovery();
    manager.reset();
    ASSERT_TRUE(frames([&] {
        return std::find(raw.events.begin(), raw.events.end(), "discoveryComplete 0") != raw.events.end();
    }));
    settle(30);
    EXPECT_EQ(wizard.events, Events{});
    EXPECT_FALSE(isConnected(1));
    EXPECT_FALSE(isConnected(2));
}

}  // namespace
