#pragma once

// The free-function layer over the platform's sensor bridge: each kiv… function calls one bridge
// method and turns its outcome (answer, missing text, exception) into a KivResult, presetting its
// out-parameters to neutral values first.
//
//   Corvane::KivSdk::setBridgeFactory([] { return std::make_unique<Corvane::SimulatedKivBridge>(s); });
//   Corvane::KivSdk::kivInitializeKivManager();
//   int count = 0;
//   if (Corvane::KivSdk::kivGetNumRegisteredKivs(&count) == KivResultSuccess) { ... }

#include "core/KivTypes.h"
#include "platform/kiv/KivBridge.h"

#include <functional>
#include <memory>

namespace Corvane::KivSdk {

using KivBridgeFactoryFunction = std::function<std::unique_ptr<KivBridge>()>;

// How kivInitializeKivManager makes the bridge; without one (or when it answers null or throws)
// the bridge does not exist and every operation answers KivResultFailed.
void setBridgeFactory(KivBridgeFactoryFunction factory);

KivResult kivInitializeKivManager();
// Stops and destroys the bridge (joining its threads) and clears the analyser-output record.
KivResult kivTerminateKivManager();
// The bridge itself, for the shell to drive a simulated sensor (held while Space is down); null
// without one. Valid until kivTerminateKivManager.
KivBridge* kivGetBridge();

KivResult kivGetAllowedNameChars(char* buf, int size);
KivResult kivDiscoverKivs();
KivResult kivCancelDiscovery();
KivResult kivIsDiscovering(bool* discovering);
KivResult kivIsBluetoothActive(bool* active);
KivResult kivGetNumDiscoveredKivs(int* count);
KivResult kivGetNameFromDiscoveredKiv(int index, char* buf, int size);
KivResult kivGetKivIDFromDiscoveredKiv(int index, int* kivID);
KivResult kivGetNumRegisteredKivs(int* count);
KivResult kivGetNameFromRegisteredKiv(int index, char* buf, int size);
KivResult kivGetKivIDFromRegisteredKiv(int index, int* kivID);
KivResult kivRegisterKiv(int kivID);
KivResult kivUnregisterKiv(int kivID);
KivResult kivConnectToKiv(int kivID);
KivResult kivDisconnectFromKiv(int kivID);
KivResult kivIsConnected(int kivID, bool* connected);
KivResult kivSetName(int kivID, const char* name);
KivResult kivRequestName(int kivID);
KivResult kivRequestVersion(int kivID);
KivResult kivPing(int kivID);
KivResult kivGetBatteryLevel(int kivID, int* level);
KivResult kivGetBatteryEvent(int kivID, BatteryEvent* event);
KivResult kivGetName(int kivID, char* buf, int size);
KivResult kivGetVersion(int kivID, char* buf, int size);
KivResult kivStartStream(int kivID);
KivResult kivStopStream(int kivID);
KivResult kivIsStreaming(int kivID, bool* streaming);
KivResult kivIsActive(int kivID, bool* active);
// Reads into the process-wide record; *out points at it when the result is 0, else null.
KivResult kivGetAnalyzerOutput(int kivID, const AnalyzerOutput** out);
// Reads into a record of the caller's (the event callbacks use their own, on the bridge thread).
KivResult kivReadAnalyzerOutput(int kivID, AnalyzerOutput& into);
KivResult kivPowerOff(int kivID);
KivResult kivReset(int kivID);
KivResult kivSuspend();
KivResult kivResume();

// The bridge's entry points into the program, called on the bridge's threads.
void kivDiscoveryReadyCallback(int result);
void kivDiscoveryCompleteCallback(int result);
void kivDiscoveredCallback(int result);
void kivConnectedCallback(int kivID, int result);
void kivDisconnectedCallback(int kivID, int result);
void kivVersionAvailableCallback(int kivID, int result);
void kivNameAvailableCallback(int kivID, int result);
void kivBatteryLevelAvailableCallback(int kivID, int result);
void kivBatteryEventAvailableCallback(int kivID, int result);
void kivSetNameCompleteCallback(int kivID, int result);
void kivStreamingChangedCallback(int kivID, int result);
void kivActivationChangedCallback(int kivID, int result);
void kivPingResponseCallback(int kivID, int result);
void kivAnalyzerOutputAvailableCallback(int kivID, int result);
void kivSystemResumedCallback(int result);

}  // namespace Corvane::KivSdk
