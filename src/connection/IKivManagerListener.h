#pragma once

#include "core/KivTypes.h"

// What the connection wizard hears from the connection manager: which situation one pass of
// discovering and connecting has reached, and the analyser outputs of the connected sensors.
class IKivManagerListener {
public:
    // Discovery finished without finding a sensor.
    virtual void OnNoKivsRetry() = 0;
    // Exactly one sensor was found; it is being connected.
    virtual void OnConnectToOneKiv() = 0;
    // Every connect answer is in and at least one sensor is connected: the user picks one.
    virtual void OnMultipleKivsConnected() = 0;
    // Several sensors were found; all of them are being connected.
    virtual void OnConnectToMultipleKivs() = 0;
    // The chosen sensor is registered; the pass is over.
    virtual void OnEndScreen() = 0;
    // The only sensor found failed to connect.
    virtual void OnConnectionFailed() = 0;
    // The only sensor found must first be paired with the machine.
    virtual void OnRequiresPairing() = 0;
    // An analyser output of a connected sensor, with whether the sensor is held.
    virtual void OnStressTrendEvent(bool isActive, StressTrend trend, int kivID) = 0;
    // Every connect answer is in, none connected, and at least one failed or needs pairing.
    virtual void OnPairingFailed() = 0;
    // The manager started a new discovery by itself.
    virtual void OnStartKivDiscoverey() = 0;

protected:
    // The manager holds its listener without owning it.
    virtual ~IKivManagerListener() = default;
};
