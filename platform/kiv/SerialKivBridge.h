#pragma once

#include "platform/kiv/KivBridge.h"
#include "platform/kiv/SerialPorts.h"
#include "platform/kiv/SkinConductanceAnalyser.h"
#include "platform/kiv/SkinConductanceWire.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Corvane {

struct SerialKivBridgeSettings {
    // Paths or patterns looked at besides the system's USB and Bluetooth serial ports.
    std::vector<std::string> ports;
    // Also look at the ports the system lists (USB boards and adapters, rfcomm links).
    bool scanSystemPorts = true;
    int baud = 115200;
    // "auto" (told apart by the probe), "line" (our protocol) or "raw" (one reading a line).
    std::string format = "auto";
    // How long a port has to answer as a skin-conductance board. An Arduino restarts when its
    // port opens and says nothing for about two seconds.
    int probeMs = 2500;
    // A connected board that sends no valid sample this long is gone (unplugged, wrong baud
    // rate, stuck); the first sample after connecting may take probeMs.
    int silenceMs = 1500;
    RawConversion raw;
    SkinConductanceAnalyserSettings analyser;
    // Registered boards, kept between runs; empty keeps them in memory only.
    std::string registryFile;
    // Keep discovered events two main-thread drains apart (a listener reads "the newest").
    bool paceDiscoveryByFrames = true;
};

// What the survey of the ports found for one port: a board, or why it cannot be used.
struct SerialPortReport {
    SerialPortInfo port;
    bool usable = false;
    std::string format;  // "line" or "raw" when usable
    std::string name;
    std::string reason;  // why not, when not usable
};

// The Kiv bridge for skin-conductance boards on a serial line (USB or Bluetooth serial), speaking
// our line protocol or printing raw readings (docs/sensors.md). Discovery probes the ports; each
// board gets an id that stays the same between runs (from its USB serial number, else its path)
// and the name it says, else its USB product text. A connected board has a reader thread of its
// own that feeds an analyser; held or not comes from the signal itself. A board that vanishes,
// talks garbage or falls silent is disconnected with the disconnect event.
//
//   SerialKivBridgeSettings settings;
//   settings.ports = {"/dev/serial/by-id/usb-Arduino*"};
//   auto bridge = std::make_unique<SerialKivBridge>(settings);
class SerialKivBridge : public KivBridge {
public:
    explicit SerialKivBridge(SerialKivBridgeSettings settings,
                             std::shared_ptr<SerialPorts> ports = std::make_shared<SerialPorts>());
    ~SerialKivBridge() override;

    // Every port looked at and what it is, probing them all at once (for --list-sensors).
    static std::vector<SerialPortReport> survey(const SerialKivBridgeSettings& settings,
                                                SerialPorts& ports);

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

    // The id a board with this key gets (1 or more).
    static int idForKey(const std::string& key);

private:
    enum class Format { Line, Raw };

    struct Probe {
        bool ok = false;
        Format format = Format::Line;
        std::string name;
        std::string version;
        int battery = -1;
        std::string reason;
    };

    struct Device {
        int kivID = -1;
        std::string key;   // "usb:SERIAL" or "path:PATH"
        std::string path;
        Format format = Format::Line;
        std::string name;
        std::string version;
        int battery = -1;
        bool connected = false;
        bool connecting = false;
        bool streaming = false;
        bool held = false;
        uint64_t connection = 0;  // which connection a reader or a connect belongs to
        int fd = -1;
        int wakeFd = -1;
        std::thread reader;
        std::string pendingName;
        std::chrono::steady_clock::time_point renameAt{};
        bool pingPending = false;
        double output[SkinConductanceAnalyser::OUTPUT_VALUES] = {};
        int outputCount = -1;
    };

    static Probe probe(SerialPorts& ports, const SerialPortInfo& port, const SerialKivBridgeSettings& settings);
    static std::string keyFor(const SerialPortInfo& port);

    void post(std::function<void()> task);
    void work();
    void discover(uint64_t run);
    void connect(int kivID, uint64_t connection);
    void read(Device* device, uint64_t connection, int fd, int wakeFd);
    // Ends the connection: the reader is stopped and joined (unless it is the caller), the port
    // closed, and the disconnect event raised when there was a connection.
    void drop(int kivID, bool raiseEvent);
    bool waitForFrames(uint64_t run);
    void markFramesAfter(uint64_t ticket);
    Device* find(int kivID);  // lock held
    Device& deviceFor(const std::string& key);  // lock held
    void writeLine(Device& device, const std::string& line);  // lock held
    void loadRegistry();
    void saveRegistry() const;  // lock held

    using SensorCallback = void (*)(int, int);
    void raise(SensorCallback KivNativeCallbacks::*which, int kivID, int result);
    void raise(void (*KivNativeCallbacks::*which)(int), int result);

    SerialKivBridgeSettings m_settings;
    std::shared_ptr<SerialPorts> m_ports;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    KivNativeCallbacks m_callbacks;
    std::vector<std::unique_ptr<Device>> m_devices;  // never shrinks: readers hold pointers
    std::vector<int> m_discovered;
    std::vector<int> m_registered;
    std::vector<int> m_suspendedIDs;
    std::deque<std::function<void()>> m_tasks;
    bool m_discovering = false;
    uint64_t m_discoveryRun = 0;
    bool m_stop = false;
    bool m_started = false;
    std::thread m_worker;

    uint64_t m_frameTicket = 0;
    std::shared_ptr<std::atomic<uint64_t>> m_framesPassed;
};

}  // namespace Corvane
