/*
 * Relays the facade's events to a second list of listeners and, on the way, keeps the model's
 * sensor list in step with connections. Connect and disconnect handlers change KivDataManager
 * first and fan out afterwards; the other handlers only pass the event on. Listeners may register
 * or unregister from inside a callback: a removal then leaves a null slot, which is swept when the
 * outermost fan-out ends.
 */
#include "core/KivListener.h"

#include "core/KivDataManager.h"
#include "core/KivInterface.h"

#include <algorithm>

KivListener* KivListener::ms_instance = nullptr;

KivListener* KivListener::GetInstance()
{
    if (ms_instance == nullptr) {
        ms_instance = new KivListener();
    }
    return ms_instance;
}

void KivListener::RegisterListener(IKivInterfaceListener* listener)
{
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
}

void KivListener::UnregisterListener(IKivInterfaceListener* listener)
{
    const auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
    // Null is turned away because a search for it could match a slot emptied during a fan-out.
    if (at == m_listeners.end() || listener == nullptr) {
        return;
    }
    // Erasing here would shift the entries under the running loop: with A, B, C and A removing
    // itself at index 0, B would move to 0 and be skipped. An emptied slot also takes effect at
    // once, so a listener not yet reached is no longer called.
    if (m_fanOutDepth > 0) {
        *at = nullptr;
        m_hasHoles = true;
    } else {
        m_listeners.erase(at);
    }
}

// Listeners registered during a fan-out hear from the next event on.
template <class Call>
void KivListener::fanOut(Call&& call)
{
    ++m_fanOutDepth;
    // The loop uses indices up to a fixed count because a registration can reallocate the vector,
    // which would invalidate iterators.
    const size_t count = m_listeners.size();
    for (size_t i = 0; i < count; ++i) {
        if (IKivInterfaceListener* listener = m_listeners[i]) {
            call(*listener);
        }
    }
    // A nested fan-out must leave the holes alone, since the outer loop still relies on its
    // indices.
    if (--m_fanOutDepth == 0 && m_hasHoles) {
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), nullptr), m_listeners.end());
        m_hasHoles = false;
    }
}

void KivListener::onKivDiscoveryReady(KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivDiscoveryReady(result); });
}

void KivListener::onKivDiscovered(KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivDiscovered(result); });
}

void KivListener::onKivDiscoveryComplete(KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivDiscoveryComplete(result); });
}

// Only while a connection screen runs (suspend cleared) and no resume is under way does a
// connection change the model's list; the automatic reconnects around the background do not.
void KivListener::onKivConnect(int kivID, KivResult result)
{
    // Peeking, unlike getInstance, cannot create a facade and start the bridge as a side effect of
    // handling an event.
    const KivInterface* facade = KivInterface::peekInstance();
    if (result == KivResultSuccess && facade != nullptr && !facade->isSuspendEnabled() &&
        !facade->isResuming()) {
        // Done before the fan-out so listeners find the sensor in the model. A sensor already
        // listed keeps its data.
        KivDataManager::GetInstance()->AddKiv(kivID);
    }
    fanOut([&](IKivInterfaceListener& l) { l.onKivConnect(kivID, result); });
}

void KivListener::onKivDisconnect(int kivID, KivResult result)
{
    const KivInterface* facade = KivInterface::peekInstance();
    // The result is not checked, unlike on connect: a disconnect event with any result removes the
    // sensor. Its KivData is destroyed before the listeners are called, so they must not use a
    // pointer fetched earlier.
    if (facade != nullptr && !facade->isResuming() && !facade->isSuspendEnabled()) {
        KivDataManager::GetInstance()->RemoveKiv(kivID);
    }
    fanOut([&](IKivInterfaceListener& l) { l.onKivDisconnect(kivID, result); });
}

// The model is not updated here; a listener that wants the output can read it from the facade
// during this call.
void KivListener::onKivAnalyzerOutputAvailable(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivAnalyzerOutputAvailable(kivID, result); });
}

void KivListener::onKivNameAvailable(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivNameAvailable(kivID, result); });
}

void KivListener::onKivSetNameComplete(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivSetNameComplete(kivID, result); });
}

void KivListener::onKivBatteryLevelAvailable(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivBatteryLevelAvailable(kivID, result); });
}

void KivListener::onKivBatteryEventAvailable(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivBatteryEventAvailable(kivID, result); });
}

void KivListener::onKivVersionAvailable(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivVersionAvailable(kivID, result); });
}

void KivListener::onKivActivationChanged(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivActivationChanged(kivID, result); });
}

void KivListener::onKivStreamingChanged(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivStreamingChanged(kivID, result); });
}

void KivListener::onKivPingResponse(int kivID, KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivPingResponse(kivID, result); });
}

void KivListener::onKivSystemResumed(KivResult result)
{
    fanOut([&](IKivInterfaceListener& l) { l.onKivSystemResumed(result); });
}
