/*
 * Stands between the program and one bridge object, with traffic in both directions. Operations go
 * down through guarded, which finds the bridge in g_bridge and turns exceptions into result codes.
 * Events come up on the bridge's threads through the callbacks that initialise registers, and are
 * handed to KivInterface if it exists. kivInitializeKivManager must succeed in making a bridge
 * before operations can do anything but fail, and kivTerminateKivManager takes it away again; a
 * later initialise call can make a new one.
 */
#include "core/KivSdk.h"

#include "core/KivInterface.h"
#include "platform/kiv/KivException.h"

#include <engine/base/Log.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace Corvane::KivSdk {

namespace {

// A function-local static is constructed on first use, so the factory can be set even during
// another file's static initialisation.
KivBridgeFactoryFunction& bridgeFactory()
{
    static KivBridgeFactoryFunction factory;
    return factory;
}

// Read on the bridge's threads by the event callbacks, written on the main thread only while no
// bridge thread runs (before the bridge starts, after it has been shut down).
std::atomic<KivBridge*> g_bridge{nullptr};

// The one record that kivGetAnalyzerOutput hands out pointers to. The event callback reads into
// its own local record instead, so the bridge's threads do not write here.
AnalyzerOutput g_output;

// A bridge failure code becomes the result; 0 would read as success with nothing written.
KivResult translated(int code)
{
    // Other codes pass unchanged, so a thrown 3 reaches the caller as KivResultRequiresPairing,
    // while a thrown 0 becomes 1.
    return code == KivResultSuccess ? KivResultFailed : code;
}

// Runs one bridge call; whatever it throws becomes a result and nothing more is written.
template <class Call>
KivResult guarded(Call&& call)
{
    // Loaded once, so that the null check and the call use the same pointer.
    KivBridge* bridge = g_bridge.load();
    if (bridge == nullptr) {
        return KivResultFailed;
    }
    try {
        return call(*bridge);
    } catch (const KivException& e) {
        // Only KivException brings a code of its own; anything else thrown is reduced to
        // KivResultFailed below.
        return translated(e.getCode());
    } catch (...) {
        return KivResultFailed;
    }
}

// The text rule: no text, or one that does not fit with its terminating zero, gives 1 and leaves
// the buffer empty.
KivResult copyText(const std::optional<std::string>& text, char* buf, int size)
{
    // The comparison leaves room for the terminator: with a size of 17, a text of 16 bytes fits
    // and one of 17 is refused. Nothing is ever cut short. The cast relies on readText having
    // refused sizes below 1.
    if (!text || text->size() >= static_cast<size_t>(size)) {
        return KivResultFailed;
    }
    std::memcpy(buf, text->c_str(), text->size() + 1);
    return KivResultSuccess;
}

// The buffer is emptied before the bridge is asked, so a missing bridge, an exception or a text
// that is too long all leave an empty string rather than the caller's old contents. A null buffer
// or a size below 1 is refused without touching it.
template <class Read>
KivResult readText(char* buf, int size, Read&& read)
{
    if (buf == nullptr || size <= 0) {
        return KivResultFailed;
    }
    buf[0] = '\0';
    return guarded([&](KivBridge& bridge) { return copyText(read(bridge), buf, size); });
}

// For bridge methods that answer with a bool: false becomes 1, while an exception still goes
// through guarded and may bring another code.
KivResult answered(bool ok)
{
    return ok ? KivResultSuccess : KivResultFailed;
}

// Makes the bridge, registers the callbacks and publishes the pointer, in that order. On any
// failure g_bridge stays null, so the program runs on without a sensor and the next
// kivInitializeKivManager tries again.
void initialise()
{
    g_output = AnalyzerOutput{};
    KivBridge* bridge = nullptr;
    try {
        // Calling an empty std::function would throw; this check leads to the plain "no bridge"
        // message instead.
        if (bridgeFactory()) {
            // From release() on, the raw pointer owns the bridge: the catch blocks below delete
            // it, or it is published and kivTerminateKivManager deletes it.
            bridge = bridgeFactory()().release();
        }
        if (bridge == nullptr) {
            engine::log("Kiv: no sensor bridge available");
            return;
        }
        KivNativeCallbacks callbacks;
        callbacks.discoveryReady = kivDiscoveryReadyCallback;
        callbacks.discoveryComplete = kivDiscoveryCompleteCallback;
        callbacks.discovered = kivDiscoveredCallback;
        callbacks.connected = kivConnectedCallback;
        callbacks.disconnected = kivDisconnectedCallback;
        callbacks.versionAvailable = kivVersionAvailableCallback;
        callbacks.nameAvailable = kivNameAvailableCallback;
        callbacks.batteryLevelAvailable = kivBatteryLevelAvailableCallback;
        callbacks.batteryEventAvailable = kivBatteryEventAvailableCallback;
        callbacks.setNameComplete = kivSetNameCompleteCallback;
        callbacks.streamingChanged = kivStreamingChangedCallback;
        callbacks.activationChanged = kivActivationChangedCallback;
        callbacks.pingResponse = kivPingResponseCallback;
        callbacks.analyzerOutputAvailable = kivAnalyzerOutputAvailableCallback;
        callbacks.systemResumed = kivSystemResumedCallback;
        // The bridge may throw here, after it has been created, which is why both catch blocks
        // delete it; deleting null is harmless when the factory itself threw.
        bridge->registerNatives(callbacks);
    } catch (const std::exception& e) {
        engine::log("Kiv: the sensor bridge failed to start: %s", e.what());
        delete bridge;
        return;
    } catch (...) {
        engine::log("Kiv: the sensor bridge failed to start");
        delete bridge;
        return;
    }
    // Published last, so no operation can reach a bridge whose callbacks are not yet registered.
    g_bridge.store(bridge);
}

}  // namespace

// Takes effect the next time a bridge is made; a bridge that already exists is kept.
void setBridgeFactory(KivBridgeFactoryFunction factory)
{
    bridgeFactory() = std::move(factory);
}

// Makes a bridge only if there is none, but calls the bridge's own initializeKivManager every
// time. The answer is success even without a bridge; callers learn of its absence from the
// operations that follow, which give KivResultFailed.
KivResult kivInitializeKivManager()
{
    if (g_bridge.load() == nullptr) {
        initialise();
    }
    guarded([](KivBridge& bridge) {
        bridge.initializeKivManager(nullptr);
        return KivResultSuccess;
    });
    return KivResultSuccess;
}

KivResult kivTerminateKivManager()
{
    g_output = AnalyzerOutput{};
    // Taking the pointer out first makes operations fail from here on and a second terminate call
    // do nothing. An analyser event arriving during the shutdown finds no bridge and carries a
    // failed read with an empty output.
    KivBridge* bridge = g_bridge.exchange(nullptr);
    if (bridge != nullptr) {
        // Joins the bridge's threads, so no callback runs into a half-destroyed program.
        bridge->shutdown();
        delete bridge;
    }
    return KivResultSuccess;
}

KivBridge* kivGetBridge()
{
    // The caller does not own this pointer and must not delete it.
    return g_bridge.load();
}

KivResult kivGetAllowedNameChars(char* buf, int size)
{
    return readText(buf, size, [](KivBridge& bridge) { return bridge.getAllowedNameChars(); });
}

// The bridge method returns nothing, so success here means only that it did not throw. What the
// search finds is announced through the discovery callbacks.
KivResult kivDiscoverKivs()
{
    return guarded([](KivBridge& bridge) {
        bridge.discoverKivs();
        return KivResultSuccess;
    });
}

KivResult kivCancelDiscovery()
{
    return guarded([](KivBridge& bridge) {
        bridge.cancelDiscovery();
        return KivResultSuccess;
    });
}

// The out-pointer must not be null: it is written before the bridge is looked at, unlike the text
// functions, which check their buffer. The same holds for the other flag, count and id getters.
KivResult kivIsDiscovering(bool* discovering)
{
    *discovering = false;
    return guarded([&](KivBridge& bridge) {
        const bool answer = bridge.isDiscovering();
        *discovering = answer;
        return KivResultSuccess;
    });
}

KivResult kivIsBluetoothActive(bool* active)
{
    *active = false;
    return guarded([&](KivBridge& bridge) {
        const bool answer = bridge.isBluetoothActive();
        *active = answer;
        return KivResultSuccess;
    });
}

// Indexes into the discovered list start at 0, so kivDiscoveredCallback asks for the newest sensor
// at count - 1.
KivResult kivGetNumDiscoveredKivs(int* count)
{
    *count = 0;
    return guarded([&](KivBridge& bridge) {
        const int answer = bridge.getNumDiscoveredKivs();
        *count = answer;
        return KivResultSuccess;
    });
}

// The index is not checked here. If the bridge gives no text or throws for it, the buffer is left
// empty and the result is a failure.
KivResult kivGetNameFromDiscoveredKiv(int index, char* buf, int size)
{
    return readText(buf, size, [=](KivBridge& bridge) { return bridge.getNameFromDiscoveredKiv(index); });
}

KivResult kivGetKivIDFromDiscoveredKiv(int index, int* kivID)
{
    *kivID = -1;
    return guarded([&](KivBridge& bridge) {
        const int answer = bridge.getKivIDFromDiscoveredKiv(index);
        // The bridge answers -1 for no sensor; turning that into a failure means a successful
        // result always comes with an id other than -1.
        if (answer == -1) {
            return KivResultFailed;
        }
        *kivID = answer;
        return KivResultSuccess;
    });
}

KivResult kivGetNumRegisteredKivs(int* count)
{
    *count = 0;
    return guarded([&](KivBridge& bridge) {
        const int answer = bridge.getNumRegisteredKivs();
        *count = answer;
        return KivResultSuccess;
    });
}

KivResult kivGetNameFromRegisteredKiv(int index, char* buf, int size)
{
    return readText(buf, size, [=](KivBridge& bridge) { return bridge.getNameFromRegisteredKiv(index); });
}

KivResult kivGetKivIDFromRegisteredKiv(int index, int* kivID)
{
    *kivID = -1;
    return guarded([&](KivBridge& bridge) {
        const int answer = bridge.getKivIDFromRegisteredKiv(index);
        // The same rule as for discovered sensors: -1 is a failure and *kivID keeps its preset.
        if (answer == -1) {
            return KivResultFailed;
        }
        *kivID = answer;
        return KivResultSuccess;
    });
}

KivResult kivRegisterKiv(int kivID)
{
    return guarded([=](KivBridge& bridge) {
        bridge.registerKiv(kivID);
        return KivResultSuccess;
    });
}

KivResult kivUnregisterKiv(int kivID)
{
    return guarded([=](KivBridge& bridge) {
        bridge.unregisterKiv(kivID);
        return KivResultSuccess;
    });
}

// The result tells whether the bridge took the request. How the connection itself went is reported
// by kivConnectedCallback, with a result of its own.
KivResult kivConnectToKiv(int kivID)
{
    return guarded([=](KivBridge& bridge) { return answered(bridge.connectToKiv(kivID)); });
}

KivResult kivDisconnectFromKiv(int kivID)
{
    return guarded([=](KivBridge& bridge) {
        bridge.disconnectFromKiv(kivID);
        return KivResultSuccess;
    });
}

KivResult kivIsConnected(int kivID, bool* connected)
{
    *connected = false;
    return guarded([&](KivBridge& bridge) {
        const bool answer = bridge.isConnected(kivID);
        *connected = answer;
        return KivResultSuccess;
    });
}

KivResult kivSetName(int kivID, const char* name)
{
    // Checked first because building a std::string from a null pointer is undefined. The string is
    // built inside guarded, so even a failed allocation becomes a result.
    if (name == nullptr) {
        return KivResultFailed;
    }
    return guarded([&](KivBridge& bridge) { return answered(bridge.setName(kivID, std::string(name))); });
}

// Asks for the name only; kivNameAvailableCallback announces it and kivGetName reads it. Version
// requests work the same way with their own callback and getter.
KivResult kivRequestName(int kivID)
{
    return guarded([=](KivBridge& bridge) { return answered(bridge.requestName(kivID)); });
}

KivResult kivRequestVersion(int kivID)
{
    return guarded([=](KivBridge& bridge) { return answered(bridge.requestVersion(kivID)); });
}

KivResult kivPing(int kivID)
{
    return guarded([=](KivBridge& bridge) { return answered(bridge.ping(kivID)); });
}

KivResult kivGetBatteryLevel(int kivID, int* level)
{
    return guarded([&](KivBridge& bridge) {
        const int answer = bridge.getBatteryLevel(kivID);
        *level = answer;
        return KivResultSuccess;
    });
}

KivResult kivGetBatteryEvent(int kivID, BatteryEvent* event)
{
    // Set before the call, so a reused record cannot show an earlier event's code after a failed
    // read.
    event->code = 5;
    return guarded([&](KivBridge& bridge) {
        const int answer = bridge.getBatteryEvent(kivID);
        event->code = answer;
        return KivResultSuccess;
    });
}

// A name of the full 16 bytes needs a buffer of 17, the size of KivInfo's name field; a smaller
// one gives a failure, not a shortened name.
KivResult kivGetName(int kivID, char* buf, int size)
{
    return readText(buf, size, [=](KivBridge& bridge) { return bridge.getName(kivID); });
}

KivResult kivGetVersion(int kivID, char* buf, int size)
{
    return readText(buf, size, [=](KivBridge& bridge) { return bridge.getVersion(kivID); });
}

// Outputs of a running stream are announced through kivAnalyzerOutputAvailableCallback.
KivResult kivStartStream(int kivID)
{
    return guarded([=](KivBridge& bridge) {
        bridge.startStream(kivID);
        return KivResultSuccess;
    });
}

KivResult kivStopStream(int kivID)
{
    return guarded([=](KivBridge& bridge) {
        bridge.stopStream(kivID);
        return KivResultSuccess;
    });
}

KivResult kivIsStreaming(int kivID, bool* streaming)
{
    *streaming = false;
    return guarded([&](KivBridge& bridge) {
        const bool answer = bridge.isStreaming(kivID);
        *streaming = answer;
        return KivResultSuccess;
    });
}

KivResult kivIsActive(int kivID, bool* active)
{
    *active = false;
    return guarded([&](KivBridge& bridge) {
        const bool answer = bridge.isActive(kivID);
        *active = answer;
        return KivResultSuccess;
    });
}

KivResult kivReadAnalyzerOutput(int kivID, AnalyzerOutput& into)
{
    // The count alone says whether the record holds anything. After a failed read it stays 0 even
    // if the bridge has already written some values, and stressTrendOf then gives StressTrendNone.
    into.count = 0;
    return guarded([&](KivBridge& bridge) {
        const int length = bridge.getAnalyzerOutput(kivID, into.values, AnalyzerOutput::MAX_VALUES);
        if (length < 1) {
            return KivResultFailed;
        }
        // The bridge may report more values than there is room for: a length of 20 is stored as
        // 16, and a length of 0 has already failed above.
        into.count = std::min(length, AnalyzerOutput::MAX_VALUES);
        return KivResultSuccess;
    });
}

// The pointer stays usable because the record is static, but its contents change with the next
// call, for whichever sensor, and are cleared by kivTerminateKivManager. Copy what must last, and
// use kivReadAnalyzerOutput on other threads.
KivResult kivGetAnalyzerOutput(int kivID, const AnalyzerOutput** out)
{
    *out = nullptr;
    const KivResult result = kivReadAnalyzerOutput(kivID, g_output);
    if (result == KivResultSuccess) {
        *out = &g_output;
    }
    return result;
}

KivResult kivPowerOff(int kivID)
{
    return guarded([=](KivBridge& bridge) {
        bridge.powerOff(kivID);
        return KivResultSuccess;
    });
}

KivResult kivReset(int kivID)
{
    return guarded([=](KivBridge& bridge) {
        bridge.reset(kivID);
        return KivResultSuccess;
    });
}

KivResult kivSuspend()
{
    return guarded([](KivBridge& bridge) {
        bridge.suspend();
        return KivResultSuccess;
    });
}

KivResult kivResume()
{
    return guarded([](KivBridge& bridge) {
        bridge.resume();
        return KivResultSuccess;
    });
}

// ---- callbacks from the bridge (its threads) -------------------------------------------------
// Each one only looks at whether a facade exists, then posts; a callback that outlives the facade
// is dropped rather than creating a new one.

void kivDiscoveryReadyCallback(int result)
{
    if (KivInterface::peekInstance() != nullptr) {
        KivInterface::runCallback_KivDiscoveryReady(result);
    }
}

void kivDiscoveryCompleteCallback(int result)
{
    if (KivInterface::peekInstance() != nullptr) {
        KivInterface::runCallback_KivDiscoveryComplete(result);
    }
}

void kivDiscoveredCallback(int result)
{
    if (KivInterface::peekInstance() == nullptr) {
        return;
    }
    // Asked here, on the bridge's thread: a bridge that cannot answer about the sensor it just
    // announced turns the event into its failure code.
    KivBridge* bridge = g_bridge.load();
    // Without a bridge there is nothing to ask, and the event goes on with the result it came
    // with.
    if (bridge != nullptr) {
        try {
            const int count = bridge->getNumDiscoveredKivs();
            // The answer is dropped; only an exception counts. If both calls return, the event
            // keeps its own result, even when the id is -1.
            bridge->getKivIDFromDiscoveredKiv(count - 1);
        } catch (const KivException& e) {
            // translated keeps a thrown code of 0 from announcing the sensor as a success.
            result = translated(e.getCode());
        } catch (...) {
            result = KivResultFailed;
        }
    }
    KivInterface::runCallback_KivDiscovered(result);
}

void kivConnectedCallback(int kivID, int result)
{
    if (KivInterface::peekInstance() != nullptr) {
        KivInterface::runCallback_KivConnected(kivID, result);
    }
}

void kivDisconnectedCallback(int kivID, int result)
{
    if (KivInterface::peekInstance() != nullptr) {
        KivInterface::runCallback_KivDisconnected(kivID, result);
    }
}

void kivVersionAvailableCallback(int kivID, int result)
{
    if (KivInterface::peekInstance() != nullptr) {
        KivInterface::runCallback_KivVersionAvailable(kivID, result);
    }
}

void kivNameAvailableCallback(int kivID, int result)
{
    if (KivInterface::peekInstance() != nullptr) {
        KivInterface::runCallback_KivNameAvailable(kivID, result);
    }
}

// Only the notice travels with the event, not the level; a listener fetches it with
// kivGetBatteryLevel. Analyser outputs differ in carrying their data along.
void kivBatteryLevelAvailableCallback(int kivID, int result)
{
    if (KivInterface::peekInstance() != nullptr) {
        KivInterface::runCallback_KivBatteryLevelAvailable(kivID, result);
    }
}

void kivBatteryEventAvailableCallback(int kivID, int result)
{
    if (KivInterface::peekInstance() != nullptr) {
        KivInterface::runCallback_KivBatteryEventAvailable(kivID, result);
    }
}

void kivSetNameCompleteCallback(int kivID, int result)
{
    if (KivInterface::peekInstance() != nullptr) {
        KivInterface::runCallback_KivSetNameComplete(kivID, result);
    }
}

// Accepted and not passed on: no part of the program listens for them.
void kivStreamingChangedCallback(int, int) {}
// initialise registers both empty functions, so the bridge still has something to call for these
// events.
void kivActivationChangedCallback(int, int) {}

void kivPingResponseCallback(int kivID, int result)
{
    if (KivInterface::peekInstance() != nullptr) {
        KivInterface::runCallback_KivPingResponse(kivID, result);
    }
}

void kivAnalyzerOutputAvailableCallback(int kivID, int result)
{
    if (KivInterface::peekInstance() == nullptr) {
        return;
    }
    // Read now and carried with the event: when the main thread lags, each queued event still
    // hands on its own output rather than all of them reading the newest one.
    AnalyzerOutput output;
    // The event is posted even if this read fails. It then carries two results: the bridge's own
    // for the event, and readResult, which says whether the output holds anything.
    const KivResult readResult = kivReadAnalyzerOutput(kivID, output);
    KivInterface::runCallback_KivAnalyzerOutputAvailable(kivID, result, output, readResult);
}

void kivSystemResumedCallback(int result)
{
    if (KivInterface::peekInstance() != nullptr) {
        KivInterface::runCallback_KivSystemResumed(result);
    }
}

}  // namespace Corvane::KivSdk
