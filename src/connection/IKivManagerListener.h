#pragma once

#include "core/KivTypes.h"

// What the connection wizard hears from the connection manager: which situation one pass of
// discovering and connecting has reached, and the analyser outputs of the connected sensors.
// Every event does nothing unless a listener overrides it.
class IKivManagerListener {
public:
    // Discovery finished without finding a sensor.
    virtual void OnNoKivsRetry() {}
    // Exactly one sensor was found; it is being connected.
    virtual void OnConnectToOneKiv() {}
    // Every connect answer is in and at least one sensor is connected: the user picks one.
    virtual void OnMultipleKivsConnected() {}
    // Several sensors were found; all of them are being connected.
    virtual void OnConnectToMultipleKivs() {}
    // The chosen sensor is registered; the pass is over.
    virtual void OnEndScreen() {}
    // The only sensor found failed to connect.
    virtual void OnConnectionFailed() {}
    // The only sensor found must first be paired with the machine.
    virtual void OnRequiresPairing() {}
    // An analyser output of a connected sensor, with whether the sensor is held.
    virtual void OnStressTrendEvent(bool isActive, StressTrend trend, int kivID) {}
    // Every connect answer is in, none connected, and at least one failed or needs pairing.
    virtual void OnPairingFailed() {}
    // The manager started a new discovery by itself.
    virtual void OnStartKivDiscoverey() {}

protected:
    // The manager holds its listener without owning it.
    virtual ~IKivManagerListener() = default;
};
