#pragma once

#include "platform/kiv/HeartRateSignal.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace zindle::strapsim {

// A stand-in for BlueZ on a D-Bus of the caller's choosing (a private bus, never the machine's):
// one adapter, heart-rate straps as BlueZ presents them (Device1, Battery1, the GATT services and
// characteristics), discovery, pairing, connection, and measurement notifications made from a
// made heart. Tests and the strap simulator drive it; the game's Bluetooth bridge cannot tell it
// from the real service.
//
//   FakeBluez bluez(busAddress);
//   int strap = bluez.addStrap({.address = "C0:FF:EE:00:00:01", .alias = "Polar H10"});
//   bluez.start(error);
//   bluez.setPhase(strap, HeartRateSignal::Phase::Relax);
class FakeBluez {
public:
    struct Strap {
        std::string address;
        std::string alias = "HRM";
        bool heartRate = true;      // offers the Heart Rate service
        bool intervals = true;      // its measurements carry beat intervals
        bool contactBits = true;    // it reports skin contact
        bool worn = true;
        int battery = 85;           // -1: no battery level at all
        bool batteryAsDevice = true;  // as BlueZ's Battery1, else only the GATT characteristic
        std::string firmware = "3.1.0";  // "" : no Device Information service
        bool needsPairing = false;  // Connect fails with AuthenticationRequired until Pair
        bool pairingFails = false;  // Pair fails with AuthenticationFailed
        bool advertising = true;    // seen by a discovery
        Corvane::HeartRateSignal::Settings heart;
    };

    explicit FakeBluez(std::string busAddress, int notifyIntervalMs = 1000);
    ~FakeBluez();

    int addStrap(const Strap& strap);  // before start()
    bool start(std::string& error);
    void stop();

    // The radio and the straps, as the world changes them.
    void setPowered(bool on);
    void removeAdapter();
    void dropStrap(int strap);                 // out of range: the link ends
    void setSilent(int strap, bool silent);    // measurements stop coming, the link stays
    void setWorn(int strap, bool worn);
    void setPhase(int strap, Corvane::HeartRateSignal::Phase phase);
    void setBattery(int strap, int level);

    // What the program asked, in order ("StartDiscovery", "SetDiscoveryFilter 0000180d-...",
    // "Connect C0:FF:EE:00:00:01", "Pair ...", "StartNotify ...", "Set Alias ... Kiv Red").
    std::vector<std::string> calls() const;
    bool isConnected(int strap) const;
    bool isNotifying(int strap) const;
    bool isPaired(int strap) const;
    std::string alias(int strap) const;
    int measurementsSent(int strap) const;

    struct Object;

private:
    struct Device;
    void run();
    void post(std::function<void()> work);
    void registerAll();
    void addObject(const std::string& path, const std::string& interface,
                   std::map<std::string, GVariant*> properties);
    void setProp(const std::string& path, const std::string& interface, const std::string& name,
                 GVariant* value, bool announce = true);
    GVariant* managedObjects();
    void notifyAll();
    void setConnected(Device& device, bool connected);
    void note(const std::string& call);

    std::string m_busAddress;
    int m_notifyIntervalMs;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::map<std::string, std::unique_ptr<Object>> m_objects;  // by path
    std::vector<std::string> m_calls;
    bool m_powered = true;
    bool m_discovering = false;
    bool m_adapterPresent = true;

    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusConnection* m_bus = nullptr;
    std::thread m_thread;
    std::condition_variable m_startedWait;
    bool m_startDone = false;
    std::string m_startError;
    unsigned m_nameOwner = 0;
    std::vector<unsigned> m_registrations;

public:
    // For the D-Bus handlers.
    void methodCall(const std::string& path, const std::string& interface, const std::string& method,
                    GVariant* parameters, void* invocation);
    GVariant* getProperty(const std::string& path, const std::string& interface, const std::string& name);
    bool setPropertyFromCaller(const std::string& path, const std::string& interface, const std::string& name,
                               GVariant* value);
};

}  // namespace zindle::strapsim
