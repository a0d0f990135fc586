#include "../core/KivTestListener.h"
#include "core/KivInterface.h"
#include "core/KivSdk.h"
#include "platform/kiv/KivBridgeFactory.h"
#include "platform/kiv/SimulatedKivBridge.h"
#include "support/TempDir.h"

#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

using namespace Corvane;

namespace {

SimulatedKivSensor sensor(int id, const char* name)
{
    SimulatedKivSensor s;
    s.kivID = id;
    s.name = name;
    return s;
}

SimulatedKivBridgeSettings quickSettings()
{
    // Intervals of 5 ms keep the waits short. Sensors are held from the start, so a test about
    // holding has to set held to false first.
    SimulatedKivBridgeSettings s;
    s.sensors = {sensor(1, "Kiv Blue"), sensor(2, "Kiv Green"), sensor(3, "Kiv Red")};
    s.outputIntervalMs = 5;
    s.discoveryIntervalMs = 5;
    s.connectDelayMs = 5;
    s.held = true;
    return s;
}

class SimulatedKivBridgeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The instance goes first, while the listener it was given still exists; then come the
        // events left in the queue and the factory, which refers to this fixture.
        KivInterface::releaseInstance();
        engine::MainThreadQueue::getInstance().clear();
        KivSdk::setBridgeFactory({});
    }

    void start(SimulatedKivBridgeSettings settings)
    {
        engine::MainThreadQueue::getInstance().clear();
        // The settings are captured by value because the factory outlives this call, whose
        // parameter ends with it.
        KivSdk::setBridgeFactory([this, settings] {
            auto bridge = std::make_unique<SimulatedKivBridge>(settings);
            // The pointer is taken before ownership leaves with the returned unique_ptr. The
            // fixture only borrows the bridge and must not use sim once the instance is released.
            sim = bridge.get();
            return bridge;
        });
        kiv = KivInterface::getInstance(&listener);
    }

    // Runs frames (a drain of the main-thread queue each) until `done` or a time-out.
    bool frames(const std::function<bool()>& done, int frameMs = 1, int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // The count rises before the drain, so an event handler that reads it gets the number
            // of the frame it runs in.
            ++frame;
            engine::MainThreadQueue::getInstance().drain();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(frameMs));
        }
        return false;
    }

    bool heard(const std::string& line)
    {
        // Compares whole lines, so "connect 2 0" is not satisfied by "connect 2 3". Events pile up
        // until a test clears them, so a line from an earlier step also counts.
        return std::find(listener.events.begin(), listener.events.end(), line) != listener.events.end();
    }

    size_t countOf(const std::string& prefix)
    {
        // Counts lines that start with the prefix. A trailing space matters after an id: "connect
        // 1 " does not match "connect 10 0", and "disconnect 1 0" does not match either because it
        // starts differently.
        return static_cast<size_t>(std::count_if(listener.events.begin(), listener.events.end(),
                                                 [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }

    // Waits for any answer, whether success or failure; the caller checks the result code. An
    // older answer for the same id ends the wait at once, so clear the events before connecting a
    // sensor again. A failed ASSERT leaves this helper only, and the calling test goes on.
    void connect(int id)
    {
        ASSERT_EQ(kiv->connectKiv(id), KivResultSuccess);
        ASSERT_TRUE(frames([&] { return countOf("connect " + std::to_string(id) + " ") > 0; }));
    }

    KivTestListener listener;
    KivInterface* kiv = nullptr;
    // Set by the factory in start and owned elsewhere.
    SimulatedKivBridge* sim = nullptr;
    int frame = 0;
};

// Each discovered event is read as "the newest sensor" when handled, so two in one frame would
// be read as one; even with frames far slower than the bridge, they come two frames apart.
TEST_F(SimulatedKivBridgeTest, DiscoveryAnnouncesEachSensorAtLeastTwoFramesApart)
{
    start(quickSettings());
    std::vector<int> ids;
    std::vector<int> framesOfEvents;
    listener.hook = [&](const std::string& line) {
        // Reads the event the way the game does: the newest sensor is the one at count - 1, so
        // after the second event index 1 is read.
        if (line == "discovered 0") {
            int count = 0;
            KivInfo info;
            kiv->getNumDiscoveredKivs(count);
            EXPECT_EQ(kiv->getDiscoveredKivInfo(count - 1, info), KivResultSuccess);
            ids.push_back(info.kivID);
            framesOfEvents.push_back(frame);
        }
    };
    ASSERT_EQ(kiv->discoverKivs(), KivResultSuccess);
    // Frames of 30 ms against a discovery interval of 5 ms mean that about six intervals pass
    // between drains, which would bunch the events if the bridge went by time alone.
    ASSERT_TRUE(frames([&] { return heard("discoveryComplete 0"); }, 30));
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    // Three sensors give two gaps. Events in frames 4 and 6 pass with a gap of 2; frames 4 and 5
    // would fail.
    for (size_t i = 1; i < framesOfEvents.size(); ++i) {
        EXPECT_GE(framesOfEvents[i] - framesOfEvents[i - 1], 2);
    }
    EXPECT_EQ(listener.events.front(), "discoveryReady 0");
    EXPECT_EQ(listener.events.back(), "discoveryComplete 0");
    bool discovering = true;
    kiv->isDiscovering(discovering);
    EXPECT_FALSE(discovering);
}

// However a discovery is cut short, it ends with exactly one complete event and finds nothing more.
TEST_F(SimulatedKivBridgeTest, CancelledDiscoveryStillCompletes)
{
    const std::pair<const char*, std::function<void(KivInterface&)>> endings[] = {
        {"cancelled", [](KivInterface& k) { k.cancelDiscovery(); }},
        {"suspended", [](KivInterface& k) { k.suspendKivs(); }},
    };
    for (const auto& [how, end] : endings) {
        auto settings = quickSettings();
        // The first sensor is due only after 300 ms, so the discovery is cut short before it finds
        // one. The later pause of 350 ms goes past that moment, to show that nothing turns up
        // late.
        settings.discoveryIntervalMs = 300;
        start(settings);
        kiv->discoverKivs();
        end(*kiv);
        ASSERT_TRUE(frames([&] { return heard("discoveryComplete 0"); })) << how;
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        engine::MainThreadQueue::getInstance().drain();
        // The prefix "discovered" does not match discoveryReady or discoveryComplete, which part
        // from it after "discover".
        EXPECT_EQ(countOf("discovered"), 0u) << how;
        EXPECT_EQ(countOf("discoveryComplete"), 1u) << how;
        bool discovering = true;
        kiv->isDiscovering(discovering);
        EXPECT_FALSE(discovering) << how;
        // Called by hand so that the next way of ending starts from a released instance and an
        // empty queue; it runs once more after the test and has to bear that. The listener lives
        // on, so its events are cleared separately.
        TearDown();
        listener.events.clear();
    }
}

TEST_F(SimulatedKivBridgeTest, ConnectAnswersThroughTheConnectEvent)
{
    auto settings = quickSettings();
    // The indexes are one below the ids: sensors[1] is sensor 2 and sensors[2] is sensor 3.
    settings.sensors[1].needsPairing = true;
    settings.sensors[2].failsToConnect = true;
    start(settings);
    bool connected = true;
    EXPECT_EQ(kiv->isKivConnected(1, connected), KivResultSuccess);
    EXPECT_FALSE(connected) << "every run starts with all sensors disconnected";

    EXPECT_EQ(kiv->connectKiv(99), KivResultFailed) << "an unknown sensor is refused at once";
    connect(2);
    EXPECT_TRUE(heard("connect 2 3")) << "pairing needed comes as the connect event's result";
    // Without this, connect(2) would find the old "connect 2 3" and return before the second
    // answer came.
    listener.events.clear();
    connect(2);
    EXPECT_TRUE(heard("connect 2 0")) << "paired after the guide";
    connect(3);
    EXPECT_TRUE(heard("connect 3 1"));
    kiv->isKivConnected(3, connected);
    EXPECT_FALSE(connected);

    // Auto-streaming: outputs and a battery reading follow the connection.
    ASSERT_TRUE(frames([&] { return countOf("output 2 0") >= 3 && heard("battery 2 0"); }));
    int battery = 0;
    EXPECT_EQ(kiv->getKivBatteryLevel(2, battery), KivResultSuccess);
    // No battery level is set in quickSettings, so 80 is the default of SimulatedKivSensor.
    EXPECT_EQ(battery, 80);
    bool streaming = false;
    kiv->getKivIsStreaming(2, streaming);
    EXPECT_TRUE(streaming);
}

TEST_F(SimulatedKivBridgeTest, OutputsKeepComingWhileTheSensorIsPutDown)
{
    start(quickSettings());
    connect(1);
    std::vector<std::pair<bool, int>> seen;  // (held, trend) per output
    listener.hook = [&](const std::string& line) {
        if (line.rfind("output 1", 0) == 0) {
            bool active = false;
            const AnalyzerOutput* output = nullptr;
            kiv->getKivIsActive(1, active);
            ASSERT_EQ(kiv->getKivAnalyzerOutput(1, &output), KivResultSuccess);
            seen.emplace_back(active, KivSdk::stressTrendOf(*output));
        }
    };
    ASSERT_TRUE(frames([&] { return seen.size() >= 5; }));
    // The shell reaches the bridge this way to follow the Space key.
    ASSERT_EQ(dynamic_cast<SimulatedKivBridge*>(KivSdk::kivGetBridge()), sim);
    // The change reaches the bridge directly, without an event, so the stream has to show it by
    // itself in the outputs that follow.
    sim->setHeld(false);
    seen.clear();
    ASSERT_TRUE(frames([&] { return seen.size() >= 10; }));
    // The first two outputs are passed over because they may have been on their way when the
    // sensor was put down; with ten collected, at least indexes 2 to 9 are checked.
    for (size_t i = 2; i < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].first);
        EXPECT_EQ(seen[i].second, 0) << "no verdict without skin contact";
    }
    sim->setHeld(true);
    bool active = false;
    kiv->getKivIsActive(1, active);
    EXPECT_TRUE(active);
}

// The same seed gives the same stream; the profile decides which verdicts dominate.
TEST_F(SimulatedKivBridgeTest, ProfilesAreSeededAndRepeat)
{
    // Runs a fresh bridge for one profile and seed and returns its first 60 trends. Starting anew
    // each time matters, as a stream that is already running would be further along.
    auto trendsOf = [&](const char* profile, uint32_t seed) {
        auto settings = quickSettings();
        settings.profile = profile;
        settings.seed = seed;
        start(settings);
        std::vector<int> trends;
        listener.hook = [&](const std::string& line) {
            const AnalyzerOutput* output = nullptr;
            if (line.rfind("output 1", 0) == 0 && kiv->getKivAnalyzerOutput(1, &output) == 0) {
                trends.push_back(KivSdk::stressTrendOf(*output));
            }
        };
        connect(1);
        EXPECT_TRUE(frames([&] { return trends.size() >= 60; }));
        // One drain can deliver several outputs, so the list may pass 60; cutting it gives the
        // runs the same length and makes them comparable.
        trends.resize(60);
        // The hook refers to the local trends, so it is removed before this function returns.
        listener.hook = nullptr;
        KivInterface::releaseInstance();
        return trends;
    };
    const auto calm = trendsOf("calm", 1);
    EXPECT_EQ(trendsOf("calm", 1), calm);
    EXPECT_NE(trendsOf("calm", 2), calm);
    const auto stressed = trendsOf("stressed", 1);
    const auto count = [](const std::vector<int>& v, int t) { return std::count(v.begin(), v.end(), t); };
    // One verdict must come more than twice as often as the other: 30 against 14 passes, 30
    // against 15 does not. Under "calm" trend 1 leads, under "stressed" trend 2.
    EXPECT_GT(count(calm, 1), 2 * count(calm, 2));
    EXPECT_GT(count(stressed, 2), 2 * count(stressed, 1));
}

TEST_F(SimulatedKivBridgeTest, HeldScriptDrivesTheSensorByStreamTime)
{
    auto settings = quickSettings();
    // With the general switch off, being held at the start can come only from the script.
    settings.held = false;
    settings.heldScript = "held 0-1s, released 1s-";
    start(settings);
    connect(1);
    bool active = false;
    kiv->getKivIsActive(1, active);
    EXPECT_TRUE(active);
    // The pause goes 200 ms past the script's edge at one second. No queue is drained before the
    // next reading, so the state has to follow time and not wait for an event.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    kiv->getKivIsActive(1, active);
    EXPECT_FALSE(active);
    kiv->getKivIsActive(2, active);
    EXPECT_FALSE(active) << "other sensors are not connected, so not held";
}

TEST(SimulatedKivBridgeScript, ParsesSegments)
{
    struct Case {
        const char* script;
        bool ok;
        size_t segments;
    };
    // An empty script is valid and has no segments, a range may leave its end open, and the "s"
    // may be omitted. Refused are a missing range, an unknown word, an end before the start, a
    // negative start and text after the range.
    const Case cases[] = {
        {"", true, 0},
        {"held 0-60s, released 60-65s, held 65s-", true, 3},
        {"released 1.5-2.5", true, 1},
        {"held", false, 0},
        {"sleeping 0-5s", false, 0},
        {"held 5-2s", false, 0},
        {"held 0-x", false, 0},
        {"held -5-2", false, 0},
        {"held 0-5s extra", false, 0},
    };
    for (const Case& c : cases) {
        std::vector<SimulatedKivBridge::HeldSegment> segments;
        std::string error;
        EXPECT_EQ(SimulatedKivBridge::parseHeldScript(c.script, segments, error), c.ok) << c.script;
        // The segment list is checked only for scripts that parse; a refused one must leave a
        // message instead.
        if (c.ok) {
            EXPECT_EQ(segments.size(), c.segments) << c.script;
        } else {
            EXPECT_FALSE(error.empty()) << c.script;
        }
    }
    std::vector<SimulatedKivBridge::HeldSegment> segments;
    std::string error;
    ASSERT_TRUE(SimulatedKivBridge::parseHeldScript("held 0-60s, released 60-65s, held 65s-", segments, error));
    // Seconds are stored as milliseconds, so 60-65s becomes 60000 and 65000. An open end, as in
    // "65s-", is stored as -1, which code reading toMs must not take for a time.
    EXPECT_EQ(segments[1].fromMs, 60000);
    EXPECT_EQ(segments[1].toMs, 65000);
    EXPECT_FALSE(segments[1].held);
    EXPECT_EQ(segments[2].toMs, -1);
}

TEST_F(SimulatedKivBridgeTest, NamesFollowTheSixteenCharacterRule)
{
    start(quickSettings());
    connect(1);
    // Four refusals: 17 characters, a character outside the allowed set, an empty name, and a
    // sensor that is not connected. The name accepted after them has exactly 16 characters, spaces
    // included.
    EXPECT_EQ(kiv->requestSetName(1, std::string(17, 'a')), KivResultFailed);
    EXPECT_EQ(kiv->requestSetName(1, "bad/name"), KivResultFailed);
    EXPECT_EQ(kiv->requestSetName(1, ""), KivResultFailed);
    EXPECT_EQ(kiv->requestSetName(2, "Not Connected"), KivResultFailed);
    ASSERT_EQ(kiv->requestSetName(1, "Sixteen Chars 16"), KivResultSuccess);
    ASSERT_TRUE(frames([&] { return heard("setName 1 0"); }));
    std::string name;
    EXPECT_EQ(kiv->getKivName(1, name), KivResultSuccess);
    EXPECT_EQ(name, "Sixteen Chars 16");

    std::string allowed;
    EXPECT_EQ(kiv->getKivAllowedNameChars(allowed), KivResultSuccess);
    EXPECT_EQ(allowed, SimulatedKivBridge::ALLOWED_NAME_CHARS);
    EXPECT_EQ(kiv->requestVersion(1), KivResultSuccess);
    EXPECT_EQ(kiv->requestPing(1), KivResultSuccess);
    ASSERT_TRUE(frames([&] { return heard("version 1 0") && heard("ping 1 0"); }));
    std::string version;
    EXPECT_EQ(kiv->getKivVersion(1, version), KivResultSuccess);
    EXPECT_EQ(version, "1.0.0");
}

TEST_F(SimulatedKivBridgeTest, RegistrationsOutliveTheRun)
{
    const TempDir dir("kivreg");
    auto settings = quickSettings();
    // The registry file is the one thing the three runs share, since each start builds a new
    // bridge from the same settings.
    settings.registryFile = (dir / "registered.txt").string();
    start(settings);
    EXPECT_EQ(kiv->registerKiv(2), KivResultSuccess);
    // Registering the same sensor again succeeds but adds nothing: the next run counts one entry,
    // not two.
    EXPECT_EQ(kiv->registerKiv(2), KivResultSuccess);
    EXPECT_EQ(kiv->registerKiv(42), 2) << "the bridge's code for a sensor it does not know";
    KivInterface::releaseInstance();

    start(settings);
    int count = 0;
    KivInfo info;
    EXPECT_EQ(kiv->getNumRegisteredKivs(count), KivResultSuccess);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(kiv->getRegisteredKivInfo(0, info), KivResultSuccess);
    EXPECT_EQ(info.kivID, 2);
    EXPECT_STREQ(info.name, "Kiv Green");
    // One entry means that index 0 is the last one, so index 1 is refused.
    EXPECT_EQ(kiv->getRegisteredKivInfo(1, info), KivResultFailed);
    kiv->unregisterKiv(2);
    KivInterface::releaseInstance();

    // The third run shows that removing a registration is saved too.
    start(settings);
    kiv->getNumRegisteredKivs(count);
    EXPECT_EQ(count, 0);
}

TEST_F(SimulatedKivBridgeTest, SuspendDropsAndResumeRestoresConnections)
{
    start(quickSettings());
    connect(1);
    kiv->enableSuspend(true);
    EXPECT_EQ(kiv->suspendKivs(), KivResultSuccess);
    ASSERT_TRUE(frames([&] { return heard("disconnect 1 0"); }));
    // Cleared so that front() below is the first event of the resume: the restored connection must
    // be announced before "resumed 0".
    listener.events.clear();
    EXPECT_EQ(kiv->resumeKivs(), KivResultSuccess);
    EXPECT_TRUE(kiv->isResuming());
    ASSERT_TRUE(frames([&] { return heard("resumed 0"); }));
    EXPECT_EQ(listener.events.front(), "connect 1 0");
    EXPECT_FALSE(kiv->isResuming());
    ASSERT_TRUE(frames([&] { return countOf("output 1") > 0; })) << "streaming again after the resume";

    EXPECT_EQ(kiv->requestPowerOff(1), KivResultSuccess);
    // The earlier "disconnect 1 0" from the suspend was cleared above, so this one can come only
    // from the power off.
    ASSERT_TRUE(frames([&] { return heard("disconnect 1 0"); }));
    bool connected = true;
    kiv->isKivConnected(1, connected);
    EXPECT_FALSE(connected);
}

TEST_F(SimulatedKivBridgeTest, BluetoothOffRefusesDiscoveryAndConnections)
{
    auto settings = quickSettings();
    settings.bluetoothOn = false;
    start(settings);
    bool on = true;
    EXPECT_EQ(kiv->isBluetoothActive(on), KivResultSuccess);
    EXPECT_FALSE(on);
    // Discovery is refused with a code of its own, while a connection gets the general
    // KivResultFailed.
    EXPECT_EQ(kiv->discoverKivs(), 4);
    EXPECT_EQ(kiv->connectKiv(1), KivResultFailed);
}

TEST(KivBridgeFactory, ReadsTheConfiguration)
{
    KivBridgeFactory::Settings settings;
    std::string error;
    ASSERT_TRUE(KivBridgeFactory::parseSettings(
        R"({"bridge":"simulated","profile":"mixed","seed":9,"outputIntervalMs":250,"heldScript":"held 0-5s",
            "sensors":[{"name":"Kiv Blue","id":4,"battery":55,"needsPairing":true},{"name":"Kiv Two"}]})",
        settings, error))
        << error;
    EXPECT_EQ(settings.simulated.profile, "mixed");
    EXPECT_EQ(settings.simulated.seed, 9u);
    EXPECT_EQ(settings.simulated.outputIntervalMs, 250);
    ASSERT_EQ(settings.simulated.sensors.size(), 2u);
    EXPECT_EQ(settings.simulated.sensors[0].kivID, 4);
    EXPECT_EQ(settings.simulated.sensors[0].battery, 55);
    EXPECT_TRUE(settings.simulated.sensors[0].needsPairing);
    // The second sensor names no id and gets 2, its place in the list, not the number after the
    // first sensor's 4.
    EXPECT_EQ(settings.simulated.sensors[1].kivID, 2);

    // Parses into the settings used above, so this also shows that the two sensors read before do
    // not stay behind.
    ASSERT_TRUE(KivBridgeFactory::parseSettings("{}", settings, error));
    ASSERT_EQ(settings.simulated.sensors.size(), 1u) << "one default sensor";
    EXPECT_EQ(settings.simulated.sensors[0].kivID, 1);
    EXPECT_NE(KivBridgeFactory::create(settings, error), nullptr) << error;
}

// "sensors" absent gives the one default sensor; an empty list is a machine with no sensor in
// range. A member the bridge does not know is a warning that names it (a typo would otherwise
// leave a setting at its default without a word).
TEST(KivBridgeFactory, AnEmptySensorListMeansNoneAndUnknownMembersAreNamed)
{
    struct Case {
        const char* why;
        const char* json;
        size_t sensors;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"no list: the default sensor", "{}", 1, {}},
        {"an empty list: none", R"({"sensors":[]})", 0, {}},
        {"a top-level typo", R"({"outputIntervalMS":250,"held":true})", 1,
         {"kiv: unknown setting \"outputIntervalMS\" ignored"}},
        {"a sensor's typo", R"({"sensors":[{"name":"Kiv Blue","batery":20}]})", 1,
         {"kiv: unknown setting \"sensors[0].batery\" ignored"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        KivBridgeFactory::Settings settings;
        std::string error;
        ASSERT_TRUE(KivBridgeFactory::parseSettings(c.json, settings, error)) << error;
        EXPECT_EQ(settings.simulated.sensors.size(), c.sensors);
        EXPECT_EQ(settings.warnings, c.warnings);
    }
    // A bridge with no sensor at all is still made.
    KivBridgeFactory::Settings none;
    std::string error;
    ASSERT_TRUE(KivBridgeFactory::parseSettings(R"({"sensors":[]})", none, error));
    EXPECT_NE(KivBridgeFactory::create(none, error), nullptr) << error;
}

TEST(KivBridgeFactory, RefusesBadConfigurations)
{
    const char* cases[] = {
        "[]",
        R"({"bridge":"zigbee"})",
        R"({"bridge":"replay"})",
        R"({"bluetooth":{"discoveryMs":0}})",
        R"({"bluetooth":{"ectopicShare":1.5}})",
        R"({"bluetooth":"on"})",
        R"({"profile":"sleepy"})",
        R"({"seed":"one"})",
        R"({"outputIntervalMs":0})",
        R"({"heldScript":"held soon"})",
        R"({"sensors":{}})",
        R"({"sensors":[{"id":0}]})",
        R"({"sensors":[{"id":3},{"id":3}]})",
        R"({"sensors":[{"name":7}]})",
    };
    for (const char* json : cases) {
        KivBridgeFactory::Settings settings;
        std::string error;
        EXPECT_FALSE(KivBridgeFactory::parseSettings(json, settings, error)) << json;
        EXPECT_EQ(error.rfind("kiv: ", 0), 0u) << json << " -> " << error;
    }
    KivBridgeFactory::Settings replay;
    replay.bridge = "replay";
    replay.replayFile = "/nonexistent/recording.kivrec";
    std::string error;
    EXPECT_EQ(KivBridgeFactory::create(replay, error), nullptr);
    EXPECT_NE(error.find("recording.kivrec"), std::string::npos);
}

}  // namespace

namespace {

// The input hook that the keyboard drives: a number holds the sensor at that place, Space the
// saved one (the first registered, else the first configured).
TEST_F(SimulatedKivBridgeTest, TheInputHookHoldsSensorsByPlaceAndTheSavedOne)
{
    SimulatedKivBridgeSettings settings = quickSettings();
    settings.held = false;
    start(settings);
    KivInputHook* hook = KivInputHook::of(KivSdk::kivGetBridge());
    ASSERT_NE(hook, nullptr);
    // All three are connected first, because a sensor that is not connected does not count as
    // held.
    for (int id : {1, 2, 3}) {
        connect(id);
    }
    // Asks the interface about each sensor and lists the held ones, so a check also notices a
    // sensor that should not be held.
    auto held = [&] {
        std::vector<int> ids;
        for (int id : {1, 2, 3}) {
            bool active = false;
            kiv->getKivIsActive(id, active);
            if (active) ids.push_back(id);
        }
        return ids;
    };
    hook->holdSensor(2, true);
    EXPECT_EQ(held(), (std::vector<int>{2}));
    hook->holdSensor(4, true);  // no fourth sensor
    // Places count from 1, so with three sensors both 0 and 4 lie outside and must change nothing.
    hook->holdSensor(0, true);
    EXPECT_EQ(held(), (std::vector<int>{2}));
    hook->holdSensor(2, false);
    hook->holdSavedSensor(true);
    EXPECT_EQ(held(), (std::vector<int>{1})) << "none registered: the first configured one";
    // Released before registering, because the saved sensor is about to change: afterwards the
    // same call would mean sensor 3 and leave sensor 1 held.
    hook->holdSavedSensor(false);
    kiv->registerKiv(3);
    hook->holdSavedSensor(true);
    EXPECT_EQ(held(), (std::vector<int>{3})) << "the saved sensor is the first registered one";
}

// Each sensor may follow a script of its own, so a headless run can pick the second sensor.
TEST_F(SimulatedKivBridgeTest, ASensorsOwnHeldScriptDrivesThatSensorAlone)
{
    SimulatedKivBridgeSettings settings = quickSettings();
    settings.held = false;
    // This is sensor 2. "0-" has no end, so it stays held for the whole stream, while sensor 1
    // follows the general held value, false.
    settings.sensors[1].heldScript = "held 0-";
    start(settings);
    connect(1);
    connect(2);
    ASSERT_TRUE(frames([&] {
        bool one = true;
        bool two = false;
        kiv->getKivIsActive(1, one);
        kiv->getKivIsActive(2, two);
        return !one && two;
    }));
    settings.sensors[0].heldScript = "grabbed 5-";
    // The constructor itself refuses a malformed script. The braces matter: with parentheses the
    // statement would declare a variable named settings and never pass the settings in.
    EXPECT_THROW(SimulatedKivBridge{settings}, std::invalid_argument);
}

// What the connection screens' tests need of the sensors: refusals on the spot, failures with a
// code, pairing until told, power off, connections that drop, and a journal of the calls.
TEST_F(SimulatedKivBridgeTest, SensorsCanRefuseFailDropAndPowerOff)
{
    SimulatedKivBridgeSettings settings = quickSettings();
    // The two kinds of refusal differ in the result of the call: "false" gives KivResultFailed and
    // "throw" gives KivResultRequiresPairing. Sensor 3 accepts the call and fails later, through
    // its event.
    settings.sensors[0].refusesConnect = "false";
    settings.sensors[1].refusesConnect = "throw";
    settings.sensors[2].failsToConnect = true;
    settings.sensors[2].connectFailCode = 7;
    start(settings);
    EXPECT_EQ(kiv->connectKiv(1), KivResultFailed);
    EXPECT_EQ(kiv->connectKiv(2), KivResultRequiresPairing);
    ASSERT_EQ(kiv->connectKiv(3), KivResultSuccess);
    // Waiting for sensor 3, the last one asked, gives an event from the first two time to appear
    // before their absence is checked.
    ASSERT_TRUE(frames([&] { return heard("connect 3 7"); }));
    EXPECT_EQ(countOf("connect 1 "), 0u) << "a refusal on the spot raises no event";
    EXPECT_EQ(countOf("connect 2 "), 0u);
    // The journal records calls as they are made, so the two refused ones are in it as well.
    EXPECT_EQ(sim->journal(), (std::vector<std::string>{"connect 1", "connect 2", "connect 3"}));
}

TEST_F(SimulatedKivBridgeTest, APoweredOffSensorIsNeitherFoundNorConnectedUntilSwitchedOn)
{
    start(quickSettings());
    connect(2);
    // Drops the "connect 2" entry, so that the journal below holds the power off alone.
    sim->clearJournal();
    kiv->requestPowerOff(2);
    ASSERT_TRUE(frames([&] { return heard("disconnect 2 0"); }));
    EXPECT_TRUE(sim->isPoweredOff(2));
    EXPECT_EQ(sim->journal(), (std::vector<std::string>{"powerOff 2"}));

    ASSERT_EQ(kiv->discoverKivs(), KivResultSuccess);
    ASSERT_TRUE(frames([&] { return heard("discoveryComplete 0"); }));
    int found = 0;
    kiv->getNumDiscoveredKivs(found);
    EXPECT_EQ(found, 2) << "sensors 1 and 3 only";
    // The call is accepted although the sensor is off; the failure comes with the event, as result
    // 1.
    ASSERT_EQ(kiv->connectKiv(2), KivResultSuccess);
    ASSERT_TRUE(frames([&] { return heard("connect 2 1"); }));

    sim->powerOn(2);
    ASSERT_EQ(kiv->connectKiv(2), KivResultSuccess);
    // The count is 2 because events were not cleared: one success is from the start of the test
    // and the second follows powerOn. Waiting with heard would end at once on the old one.
    ASSERT_TRUE(frames([&] { return countOf("connect 2 0") == 2; }));
}

TEST_F(SimulatedKivBridgeTest, PairingUntilToldAndConnectionsThatDrop)
{
    SimulatedKivBridgeSettings settings = quickSettings();
    settings.sensors[0].needsPairing = true;
    // Without this the sensor would be paired after the first attempt and the second would
    // succeed; now it keeps answering 3 until pair is called.
    settings.sensors[0].pairsByItself = false;
    settings.sensors[1].disconnectAfterMs = 30;
    start(settings);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_EQ(kiv->connectKiv(1), KivResultSuccess);
        // Answers pile up, so attempt 2 waits for a second "connect 1 3" and is not satisfied by
        // the first.
        ASSERT_TRUE(frames([&] { return countOf("connect 1 3") == static_cast<size_t>(attempt); }));
    }
    sim->pair(1);
    ASSERT_EQ(kiv->connectKiv(1), KivResultSuccess);
    ASSERT_TRUE(frames([&] { return heard("connect 1 0"); }));

    connect(2);
    // Nobody asked for this disconnect: it comes from disconnectAfterMs, and the interface must
    // then report the sensor as not connected.
    ASSERT_TRUE(frames([&] { return heard("disconnect 2 0"); })) << "out of range after 30 ms";
    bool connected = true;
    kiv->isKivConnected(2, connected);
    EXPECT_FALSE(connected);
}

// A disconnect asked for while a connect is on its way cancels it: no late connection appears.
TEST_F(SimulatedKivBridgeTest, ADisconnectCancelsAConnectOnItsWay)
{
    SimulatedKivBridgeSettings settings = quickSettings();
    // The delay keeps the first connect pending while the disconnect is called right after it.
    settings.connectDelayMs = 40;
    start(settings);
    ASSERT_EQ(kiv->connectKiv(1), KivResultSuccess);
    kiv->disconnectKiv(1);
    // Sensor 2 serves as a clock: it is asked later with the same delay, so once its answer is in,
    // a connection of sensor 1 would have been due already.
    ASSERT_EQ(kiv->connectKiv(2), KivResultSuccess);
    ASSERT_TRUE(frames([&] { return heard("connect 2 0"); }));
    EXPECT_EQ(countOf("connect 1 "), 0u);
    bool connected = true;
    kiv->isKivConnected(1, connected);
    EXPECT_FALSE(connected);
}

TEST(KivBridgeFactoryTest, ReadsTheSensorsFailureAndHoldMembers)
{
    KivBridgeFactory::Settings settings;
    std::string error;
    ASSERT_TRUE(KivBridgeFactory::parseSettings(
        R"({"sensors": [{"id": 1, "refusesConnect": "throw", "connectFailCode": 9, "pairsByItself": false,
                          "disconnectAfterMs": 500, "heldScript": "held 2s-"}]})",
        settings, error))
        << error;
    // This refers into settings, so it must be read before the next parse into the same object,
    // which may replace the list.
    const SimulatedKivSensor& s = settings.simulated.sensors.at(0);
    EXPECT_EQ(s.refusesConnect, "throw");
    EXPECT_EQ(s.connectFailCode, 9);
    EXPECT_FALSE(s.pairsByItself);
    EXPECT_EQ(s.disconnectAfterMs, 500);
    // The script is kept as the text it was given; the rows below show that a malformed one is
    // refused while parsing.
    EXPECT_EQ(s.heldScript, "held 2s-");
    struct Row {
        const char* json;
        const char* why;
    };
    const Row bad[] = {
        {R"({"sensors": [{"refusesConnect": "sometimes"}]})", "refusal of an unknown kind"},
        {R"({"sensors": [{"heldScript": "grabbed 0-"}]})", "a malformed script of one sensor"},
    };
    for (const Row& row : bad) {
        EXPECT_FALSE(KivBridgeFactory::parseSettings(row.json, settings, error)) << row.why;
    }
}

}  // namespace
