/*
 * Plays a short recording through ReplayKivBridge and watches it as a game would, through
 * KivInterface and a listener. The bridge factory is set first, then the interface is obtained,
 * and connecting starts the stream; events reach the listener while the main-thread queue is
 * drained. A second test checks that the bridge cannot be built from a missing or empty recording.
 */
#include "../core/KivTestListener.h"
#include "core/KivInterface.h"
#include "core/KivSdk.h"
#include "platform/kiv/ReplayKivBridge.h"

#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Corvane;

namespace {

// The recorded outputs arrive in order at their times after the stream starts, and "held"
// follows the recording.
TEST(ReplayKivBridge, PlaysTheRecordingAsOneSensor)
{
    auto recording = std::make_shared<KivRecording>();
    std::string error;
    ASSERT_TRUE(recording->parse("0 1 1\n20 1 2\n40 1 3\n60 0 0.2\n", error)) << error;
    SimulatedKivBridgeSettings settings;
    settings.connectDelayMs = 1;
    settings.discoveryIntervalMs = 1;
    engine::MainThreadQueue::getInstance().clear();
    // The factory refers to the local recording and settings, so it is cleared at the end of the
    // test before they go out of scope.
    KivSdk::setBridgeFactory([&] { return std::make_unique<ReplayKivBridge>(recording, settings); });

    KivTestListener listener;
    std::vector<int> played;
    KivInterface* kiv = KivInterface::getInstance(&listener);
    listener.hook = [&](const std::string& line) {
        // Finding the prefix at position 0 means that the line starts with it, so other events are
        // passed over.
        if (line.rfind("output", 0) == 0) {
            const AnalyzerOutput* output = nullptr;
            ASSERT_EQ(kiv->getKivAnalyzerOutput(1, &output), KivResultSuccess);
            played.push_back(KivSdk::stressTrendOf(*output));
        }
    };
    std::string name;
    EXPECT_EQ(kiv->getKivName(1, name), KivResultSuccess);
    EXPECT_EQ(name, "Replay Kiv");
    ASSERT_EQ(kiv->connectKiv(1), KivResultSuccess);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (played.size() < 4 && std::chrono::steady_clock::now() < deadline) {
        engine::MainThreadQueue::getInstance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The recorded values 1, 2 and 3 come back as trends; the last line, put down with 0.2, gives
    // 0.
    EXPECT_EQ(played, (std::vector<int>{1, 2, 3, 0}));
    // The last sample is at 60 ms, so a recording that started again would have had time to
    // deliver a fifth output.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(played.size(), 4u) << "the stream ends with the recording";
    bool held = true;
    EXPECT_EQ(kiv->getKivIsActive(1, held), KivResultSuccess);
    EXPECT_FALSE(held) << "the last recorded output was put down";

    KivInterface::releaseInstance();
    KivSdk::setBridgeFactory({});
}

TEST(ReplayKivBridge, NeedsARecording)
{
    EXPECT_THROW(ReplayKivBridge(nullptr, SimulatedKivBridgeSettings{}), std::invalid_argument);
    EXPECT_THROW(ReplayKivBridge(std::make_shared<KivRecording>(), SimulatedKivBridgeSettings{}),
                 std::invalid_argument);
}

}  // namespace
