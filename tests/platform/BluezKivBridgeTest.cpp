/*
 * Runs a BluezKivBridge against a scripted FakeBluez on a private bus, so connecting, pairing,
 * streaming and losing a strap can be tested without a radio. The bridge reports through callbacks
 * that write text lines into one global log, and the tests block until the line they expect
 * appears. State that has no event is polled instead. The order matters: the bus starts in SetUp,
 * then the fake, then the bridge, then discovery, and only then does a test connect. Straps have
 * two handles: an index for steering the fake and an id, derived from the address, for talking to
 * the bridge.
 */
#include "platform/kiv/BluezKivBridge.h"
#include "platform/kiv/KivException.h"

#include "FakeBluez.h"
#include "PrivateBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane;
using zindle::strapsim::FakeBluez;
using zindle::strapsim::PrivateBus;

namespace {

// The bridge's callbacks are plain functions: they note each event here, as the facade would post
// it to the main thread.
struct EventLog {
    // Guards events, which the bridge's callbacks write while the test thread reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;

    void add(const std::string& event)
    {
        {
            // The inner scope releases the lock before notify_all, so a woken waiter does not at
            // once block on the mutex.
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(event);
        }
        changed.notify_all();
    }
    // Searches the whole log, not just new entries, so an event that came before the call counts
    // too. To wait for a repeat of an event, clear the log first. Returns false if the exact text
    // has not appeared within the timeout.
    bool waitFor(const std::string& event, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return std::find(events.begin(), events.end(), event) != events.end();
        });
    }
    int count(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
    }
};

EventLog g_log;

// Builds the text that both the callbacks and the expectations use, so they match exactly:
// ev("connected", 7, 0) gives "connected 7 0".
std::string ev(const char* name, int id, int result)
{
    return std::string(name) + " " + std::to_string(id) + " " + std::to_string(result);
}

KivNativeCallbacks loggingCallbacks()
{
    // The lambdas capture nothing, which lets them convert to plain function pointers; that is why
    // they reach the log through a global.
    KivNativeCallbacks c;
    c.discoveryReady = [](int r) { g_log.add("discoveryReady " + std::to_string(r)); };
    c.discoveryComplete = [](int r) { g_log.add("discoveryComplete " + std::to_string(r)); };
    c.discovered = [](int r) { g_log.add("discovered " + std::to_string(r)); };
    c.connected = [](int id, int r) { g_log.add(ev("connected", id, r)); };
    c.disconnected = [](int id, int r) { g_log.add(ev("disconnected", id, r)); };
    c.versionAvailable = [](int id, int r) { g_log.add(ev("version", id, r)); };
    c.nameAvailable = [](int id, int r) { g_log.add(ev("name", id, r)); };
    c.batteryLevelAvailable = [](int id, int r) { g_log.add(ev("battery", id, r)); };
    c.setNameComplete = [](int id, int r) { g_log.add(ev("setName", id, r)); };
    c.streamingChanged = [](int id, int r) { g_log.add(ev("streaming", id, r)); };
    c.pingResponse = [](int id, int r) { g_log.add(ev("ping", id, r)); };
    c.analyzerOutputAvailable = [](int id, int r) { g_log.add(ev("output", id, r)); };
    c.systemResumed = [](int r) { g_log.add("resumed " + std::to_string(r)); };
    return c;
}

// Polls every 20 ms, for state that changes on another thread without a log entry.
bool eventually(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline, so a change during the final sleep still counts.
    return condition();
}

class BluezKivBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log outlives each fixture, so events left by an earlier test would otherwise satisfy
        // this one's waits.
        g_log.clear();
        std::string error;
        ASSERT_TRUE(m_bus.start(error)) << error;
    }

    // Two straps: a chest strap that tells everything, and a cheap band that tells only its rate
    // and wants a bond first.
    void startBluez(bool secondPairingFails = false)
    {
        m_bluez = std::make_unique<FakeBluez>(m_bus.address(), 200);
        FakeBluez::Strap chest;
        chest.address = "C0:FF:EE:00:00:01";
        chest.alias = "Polar H10";
        // The returned index is how tests steer this strap in the fake; it is not the id the
        // bridge uses.
        m_chest = m_bluez->addStrap(chest);
        FakeBluez::Strap band;
        band.address = "C0:FF:EE:00:00:02";
        band.alias = "Band";
        // These switches take away what the chest strap offers, forcing the bridge onto its other
        // paths: no contact bits, no battery on the device object and no firmware text.
        band.intervals = false;
        band.contactBits = false;
        band.batteryAsDevice = false;
        band.firmware = "";
        band.needsPairing = true;
        band.pairingFails = secondPairingFails;
        m_band = m_bluez->addStrap(band);
        FakeBluez::Strap speaker;  // something else that is Bluetooth: never a sensor
        speaker.address = "C0:FF:EE:00:00:03";
        speaker.alias = "Speaker";
        speaker.heartRate = false;
        m_bluez->addStrap(speaker);
        std::string error;
        // A failed ASSERT here returns from this helper only, not from the test that called it.
        ASSERT_TRUE(m_bluez->start(error)) << error;
    }

    void startBridge()
    {
        // Short timings keep the tests quick, and the waits below are sized to them: for example,
        // silence ends a link after 1500 ms and its test allows 3000.
        BluezKivBridgeSettings settings;
        settings.busAddress = m_bus.address();
        settings.outputIntervalMs = 200;
        settings.discoveryMs = 1500;
        settings.silenceMs = 1500;
        settings.wornMs = 1000;
        settings.discoveredSpacingMs = 50;
        m_bridge = std::make_unique<BluezKivBridge>(settings);
        // Callbacks go in before initialisation, so no event raised while starting up is missed.
        m_bridge->registerNatives(loggingCallbacks());
        m_bridge->initializeKivManager(nullptr);
    }

    void discover()
    {
        m_bridge->discoverKivs();
        ASSERT_TRUE(g_log.waitFor("discoveryComplete 0"));
    }

    // The id comes from the address alone, so a test can know it before discovery and a second
    // bridge arrives at the same one.
    int idOf(const std::string& address) { return BluezKivBridge::idForAddress(address); }

    void TearDown() override
    {
        // The bridge goes first, while the fake still answers on the bus. The check covers tests
        // that never call startBridge.
        if (m_bridge) {
            m_bridge->shutdown();
        }
        m_bridge.reset();
        m_bluez.reset();
    }

    // Declared first, so it is destroyed last, after everything that talks over it.
    PrivateBus m_bus;
    std::unique_ptr<FakeBluez> m_bluez;
    std::unique_ptr<BluezKivBridge> m_bridge;
    int m_chest = 0;
    int m_band = 0;
};

}  // namespace

TEST_F(BluezKivBridgeTest, DiscoveryFindsHeartRateStrapsOnly)
{
    startBluez();
    startBridge();
    EXPECT_TRUE(m_bridge->isBluetoothActive());
    EXPECT_EQ(m_bridge->unavailableReason(), "");
    discover();
    EXPECT_EQ(g_log.count("discoveryReady 0"), 1);
    // Three devices are on the fake adapter but only two are announced: the speaker has no heart
    // rate service.
    EXPECT_EQ(g_log.count("discovered 0"), 2);
    ASSERT_EQ(m_bridge->getNumDiscoveredKivs(), 2);
    // Discovery order is not fixed, so the names are sorted before comparing, and the first id may
    // belong to either strap.
    std::vector<std::string> names = {*m_bridge->getNameFromDiscoveredKiv(0), *m_bridge->getNameFromDiscoveredKiv(1)};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Band", "Polar H10"}));
    const int first = m_bridge->getKivIDFromDiscoveredKiv(0);
    EXPECT_TRUE(first == idOf("C0:FF:EE:00:00:01") || first == idOf("C0:FF:EE:00:00:02"));
    EXPECT_GT(first, 0);
    EXPECT_EQ(m_bridge->getKivIDFromDiscoveredKiv(5), -1);
    EXPECT_FALSE(m_bridge->isDiscovering());

    const auto calls = m_bluez->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        std::string("SetDiscoveryFilter ") + BluezKivBridge::HEART_RATE_SERVICE),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StopDiscovery"), calls.end());
}

TEST_F(BluezKivBridgeTest, AConnectedStrapStreamsVerdictsAndTellsContactBatteryVersionAndName)
{
    startBluez();
    startBridge();
    discover();
    const int chest = idOf("C0:FF:EE:00:00:01");
    m_bridge->registerKiv(chest);
    EXPECT_EQ(m_bridge->getNumRegisteredKivs(), 1);
    ASSERT_TRUE(m_bridge->connectToKiv(chest));
    ASSERT_TRUE(g_log.waitFor(ev("connected", chest, 0)));
    EXPECT_TRUE(m_bridge->isConnected(chest));
    ASSERT_TRUE(g_log.waitFor(ev("version", chest, 0)));
    EXPECT_EQ(m_bridge->getVersion(chest), std::optional<std::string>("3.1.0"));
    EXPECT_EQ(m_bridge->getBatteryLevel(chest), 85);
    const auto calls = m_bluez->calls();
    // The object name is the address with colons turned to underscores, after "dev_".
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Set Trusted dev_C0_FF_EE_00_00_01 true"), calls.end());

    m_bridge->startStream(chest);
    ASSERT_TRUE(g_log.waitFor(ev("streaming", chest, 0)));
    EXPECT_TRUE(m_bluez->isNotifying(m_chest));
    ASSERT_TRUE(g_log.waitFor(ev("output", chest, 0)));
    // Being held is a verdict reached from measurements, so it may come some time after the first
    // output.
    EXPECT_TRUE(eventually([&] { return m_bridge->isActive(chest); }, 3000)) << "worn: held";
    // Outputs keep the analyser's shape: the verdict first, then rate, RMSSD, breathing, quality.
    ASSERT_TRUE(eventually([&] {
        // Zeroed on each poll, so a rate above 40 must come from this very call.
        double out[8] = {};
        return m_bridge->getAnalyzerOutput(chest, out, 8) == HeartRateAnalyser::OUTPUT_VALUES && out[1] > 40;
    }, 6000));

    // Taken off: the strap's contact bits say so within a second.
    m_bluez->setWorn(m_chest, false);
    EXPECT_TRUE(eventually([&] { return !m_bridge->isActive(chest); }, 1500));

    // A battery change reaches the game.
    g_log.clear();
    // The log was just cleared because a battery event from connecting would end the next wait too
    // early.
    m_bluez->setBattery(m_chest, 40);
    ASSERT_TRUE(g_log.waitFor(ev("battery", chest, 0)));
    EXPECT_EQ(m_bridge->getBatteryLevel(chest), 40);

    // A new name is BlueZ's alias; a name the sensor could not keep is refused at once.
    ASSERT_TRUE(m_bridge->setName(chest, "Kiv Red"));
    ASSERT_TRUE(g_log.waitFor(ev("setName", chest, 0)));
    EXPECT_EQ(m_bluez->alias(m_chest), "Kiv Red");
    EXPECT_EQ(m_bridge->getName(chest), std::optional<std::string>("Kiv Red"));
    EXPECT_FALSE(m_bridge->setName(chest, "A name far too long"));
    // As long as the accepted "Kiv Red", so only the slash can be the reason for refusal.
    EXPECT_FALSE(m_bridge->setName(chest, "Kiv/Red"));

    EXPECT_TRUE(m_bridge->ping(chest));
    EXPECT_TRUE(g_log.waitFor(ev("ping", chest, 0)));

    m_bridge->stopStream(chest);
    EXPECT_TRUE(eventually([&] { return !m_bluez->isNotifying(m_chest); }));
}

TEST_F(BluezKivBridgeTest, AStrapThatWantsABondIsPairedAndHeldByItsBeats)
{
    startBluez();
    startBridge();
    discover();
    const int band = idOf("C0:FF:EE:00:00:02");
    // True means only that the attempt has begun; its outcome arrives through the connected
    // callback.
    ASSERT_TRUE(m_bridge->connectToKiv(band));
    // Allows 8 seconds rather than the usual 5, since pairing has to finish before the connection
    // is reported.
    ASSERT_TRUE(g_log.waitFor(ev("connected", band, 0), 8000));
    EXPECT_TRUE(m_bluez->isPaired(m_band));
    // No Battery1 on this one: the level comes from the GATT characteristic.
    ASSERT_TRUE(g_log.waitFor(ev("battery", band, 0)));
    EXPECT_EQ(m_bridge->getBatteryLevel(band), 85);
    // No firmware text: the version is unknown, as the contract allows.
    EXPECT_FALSE(m_bridge->requestVersion(band));
    EXPECT_EQ(m_bridge->getVersion(band), std::nullopt);

    m_bridge->startStream(band);
    ASSERT_TRUE(g_log.waitFor(ev("streaming", band, 0)));
    EXPECT_TRUE(eventually([&] { return m_bridge->isActive(band); }, 3000));
    // Off the skin it sends a rate of 0 and no beats: not held once the beats stop.
    m_bluez->setWorn(m_band, false);
    // A longer limit than the chest strap's 1500 ms: with no contact bits, the bridge has to
    // notice that beats have stopped, and wornMs is 1000 here.
    EXPECT_TRUE(eventually([&] { return !m_bridge->isActive(band); }, 2500));
}

TEST_F(BluezKivBridgeTest, ARefusedBondAnswersThatPairingIsNeeded)
{
    startBluez(true);
    startBridge();
    discover();
    const int band = idOf("C0:FF:EE:00:00:02");
    ASSERT_TRUE(m_bridge->connectToKiv(band));
    // The failed bond comes back as result 3 on the same callback that reports success with 0.
    ASSERT_TRUE(g_log.waitFor(ev("connected", band, 3), 8000));
    EXPECT_FALSE(m_bridge->isConnected(band));
}

TEST_F(BluezKivBridgeTest, DropsSilenceAndBluetoothOffGiveTheDisconnectPath)
{
    startBluez();
    startBridge();
    discover();
    const int chest = idOf("C0:FF:EE:00:00:01");
    auto connectAndStream = [&] {
        // Clearing here makes each round wait for its own events; otherwise the "disconnected" of
        // an earlier round would satisfy the next one.
        g_log.clear();
        ASSERT_TRUE(m_bridge->connectToKiv(chest));
        ASSERT_TRUE(g_log.waitFor(ev("connected", chest, 0)));
        m_bridge->startStream(chest);
        ASSERT_TRUE(g_log.waitFor(ev("output", chest, 0)));
    };

    // Out of range: BlueZ says the link ended.
    connectAndStream();
    auto dropped = std::chrono::steady_clock::now();
    m_bluez->dropStrap(m_chest);
    ASSERT_TRUE(g_log.waitFor(ev("disconnected", chest, 0), 1000));
    EXPECT_LT(std::chrono::steady_clock::now() - dropped, std::chrono::seconds(1));
    EXPECT_FALSE(m_bridge->isConnected(chest));
    EXPECT_FALSE(m_bridge->isStreaming(chest));

    // Back in range: connected again when asked.
    connectAndStream();

    // The link stays but the measurements stop: dropped after the silence limit.
    m_bluez->setSilent(m_chest, true);
    ASSERT_TRUE(g_log.waitFor(ev("disconnected", chest, 0), 3000));
    // The bridge must also end the link on BlueZ's side, where it was still up; this is polled
    // because the fake may see it slightly later.
    EXPECT_TRUE(eventually([&] { return !m_bluez->isConnected(m_chest); }));
    // Measurements must flow again before the next round, which waits for an output.
    m_bluez->setSilent(m_chest, false);

    // Bluetooth switched off: disconnected, not active, and discovery refused as "off".
    connectAndStream();
    m_bluez->setPowered(false);
    ASSERT_TRUE(g_log.waitFor(ev("disconnected", chest, 0), 1000));
    EXPECT_TRUE(eventually([&] { return !m_bridge->isBluetoothActive(); }));
    // Written as try and catch rather than EXPECT_THROW so the exception's code can be checked as
    // well.
    try {
        m_bridge->discoverKivs();
        ADD_FAILURE() << "discovery with Bluetooth off";
    } catch (const KivException& e) {
        EXPECT_EQ(e.getCode(), 4);
    }
    m_bluez->setPowered(true);
    EXPECT_TRUE(eventually([&] { return m_bridge->isBluetoothActive(); }));

    // The adapter unplugged.
    connectAndStream();
    m_bluez->removeAdapter();
    ASSERT_TRUE(g_log.waitFor(ev("disconnected", chest, 0), 1000));
    // Read without polling, so the bridge must already count Bluetooth as gone when it reports the
    // disconnect.
    EXPECT_FALSE(m_bridge->isBluetoothActive());
    EXPECT_NE(m_bridge->unavailableReason(), "");
}

TEST_F(BluezKivBridgeTest, WithoutBlueZTheBridgeSaysSo)
{
    startBridge();  // a bus with nobody on it
    EXPECT_FALSE(m_bridge->isBluetoothActive());
    EXPECT_NE(m_bridge->unavailableReason().find("BlueZ"), std::string::npos) << m_bridge->unavailableReason();
    // With no BlueZ, discovery throws while connecting merely returns false.
    EXPECT_THROW(m_bridge->discoverKivs(), KivException);
    EXPECT_FALSE(m_bridge->connectToKiv(12345));
}

TEST_F(BluezKivBridgeTest, RegisteredStrapsAreKeptBetweenRuns)
{
    const std::string file = ::testing::TempDir() + "bluez-registry.txt";
    // A file left by an earlier run would spoil the count below; if there is none, the failed
    // removal is ignored.
    std::remove(file.c_str());
    startBluez();
    {
        // The first bridge lives in its own block, so it is shut down and destroyed before the
        // second one opens the same file.
        BluezKivBridgeSettings settings;
        settings.busAddress = m_bus.address();
        settings.registryFile = file;
        settings.discoveryMs = 1000;
        BluezKivBridge bridge(settings);
        bridge.registerNatives(loggingCallbacks());
        bridge.initializeKivManager(nullptr);
        bridge.discoverKivs();
        ASSERT_TRUE(g_log.waitFor("discoveryComplete 0"));
        bridge.registerKiv(idOf("C0:FF:EE:00:00:01"));
        // An id that discovery did not yield cannot be registered.
        EXPECT_THROW(bridge.registerKiv(99), KivException);
        bridge.shutdown();
    }
    BluezKivBridgeSettings settings;
    settings.busAddress = m_bus.address();
    settings.registryFile = file;
    // This bridge never runs discovery or registers anything, so its one registered strap has to
    // come from the file.
    BluezKivBridge again(settings);
    again.initializeKivManager(nullptr);
    ASSERT_EQ(again.getNumRegisteredKivs(), 1);
    EXPECT_EQ(again.getKivIDFromRegisteredKiv(0), idOf("C0:FF:EE:00:00:01"));
    EXPECT_EQ(again.getNameFromRegisteredKiv(0), std::optional<std::string>("Polar H10"));
    again.unregisterKiv(idOf("C0:FF:EE:00:00:01"));
    EXPECT_EQ(again.getNumRegisteredKivs(), 0);
    again.shutdown();
}
