#include "connection/KivConnectionManager.h"

#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"

#include <engine/base/MainThreadQueue.h>

#include <algorithm>

namespace {

KivInterface* facade()
{
    return KivInterface::getInstance(nullptr);
}

}  // namespace

KivConnectionManager::KivConnectionManager(std::function<bool(int)> onKivChosen)
    : onKivChosen(std::move(onKivChosen))
{
}

void KivConnectionManager::init()
{
    m_sensorEvents = KivListener::GetInstance()->subscribe(this);
}

// ---- the wizard's calls ----------------------------------------------------------------------

// Keeps the list and the answers counted so far: a pass that must start afresh goes through
// startNewDiscovery. A discovery refused on the spot (Bluetooth off) ends at once, on the next
// frame, as one that found nothing; otherwise the wizard would wait for an end that never comes.
void KivConnectionManager::startDiscovery()
{
    numFound = 0;
    numConnected = 0;
    const KivResult result = facade()->discoverKivs();
    if (result != KivResultSuccess) {
        onNextFrame([this, result] { onKivDiscoveryComplete(result); });
    }
}

void KivConnectionManager::startNewDiscovery()
{
    // The order matters: disconnecting walks kivsInProcess, which the reset empties. processEnded
    // must be false again, or onKivConnect would return before it compares the answers with the
    // sensors found.
    disconnectAllKivs();
    resetProcessValues();
    processEnded = false;
    startDiscovery();
}

void KivConnectionManager::cancelDiscovery()
{
    discoveryCancelled = true;
    facade()->cancelDiscovery();
}

void KivConnectionManager::connectToOneKiv()
{
    if (!kivsInProcess.empty()) {
        requestConnection(kivsInProcess.front().first);
    }
}

void KivConnectionManager::sendNextConnectionRequest()
{
    // Only sensors that are not connected are asked, so this serves the first round and later
    // retries alike: with one connected, one failed and one just found, two requests go out. An
    // immediate refusal is posted to the next frame and so does not change the list during this
    // loop.
    for (const auto& [kivID, state] : kivsInProcess) {
        if (state != StatusConnected) {
            requestConnection(kivID);
        }
    }
}

void KivConnectionManager::disconnectAllKivs()
{
    // The entries keep their state here; they change to disconnected when onKivDisconnect reports
    // it.
    for (const auto& entry : kivsInProcess) {
        facade()->disconnectKiv(entry.first);
    }
}

void KivConnectionManager::disconnectAllKivsExceptCurrent()
{
    for (const auto& entry : kivsInProcess) {
        if (entry.first != chosenKivID) {
            facade()->disconnectKiv(entry.first);
        }
    }
}

// processEnded stays as it is: only a new pass from nothing clears it.
void KivConnectionManager::resetProcessValues()
{
    kivsInProcess.clear();
    numFound = 0;
    numResponses = 0;
    numConnected = 0;
    currentIndex = 0;
    // A new pass number makes answers still queued by onNextFrame void, so that a refusal from the
    // old pass is not counted in the new one.
    ++m_pass;
}

void KivConnectionManager::checkForConnectionFails()
{
    // The count starts again for a retry of the same sensors. If three were found and all three
    // refused, sendNextConnectionRequest asks three again and the tally must once more run from 0
    // to 3.
    numResponses = 0;
    if (anyEntryIn({StatusRequiresPairing, StatusConnectionFailed})) {
        if (listener != nullptr) {
            listener->OnPairingFailed();
        }
        return;
    }
    // Nothing refused us, the sensors only went away: look for them again.
    disconnectAllKivs();
    resetProcessValues();
    if (listener != nullptr) {
        listener->OnStartKivDiscoverey();
    }
    startDiscovery();
}

void KivConnectionManager::confirmKiv(int kivID)
{
    // Must be set before endProcess, which disconnects, unregisters and removes every sensor that
    // is not the chosen one.
    chosenKivID = kivID;
    endProcess();
}

void KivConnectionManager::endProcess()
{
    // Set first, so that connect answers arriving from now on no longer start a wizard step. The
    // other sensors are cleared away before the chosen one is registered, which leaves one
    // registration, and the listener is told last, when all of this has been requested.
    processEnded = true;
    disconnectAllKivsExceptCurrent();
    checkForAlreadyRegisteredKiv();
    pruneModelToChosen();
    if (onKivChosen) {
        onKivChosen(chosenKivID);
    }
    facade()->registerKiv(chosenKivID);
    if (listener != nullptr) {
        listener->OnEndScreen();
    }
}

// The app keeps one registered sensor: every other one is dropped, connected or not. The chosen
// sensor, when it was registered already, stays registered and connected.
void KivConnectionManager::checkForAlreadyRegisteredKiv()
{
    KivInterface* kiv = facade();
    int count = 0;
    if (kiv->getNumRegisteredKivs(count) != KivResultSuccess) {
        return;
    }
    // The ids are collected first and unregistered afterwards, because removing entries while
    // reading by index could skip some. With sensors 4, 7 and 9 registered and 7 chosen, the list
    // becomes 4 and 9.
    std::vector<int> others;
    for (int index = 0; index < count; ++index) {
        KivInfo info;
        kiv->getRegisteredKivInfo(index, info);  // an unreadable name still leaves the id
        if (info.kivID != -1 && info.kivID != chosenKivID) {
            others.push_back(info.kivID);
        }
    }
    for (int kivID : others) {
        bool connected = false;
        if (kiv->isKivConnected(kivID, connected) == KivResultSuccess && connected) {
            kiv->disconnectKiv(kivID);
        }
        kiv->unregisterKiv(kivID);
    }
}

void KivConnectionManager::pruneModelToChosen() const
{
    KivDataManager* model = KivDataManager::GetInstance();
    // Collected before removal for the same reason: RemoveKiv changes the list that the indexes
    // refer to.
    std::vector<int> stale;
    for (int index = 0; index < model->GetNumKivs(); ++index) {
        const int kivID = model->GetHandleForKivAtIndex(index);
        if (kivID != chosenKivID) {
            stale.push_back(kivID);
        }
    }
    for (int kivID : stale) {
        model->RemoveKiv(kivID);
    }
}

// ---- state -----------------------------------------------------------------------------------

std::vector<int> KivConnectionManager::getCurrentKivIDs() const
{
    std::vector<int> ids;
    for (const auto& [kivID, state] : kivsInProcess) {
        if (state == StatusConnected) {
            ids.push_back(kivID);
        }
    }
    return ids;
}

// Counts current states, unlike numConnected, which counts successful answers and does not fall on
// a disconnect. If two sensors connected and one dropped out, this gives 1 while numConnected is
// still 2.
int KivConnectionManager::getNumberOfConnectedKivs() const
{
    return static_cast<int>(std::count_if(kivsInProcess.begin(), kivsInProcess.end(),
                                          [](const auto& entry) { return entry.second == StatusConnected; }));
}

bool KivConnectionManager::isKivRegistered(int kivID) const
{
    KivInterface* kiv = facade();
    int count = 0;
    // A count that cannot be read is reported as not registered.
    if (kiv->getNumRegisteredKivs(count) != KivResultSuccess) {
        return false;
    }
    for (int index = 0; index < count; ++index) {
        KivInfo info;
        kiv->getRegisteredKivInfo(index, info);
        if (info.kivID != -1 && info.kivID == kivID) {
            return true;
        }
    }
    return false;
}

// A disconnect tells of a sensor this pass knows; it never brings a new one into the pass.
void KivConnectionManager::setKivState(int kivID, KivStatus state)
{
    // Each sensor has at most one entry: a known id has its state overwritten in place, which also
    // keeps the list in the order of discovery.
    for (auto& entry : kivsInProcess) {
        if (entry.first == kivID) {
            entry.second = state;
            return;
        }
    }
    if (state != StatusDisconnected) {
        kivsInProcess.emplace_back(kivID, state);
    }
}

bool KivConnectionManager::hasEntry(int kivID) const
{
    return std::any_of(kivsInProcess.begin(), kivsInProcess.end(),
                       [kivID](const auto& entry) { return entry.first == kivID; });
}

bool KivConnectionManager::anyEntryIn(std::initializer_list<KivStatus> states) const
{
    return std::any_of(kivsInProcess.begin(), kivsInProcess.end(), [&](const auto& entry) {
        return std::find(states.begin(), states.end(), entry.second) != states.end();
    });
}

void KivConnectionManager::requestConnection(int kivID)
{
    const KivResult result = facade()->connectKiv(kivID);
    // Only a refusal is answered here; an accepted request gets its answer later through
    // onKivConnect. Without this made-up answer numResponses would never reach numFound and the
    // pass would hang.
    if (result != KivResultSuccess) {
        onNextFrame([this, kivID, result] { onKivConnect(kivID, result); });
    }
}

void KivConnectionManager::onNextFrame(std::function<void()> answer)
{
    // The weak pointer expires with this object and is tested first, because reading m_pass
    // already needs the object to be alive. The pass number is copied now, so the answer is
    // dropped if a reset happens before the next frame.
    const std::weak_ptr<int> alive = m_alive;
    const int pass = m_pass;
    engine::MainThreadQueue::getInstance().post([this, alive, pass, answer = std::move(answer)] {
        if (!alive.expired() && pass == m_pass) {
            answer();
        }
    });
}

// ---- sensor events ---------------------------------------------------------------------------

// The event names no sensor: it stands for "the newest discovered one". A sensor told twice, or
// an event whose id cannot be read, must not count, or the pass would wait for answers that never
// come.
void KivConnectionManager::onKivDiscovered(KivResult result)
{
    if (result != KivResultSuccess) {
        return;
    }
    KivInterface* kiv = facade();
    int count = 0;
    if (kiv->getNumDiscoveredKivs(count) != KivResultSuccess || count < 1) {
        return;
    }
    // A sensor whose name cannot be read (longer than the facade gives back) still counts by its
    // id: left out, the pass would take another sensor for the only one and register it unasked.
    KivInfo info;
    kiv->getDiscoveredKivInfo(count - 1, info);
    if (info.kivID == -1 || hasEntry(info.kivID)) {
        return;
    }
    ++numFound;
    setKivState(info.kivID, StatusFound);
}

// The result is ignored: what was found decides the next step, so a discovery refused at the start
// ends here with numFound at 0 and offers a retry. A cancelled discovery ends without a word to
// the listener.
void KivConnectionManager::onKivDiscoveryComplete(KivResult)
{
    if (discoveryCancelled) {
        return;
    }
    if (numFound == 0) {
        if (listener != nullptr) {
            listener->OnNoKivsRetry();
        }
    } else if (numFound == 1) {
        if (listener != nullptr) {
            listener->OnConnectToOneKiv();
        }
        // Chosen before the request, because a successful answer goes straight to endProcess,
        // which keeps only chosenKivID.
        chosenKivID = kivsInProcess.front().first;
        requestConnection(chosenKivID);
    } else {
        if (listener != nullptr) {
            listener->OnConnectToMultipleKivs();
        }
        sendNextConnectionRequest();
    }
}

void KivConnectionManager::onKivConnect(int kivID, KivResult result)
{
    // Each answer counts, whether success, pairing or failure, since the pass waits for as many
    // answers as sensors found.
    ++numResponses;
    if (result == KivResultSuccess) {
        setKivState(kivID, StatusConnected);
        ++numConnected;
        // With a single sensor there is nothing for the user to pick, so the pass finishes at
        // once.
        if (numConnected == 1 && numFound == 1) {
            processEnded = true;
            endProcess();
        }
    } else if (result == KivResultRequiresPairing) {
        if (numFound == 1) {
            processEnded = true;
            if (listener != nullptr) {
                listener->OnRequiresPairing();
            }
        }
        setKivState(kivID, StatusRequiresPairing);
    } else {
        setKivState(kivID, StatusConnectionFailed);
        if (numFound == 1) {
            processEnded = true;
            if (listener != nullptr) {
                listener->OnConnectionFailed();
            }
        }
    }

    // Goes on only with the last answer of a pass with several sensors. If three were found and
    // the answers are connected, failed and pairing, the first two return here and the third
    // offers the connected one; had none connected, checkForConnectionFails would take over.
    if (processEnded || numResponses != numFound) {
        return;
    }
    if (anyEntryIn({StatusConnected})) {
        if (listener != nullptr) {
            listener->OnMultipleKivsConnected();
        }
    } else {
        checkForConnectionFails();
    }
}

void KivConnectionManager::onKivDisconnect(int kivID, KivResult)
{
    setKivState(kivID, StatusDisconnected);
}

void KivConnectionManager::onKivAnalyzerOutputAvailable(int kivID, KivResult, const AnalyzerOutput* output)
{
    if (output == nullptr) {
        return;
    }
    KivInterface* kiv = facade();
    const StressTrend trend = Corvane::KivSdk::stressTrendOf(*output);
    bool isActive = false;
    kiv->getKivIsActive(kivID, isActive);
    if (listener != nullptr) {
        listener->OnStressTrendEvent(isActive, trend, kivID);
    }
}
