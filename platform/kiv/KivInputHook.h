#pragma once

namespace Corvane {

class KivBridge;

// What a person at the desktop does to simulated sensors, as a player does to real ones: picks a
// sensor up or puts it down, and switches the machine's Bluetooth. The simulated and the replayed
// sensor systems offer it; a real bridge does not, so callers ask for it and may get null.
//
//   if (auto* hook = Corvane::KivInputHook::of(Corvane::KivSdk::kivGetBridge())) {
//       hook->holdSensor(2, true);   // key "2" pressed: the second sensor is picked up
//   }
class KivInputHook {
public:
    virtual ~KivInputHook() = default;

    // The bridge's hook, or null when it has none.
    static KivInputHook* of(KivBridge* bridge);

    // The sensor at this place among the configured ones, 1 the first; other places do nothing.
    virtual void holdSensor(int position, bool held) = 0;
    // The saved sensor: the first registered one, or the first configured one when none is.
    virtual void holdSavedSensor(bool held) = 0;
    // Switching Bluetooth off drops every connection and ends a discovery under way.
    virtual void setBluetoothOn(bool on) = 0;
    virtual bool isBluetoothOn() const = 0;
};

}  // namespace Corvane
