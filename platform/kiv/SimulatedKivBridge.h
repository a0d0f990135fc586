#pragma once

#include "platform/kiv/KivBridge.h"
#include "platform/kiv/KivInputHook.h"
#include "platform/kiv/KivRecording.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace Corvane {

// One sensor that the simulated Bluetooth stack can find.
struct SimulatedKivSensor {
    std::string name = "Kiv";
    int kivID = 1;  // ids start at 1: the saved-sensor setting uses 0 for "none"
    int battery = 80;
    std::string version = "1.0.0";
    bool needsPairing = false;    // the first connect answers 3; the sensor counts as paired after
    bool failsToConnect = false;  // every connect answers connectFailCode
    int connectFailCode = 1;
    // The player pairs the sensor after its first refusal (3); false keeps it unpaired until pair().
    bool pairsByItself = true;
    // "" connects; "false": connectToKiv answers false, "throw": it throws KivException 3; either
    // way no connect event follows, as with a real stack that refuses on the spot.
    std::string refusesConnect;
    // A connection drops this long after it is made (the sensor goes out of range); -1 never.
    int disconnectAfterMs = -1;
    // Held by time since its stream started, like the bridge's heldScript, for this sensor alone.
    std::string heldScript;
    // When set, the sensor plays this stream (times from the start of its stream) instead of
    // drawing outputs from the player profile, and "held" comes from the recording.
    std::shared_ptr<const KivRecording> recording;
};

struct SimulatedKivBridgeSettings {
    std::vector<SimulatedKivSensor> sensors;
    std::string profile = "calm";  // "calm", "stressed" or "mixed"
    uint32_t seed = 1;
    int outputIntervalMs = 1000;
    int discoveryIntervalMs = 300;
    int connectDelayMs = 200;
    bool bluetoothOn = true;
    // "held 0-60s, released 60-65s, held 65s-": held state by time since the sensor's stream
    // started; outside every segment (or without a script) the state set by setHeld holds.
    std::string heldScript;
    bool held = false;       // the state setHeld starts from
    int heldSensorID = -1;   // the sensor that setHeld and the script drive; -1: the first one
    // Registered ids are kept in this file between runs; empty keeps them in memory only.
    std::string registryFile;
    // Keep discovered events at least two main-thread drains apart: a listener reads "the newest
    // discovered sensor" when it handles the event, so two events in one frame would read one.
    bool paceDiscoveryByFrames = true;
    bool loopRecording = false;
};

// The Kiv bridge as a simulated Bluetooth stack on its own thread: discovery, pairing, connection,
// names, battery, activity, suspend and resume, and a steady stream of analyser outputs (also while
// the sensor is put down: the outputs then carry no verdict). It raises KivException 2 for a
// sensor it does not know and 4 for discovery while Bluetooth is off.
//
//   SimulatedKivBridgeSettings settings;
//   settings.sensors.push_back({.name = "Kiv Blue", .kivID = 1});
//   auto bridge = std::make_unique<SimulatedKivBridge>(settings);
//   bridge->setHeld(true);   // Space held in the window
class SimulatedKivBridge : public KivBridge, public KivInputHook {
public:
    explicit SimulatedKivBridge(SimulatedKivBridgeSettings settings);
    ~SimulatedKivBridge() override;

    // Parses a held script; false with a message when it is malformed.
    struct HeldSegment {
        int64_t fromMs = 0;
        int64_t toMs = -1;  // -1: open ended
        bool held = true;
    };
    static bool parseHeldScript(const std::string& script, std::vector<HeldSegment>& segments,
                                std::string& error);

    // Whether the player holds the driven sensor, from the program (Space key, mouse button).
    void setHeld(bool held) override;
    void setHeld(int kivID, bool held);

    // The input hook: keys in a window, scripts in headless runs.
    void holdSensor(int position, bool held) override;
    void holdSavedSensor(bool held) override;
    void setBluetoothOn(bool on) override;
    bool isBluetoothOn() const override;

    // The player follows the pairing guide for this sensor.
    void pair(int kivID);
    // The sensor is switched on again after a power-off: it can be found and connected.
    void powerOn(int kivID);
    bool isPoweredOff(int kivID) const;
    // A new battery level; a connected sensor announces it.
    void setBattery(int kivID, int level);

    // Every call that changes a sensor, in order: "connect 1", "disconnect 1", "register 1",
    // "unregister 1", "startStream 1", "stopStream 1", "setName 1 Kiv Red", "powerOff 1".
    std::vector<std::string> journal() const;
    void clearJournal();

    void registerNatives(const KivNativeCallbacks& callbacks) override;
    void shutdown() override;

    void initializeKivManager(void* activity) override;
    void discoverKivs() override;
    void cancelDiscovery() override;
    bool isDiscovering() override;
    bool isBluetoothActive() override;
    std::optional<std::string> getAllowedNameChars() override;
    int getNumDiscoveredKivs() override;
    std::optional<std::string> getNameFromDiscoveredKiv(int index) override;
    int getKivIDFromDiscoveredKiv(int index) override;
    int getNumRegisteredKivs() override;
    std::optional<std::string> getNameFromRegisteredKiv(int index) override;
    int getKivIDFromRegisteredKiv(int index) override;
    void registerKiv(int kivID) override;
    void unregisterKiv(int kivID) override;
    bool connectToKiv(int kivID) override;
    void disconnectFromKiv(int kivID) override;
    bool isConnected(int kivID) override;
    bool setName(int kivID, const std::string& name) override;
    bool requestName(int kivID) override;
    bool requestVersion(int kivID) override;
    bool ping(int kivID) override;
    int getBatteryLevel(int kivID) override;
    int getBatteryEvent(int kivID) override;
    std::optional<std::string> getName(int kivID) override;
    std::optional<std::string> getVersion(int kivID) override;
    void startStream(int kivID) override;
    void stopStream(int kivID) override;
    bool isStreaming(int kivID) override;
    bool isActive(int kivID) override;
    int getAnalyzerOutput(int kivID, double* out, int capacity) override;
    void reset(int kivID) override;
    void powerOff(int kivID) override;
    void suspend() override;
    void resume() override;

    static constexpr const char* ALLOWED_NAME_CHARS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_";
    static constexpr size_t MAX_NAME_LENGTH = 16;

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Sensor {
        SimulatedKivSensor config;
        bool paired = false;
        bool connected = false;
        bool streaming = false;
        bool poweredOff = false;
        uint64_t connection = 0;  // which connection a scheduled drop belongs to
        std::vector<HeldSegment> heldScript;
        bool manualHeld = false;
        bool recordedHeld = true;
        double conductance = 4.0;
        TimePoint streamStart{};
        TimePoint nextOutputAt{};
        size_t replayIndex = 0;
        double output[KivRecording::MAX_VALUES] = {};
        int outputCount = -1;
        std::mt19937 rng;
        uint32_t outputsDrawn = 0;
    };

    struct Pending {
        TimePoint due;
        std::function<void()> action;  // runs on the bridge thread without the lock
    };

    void run();
    using SensorCallback = void (*)(int, int);
    using SystemCallback = void (*)(int);
    void schedule(int delayMs, std::function<void()> action);  // lock held
    // Raise a callback from the bridge thread after a delay (lock held when called).
    void raiseLater(int delayMs, SensorCallback KivNativeCallbacks::*which, int kivID, int result);
    void raiseLater(int delayMs, SystemCallback KivNativeCallbacks::*which, int result);
    Sensor* find(int kivID);                                   // lock held
    bool heldNow(const Sensor& sensor, TimePoint now) const;   // lock held
    void produceOutput(Sensor& sensor, TimePoint now);         // lock held
    TimePoint nextOutputTime(const Sensor& sensor) const;      // lock held
    void discoveryStep(uint64_t run);
    void markFramesAfter(uint64_t ticket);
    void saveRegistry() const;  // lock held
    void note(const std::string& call, int kivID, const std::string& detail = "");  // lock held
    void dropConnection(Sensor& sensor);                                             // lock held
    void loadRegistry();

    SimulatedKivBridgeSettings m_settings;
    std::vector<HeldSegment> m_heldScript;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    KivNativeCallbacks m_callbacks;
    std::vector<Sensor> m_sensors;
    std::vector<size_t> m_discovered;  // indices into m_sensors, in order of discovery
    std::vector<int> m_registered;
    std::vector<int> m_suspendedIDs;
    std::vector<std::string> m_journal;
    std::deque<Pending> m_pending;     // kept in due order
    bool m_bluetoothOn = true;
    bool m_discovering = false;
    uint64_t m_discoveryRun = 0;       // stale discovery steps of a cancelled run see a new number
    uint64_t m_frameTicket = 0;
    bool m_stop = false;
    bool m_started = false;
    std::thread m_thread;

    // Advanced on the main thread two drains after each discovered event; shared so that markers
    // still queued after the bridge is gone touch nothing of it.
    std::shared_ptr<std::atomic<uint64_t>> m_framesPassed;
};

}  // namespace Corvane
