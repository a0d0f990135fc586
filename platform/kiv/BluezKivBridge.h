#pragma once

#include "platform/kiv/HeartRateAnalyser.h"
#include "platform/kiv/KivBridge.h"

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace Corvane {

struct BluezKivBridgeSettings {
    // The D-Bus address of the bus that BlueZ is on; empty for the system bus.
    std::string busAddress;
    // Registered straps are kept in this file between runs (a line "id address" each); empty
    // keeps them in memory only.
    std::string registryFile;
    int outputIntervalMs = 1000;
    // How long a discovery runs before it completes by itself.
    int discoveryMs = 10000;
    // How long Connect and the strap's services may take.
    int connectTimeoutMs = 20000;
    // A streaming strap whose measurements stop for this long has dropped.
    int silenceMs = 5000;
    // Without contact bits, beats within this long mean the strap is worn.
    int wornMs = 3000;
    // Keep discovered events apart: a listener reads "the newest discovered strap" when it handles
    // the event, so two events in one frame would read one.
    int discoveredSpacingMs = 150;
    HeartRateAnalyserSettings analyser;
};

// Bluetooth heart-rate straps and watches that speak the standard Heart Rate profile, as sensors:
// BlueZ over D-Bus finds them (a discovery filtered to the Heart Rate service), pairs and trusts
// them where BlueZ asks for it, connects them and subscribes to their measurements; the beat
// intervals go through the heart-rate-variability analyser, whose outputs the game reads as it
// reads a Kiv's. The bridge runs its own thread with a GLib main loop; every D-Bus call is made
// there.
//
//   BluezKivBridgeSettings settings;          // the system bus
//   auto bridge = std::make_unique<BluezKivBridge>(settings);
//   bridge->registerNatives(callbacks);
//   bridge->initializeKivManager(nullptr);
class BluezKivBridge : public KivBridge {
public:
    explicit BluezKivBridge(BluezKivBridgeSettings settings);
    ~BluezKivBridge() override;

    // A stable sensor id for a Bluetooth address.
    static int idForAddress(const std::string& address);

    // What the bridge found at start: "" when an adapter answers, else why not ("there is no
    // Bluetooth service on this machine", "no Bluetooth adapter").
    std::string unavailableReason();
    // The heart-rate devices BlueZ knows (paired or seen), as "alias (address)".
    std::vector<std::string> knownDevices();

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

    static constexpr const char* HEART_RATE_SERVICE = "0000180d-0000-1000-8000-00805f9b34fb";
    static constexpr const char* MEASUREMENT = "00002a37-0000-1000-8000-00805f9b34fb";
    static constexpr const char* BATTERY_LEVEL = "00002a19-0000-1000-8000-00805f9b34fb";
    static constexpr const char* FIRMWARE_REVISION = "00002a26-0000-1000-8000-00805f9b34fb";
    static constexpr const char* ALLOWED_NAME_CHARS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_";

private:
    using Clock = std::chrono::steady_clock;

    struct Strap {
        std::string path;
        std::string address;
        std::string alias;
        int kivID = 0;
        bool heartRate = false;   // offers the Heart Rate service
        bool paired = false;
        bool trusted = false;
        bool connected = false;   // as BlueZ says
        bool resolved = false;    // services resolved
        bool ours = false;        // connected through connectToKiv and told to the program
        bool connecting = false;
        uint64_t connection = 0;
        std::string measurementPath, batteryPath, firmwarePath;
        int battery = -1;
        bool batteryFromDevice = false;
        std::string version;
        bool streaming = false;
        bool suspendedStream = false;
        Clock::time_point streamStart{};
        Clock::time_point lastValue{};
        Clock::time_point lastBeat{};
        Clock::time_point nextOutput{};
        bool contactSupported = false;
        bool contactDetected = false;
        bool active = false;
        std::unique_ptr<HeartRateAnalyser> analyser;
        double output[HeartRateAnalyser::OUTPUT_VALUES] = {};
        int outputCount = -1;
    };

    // Runs `work` on the bridge thread.
    void post(std::function<void()> work);
    void run();
    void connectBus();
    void loadManagedObjects();
    void onSignal(const char* sender, const char* path, const char* interface, const char* signal,
                  GVariant* parameters);
    void updateObject(const std::string& path, const char* interface, GVariant* properties);
    void removeObject(const std::string& path, GVariant* interfaces);
    void onMeasurement(Strap& strap, GVariant* value);          // lock held
    void tick();
    void dropStrap(Strap& strap, int result);                   // lock held
    void finishConnect(int kivID, uint64_t connection);
    void failConnect(int kivID, uint64_t connection, int result);
    void startNotify(int kivID);
    std::optional<std::vector<uint8_t>> readCharacteristic(const std::string& path);
    void readBattery(int kivID);
    void readVersion(int kivID);
    void announceDiscovered(const std::string& path);           // lock held
    void completeDiscovery();
    Strap* byID(int kivID);                                     // lock held
    Strap* byPath(const std::string& path);                     // lock held
    Strap& strapFor(const std::string& devicePath);             // lock held
    void saveRegistry() const;                                  // lock held
    void loadRegistry();
    void raise(void (*KivNativeCallbacks::*which)(int, int), int kivID, int result);
    void raise(void (*KivNativeCallbacks::*which)(int), int result);
    void raiseLater(void (*KivNativeCallbacks::*which)(int, int), int kivID, int result);
    void raiseLater(void (*KivNativeCallbacks::*which)(int), int result);
    GVariant* call(const std::string& path, const char* interface, const char* method,
                   GVariant* parameters, int timeoutMs, std::string* error);
    bool setProperty(const std::string& path, const char* interface, const char* name, GVariant* value);

    BluezKivBridgeSettings m_settings;

    mutable std::mutex m_mutex;
    std::mutex m_callbackMutex;
    KivNativeCallbacks m_callbacks;
    std::map<std::string, Strap> m_straps;     // by device object path
    std::vector<std::string> m_discovered;     // device paths, in the order they were announced
    std::vector<std::string> m_announceQueue;  // found but not yet announced (spacing)
    Clock::time_point m_nextAnnounce{};
    struct Registered {
        int kivID;
        std::string address;
    };
    std::vector<Registered> m_registered;
    std::string m_adapterPath;
    bool m_adapterPowered = false;
    bool m_serviceUp = false;
    std::string m_unavailable = "not started";
    bool m_discovering = false;
    uint64_t m_discoveryRun = 0;
    Clock::time_point m_discoveryEnds{};
    uint64_t m_connections = 0;
    bool m_started = false;
    bool m_stopping = false;

    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusConnection* m_bus = nullptr;
    std::thread m_thread;
    bool m_ready = false;
    std::condition_variable m_readyWait;
    // Characteristics by object path: their UUID (they belong to the device whose path prefixes
    // theirs, as BlueZ lays its objects out).
    std::map<std::string, std::string> m_characteristics;
};

}  // namespace Corvane
