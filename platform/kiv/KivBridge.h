#pragma once

#include <optional>
#include <string>

namespace Corvane {

// The program's entry points that a bridge calls when something happens, on the bridge's own
// threads. Registered once, all 15 together, before the bridge is initialised.
struct KivNativeCallbacks {
    void (*discoveryReady)(int result) = nullptr;
    void (*discoveryComplete)(int result) = nullptr;
    void (*discovered)(int result) = nullptr;
    void (*connected)(int kivID, int result) = nullptr;
    void (*disconnected)(int kivID, int result) = nullptr;
    void (*versionAvailable)(int kivID, int result) = nullptr;
    void (*nameAvailable)(int kivID, int result) = nullptr;
    void (*batteryLevelAvailable)(int kivID, int result) = nullptr;
    void (*batteryEventAvailable)(int kivID, int result) = nullptr;
    void (*setNameComplete)(int kivID, int result) = nullptr;
    void (*streamingChanged)(int kivID, int result) = nullptr;
    void (*activationChanged)(int kivID, int result) = nullptr;
    void (*pingResponse)(int kivID, int result) = nullptr;
    void (*analyzerOutputAvailable)(int kivID, int result) = nullptr;
    void (*systemResumed)(int result) = nullptr;
};

// The platform side of the Kiv sensors: discovery, registration, connection, names, battery,
// activity and the streamed analyser outputs. Any method may throw KivException (or anything
// else) to report a failure. A text answer of std::nullopt stands for "no text at all".
//
//   bridge->registerNatives(callbacks);
//   bridge->initializeKivManager(nullptr);
//   if (bridge->connectToKiv(id)) { /* the outcome arrives through callbacks.connected */ }
class KivBridge {
public:
    virtual ~KivBridge() = default;

    // Not one of the sensor methods: how the program hands over its callbacks.
    virtual void registerNatives(const KivNativeCallbacks& callbacks) = 0;
    // Stops the bridge's threads; no callback is raised once this returns.
    virtual void shutdown() {}
    // The input hook: the player's hand on the desktop (Space or the mouse button down) for a
    // bridge that stands in for a sensor; a real sensor knows by itself and ignores it.
    virtual void setHeld(bool) {}

    virtual void initializeKivManager(void* activity) = 0;
    virtual void discoverKivs() = 0;
    virtual void cancelDiscovery() = 0;
    virtual bool isDiscovering() = 0;
    virtual bool isBluetoothActive() = 0;
    virtual std::optional<std::string> getAllowedNameChars() = 0;
    virtual int getNumDiscoveredKivs() = 0;
    virtual std::optional<std::string> getNameFromDiscoveredKiv(int index) = 0;
    virtual int getKivIDFromDiscoveredKiv(int index) = 0;
    virtual int getNumRegisteredKivs() = 0;
    virtual std::optional<std::string> getNameFromRegisteredKiv(int index) = 0;
    virtual int getKivIDFromRegisteredKiv(int index) = 0;
    virtual void registerKiv(int kivID) = 0;
    virtual void unregisterKiv(int kivID) = 0;
    virtual bool connectToKiv(int kivID) = 0;
    virtual void disconnectFromKiv(int kivID) = 0;
    virtual bool isConnected(int kivID) = 0;
    virtual bool setName(int kivID, const std::string& name) = 0;
    virtual bool requestName(int kivID) = 0;
    virtual bool requestVersion(int kivID) = 0;
    virtual bool ping(int kivID) = 0;
    virtual int getBatteryLevel(int kivID) = 0;
    virtual int getBatteryEvent(int kivID) = 0;
    virtual std::optional<std::string> getName(int kivID) = 0;
    virtual std::optional<std::string> getVersion(int kivID) = 0;
    virtual void startStream(int kivID) = 0;
    virtual void stopStream(int kivID) = 0;
    virtual bool isStreaming(int kivID) = 0;
    virtual bool isActive(int kivID) = 0;
    // Copies up to `capacity` values of the sensor's newest output into `out` and answers how many
    // values the output has (which may exceed `capacity`), or -1 when there is no output at all.
    virtual int getAnalyzerOutput(int kivID, double* out, int capacity) = 0;
    virtual void reset(int kivID) = 0;
    virtual void powerOff(int kivID) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
};

}  // namespace Corvane
