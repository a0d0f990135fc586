/*
 * Four threads raise numbered events through the bridge's native callbacks while the test's own
 * thread drains the main-thread queue, and a listener checks that each sensor's events come out
 * whole and in order. Each output is read on the thread that raises it, so a thread-local value
 * ties it to its event. The listener is reached only through the drain, which is why its counters
 * need no lock.
 */
#include "FakeKivBridge.h"
#include "KivTestListener.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"

#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Each producer thread stands for one sensor's Bluetooth thread; the value it is about to
// announce is what its output read answers.
thread_local double tl_nextValue = 0;

class StressBridge : public FakeKivBridge {
public:
    int getAnalyzerOutput(int, double* out, int capacity) override
    {
        if (capacity > 0) {
            out[0] = tl_nextValue;
        }
        return 1;
    }
};

// Hears outputs and pings from every sensor and checks each sensor's events arrive complete and
// in the order they were raised, each output with its own value.
class OrderCheckingListener : public KivTestListener {
public:
    // Sensor ids start at 1, so slot 0 stays unused. The size of outputSeen is read from expected,
    // which must stay declared before it.
    explicit OrderCheckingListener(int sensors) : expected(static_cast<size_t>(sensors) + 1, 0), outputSeen(expected.size(), false) {}

    void onKivAnalyzerOutputAvailable(int kivID, KivResult, const AnalyzerOutput* output) override
    {
        // The null test has to come first, as the value is read next. A second output before the
        // ping that closes the pair is a fault too.
        if (output == nullptr || output->values[0] != expected[static_cast<size_t>(kivID)] || outputSeen[static_cast<size_t>(kivID)]) {
            ++faults;
        }
        outputSeen[static_cast<size_t>(kivID)] = true;
    }

    void onKivPingResponse(int kivID, KivResult result) override
    {
        auto& next = expected[static_cast<size_t>(kivID)];
        if (result != next || !outputSeen[static_cast<size_t>(kivID)]) {
            ++faults;
        }
        outputSeen[static_cast<size_t>(kivID)] = false;
        // The expectation steps by one even after a fault, so a lost ping is not forgiven: after
        // 0, 1, 3 the listener waits for 3 and counts 4 as wrong too.
        ++next;
        ++received;
    }

    std::vector<int> expected;
    std::vector<bool> outputSeen;
    int faults = 0;
    int received = 0;
};

TEST(KivEventsStress, EventsCrossFromBridgeThreadsInOrderWithNothingLost)
{
    constexpr int SENSORS = 4;
    constexpr int EVENTS = 20000;
    engine::MainThreadQueue::getInstance().clear();
    Corvane::KivSdk::setBridgeFactory([] {
        auto bridge = std::make_unique<StressBridge>();
        FakeKivBridge::current() = bridge.get();
        return bridge;
    });
    KivInterface* kiv = KivInterface::getInstance(KivListener::GetInstance());
    OrderCheckingListener listener(SENSORS);
    Subscription heard = KivListener::GetInstance()->subscribe(&listener);
    const Corvane::KivNativeCallbacks natives = FakeKivBridge::current()->natives;

    std::atomic<int> running{SENSORS};
    std::vector<std::thread> producers;
    for (int id = 1; id <= SENSORS; ++id) {
        producers.emplace_back([&, id] {
            for (int i = 0; i < EVENTS; ++i) {
                tl_nextValue = i;
                natives.analyzerOutputAvailable(id, 0);
                natives.pingResponse(id, i);
            }
            // Counted down only after the last event is raised, so once the main thread reads 0
            // here, pending() covers whatever is left.
            --running;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((running > 0 || engine::MainThreadQueue::getInstance().pending() > 0) &&
           std::chrono::steady_clock::now() < deadline) {
        engine::MainThreadQueue::getInstance().drain();
        std::this_thread::yield();
    }
    for (auto& producer : producers) {
        producer.join();
    }
    // With the producers joined nothing more can be queued, so this takes what was left if the
    // deadline ended the loop early.
    engine::MainThreadQueue::getInstance().drain();

    EXPECT_EQ(listener.received, SENSORS * EVENTS);
    EXPECT_EQ(listener.faults, 0);
    for (int id = 1; id <= SENSORS; ++id) {
        EXPECT_EQ(listener.expected[static_cast<size_t>(id)], EVENTS) << id;
    }

    heard.reset();
    kiv->removeEventListener(KivListener::GetInstance());
    KivInterface::releaseInstance();
    Corvane::KivSdk::setBridgeFactory({});
}

}  // namespace
