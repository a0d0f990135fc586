/*
 * Passes each sensor event from the facade on to the subscribed listeners and, for connections and
 * disconnections, first updates the relaxation model's sensor list. The model changes only while
 * the facade exists, has suspend disabled and is not resuming. The other events go through with
 * their arguments untouched. Handlers run inside the facade's fan-out on the main thread, so model
 * and subscribers are touched from one thread only.
 */
#include "core/KivListener.h"

#include "core/KivDataManager.h"
#include "core/KivInterface.h"


KivListener* KivListener::ms_instance = nullptr;

KivListener* KivListener::GetInstance()
{
    // Created on first use without a lock, so this belongs on the main thread. ReleaseInstance
    // does nothing, so the pointer stays valid once handed out.
    if (ms_instance == nullptr) {
        ms_instance = new KivListener();
    }
    return ms_instance;
}

void KivListener::onKivDiscoveryReady(KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivDiscoveryReady(result); });
}

void KivListener::onKivDiscovered(KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivDiscovered(result); });
}

void KivListener::onKivDiscoveryComplete(KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivDiscoveryComplete(result); });
}

// Only while a connection screen runs (suspend cleared) and no resume is under way does a
// connection change the model's list; the automatic reconnects around the background do not.
void KivListener::onKivConnect(int kivID, KivResult result)
{
    // peekInstance is used because getInstance would create a facade and start the bridge just to
    // read two flags.
    const KivInterface* facade = KivInterface::peekInstance();
    if (result == KivResultSuccess && facade != nullptr && !facade->isSuspendEnabled() &&
        !facade->isResuming()) {
        // Added before the subscribers are told, so a screen that reacts by asking the model for
        // its sensors already finds this one. Failed connections are still passed on but never
        // added.
        KivDataManager::GetInstance()->AddKiv(kivID);
    }
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivConnect(kivID, result); });
}

void KivListener::onKivDisconnect(int kivID, KivResult result)
{
    const KivInterface* facade = KivInterface::peekInstance();
    // Unlike the connect case, the result is not looked at. The sensor leaves the model before the
    // subscribers hear of it, so a handler must not expect to find its data there.
    if (facade != nullptr && !facade->isResuming() && !facade->isSuspendEnabled()) {
        KivDataManager::GetInstance()->RemoveKiv(kivID);
    }
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivDisconnect(kivID, result); });
}

void KivListener::onKivAnalyzerOutputAvailable(int kivID, KivResult result, const AnalyzerOutput* output)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivAnalyzerOutputAvailable(kivID, result, output); });
}

void KivListener::onKivNameAvailable(int kivID, KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivNameAvailable(kivID, result); });
}

void KivListener::onKivSetNameComplete(int kivID, KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivSetNameComplete(kivID, result); });
}

void KivListener::onKivBatteryLevelAvailable(int kivID, KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivBatteryLevelAvailable(kivID, result); });
}

void KivListener::onKivBatteryEventAvailable(int kivID, KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivBatteryEventAvailable(kivID, result); });
}

void KivListener::onKivVersionAvailable(int kivID, KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivVersionAvailable(kivID, result); });
}

void KivListener::onKivActivationChanged(int kivID, KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivActivationChanged(kivID, result); });
}

void KivListener::onKivStreamingChanged(int kivID, KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivStreamingChanged(kivID, result); });
}

void KivListener::onKivPingResponse(int kivID, KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivPingResponse(kivID, result); });
}

void KivListener::onKivSystemResumed(KivResult result)
{
    m_listeners.tell([&](IKivInterfaceListener& l) { l.onKivSystemResumed(result); });
}
