#pragma once

#include "core/IKivInterfaceListener.h"
#include "core/Subscription.h"

// The hub of sensor events: the facade's one listener, passing every event on unchanged to the
// scenes and managers registered with it, and keeping the relaxation model's sensor list in step
// with the connections that the connection screens make.
//
//   m_sensor = KivListener::GetInstance()->subscribe(this);   // heard until m_sensor goes
class KivListener : public IKivInterfaceListener {
public:
    static KivListener* GetInstance();
    // The hub lives until the process ends.
    static void ReleaseInstance() {}

    [[nodiscard]] Subscription subscribe(IKivInterfaceListener* listener) { return m_listeners.subscribe(listener); }
    bool isSubscribed(const IKivInterfaceListener* listener) const { return m_listeners.contains(listener); }

    void onKivDiscoveryReady(KivResult result) override;
    void onKivDiscovered(KivResult result) override;
    void onKivDiscoveryComplete(KivResult result) override;
    void onKivConnect(int kivID, KivResult result) override;
    void onKivDisconnect(int kivID, KivResult result) override;
    void onKivAnalyzerOutputAvailable(int kivID, KivResult result, const AnalyzerOutput* output) override;
    void onKivNameAvailable(int kivID, KivResult result) override;
    void onKivSetNameComplete(int kivID, KivResult result) override;
    void onKivBatteryLevelAvailable(int kivID, KivResult result) override;
    void onKivBatteryEventAvailable(int kivID, KivResult result) override;
    void onKivVersionAvailable(int kivID, KivResult result) override;
    void onKivActivationChanged(int kivID, KivResult result) override;
    void onKivStreamingChanged(int kivID, KivResult result) override;
    void onKivPingResponse(int kivID, KivResult result) override;
    void onKivSystemResumed(KivResult result) override;

    virtual ~KivListener() = default;

private:
    KivListener() = default;

    static KivListener* ms_instance;

    // A listener that leaves during a fan-out is not told afterwards; one that joins hears from the
    // next event on.
    ListenerRegistry<IKivInterfaceListener> m_listeners;
};
