// The serial bridge against zindle-sensor-sim boards on real pseudo-terminals.
#include "SensorSimProcess.h"
#include "platform/kiv/KivBridgeFactory.h"
#include "platform/kiv/KivException.h"
#include "platform/kiv/SerialKivBridge.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <grp.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Corvane;
using Clock = std::chrono::steady_clock;

namespace {

// Every event the bridge raises, as "connected 12 0", in order, with the time it came.
struct Events {
    // Guards lines: the bridge adds events from its own threads while the test reads them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, Clock::time_point>> lines;

    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line, Clock::now());
        changed.notify_all();
    }
    // The time of the first event equal to `line` from position `from` on, waiting up to `ms`.
    bool waitFor(const std::string& line, int ms, size_t from = 0, Clock::time_point* at = nullptr)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Looks through the recorded events again at each wake-up, so an event that came before
        // the wait is found too. Callers therefore take size() before they give a command and pass
        // it as from; otherwise an older, equal event would satisfy the wait.
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (size_t i = from; i < lines.size(); ++i) {
                if (lines[i].first == line) {
                    // Hands out the moment the event was recorded, not the moment this thread
                    // woke, so measured delays leave out the waiting thread's own lateness.
                    if (at != nullptr) {
                        *at = lines[i].second;
                    }
                    return true;
                }
            }
            return false;
        });
    }
    size_t count(const std::string& line)
    {
        // Counts whole lines since the test began, so "output 12 1" is not taken for "output 12
        // 0". Callers who want a span subtract an earlier count.
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == line; }));
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines.size();
    }
};

// The callbacks capture nothing and reach the running test's events through this pointer. It must
// stay set as long as a bridge can raise an event, since the callbacks use it without a check.
Events* g_events = nullptr;

KivNativeCallbacks recordingCallbacks()
{
    // Each callback writes its name, the board's id where there is one, and the result last. The
    // tests expect 0 for success, and 1 when a connect finds no board.
    KivNativeCallbacks c;
    c.discoveryReady = [](int r) { g_events->add("discoveryReady " + std::to_string(r)); };
    c.discoveryComplete = [](int r) { g_events->add("discoveryComplete " + std::to_string(r)); };
    c.discovered = [](int r) { g_events->add("discovered " + std::to_string(r)); };
    c.connected = [](int id, int r) { g_events->add("connected " + std::to_string(id) + " " + std::to_string(r)); };
    c.disconnected = [](int id, int r) { g_events->add("disconnected " + std::to_string(id) + " " + std::to_string(r)); };
    c.nameAvailable = [](int id, int r) { g_events->add("name " + std::to_string(id) + " " + std::to_string(r)); };
    c.setNameComplete = [](int id, int r) { g_events->add("setName " + std::to_string(id) + " " + std::to_string(r)); };
    c.batteryLevelAvailable = [](int id, int r) { g_events->add("battery " + std::to_string(id) + " " + std::to_string(r)); };
    c.versionAvailable = [](int id, int r) { g_events->add("version " + std::to_string(id) + " " + std::to_string(r)); };
    c.analyzerOutputAvailable = [](int id, int r) { g_events->add("output " + std::to_string(id) + " " + std::to_string(r)); };
    c.pingResponse = [](int id, int r) { g_events->add("ping " + std::to_string(id) + " " + std::to_string(r)); };
    c.streamingChanged = [](int id, int r) { g_events->add("streaming " + std::to_string(id) + " " + std::to_string(r)); };
    c.systemResumed = [](int r) { g_events->add("resumed " + std::to_string(r)); };
    return c;
}

// For states that come without an event of their own: asks every 10 ms until the condition holds
// or the time is up.
bool eventually(const std::function<bool()>& condition, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, so a change during the final sleep still counts.
    return condition();
}

// The survey's reports of the ports a test named (the machine's own are listed too).
std::vector<SerialPortReport> listedOnly(std::vector<SerialPortReport> reports)
{
    // Keeps the order of the remaining reports, so the tests can match reports[0] and reports[1]
    // to the ports they named.
    reports.erase(std::remove_if(reports.begin(), reports.end(),
                                 [](const SerialPortReport& r) { return r.port.transport != "listed"; }),
                  reports.end());
    return reports;
}

// Holds the events, a directory for links and the registry, and the bridges a test starts. The
// bridges are cleared by hand in TearDown because their threads may still call back, and both the
// events and g_events have to be there until they end.
class SerialKivBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { g_events = &events; }
    void TearDown() override
    {
        bridges.clear();  // joins every thread before the events go
        g_events = nullptr;
    }

    SerialKivBridgeSettings settings(std::vector<std::string> ports)
    {
        SerialKivBridgeSettings s;
        s.ports = std::move(ports);
        s.scanSystemPorts = false;  // never the machine's own ports
        // Both times are short to keep the tests quick. The test of a silent board counts on the
        // 700 ms of silence for its limit.
        s.probeMs = 700;
        s.silenceMs = 700;
        // No frames are drawn in these tests, so discovery must not wait for them.
        s.paceDiscoveryByFrames = false;
        // The same file for each call within one test, which is how a second bridge finds what the
        // first one registered.
        s.registryFile = (dir / "registered.txt").string();
        return s;
    }

    SerialKivBridge& start(const SerialKivBridgeSettings& s,
                           std::shared_ptr<SerialPorts> ports = std::make_shared<SerialPorts>())
    {
        bridges.push_back(std::make_unique<SerialKivBridge>(s, std::move(ports)));
        // The callbacks go in before the manager starts, so an event raised while starting is not
        // missed. The bridges are held by pointer, so the returned reference survives further
        // starts and ends with bridges.clear().
        bridges.back()->registerNatives(recordingCallbacks());
        bridges.back()->initializeKivManager(nullptr);
        return *bridges.back();
    }

    // Discovery to its end; the ids in the order found.
    std::vector<int> discover(SerialKivBridge& bridge)
    {
        // Taken before the request, or the end of an earlier discovery would pass for this one.
        // The check below is an EXPECT because gtest's ASSERT cannot be used in a function that
        // returns a value.
        const size_t from = events.size();
        bridge.discoverKivs();
        EXPECT_TRUE(events.waitFor("discoveryComplete 0", 5000, from));
        std::vector<int> ids;
        for (int i = 0; i < bridge.getNumDiscoveredKivs(); ++i) {
            ids.push_back(bridge.getKivIDFromDiscoveredKiv(i));
        }
        return ids;
    }

    int connect(SerialKivBridge& bridge, int id)
    {
        // Taken before connectToKiv, as the event may be recorded before that call returns. The
        // stream is started after the connection is confirmed, so callers can go straight on to
        // wait for outputs.
        const size_t from = events.size();
        EXPECT_TRUE(bridge.connectToKiv(id));
        EXPECT_TRUE(events.waitFor("connected " + std::to_string(id) + " 0", 3000, from));
        bridge.startStream(id);
        return id;
    }

    // Built from the link and not from the terminal's path: the link stays the same when the board
    // is plugged in again, and so does the id made from this key.
    std::string key(const SensorSimProcess& sim) { return "path:" + sim.link(); }

    TempDir dir{"serial-kiv"};
    Events events;
    std::vector<std::unique_ptr<SerialKivBridge>> bridges;
};

TEST_F(SerialKivBridgeTest, DiscoversBoardsOfBothFormatsWithIdsAndNamesThatLast)
{
    SensorSimProcess line((dir / "a").string(), {"--name", "Board A", "--battery", "64"});
    SensorSimProcess raw((dir / "b").string(), {"--format", "raw"});
    ASSERT_FALSE(line.path().empty());
    ASSERT_FALSE(raw.path().empty());
    // A port that is not there and a file that is no terminal are looked at and left out.
    std::ofstream(dir / "notatty") << "x";
    // Four ports are named and two boards expected, in the order given here, which the indexes
    // below rely on.
    auto s = settings({line.link(), raw.link(), (dir / "missing").string(), (dir / "notatty").string()});

    SerialKivBridge& bridge = start(s);
    const std::vector<int> ids = discover(bridge);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(events.count("discovered 0"), 2u);
    // The id follows from the key alone, without a stored number, which is why a later run arrives
    // at the same one.
    EXPECT_EQ(ids[0], SerialKivBridge::idForKey(key(line)));
    EXPECT_EQ(ids[1], SerialKivBridge::idForKey(key(raw)));
    EXPECT_GE(ids[0], 1);
    EXPECT_EQ(bridge.getNameFromDiscoveredKiv(0), "Board A");
    // The name offered instead ends in the last part of the link, here "b".
    EXPECT_EQ(bridge.getNameFromDiscoveredKiv(1), "GSR b");  // a raw board has no name of its own
    EXPECT_EQ(bridge.getBatteryLevel(ids[0]), 64);
    // Unknown values are told in two ways: the battery level throws, while the version below comes
    // back as nullopt.
    EXPECT_THROW(bridge.getBatteryLevel(ids[1]), KivException);  // it does not say
    EXPECT_EQ(bridge.getVersion(ids[0]), "sim-1");
    EXPECT_EQ(bridge.getVersion(ids[1]), std::nullopt);

    bridge.registerKiv(ids[0]);
    // Ends the first bridge before another one opens the same ports and registry file.
    bridges.clear();
    // The next run knows the registered board, by the same id and name, before any discovery.
    SerialKivBridge& next = start(s);
    ASSERT_EQ(next.getNumRegisteredKivs(), 1);
    EXPECT_EQ(next.getKivIDFromRegisteredKiv(0), ids[0]);
    EXPECT_EQ(next.getNameFromRegisteredKiv(0), "Board A");
    // Discovery must find the same ids in the same order, so the registered board is not taken for
    // a new one.
    EXPECT_EQ(discover(next), ids);
}

TEST_F(SerialKivBridgeTest, StreamsOutputsAndTellsHeldFromTheSignal)
{
    // Both formats have to behave alike from discovery to disconnect, so the same steps run for
    // each.
    for (const char* format : {"line", "raw"}) {
        SCOPED_TRACE(format);
        SensorSimProcess sim((dir / format).string(), {"--format", format, "--rate", "32"});
        SerialKivBridge& bridge = start(settings({sim.link()}));
        const std::vector<int> ids = discover(bridge);
        ASSERT_EQ(ids.size(), 1u);
        const int id = connect(bridge, ids[0]);
        const std::string output = "output " + std::to_string(id) + " 0";
        ASSERT_TRUE(events.waitFor(output, 2500));
        EXPECT_TRUE(bridge.isConnected(id));
        EXPECT_TRUE(bridge.isStreaming(id));
        // Connected and streaming, yet not active: active tells whether somebody holds the sensor,
        // not whether data arrives.
        EXPECT_FALSE(bridge.isActive(id)) << "the sensor lies on the table";
        double values[8] = {};
        // The count is checked first, since without a full output values[0] would still be the
        // zero it was set to and pass the next check by itself.
        ASSERT_EQ(bridge.getAnalyzerOutput(id, values, 8), SkinConductanceAnalyser::OUTPUT_VALUES);
        EXPECT_EQ(values[0], 0) << "no verdict while nobody holds it";

        sim.send("grab");
        EXPECT_TRUE(eventually([&] { return bridge.isActive(id); }, 1000));
        // Outputs come at the simulated sensor's pace: one a second.
        const size_t before = events.count(output);
        // At one output a second, 4.2 s bring four, or one fewer or more depending on where the
        // window falls; hence 3 to 5. Outputs from before the grab are taken off through before.
        std::this_thread::sleep_for(std::chrono::milliseconds(4200));
        const size_t got = events.count(output) - before;
        EXPECT_GE(got, 3u);
        EXPECT_LE(got, 5u);
        ASSERT_EQ(bridge.getAnalyzerOutput(id, values, 8), SkinConductanceAnalyser::OUTPUT_VALUES);
        // Any of the three verdicts will do; what matters is that holding the sensor turns 0 into
        // one of them.
        EXPECT_TRUE(values[0] == 1 || values[0] == 2 || values[0] == 3) << values[0];
        EXPECT_GT(values[SkinConductanceAnalyser::Tonic], 1.0);

        sim.send("let go");
        EXPECT_TRUE(eventually([&] { return !bridge.isActive(id); }, 1000)) << "put down reads not held within 1 s";
        bridge.disconnectFromKiv(id);
        EXPECT_TRUE(events.waitFor("disconnected " + std::to_string(id) + " 0", 500));
        EXPECT_FALSE(bridge.isConnected(id));
        // The simulated board ends with this round of the loop, so its bridge has to go first, or
        // it would see the board vanish while the next round is being set up.
        bridges.clear();
    }
}

TEST_F(SerialKivBridgeTest, RenamesABoardThatSpeaksTheLineProtocol)
{
    SensorSimProcess line((dir / "a").string(), {"--name", "Board A"});
    SensorSimProcess raw((dir / "b").string(), {"--format", "raw"});
    SerialKivBridge& bridge = start(settings({line.link(), raw.link()}));
    const std::vector<int> ids = discover(bridge);
    ASSERT_EQ(ids.size(), 2u);
    connect(bridge, ids[0]);
    connect(bridge, ids[1]);
    bridge.registerKiv(ids[0]);

    // Refused at once by the return value, so there is no event to wait for. "Seventeen letters"
    // has 17 characters with its space, one more than the limit.
    EXPECT_FALSE(bridge.setName(ids[0], "Bad/Name")) << "not an allowed character";
    EXPECT_FALSE(bridge.setName(ids[0], "Seventeen letters")) << "longer than 16";
    // True means the request was taken up; the rename is complete when the setName event arrives.
    ASSERT_TRUE(bridge.setName(ids[0], "Calm Stone"));
    ASSERT_TRUE(events.waitFor("setName " + std::to_string(ids[0]) + " 0", 2000)) << [&] {
        std::string all;
        for (const auto& l : events.lines) if (l.first.rfind("output", 0) != 0) all += l.first + "\n";
        return all;
    }();
    EXPECT_EQ(bridge.getName(ids[0]), "Calm Stone");
    EXPECT_FALSE(bridge.setName(ids[1], "Raw Board")) << "a raw board cannot keep a name";

    // The battery the board announces reaches the program.
    const size_t from = events.size();
    // The board speaks first here: the test has not asked for the level, and the event must come
    // all the same.
    line.send("battery 17");
    ASSERT_TRUE(events.waitFor("battery " + std::to_string(ids[0]) + " 0", 2000, from));
    EXPECT_EQ(bridge.getBatteryLevel(ids[0]), 17);

    bridges.clear();
    // No discovery is run on this bridge, so the name has to come from the registry file and not
    // from the board.
    SerialKivBridge& next = start(settings({line.link(), raw.link()}));
    EXPECT_EQ(next.getNameFromRegisteredKiv(0), "Calm Stone") << "the registry keeps the new name";
}

TEST_F(SerialKivBridgeTest, UnplugIsADisconnectWithinASecondAndTheBoardReconnectsWhenBack)
{
    SensorSimProcess sim((dir / "a").string(), {"--held"});
    auto s = settings({sim.link()});
    s.silenceMs = 5000;  // the hang-up itself must tell, not the silence after it
    SerialKivBridge& bridge = start(s);
    const std::vector<int> ids = discover(bridge);
    ASSERT_EQ(ids.size(), 1u);
    const int id = connect(bridge, ids[0]);
    bridge.registerKiv(id);
    ASSERT_TRUE(events.waitFor("output " + std::to_string(id) + " 0", 2500));

    const size_t from = events.size();
    // Taken before the command is sent, so the measured delay includes the time the simulator
    // needs to act on it. The silence limit of 5 s cannot explain a disconnect within one.
    const auto pulled = Clock::now();
    sim.send("unplug");
    Clock::time_point heard;
    ASSERT_TRUE(events.waitFor("disconnected " + std::to_string(id) + " 0", 2000, from, &heard));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(heard - pulled).count(), 1000);
    EXPECT_FALSE(bridge.isConnected(id));
    EXPECT_FALSE(bridge.isActive(id));

    // Not there: the connect fails with an event, never hangs.
    size_t mark = events.size();
    // The call itself succeeds although the board is gone; the failure arrives later, as a
    // connected event with result 1.
    ASSERT_TRUE(bridge.connectToKiv(id));
    EXPECT_TRUE(events.waitFor("connected " + std::to_string(id) + " 1", 2000, mark));

    sim.send("plug");
    // The simulator prints the new terminal's path when it is back. Connecting without waiting for
    // that line could still find no board.
    ASSERT_FALSE(sim.readLine(2000).empty());
    // Marked again, because the outputs from before the unplugging would satisfy the wait below at
    // once. The old id still fits, as the link has not changed.
    mark = events.size();
    connect(bridge, id);
    EXPECT_TRUE(events.waitFor("output " + std::to_string(id) + " 0", 2500, mark));
    EXPECT_TRUE(eventually([&] { return bridge.isActive(id); }, 1000));
}

TEST_F(SerialKivBridgeTest, GarbageAndHalfLinesOnTheLineDoNotStopTheStream)
{
    SensorSimProcess sim((dir / "a").string(), {"--held", "--garbage", "--rate", "32"});
    SerialKivBridge& bridge = start(settings({sim.link()}));
    const std::vector<int> ids = discover(bridge);
    ASSERT_EQ(ids.size(), 1u);
    const int id = connect(bridge, ids[0]);
    // In 3.5 s about three outputs are due. Two are enough, which leaves room for samples lost
    // among the garbage.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_GE(events.count("output " + std::to_string(id) + " 0"), 2u);
    EXPECT_EQ(events.count("disconnected " + std::to_string(id) + " 0"), 0u);
    EXPECT_TRUE(bridge.isActive(id));
}

TEST_F(SerialKivBridgeTest, ABoardThatFallsSilentOrTalksNoiseIsDisconnected)
{
    struct Case {
        const char* name;
        const char* command;
    };
    // The command also names the link, so each round has a board with its own path and id. A
    // babbling board keeps sending bytes, so bytes that make no reading must not count as a sign
    // of life.
    for (const Case c : {Case{"silent", "silent"}, Case{"another baud rate", "babble"}}) {
        SCOPED_TRACE(c.name);
        SensorSimProcess sim((dir / c.command).string(), {"--held"});
        SerialKivBridge& bridge = start(settings({sim.link()}));
        const std::vector<int> ids = discover(bridge);
        ASSERT_EQ(ids.size(), 1u);
        const int id = connect(bridge, ids[0]);
        ASSERT_TRUE(events.waitFor("output " + std::to_string(id) + " 0", 2500));
        const size_t from = events.size();
        const auto said = Clock::now();
        sim.send(c.command);
        Clock::time_point heard;
        ASSERT_TRUE(events.waitFor("disconnected " + std::to_string(id) + " 0", 3000, from, &heard));
        // The 700 ms of allowed silence from settings() plus 500 for the bridge to notice and
        // report: 1.2 s in all.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(heard - said).count(), 700 + 500);
        EXPECT_FALSE(bridge.isConnected(id));
        bridges.clear();
    }
    // A board that only ever talks noise is not taken for a sensor, and the survey says why.
    SensorSimProcess noise((dir / "noise").string(), {"--only-garbage"});
    SensorSimProcess quiet((dir / "quiet").string(), {"--silent"});
    auto s = settings({noise.link(), quiet.link()});
    SerialKivBridge& bridge = start(s);
    EXPECT_TRUE(discover(bridge).empty());
    SerialPorts ports;
    // The survey works without a bridge object, from the settings and a SerialPorts of its own.
    // Its reports keep the order of the ports: noise first, then quiet.
    const std::vector<SerialPortReport> reports = listedOnly(SerialKivBridge::survey(s, ports));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[0].usable);
    EXPECT_NE(reports[0].reason.find("baud rate"), std::string::npos) << reports[0].reason;
    EXPECT_NE(reports[1].reason.find("said nothing"), std::string::npos) << reports[1].reason;
}

// The machine's answer to opening one port: permission denied, as for a port of a group the
// player is not in.
class RefusingPorts : public SerialPorts {
public:
    explicit RefusingPorts(std::string refused) : m_refused(std::move(refused)) {}
    int open(const std::string& path, int baud) override
    {
        if (path == m_refused) {
            // Fails the way the system call does, with -1 and the reason in errno. Nothing may
            // come between this line and the return that could change errno.
            errno = EACCES;
            return -1;
        }
        return SerialPorts::open(path, baud);
    }

private:
    std::string m_refused;
};

TEST_F(SerialKivBridgeTest, APortWithoutPermissionIsExplainedWithTheCommandThatFixesIt)
{
    // The result points to storage that a later group lookup may overwrite, so the group number is
    // used before the bridge starts.
    const struct group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr) << "Debian has a dialout group";
    // If the test ran with this group, advice to join it would make no sense.
    ASSERT_NE(::getegid(), dialout->gr_gid);
    // The port the double refuses: a file owned by the group, as /dev/ttyACM0 is.
    const std::string refused = (dir / "ttyACM0").string();
    std::ofstream(refused) << "";
    // Handing a file to user 0 and a foreign group takes root's rights, so the test has to run as
    // root.
    ASSERT_EQ(::chown(refused.c_str(), 0, dialout->gr_gid), 0);
    SensorSimProcess sim((dir / "a").string(), {"--held"});

    auto s = settings({refused, sim.link()});
    // Root may open files whatever their permissions say, so the refusal has to come from this
    // double. The bridge and the survey below share it and meet the same answer.
    auto ports = std::make_shared<RefusingPorts>(refused);
    SerialKivBridge& bridge = start(s, ports);
    EXPECT_EQ(discover(bridge).size(), 1u) << "the other board is still found";
    const std::vector<SerialPortReport> reports = listedOnly(SerialKivBridge::survey(s, *ports));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[0].usable);
    EXPECT_NE(reports[0].reason.find("group \"dialout\""), std::string::npos) << reports[0].reason;
    EXPECT_NE(reports[0].reason.find("sudo usermod -aG dialout $USER"), std::string::npos) << reports[0].reason;
    EXPECT_TRUE(reports[1].usable);
    EXPECT_EQ(reports[1].format, "line");
}

}  // namespace

namespace {

TEST(SerialKivBridgeSettingsTest, TheSettingsNameTheBridgeAndTheCommandLineOverridesThem)
{
    // Starts from the defaults, so a field the JSON leaves out shows its default afterwards, as
    // registryFile does below.
    KivBridgeFactory::Settings settings;
    std::string error;
    ASSERT_TRUE(KivBridgeFactory::parseSettings(
        R"({"bridge":"serial","serial":{"ports":["/dev/rfcomm0","/dev/serial/by-id/*"],"baud":57600,
            "format":"raw","probeMs":900,"silenceMs":1200,"scanSystemPorts":false,
            "raw":{"conversion":"linear","microsiemensPerCount":0.05,"offset":1},
            "minResponseMicrosiemens":0.1,"heldMicrosiemens":0.5}})",
        settings, error))
        << error;
    EXPECT_EQ(settings.bridge, "serial");
    const SerialKivBridgeSettings& serial = settings.serial;
    EXPECT_EQ(serial.ports, (std::vector<std::string>{"/dev/rfcomm0", "/dev/serial/by-id/*"}));
    EXPECT_EQ(serial.baud, 57600);
    EXPECT_EQ(serial.format, "raw");
    EXPECT_EQ(serial.probeMs, 900);
    EXPECT_EQ(serial.silenceMs, 1200);
    EXPECT_FALSE(serial.scanSystemPorts);
    EXPECT_EQ(serial.raw.kind, RawConversion::Linear);
    EXPECT_DOUBLE_EQ(serial.raw.microsiemensPerCount, 0.05);
    EXPECT_DOUBLE_EQ(serial.analyser.minResponseMicrosiemens, 0.1);
    EXPECT_DOUBLE_EQ(serial.analyser.heldMicrosiemens, 0.5);
    EXPECT_EQ(serial.registryFile, "kiv-serial-registered.txt") << "a list of its own beside the simulated one";

    // Each text has one thing wrong: a list or a string where another type belongs, an unknown
    // baud rate, format or conversion, or a number that is zero or negative. One bad value has to
    // refuse the whole text.
    for (const char* json : {R"({"bridge":"serial","serial":[]})", R"({"serial":{"baud":12345}})",
                             R"({"serial":{"format":"hex"}})", R"({"serial":{"ports":"/dev/ttyACM0"}})",
                             R"({"serial":{"raw":{"conversion":"magic"}}})", R"({"serial":{"raw":{"calibration":0}}})",
                             R"({"serial":{"probeMs":0}})", R"({"serial":{"minResponseMicrosiemens":-1}})"}) {
        KivBridgeFactory::Settings refused;
        EXPECT_FALSE(KivBridgeFactory::parseSettings(json, refused, error)) << json;
        // rfind from position 0 can match at the very start alone, so this checks that the message
        // begins with "kiv: ".
        EXPECT_EQ(error.rfind("kiv: ", 0), 0u) << json << " -> " << error;
    }

    struct Option {
        const char* text;
        bool ok;
        const char* bridge;
    };
    // The part before the colon picks the bridge and the part after it gives the port or file.
    // Plain "serial" is fine, but "serial:" promises a port and names none, so it is refused.
    for (const Option o : {Option{"simulated", true, "simulated"}, Option{"serial", true, "serial"},
                           Option{"serial:/dev/ttyUSB1", true, "serial"}, Option{"replay:/tmp/a.csv", true, "replay"},
                           Option{"serial:", false, ""}, Option{"usb", false, ""}}) {
        // A fresh copy for each option, so that a port or file set by one does not reach the next.
        KivBridgeFactory::Settings chosen = settings;
        EXPECT_EQ(KivBridgeFactory::applySensorOption(o.text, chosen, error), o.ok) << o.text;
        if (o.ok) {
            EXPECT_EQ(chosen.bridge, o.bridge) << o.text;
        }
    }
    KivBridgeFactory::Settings one = settings;
    ASSERT_TRUE(KivBridgeFactory::applySensorOption("serial:/dev/ttyUSB1", one, error));
    // The two ports from the JSON are replaced, not added to.
    EXPECT_EQ(one.serial.ports, std::vector<std::string>{"/dev/ttyUSB1"}) << "that port alone";
    EXPECT_FALSE(one.serial.scanSystemPorts);
}

TEST(SerialKivBridgeSettingsTest, AReplayOfARawRecordingIsAnalysedFirst)
{
    // The block below closes hand.csv before the bridge reads it; rows still in the stream's
    // buffer would otherwise be missing.
    TempDir dir("raw-replay");
    {
        std::ofstream csv(dir / "hand.csv");
        csv << "time,microsiemens\n";
        // 120 rows, four a second, make 30 s. The value falls by one microsiemens a minute, from
        // 6.0 to about 5.5 in the last row at 29.75 s.
        for (int i = 0; i < 4 * 30; ++i) {
            csv << i * 0.25 << "," << 6.0 - i * 0.25 / 60.0 << "\n";
        }
        std::ofstream(dir / "broken.csv") << "0,4\n0.25,4.1\n0.5,lots\n";
    }
    KivBridgeFactory::Settings settings;
    settings.bridge = "replay";
    settings.replayFile = (dir / "hand.csv").string();
    std::string error;
    auto bridge = KivBridgeFactory::create(settings, error);
    ASSERT_NE(bridge, nullptr) << error;
    settings.replayFile = (dir / "broken.csv").string();
    // A broken recording is noticed when the bridge is created, not during the replay: the result
    // is null and error names the line.
    EXPECT_EQ(KivBridgeFactory::create(settings, error), nullptr);
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

}  // namespace
