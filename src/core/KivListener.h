#pragma once

#include "core/IKivInterfaceListener.h"

#include <vector>

// The hub of sensor events: the facade's one listener, passing every event on unchanged to the
// scenes and managers registered with it, and keeping the relaxation model's sensor list in step
// with the connections that the connection screens make.
//
//   KivListener::GetInstance()->RegisterListener(this);    // in init
//   KivListener::GetInstance()->UnregisterListener(this);  // in the destructor
class KivListener : public IKivInterfaceListener {
public:
    static KivListener* GetInstance();
    // The hub lives until the process ends.
    static void ReleaseInstance() {}

    void RegisterListener(IKivInterfaceListener* listener);
    void UnregisterListener(IKivInterfaceListener* listener);

    void onKivDiscoveryReady(KivResult result) override;
    void onKivDiscovered(KivResult result) override;
    void onKivDiscoveryComplete(KivResult result) override;
    void onKivConnect(int kivID, KivResult result) override;
    void onKivDisconnect(int kivID, KivResult result) override;
    void onKivAnalyzerOutputAvailable(int kivID, KivResult result) override;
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

    template <class Call>
    void fanOut(Call&& call);

    static KivListener* ms_instance;

    // A listener removed during a fan-out leaves a null entry (so it is not called again and the
    // positions of the others do not move), swept once the outermost fan-out ends.
    std::vector<IKivInterfaceListener*> m_listeners;
    int m_fanOutDepth = 0;
    bool m_hasHoles = false;
};
