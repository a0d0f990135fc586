/*
 * Drives the KivInterface facade against a fake bridge whose answers, exceptions and callbacks the
 * tests set by hand. Requests go down to the bridge and come back as result codes, while events
 * raised through its native callbacks wait in the main-thread queue until a drain passes them to
 * the listeners. The facade, the bridge factory and the queue are shared by the whole process, so
 * tests that use them prepare them before the facade is made and release them afterwards.
 */
#include "FakeKivBridge.h"
#include "KivTestListener.h"
#include "core/KivInterface.h"
#include "core/KivSdk.h"

#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using Corvane::KivException;
using namespace Corvane::KivSdk;

namespace {

class KivInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Events left by an earlier test would otherwise reach this test's listener. The factory
        // must be in place before getInstance, which builds the bridge that current() then
        // returns.
        engine::MainThreadQueue::getInstance().clear();
        FakeKivBridge::install();
        kiv = KivInterface::getInstance(&listener);
        bridge = FakeKivBridge::current();
        ASSERT_NE(bridge, nullptr);
    }

    void TearDown() override
    {
        // The listener is a member of the fixture, so the facade that holds its address has to go
        // before the fixture does.
        KivInterface::releaseInstance();
        engine::MainThreadQueue::getInstance().clear();
        setBridgeFactory({});
    }

    static void drain() { engine::MainThreadQueue::getInstance().drain(); }

    KivTestListener listener;
    KivInterface* kiv = nullptr;
    FakeKivBridge* bridge = nullptr;
};

std::exception_ptr kivError(int code)
{
    return std::make_exception_ptr(KivException(code));
}

TEST_F(KivInterfaceTest, StartsTheBridgeOnceAndKeepsTheFirstListenerOnly)
{
    KivTestListener other;
    EXPECT_EQ(KivInterface::getInstance(&other), kiv);
    kiv->addEventListener(&listener);
    bridge->natives.pingResponse(4, 0);
    drain();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"ping 4 0"}));
    EXPECT_TRUE(other.events.empty());
    EXPECT_EQ(bridge->callLog(), (std::vector<std::string>{"initializeKivManager"}));
}

// How each kind of bridge answer becomes a result.
TEST_F(KivInterfaceTest, BridgeAnswersBecomeResults)
{
    struct Case {
        const char* why;
        std::string method;
        std::exception_ptr error;  // null: the bridge answers normally
        bool boolAnswer;
        KivResult expected;
    };
    // The rows that throw also set the answer to true, so an exception that got swallowed would
    // show up as a success. A bridge code is passed on as it is except 0, which equals
    // KivResultSuccess and must become a failure.
    const Case cases[] = {
        {"true answer succeeds", "connectToKiv", nullptr, true, KivResultSuccess},
        {"false answer fails", "connectToKiv", nullptr, false, KivResultFailed},
        {"pairing exception passes its code", "connectToKiv", kivError(3), true, KivResultRequiresPairing},
        {"bridge code passes unchanged", "connectToKiv", kivError(42), true, 42},
        {"code 0 would read as success", "connectToKiv", kivError(0), true, KivResultFailed},
        {"foreign exception fails", "connectToKiv", std::make_exception_ptr(std::runtime_error("x")), true,
         KivResultFailed},
        {"non-exception throw fails", "connectToKiv", std::make_exception_ptr(17), true, KivResultFailed},
    };
    for (const Case& c : cases) {
        bridge->throws.clear();
        bridge->boolAnswer = c.boolAnswer;
        if (c.error) {
            bridge->failWith(c.method, c.error);
        }
        EXPECT_EQ(kiv->connectKiv(1), c.expected) << c.why;
    }
}

TEST_F(KivInterfaceTest, BooleanRequestsFailOnFalse)
{
    bridge->boolAnswer = false;
    EXPECT_EQ(kiv->requestVersion(1), KivResultFailed);
    EXPECT_EQ(kiv->requestGetName(1), KivResultFailed);
    EXPECT_EQ(kiv->requestSetName(1, "Calm"), KivResultFailed);
    EXPECT_EQ(kiv->requestPing(1), KivResultFailed);
    bridge->boolAnswer = true;
    EXPECT_EQ(kiv->requestSetName(1, "Calm"), KivResultSuccess);
    EXPECT_EQ(bridge->callLog().back(), "setName Calm");
}

TEST_F(KivInterfaceTest, QueriesPresetTheirOutValues)
{
    bridge->failWith("isConnected", kivError(9));
    // Each out value starts at something other than what the failed query must leave, so a query
    // that returned without writing it would be caught: true has to become false, and 5 has to
    // become 0.
    bool connected = true;
    EXPECT_EQ(kiv->isKivConnected(1, connected), 9);
    EXPECT_FALSE(connected);

    bridge->failWith("getNumRegisteredKivs", kivError(9));
    int count = 5;
    EXPECT_EQ(kiv->getNumRegisteredKivs(count), 9);
    EXPECT_EQ(count, 0);

    bridge->boolAnswer = true;
    bool active = false;
    EXPECT_EQ(kiv->getKivIsActive(1, active), KivResultSuccess);
    EXPECT_TRUE(active);
}

TEST_F(KivInterfaceTest, IdOfMinusOneFailsAndLeavesNoSensor)
{
    KivInfo info;
    // The answer -1 arrives without an exception. The query itself turns it into a failure and
    // leaves the record with id -1 and an empty name.
    bridge->idAnswer = -1;
    EXPECT_EQ(kiv->getDiscoveredKivInfo(0, info), KivResultFailed);
    EXPECT_EQ(info.kivID, -1);
    EXPECT_STREQ(info.name, "");

    bridge->idAnswer = 12;
    EXPECT_EQ(kiv->getRegisteredKivInfo(0, info), KivResultSuccess);
    EXPECT_EQ(info.kivID, 12);
    EXPECT_STREQ(info.name, "Kiv Blue");
}

// Texts are copied only when they fit their buffer with the terminating zero.
TEST_F(KivInterfaceTest, TextsMustFitTheirBuffers)
{
    struct Case {
        const char* why;
        std::optional<std::string> text;
        KivResult expected;
        std::string received;
    };
    const std::string sixteen(16, 'k');
    // The limit counts bytes. Each é takes two in UTF-8, so "Kivé Blue Kivé" is 14 characters in 5
    // + 1 + 4 + 1 + 5 = 16 bytes and fits, while "Kivé Kivé Kivé" is also 14 characters but 5 + 1
    // + 5 + 1 + 5 = 17 bytes. A missing text is a failure and an empty one a success, though both
    // leave an empty string.
    const Case names[] = {
        {"16 characters fit", sixteen, KivResultSuccess, sixteen},
        {"17 characters do not", std::string(17, 'k'), KivResultFailed, ""},
        {"16 bytes of UTF-8 fit", std::string("Kivé Blue Kivé"), KivResultSuccess, "Kivé Blue Kivé"},
        {"14 characters in 17 bytes do not", std::string("Kivé Kivé Kivé"), KivResultFailed, ""},
        {"no text at all", std::nullopt, KivResultFailed, ""},
        {"empty text", std::string(), KivResultSuccess, ""},
    };
    for (const Case& c : names) {
        bridge->textAnswer = c.text;
        std::string name = "stale";
        std::string version = "stale";
        EXPECT_EQ(kiv->getKivName(1, name), c.expected) << c.why;
        EXPECT_EQ(name, c.received) << c.why;
        EXPECT_EQ(kiv->getKivVersion(1, version), c.expected) << c.why;
        EXPECT_EQ(version, c.received) << c.why;
        KivInfo info;
        EXPECT_EQ(kiv->getDiscoveredKivInfo(0, info), c.expected) << c.why;
        EXPECT_EQ(std::string(info.name), c.received) << c.why;
    }

    std::string chars;
    // The allowed characters have a larger limit: 255 bytes plus the terminating zero make 256,
    // and one byte more fails.
    bridge->textAnswer = std::string(255, 'a');
    EXPECT_EQ(kiv->getKivAllowedNameChars(chars), KivResultSuccess);
    EXPECT_EQ(chars.size(), 255u);
    bridge->textAnswer = std::string(256, 'a');
    EXPECT_EQ(kiv->getKivAllowedNameChars(chars), KivResultFailed);
    EXPECT_EQ(chars, "");
}

TEST_F(KivInterfaceTest, BatteryLevelKeepsItsValueAndBatteryEventReadsFiveOnFailure)
{
    // Unlike the queries that preset their out value, this one writes only on success, so a caller
    // keeps the last known level, here 61, through a failed read.
    int level = 61;
    bridge->failWith("getBatteryLevel", kivError(8));
    EXPECT_EQ(kiv->getKivBatteryLevel(1, level), 8);
    EXPECT_EQ(level, 61);
    bridge->throws.clear();
    bridge->intAnswer = 90;
    EXPECT_EQ(kiv->getKivBatteryLevel(1, level), KivResultSuccess);
    EXPECT_EQ(level, 90);

    BatteryEvent event;
    event.code = 0;
    bridge->failWith("getBatteryEvent", kivError(8));
    EXPECT_EQ(kiv->getKivBatteryEvent(1, event), 8);
    EXPECT_EQ(event.code, 5);
}

TEST_F(KivInterfaceTest, ConnectStartsTheStreamBeforeAnyListenerHears)
{
    // For each connect heard: how many streams had been started by then.
    std::vector<std::pair<std::string, long>> heard;
    // The streams are counted inside the hook because only there does the order show; after the
    // drain the log would look the same had the stream started late.
    listener.hook = [&](const std::string& line) {
        const auto calls = bridge->callLog();
        heard.emplace_back(line, std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
                               return call.rfind("startStream", 0) == 0;
                           }));
    };
    bridge->natives.connected(5, 0);
    bridge->natives.connected(5, 3);  // a failed connect starts nothing
    // Both connects are handled while automatic streaming is still on. The count stays at 1 for
    // the later two: result 3 is a failed connect, and sensor 6 connects after streaming is
    // switched off.
    drain();
    kiv->enableAutoStreaming(false);
    bridge->natives.connected(6, 0);
    drain();
    const std::vector<std::pair<std::string, long>> expected = {
        {"connect 5 0", 1}, {"connect 5 3", 1}, {"connect 6 0", 1}};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(bridge->callLog()[1], "startStream 5");
}

TEST_F(KivInterfaceTest, SuspendAndResumeFollowTheSuspendFlag)
{
    kiv->enableSuspend(false);
    EXPECT_EQ(kiv->suspendKivs(), KivResultSuccess);
    EXPECT_EQ(kiv->resumeKivs(), KivResultSuccess);
    // Nothing was asked of the bridge, so no resumed event will come to end a resume.
    EXPECT_FALSE(kiv->isResuming());
    EXPECT_EQ(bridge->callLog(), (std::vector<std::string>{"initializeKivManager"}));

    kiv->enableSuspend(true);
    EXPECT_EQ(kiv->resumeKivs(), KivResultSuccess);
    EXPECT_TRUE(kiv->isResuming());
    bridge->natives.systemResumed(0);
    EXPECT_TRUE(kiv->isResuming()) << "cleared only when the event is handled";
    drain();
    EXPECT_FALSE(kiv->isResuming());

    // suspendKivs ends a resume even while suspend is disabled: the flag is cleared though the log
    // below gains no suspend call.
    kiv->resumeKivs();
    kiv->enableSuspend(false);
    kiv->suspendKivs();
    EXPECT_FALSE(kiv->isResuming());
    EXPECT_EQ(bridge->callLog(), (std::vector<std::string>{"initializeKivManager", "resume", "resume"}));
}

// The first value, rounded half away from zero, is the verdict.
TEST(KivStressTrend, RoundsTheFirstValue)
{
    struct Case {
        double first;
        int trend;
    };
    // Halves tell this rounding from rounding to even, which would give 2 for 2.5 and 0 for -0.5.
    // Values with no int to round to give 0: NaN, infinity, 1e300, and -3e9, which lies below the
    // smallest 32-bit int, -2147483648.
    const Case cases[] = {
        {1.6, 2}, {0.5, 1}, {2.5, 3}, {1.5, 2}, {0.49, 0}, {-0.5, -1}, {3.49, 3}, {4.0, 4},
        {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 0}, {1e300, 0}, {-3e9, 0},
    };
    for (const Case& c : cases) {
        AnalyzerOutput output;
        output.values[0] = c.first;
        output.count = 1;
        EXPECT_EQ(stressTrendOf(output), c.trend) << c.first;
    }
    EXPECT_EQ(stressTrendOf(AnalyzerOutput{}), StressTrendNone);
}

TEST_F(KivInterfaceTest, AnalyzerOutputIsReadIntoTheSharedRecord)
{
    bridge->output = {1.6, 4.2, 7.0};
    const AnalyzerOutput* output = nullptr;
    ASSERT_EQ(kiv->getKivAnalyzerOutput(1, &output), KivResultSuccess);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->count, 3);
    EXPECT_EQ(stressTrendOf(*output), StressTrendRising);
    EXPECT_DOUBLE_EQ(output->values[2], 7.0);

    bridge->output.assign(40, 3.0);  // longer than the record holds: the first values are kept
    ASSERT_EQ(kiv->getKivAnalyzerOutput(1, &output), KivResultSuccess);
    EXPECT_EQ(output->count, AnalyzerOutput::MAX_VALUES);

    // The pointer still holds the record from the read before, so the null check shows that a
    // failed read resets it.
    bridge->output.clear();
    EXPECT_EQ(kiv->getKivAnalyzerOutput(1, &output), KivResultFailed);
    EXPECT_EQ(output, nullptr);
    bridge->noOutput = true;
    EXPECT_EQ(kiv->getKivAnalyzerOutput(1, &output), KivResultFailed);
    EXPECT_EQ(output, nullptr);
    bridge->failWith("getAnalyzerOutput", kivError(6));
    EXPECT_EQ(kiv->getKivAnalyzerOutput(1, &output), 6);
    EXPECT_EQ(output, nullptr);
}

// When the main thread lags, every queued output event still hands on its own output.
TEST_F(KivInterfaceTest, EachOutputEventCarriesItsOwnOutput)
{
    std::vector<int> trends;
    listener.hook = [&](const std::string& line) {
        if (line.rfind("output", 0) != 0) {
            return;
        }
        // -1 stands for an event that came without an output.
        trends.push_back(listener.lastOutput != nullptr ? stressTrendOf(*listener.lastOutput) : -1);
    };
    // The bridge is asked for the output when the callback is raised, not when the event is
    // handled. That is why 1, 2 and 3 come out in turn although the bridge answers 0 by the time
    // the queue is drained.
    for (double first : {1.0, 2.0, 3.0}) {
        bridge->output = {first};
        bridge->natives.analyzerOutputAvailable(1, 0);
    }
    bridge->noOutput = true;
    bridge->natives.analyzerOutputAvailable(1, 0);
    bridge->noOutput = false;
    bridge->output = {0.0};  // what a read now would answer
    drain();
    EXPECT_EQ(trends, (std::vector<int>{1, 2, 3, -1}));

    // Outside the event the bridge is asked.
    const AnalyzerOutput* output = nullptr;
    ASSERT_EQ(kiv->getKivAnalyzerOutput(1, &output), KivResultSuccess);
    EXPECT_EQ(stressTrendOf(*output), StressTrendNone);
}

TEST_F(KivInterfaceTest, EveryCallbackReachesItsListenerOperation)
{
    const auto& n = bridge->natives;
    n.discoveryReady(0);
    n.discovered(0);
    n.discoveryComplete(0);
    n.disconnected(2, 4);
    n.versionAvailable(2, 0);
    n.nameAvailable(2, 0);
    n.batteryLevelAvailable(2, 0);
    n.batteryEventAvailable(2, 0);
    n.setNameComplete(2, 1);
    n.streamingChanged(2, 0);
    n.activationChanged(2, 0);
    n.pingResponse(2, 0);
    n.analyzerOutputAvailable(2, 0);
    n.systemResumed(0);
    EXPECT_TRUE(listener.events.empty()) << "nothing reaches a listener before the main thread runs";
    drain();
    // Fourteen callbacks are raised but twelve lines come back: streamingChanged and
    // activationChanged leave no trace with the listener.
    EXPECT_EQ(listener.events, (std::vector<std::string>{
                                   "discoveryReady 0", "discovered 0", "discoveryComplete 0", "disconnect 2 4",
                                   "version 2 0", "name 2 0", "battery 2 0", "batteryEvent 2 0", "setName 2 1",
                                   "ping 2 0", "output 2 0", "resumed 0"}));
}

TEST_F(KivInterfaceTest, DiscoveredEventCarriesTheBridgesFailureToDescribeIt)
{
    // The sensor is looked up as each callback is raised, so the four events keep separate
    // outcomes although they are drained together. A bridge code such as 11 replaces the event's
    // own result, another exception becomes 1, and an id of -1 leaves the result at 0.
    bridge->natives.discovered(0);
    bridge->failWith("getKivIDFromDiscoveredKiv", kivError(11));
    bridge->natives.discovered(0);
    bridge->failWith("getKivIDFromDiscoveredKiv", std::make_exception_ptr(std::runtime_error("x")));
    bridge->natives.discovered(0);
    bridge->throws.clear();
    bridge->idAnswer = -1;  // an answer, not a failure
    bridge->natives.discovered(0);
    drain();
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"discovered 0", "discovered 11", "discovered 1", "discovered 0"}));
}

TEST_F(KivInterfaceTest, ListenerChangesDuringAFanOutTakeEffectNextEvent)
{
    KivTestListener second("B");
    std::vector<std::string> order;
    listener.shared = &order;
    second.shared = &order;
    kiv->addEventListener(&second);
    // Adding B twice gives it one place, so the single remove in the hook is enough to silence it
    // for the second ping.
    kiv->addEventListener(&second);
    KivTestListener late("C");
    late.shared = &order;
    // The facade passes an event to the listeners that were registered when its delivery began. B
    // is removed during the first ping and still hears it; C is added then and hears only the
    // second. This differs from KivListener, which skips a listener as soon as it is removed.
    listener.hook = [&](const std::string&) {
        kiv->removeEventListener(&second);
        kiv->addEventListener(&late);
    };
    bridge->natives.pingResponse(1, 0);
    bridge->natives.pingResponse(2, 0);
    drain();
    EXPECT_EQ(order, (std::vector<std::string>{":ping 1 0", "B:ping 1 0", ":ping 2 0", "C:ping 2 0"}));
}

TEST_F(KivInterfaceTest, EventsOfAReleasedFacadeAreDropped)
{
    // A copy, because the bridge that holds the callbacks is destroyed on release and they are
    // still called afterwards.
    auto natives = bridge->natives;
    natives.pingResponse(1, 0);
    KivInterface::releaseInstance();
    EXPECT_EQ(FakeKivBridge::current(), nullptr) << "the bridge goes with the facade";
    natives.pingResponse(2, 0);  // a late callback must not bring a facade back
    EXPECT_EQ(KivInterface::peekInstance(), nullptr);

    kiv = KivInterface::getInstance(&listener);
    drain();
    EXPECT_TRUE(listener.events.empty()) << "an event queued for the old facade reached the new one";
}

// The facade is published before the bridge starts, so an event raised while it starts is heard.
TEST(KivInterfaceStart, AnEventRaisedWhileTheBridgeStartsIsDelivered)
{
    engine::MainThreadQueue::getInstance().clear();
    FakeKivBridge::install();
    // The hook raises its event from inside the bridge's start, before getInstance has returned.
    // Delivery still waits for the drain.
    FakeKivBridge::duringInitialize() = [](const Corvane::KivNativeCallbacks& natives) {
        natives.discoveryReady(0);
    };
    KivTestListener listener;
    KivInterface::getInstance(&listener);
    // The hook is not tied to one fake bridge, so it is taken out before it can fire in a later
    // test.
    FakeKivBridge::duringInitialize() = {};
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"discoveryReady 0"}));
    KivInterface::releaseInstance();
    setBridgeFactory({});
}

TEST(KivInterfaceWithoutBridge, EveryOperationFails)
{
    engine::MainThreadQueue::getInstance().clear();
    // A factory that throws does not stop getInstance: the facade exists without a bridge, and its
    // operations report failure instead of throwing. Out values are preset as for other failures.
    setBridgeFactory([]() -> std::unique_ptr<Corvane::KivBridge> { throw std::runtime_error("no Bluetooth"); });
    KivInterface* kiv = KivInterface::getInstance();
    bool flag = true;
    int number = 3;
    std::string text = "x";
    KivInfo info;
    const AnalyzerOutput* output = nullptr;
    EXPECT_EQ(kivGetBridge(), nullptr);
    EXPECT_EQ(kiv->isBluetoothActive(flag), KivResultFailed);
    EXPECT_FALSE(flag);
    EXPECT_EQ(kiv->getNumDiscoveredKivs(number), KivResultFailed);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(kiv->getDiscoveredKivInfo(0, info), KivResultFailed);
    EXPECT_EQ(kiv->discoverKivs(), KivResultFailed);
    EXPECT_EQ(kiv->connectKiv(1), KivResultFailed);
    EXPECT_EQ(kiv->getKivName(1, text), KivResultFailed);
    EXPECT_EQ(text, "");
    EXPECT_EQ(kiv->getKivAnalyzerOutput(1, &output), KivResultFailed);
    EXPECT_EQ(output, nullptr);
    // Needed for the failure below: with suspend disabled, suspendKivs would succeed without
    // asking a bridge.
    kiv->enableSuspend(true);
    EXPECT_EQ(kiv->suspendKivs(), KivResultFailed);
    KivInterface::releaseInstance();
    setBridgeFactory({});
}

}  // namespace
