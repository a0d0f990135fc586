#pragma once

#include "core/KivTypes.h"

namespace Corvane::KivSdk {

// What a component hears of the sensors, on the main thread. An event carries only the id and
// the result; the listener reads what it needs through KivInterface's getters.
class IKivInterfaceListener {
public:
    virtual void onKivDiscoveryReady(KivResult result) = 0;
    virtual void onKivDiscovered(KivResult result) = 0;
    virtual void onKivDiscoveryComplete(KivResult result) = 0;
    virtual void onKivConnect(int kivID, KivResult result) = 0;
    virtual void onKivDisconnect(int kivID, KivResult result) = 0;
    virtual void onKivAnalyzerOutputAvailable(int kivID, KivResult result) = 0;
    virtual void onKivNameAvailable(int kivID, KivResult result) = 0;
    virtual void onKivSetNameComplete(int kivID, KivResult result) = 0;
    virtual void onKivBatteryLevelAvailable(int kivID, KivResult result) = 0;
    virtual void onKivBatteryEventAvailable(int kivID, KivResult result) = 0;
    virtual void onKivVersionAvailable(int kivID, KivResult result) = 0;
    virtual void onKivActivationChanged(int kivID, KivResult result) = 0;
    virtual void onKivStreamingChanged(int kivID, KivResult result) = 0;
    virtual void onKivPingResponse(int kivID, KivResult result) = 0;
    virtual void onKivSystemResumed(KivResult result) = 0;

protected:
    // Registries hold listeners without owning them: nothing may delete one through this type.
    ~IKivInterfaceListener() = default;
};

}  // namespace Corvane::KivSdk

using Corvane::KivSdk::IKivInterfaceListener;
