#pragma once

#include "core/IKivInterfaceListener.h"
#include "core/KivTypes.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvane::KivSdk {

// The program's one door to the sensors: operations answering KivResult, the suspend and
// auto-streaming flags, and the fan-out of the bridge's events to listeners on the main thread.
//
//   KivInterface* kiv = KivInterface::getInstance(KivListener::GetInstance());
//   bool held = false;
//   if (kiv->getKivIsActive(kivID, held) == KivResultSuccess && !held) { /* pause */ }
class KivInterface {
public:
    // The first call creates the facade, publishes it and then starts the bridge; later calls
    // ignore the argument. Main thread.
    static KivInterface* getInstance(IKivInterfaceListener* listener = nullptr);
    // The facade if there is one, never creating it; safe from any thread.
    static KivInterface* peekInstance();
    // Stops the bridge (joining its thread) and destroys the facade; queued events are dropped.
    static void releaseInstance();

    virtual ~KivInterface();

    void addEventListener(const IKivInterfaceListener* listener);
    void removeEventListener(const IKivInterfaceListener* listener);

    void enableSuspend(bool enable) { m_suspendEnabled = enable; }
    bool isSuspendEnabled() const { return m_suspendEnabled; }
    bool isResuming() const { return m_resuming; }
    void enableAutoStreaming(bool enable) { m_autoStreaming = enable; }

    KivResult isBluetoothActive(bool& active);
    KivResult getKivAllowedNameChars(std::string& chars);
    KivResult discoverKivs();
    KivResult isDiscovering(bool& discovering);
    KivResult cancelDiscovery();
    KivResult getNumDiscoveredKivs(int& count);
    KivResult getNumRegisteredKivs(int& count);
    KivResult getDiscoveredKivInfo(int index, KivInfo& info);
    KivResult getRegisteredKivInfo(int index, KivInfo& info);
    KivResult registerKiv(int kivID);
    KivResult unregisterKiv(int kivID);
    KivResult connectKiv(int kivID);
    KivResult disconnectKiv(int kivID);
    KivResult isKivConnected(int kivID, bool& connected);
    KivResult suspendKivs();
    KivResult resumeKivs();
    KivResult requestVersion(int kivID);
    KivResult requestGetName(int kivID);
    KivResult requestSetName(int kivID, const std::string& name);
    KivResult requestStartStream(int kivID);
    KivResult requestStopStream(int kivID);
    KivResult requestPing(int kivID);
    KivResult requestPowerOff(int kivID);
    KivResult requestReset(int kivID);
    KivResult getKivName(int kivID, std::string& name);
    KivResult getKivVersion(int kivID, std::string& version);
    KivResult getKivBatteryLevel(int kivID, int& level);
    // Inside the fan-out of an output event, answers the output that event carried.
    KivResult getKivAnalyzerOutput(int kivID, const AnalyzerOutput** output);
    KivResult getKivBatteryEvent(int kivID, BatteryEvent& event);
    KivResult getKivIsActive(int kivID, bool& active);
    KivResult getKivIsStreaming(int kivID, bool& streaming);

    // Called on the bridge's threads: each posts the event to the main thread and returns.
    static void runCallback_KivDiscoveryReady(KivResult result);
    static void runCallback_KivDiscoveryComplete(KivResult result);
    static void runCallback_KivDiscovered(KivResult result);
    static void runCallback_KivConnected(int kivID, KivResult result);
    static void runCallback_KivDisconnected(int kivID, KivResult result);
    static void runCallback_KivVersionAvailable(int kivID, KivResult result);
    static void runCallback_KivNameAvailable(int kivID, KivResult result);
    static void runCallback_KivBatteryLevelAvailable(int kivID, KivResult result);
    static void runCallback_KivBatteryEventAvailable(int kivID, KivResult result);
    static void runCallback_KivSetNameComplete(int kivID, KivResult result);
    static void runCallback_KivStreamingChanged(int kivID, KivResult result);
    static void runCallback_KivActivationChanged(int kivID, KivResult result);
    static void runCallback_KivPingResponse(int kivID, KivResult result);
    static void runCallback_KivAnalyzerOutputAvailable(int kivID, KivResult result,
                                                       const AnalyzerOutput& output,
                                                       KivResult readResult);
    static void runCallback_KivSystemResumed(KivResult result);

    // The handlers the posted events run on the main thread.
    void onKivDiscoveryReady(KivResult result);
    void onKivDiscoveryComplete(KivResult result);
    void onKivDiscovered(KivResult result);
    void onKivConnected(int kivID, KivResult result);
    void onKivDisconnected(int kivID, KivResult result);
    void onKivVersionAvailable(int kivID, KivResult result);
    void onKivNameAvailable(int kivID, KivResult result);
    void onKivBatteryLevelAvailable(int kivID, KivResult result);
    void onKivBatteryEventAvailable(int kivID, KivResult result);
    void onKivSetNameComplete(int kivID, KivResult result);
    void onKivStreamingChanged(int kivID, KivResult result);
    void onKivActivationChanged(int kivID, KivResult result);
    void onKivPingResponse(int kivID, KivResult result);
    void onKivAnalyzerOutputAvailable(int kivID, KivResult result, const AnalyzerOutput& output,
                                      KivResult readResult);
    void onKivSystemResumed(KivResult result);

private:
    KivInterface();

    // The facade a posted event may still reach: the one that existed when it was posted.
    static KivInterface* liveInstance(uint64_t generation);
    template <class Deliver>
    static void post(Deliver deliver);
    template <class Call>
    void fanOut(Call&& call);

    static std::atomic<KivInterface*> ms_instance;
    static std::atomic<uint64_t> ms_generation;

    const uint64_t m_generation;
    std::vector<IKivInterfaceListener*> m_listeners;
    std::vector<IKivInterfaceListener*> m_snapshot;  // reused, so a fan-out allocates nothing
    bool m_fanningOut = false;
    bool m_autoStreaming = true;
    bool m_suspendEnabled = true;
    bool m_resuming = false;
};

}  // namespace Corvane::KivSdk

using Corvane::KivSdk::KivInterface;
