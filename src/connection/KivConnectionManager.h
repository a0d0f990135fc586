#pragma once

#include "connection/IKivManagerListener.h"
#include "core/IKivInterfaceListener.h"
#include "core/KivTypes.h"
#include "core/Subscription.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// One pass of discovering the user's sensors and connecting one of them, for the connection
// wizard: it connects the only sensor found or all of them, tells the wizard which situation has
// arisen, and registers the sensor the user settles on as the app's one sensor. Every step is
// driven by a sensor event or by a call of the wizard; it has no timers of its own.
//
//   KivConnectionManager manager([](int kivID) { return storeKivID(kivID); });
//   manager.setListener(wizard);
//   manager.init();
//   manager.startNewDiscovery();        // "Start", "Retry", "OK" on the retry-pairing screen
//   ...                                 // wizard->OnMultipleKivsConnected(): the user picks one
//   manager.confirmKiv(chooserKivID);   // wizard->OnEndScreen()
//
// The facade's suspend flag belongs to the connection scenes (off from their onEnter to their
// onExit): the manager dies after the next scene has entered, so it must not switch it.
class KivConnectionManager : public IKivInterfaceListener {
public:
    enum KivStatus {
        StatusFound = 0,
        StatusConnected = 1,
        StatusRequiresPairing = 2,
        StatusConnectionFailed = 3,
        StatusDisconnected = 4,
    };

    explicit KivConnectionManager(std::function<bool(int)> onKivChosen = {});
    virtual ~KivConnectionManager() = default;

    KivConnectionManager(const KivConnectionManager&) = delete;
    KivConnectionManager& operator=(const KivConnectionManager&) = delete;

    void setListener(IKivManagerListener* listener) { this->listener = listener; }
    void init();

    void startDiscovery();
    // A new pass from nothing: disconnects and forgets the sensors of the last pass first, so a
    // retry never reuses a stale entry or waits for answers that cannot come.
    void startNewDiscovery();
    void cancelDiscovery();
    void connectToOneKiv();
    void sendNextConnectionRequest();
    void disconnectAllKivs();
    void disconnectAllKivsExceptCurrent();
    void resetProcessValues();
    void checkForConnectionFails();
    void endProcess();
    void checkForAlreadyRegisteredKiv();
    void confirmKiv(int kivID);

    std::vector<int> getCurrentKivIDs() const;
    int getNumberOfConnectedKivs() const;
    int getTotalNumberOfKivsInProcess() const { return static_cast<int>(kivsInProcess.size()); }
    int getIndexOfCurrentKiv() const { return currentIndex; }
    void setIndexOfCurrentKiv(int index) { currentIndex = index; }
    void noGetNextKiv() { ++currentIndex; }
    bool isKivRegistered(int kivID) const;
    void setKivState(int kivID, KivStatus state);

    void onKivDiscovered(KivResult result) override;
    void onKivDiscoveryComplete(KivResult result) override;
    void onKivConnect(int kivID, KivResult result) override;
    void onKivDisconnect(int kivID, KivResult result) override;
    void onKivAnalyzerOutputAvailable(int kivID, KivResult result, const AnalyzerOutput* output) override;

private:
    // Asks the facade to connect; a connect refused on the spot raises no event, so its refusal
    // is taken as that sensor's answer on the next frame (never inside the caller's loop).
    void requestConnection(int kivID);
    // Runs a refused request's answer on the next frame, while this manager and pass still live.
    void onNextFrame(std::function<void()> answer);
    bool hasEntry(int kivID) const;
    bool anyEntryIn(std::initializer_list<KivStatus> states) const;
    // Leaves the relaxation model holding the chosen sensor alone: the disconnects this pass
    // issues may arrive after the manager is gone, when nobody removes their sensors any more.
    void pruneModelToChosen() const;

    std::function<bool(int)> onKivChosen;
    IKivManagerListener* listener = nullptr;
    bool discoveryCancelled = false;
    bool processEnded = false;
    int numFound = 0;
    int numResponses = 0;
    int numConnected = 0;
    int currentIndex = 0;
    std::vector<std::pair<int, KivStatus>> kivsInProcess;
    int chosenKivID = -1;

    // What onNextFrame checks: the manager lives, and the pass has not been reset since.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    Subscription m_sensorEvents;
    int m_pass = 0;
};
