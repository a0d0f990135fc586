/*
 * Wraps a C-style sensor bridge in one object and carries the bridge's events over to the main
 * thread. Operations pass straight to the bridge and answer its KivResult. Events go the other
 * way: a static runCallback function posts a small closure, the main-thread queue runs it later,
 * and the matching handler fans it out to the registered listeners. A generation number stamped on
 * each posted event ties it to the facade that existed at that moment, so an event that outlives
 * its facade is dropped. The suspend, resuming and auto-streaming flags are plain members, so they
 * belong to the main thread.
 */
#include "core/KivInterface.h"

#include "core/KivSdk.h"

#include <engine/base/MainThreadQueue.h>

#include <algorithm>

namespace Corvane::KivSdk {

namespace {

// Passed to the bridge as the capacity for names and version strings alike, so each buffer given
// with it must hold at least 17 chars, including the name field of KivInfo.
constexpr int NAME_BUFFER = 17;
constexpr int ALLOWED_CHARS_BUFFER = 256;

}  // namespace

// Both are atomic because the bridge's threads read them while the main thread creates or releases
// the facade.
std::atomic<KivInterface*> KivInterface::ms_instance{nullptr};
std::atomic<uint64_t> KivInterface::ms_generation{0};

// The first facade gets generation 1 and each later one a higher number, so two facades never
// share a generation, even if the second is allocated at the same address as the first.
KivInterface::KivInterface() : m_generation(++ms_generation) {}

KivInterface::~KivInterface()
{
    // The bridge is stopped while the members still exist; only then is the list cleared. The
    // listeners are not owned here and are not deleted.
    kivTerminateKivManager();
    m_listeners.clear();
}

KivInterface* KivInterface::getInstance(IKivInterfaceListener* listener)
{
    // A facade that already exists is returned as it is, with the listener argument unused; a
    // further listener has to go through addEventListener.
    if (KivInterface* existing = ms_instance.load()) {
        return existing;
    }
    auto* created = new KivInterface();
    // Registered before the bridge starts, so the first listener is in place for the earliest
    // event.
    if (listener != nullptr) {
        created->addEventListener(listener);
    }
    // Published before the bridge starts: an event raised while it starts must find the facade.
    ms_instance.store(created);
    kivInitializeKivManager();
    return created;
}

KivInterface* KivInterface::peekInstance()
{
    return ms_instance.load();
}

void KivInterface::releaseInstance()
{
    // The pointer is emptied before the delete, so events that arrive while the destructor stops
    // the bridge find no facade and are dropped when the queue reaches them. With no facade, this
    // deletes null, which does nothing.
    KivInterface* instance = ms_instance.exchange(nullptr);
    delete instance;
}

KivInterface* KivInterface::liveInstance(uint64_t generation)
{
    // Checking for null alone would not be enough: after a release and a new getInstance, an event
    // posted under generation 1 would reach the facade of generation 2. Comparing the numbers
    // rejects it.
    KivInterface* instance = ms_instance.load();
    return instance != nullptr && instance->m_generation == generation ? instance : nullptr;
}

void KivInterface::addEventListener(const IKivInterfaceListener* listener)
{
    // The caller may hold a const pointer, but events are delivered through non-const methods,
    // hence the cast. Null and an already registered listener are ignored, so one removal undoes
    // any number of adds.
    auto* entry = const_cast<IKivInterfaceListener*>(listener);
    if (entry != nullptr && std::find(m_listeners.begin(), m_listeners.end(), entry) == m_listeners.end()) {
        m_listeners.push_back(entry);
    }
}

void KivInterface::removeEventListener(const IKivInterfaceListener* listener)
{
    // The search compares addresses only and an unknown listener is a no-op. During a fan-out this
    // leaves the running snapshot alone, so the removed listener can still be called for the
    // current event and must stay alive until that ends.
    const auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (at != m_listeners.end()) {
        m_listeners.erase(at);
    }
}

// Listeners work from the list as it stood when the event arrived: one added or removed during
// the fan-out takes effect from the next event.
template <class Call>
void KivInterface::fanOut(Call&& call)
{
    // A listener may cause another event to be handled from inside its own call. The outer loop is
    // then still walking m_snapshot, and reassigning that would invalidate its iterators, so the
    // nested fan-out pays for a local copy instead.
    if (m_fanningOut) {
        const std::vector<IKivInterfaceListener*> nested = m_listeners;
        for (IKivInterfaceListener* listener : nested) {
            call(*listener);
        }
        return;
    }
    m_fanningOut = true;
    // assign keeps the vector's capacity, so once it has grown to the number of listeners, later
    // events copy the pointers without allocating.
    m_snapshot.assign(m_listeners.begin(), m_listeners.end());
    for (IKivInterfaceListener* listener : m_snapshot) {
        call(*listener);
    }
    m_fanningOut = false;
}

// ---- operations ------------------------------------------------------------------------------

KivResult KivInterface::isBluetoothActive(bool& active)
{
    // As in the other getters that hand a reference on to the bridge, nothing is reset here on
    // failure; the caller should read the value only after KivResultSuccess.
    return kivIsBluetoothActive(&active);
}

KivResult KivInterface::getKivAllowedNameChars(std::string& chars)
{
    char buffer[ALLOWED_CHARS_BUFFER];
    const KivResult result = kivGetAllowedNameChars(buffer, ALLOWED_CHARS_BUFFER);
    // The local buffer starts uninitialised, so it is read only after success; a failure gives the
    // caller an empty string instead of whatever the string held before.
    chars = result == KivResultSuccess ? buffer : "";
    return result;
}

KivResult KivInterface::discoverKivs()
{
    return kivDiscoverKivs();
}

KivResult KivInterface::isDiscovering(bool& discovering)
{
    return kivIsDiscovering(&discovering);
}

KivResult KivInterface::cancelDiscovery()
{
    return kivCancelDiscovery();
}

KivResult KivInterface::getNumDiscoveredKivs(int& count)
{
    return kivGetNumDiscoveredKivs(&count);
}

KivResult KivInterface::getNumRegisteredKivs(int& count)
{
    return kivGetNumRegisteredKivs(&count);
}

KivResult KivInterface::getDiscoveredKivInfo(int index, KivInfo& info)
{
    // The ID is fetched first and a failure returns at once, leaving the name as it was. If only
    // the name fails, info already holds the new ID, so the pair is valid only when the whole call
    // succeeds.
    const KivResult result = kivGetKivIDFromDiscoveredKiv(index, &info.kivID);
    if (result != KivResultSuccess) {
        return result;
    }
    return kivGetNameFromDiscoveredKiv(index, info.name, NAME_BUFFER);
}

KivResult KivInterface::getRegisteredKivInfo(int index, KivInfo& info)
{
    const KivResult result = kivGetKivIDFromRegisteredKiv(index, &info.kivID);
    if (result != KivResultSuccess) {
        return result;
    }
    return kivGetNameFromRegisteredKiv(index, info.name, NAME_BUFFER);
}

KivResult KivInterface::registerKiv(int kivID)
{
    return kivRegisterKiv(kivID);
}

KivResult KivInterface::unregisterKiv(int kivID)
{
    return kivUnregisterKiv(kivID);
}

KivResult KivInterface::connectKiv(int kivID)
{
    return kivConnectToKiv(kivID);
}

KivResult KivInterface::disconnectKiv(int kivID)
{
    return kivDisconnectFromKiv(kivID);
}

KivResult KivInterface::isKivConnected(int kivID, bool& connected)
{
    return kivIsConnected(kivID, &connected);
}

KivResult KivInterface::suspendKivs()
{
    // Cleared even when suspending is disabled, since going into suspension ends any resume still
    // under way. With suspending disabled the bridge is not called and the answer is success.
    m_resuming = false;
    return m_suspendEnabled ? kivSuspend() : KivResultSuccess;
}

KivResult KivInterface::resumeKivs()
{
    // Only a bridge that was asked to resume ends the resume with its system-resumed event;
    // without one the flag would stay set and the model would never hear of a new sensor.
    if (!m_suspendEnabled) {
        return KivResultSuccess;
    }
    // Set before the bridge is called, so reconnects handled before the system-resumed event are
    // seen as part of the resume. KivListener reads this flag to leave the model's sensor list
    // alone meanwhile.
    m_resuming = true;
    return kivResume();
}

KivResult KivInterface::requestVersion(int kivID)
{
    return kivRequestVersion(kivID);
}

KivResult KivInterface::requestGetName(int kivID)
{
    return kivRequestName(kivID);
}

KivResult KivInterface::requestSetName(int kivID, const std::string& name)
{
    // The name crosses as a null-terminated string, so a null character inside it would cut it
    // short there.
    return kivSetName(kivID, name.c_str());
}

KivResult KivInterface::requestStartStream(int kivID)
{
    return kivStartStream(kivID);
}

KivResult KivInterface::requestStopStream(int kivID)
{
    return kivStopStream(kivID);
}

KivResult KivInterface::requestPing(int kivID)
{
    return kivPing(kivID);
}

KivResult KivInterface::requestPowerOff(int kivID)
{
    return kivPowerOff(kivID);
}

KivResult KivInterface::requestReset(int kivID)
{
    return kivReset(kivID);
}

KivResult KivInterface::getKivName(int kivID, std::string& name)
{
    char buffer[NAME_BUFFER];
    const KivResult result = kivGetName(kivID, buffer, NAME_BUFFER);
    // Same rule as for the allowed characters: the buffer is converted only on success, otherwise
    // the name comes back empty.
    name = result == KivResultSuccess ? buffer : "";
    return result;
}

KivResult KivInterface::getKivVersion(int kivID, std::string& version)
{
    char buffer[NAME_BUFFER];
    const KivResult result = kivGetVersion(kivID, buffer, NAME_BUFFER);
    version = result == KivResultSuccess ? buffer : "";
    return result;
}

KivResult KivInterface::getKivBatteryLevel(int kivID, int& level)
{
    return kivGetBatteryLevel(kivID, &level);
}

KivResult KivInterface::getKivAnalyzerOutput(int kivID, const AnalyzerOutput** output)
{
    return kivGetAnalyzerOutput(kivID, output);
}

KivResult KivInterface::getKivBatteryEvent(int kivID, BatteryEvent& event)
{
    return kivGetBatteryEvent(kivID, &event);
}

KivResult KivInterface::getKivIsActive(int kivID, bool& active)
{
    return kivIsActive(kivID, &active);
}

KivResult KivInterface::getKivIsStreaming(int kivID, bool& streaming)
{
    return kivIsStreaming(kivID, &streaming);
}

// ---- events: posted on the bridge's thread, handled on the main thread -----------------------

template <class Deliver>
void KivInterface::post(Deliver deliver)
{
    // Read when the event is posted, not when it runs; reading it inside the closure would match
    // whichever facade is current and defeat the check. The facade pointer itself is looked up
    // only on delivery.
    const uint64_t generation = ms_generation.load();
    engine::MainThreadQueue::getInstance().post([generation, deliver] {
        if (KivInterface* facade = liveInstance(generation)) {
            deliver(*facade);
        }
    });
}

void KivInterface::runCallback_KivDiscoveryReady(KivResult result)
{
    post([result](KivInterface& f) { f.onKivDiscoveryReady(result); });
}

void KivInterface::runCallback_KivDiscoveryComplete(KivResult result)
{
    post([result](KivInterface& f) { f.onKivDiscoveryComplete(result); });
}

void KivInterface::runCallback_KivDiscovered(KivResult result)
{
    post([result](KivInterface& f) { f.onKivDiscovered(result); });
}

void KivInterface::runCallback_KivConnected(int kivID, KivResult result)
{
    post([kivID, result](KivInterface& f) { f.onKivConnected(kivID, result); });
}

void KivInterface::runCallback_KivDisconnected(int kivID, KivResult result)
{
    post([kivID, result](KivInterface& f) { f.onKivDisconnected(kivID, result); });
}

void KivInterface::runCallback_KivVersionAvailable(int kivID, KivResult result)
{
    post([kivID, result](KivInterface& f) { f.onKivVersionAvailable(kivID, result); });
}

void KivInterface::runCallback_KivNameAvailable(int kivID, KivResult result)
{
    post([kivID, result](KivInterface& f) { f.onKivNameAvailable(kivID, result); });
}

void KivInterface::runCallback_KivBatteryLevelAvailable(int kivID, KivResult result)
{
    post([kivID, result](KivInterface& f) { f.onKivBatteryLevelAvailable(kivID, result); });
}

void KivInterface::runCallback_KivBatteryEventAvailable(int kivID, KivResult result)
{
    post([kivID, result](KivInterface& f) { f.onKivBatteryEventAvailable(kivID, result); });
}

void KivInterface::runCallback_KivSetNameComplete(int kivID, KivResult result)
{
    post([kivID, result](KivInterface& f) { f.onKivSetNameComplete(kivID, result); });
}

void KivInterface::runCallback_KivStreamingChanged(int kivID, KivResult result)
{
    post([kivID, result](KivInterface& f) { f.onKivStreamingChanged(kivID, result); });
}

void KivInterface::runCallback_KivActivationChanged(int kivID, KivResult result)
{
    post([kivID, result](KivInterface& f) { f.onKivActivationChanged(kivID, result); });
}

void KivInterface::runCallback_KivPingResponse(int kivID, KivResult result)
{
    post([kivID, result](KivInterface& f) { f.onKivPingResponse(kivID, result); });
}

void KivInterface::runCallback_KivAnalyzerOutputAvailable(int kivID, KivResult result,
                                                          const AnalyzerOutput& output,
                                                          KivResult readResult)
{
    // The output is captured by value because the bridge's reference need not last until the main
    // thread runs the closure. readResult travels along so that the handler can tell a usable copy
    // from a failed read.
    post([kivID, result, output, readResult](KivInterface& f) {
        f.onKivAnalyzerOutputAvailable(kivID, result, output, readResult);
    });
}

void KivInterface::runCallback_KivSystemResumed(KivResult result)
{
    post([result](KivInterface& f) { f.onKivSystemResumed(result); });
}

void KivInterface::onKivDiscoveryReady(KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivDiscoveryReady(result); });
}

void KivInterface::onKivDiscoveryComplete(KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivDiscoveryComplete(result); });
}

void KivInterface::onKivDiscovered(KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivDiscovered(result); });
}

void KivInterface::onKivConnected(int kivID, KivResult result)
{
    // The stream runs before anyone hears of the connection, so no listener misses an output.
    if (m_autoStreaming && result == KivResultSuccess) {
        // The result of starting the stream is not passed on; listeners hear only the result of
        // the connection. With auto-streaming off, a caller has to use requestStartStream.
        kivStartStream(kivID);
    }
    fanOut([&](IKivInterfaceListener& l) { l.onKivConnect(kivID, result); });
}

void KivInterface::onKivDisconnected(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivDisconnect(kivID, result); });
}

void KivInterface::onKivVersionAvailable(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivVersionAvailable(kivID, result); });
}

void KivInterface::onKivNameAvailable(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivNameAvailable(kivID, result); });
}

void KivInterface::onKivBatteryLevelAvailable(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivBatteryLevelAvailable(kivID, result); });
}

void KivInterface::onKivBatteryEventAvailable(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivBatteryEventAvailable(kivID, result); });
}

void KivInterface::onKivSetNameComplete(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivSetNameComplete(kivID, result); });
}

void KivInterface::onKivStreamingChanged(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivStreamingChanged(kivID, result); });
}

void KivInterface::onKivActivationChanged(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivActivationChanged(kivID, result); });
}

void KivInterface::onKivPingResponse(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivPingResponse(kivID, result); });
}

void KivInterface::onKivAnalyzerOutputAvailable(int kivID, KivResult result,
                                                const AnalyzerOutput& output, KivResult readResult)
{
    // A failed read reaches listeners as a null output, separate from the event's own result, so
    // they must check the pointer. It points into the queued event's copy, which goes once the
    // event is done, so a listener that needs the values later must copy them.
    const AnalyzerOutput* carried = readResult == KivResultSuccess ? &output : nullptr;
    fanOut([&](IKivInterfaceListener& l) { l.onKivAnalyzerOutputAvailable(kivID, result, carried); });
}

void KivInterface::onKivSystemResumed(KivResult result)
{
    // Cleared before the fan-out, so a listener that asks isResuming in its handler already gets
    // false.
    m_resuming = false;
    fanOut([&](IKivInterfaceListener& l) { l.onKivSystemResumed(result); });
}

}  // namespace Corvane::KivSdk
