#pragma once

#include "core/KivTypes.h"

namespace Corvane::KivSdk {

// What a component hears of the sensors, on the main thread. Every event does nothing unless
// overridden, so a listener names only the events it acts on. An analyser output carries the
// output read when it arrived (null when that read failed); other events carry the id and the
// result, and the listener reads more through KivInterface's getters.
class IKivInterfaceListener {
public:
    virtual void onKivDiscoveryReady(KivResult) {}
    virtual void onKivDiscovered(KivResult) {}
    virtual void onKivDiscoveryComplete(KivResult) {}
    virtual void onKivConnect(int, KivResult) {}
    virtual void onKivDisconnect(int, KivResult) {}
    virtual void onKivAnalyzerOutputAvailable(int, KivResult, const AnalyzerOutput*) {}
    virtual void onKivNameAvailable(int, KivResult) {}
    virtual void onKivSetNameComplete(int, KivResult) {}
    virtual void onKivBatteryLevelAvailable(int, KivResult) {}
    virtual void onKivBatteryEventAvailable(int, KivResult) {}
    virtual void onKivVersionAvailable(int, KivResult) {}
    virtual void onKivActivationChanged(int, KivResult) {}
    virtual void onKivStreamingChanged(int, KivResult) {}
    virtual void onKivPingResponse(int, KivResult) {}
    virtual void onKivSystemResumed(KivResult) {}

protected:
    // Registries hold listeners without owning them: nothing may delete one through this type.
    ~IKivInterfaceListener() = default;
};

}  // namespace Corvane::KivSdk

using Corvane::KivSdk::IKivInterfaceListener;
