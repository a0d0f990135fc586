// PlaySceneBase: what both play scenes share around their landscape: the pause menu and progress
// bar, the sensor events and the silence watchdog, the end of the session with its upload, and
// leaving or restarting. A play scene builds its landscape and moves it in advanceLandscape().
//
//   class SessionScene : public PlaySceneBase { void advanceLandscape(float dt) override; ... };
//   scene->startSession(kivID);      // at the end of init: recording, music, per-frame updates
#pragma once

#include "cloud/IMedableListener.h"
#include "core/IKivInterfaceListener.h"
#include "scapes/ui/PauseMenuListener.h"
#include "shell/ISuspendResumeListener.h"

#include "shell/ui/SceneBase.h"

#include <string>

namespace engine {
class Scene;
class Sprite;
}  // namespace engine
namespace Medable {
class BusyBox;
}
class KivSprite;
class PauseMenu;
class ProgressBar;

class PlaySceneBase : public SceneBase,
                      public IKivInterfaceListener,
                      public PauseMenuListener,
                      public Medable::IMedableListener,
                      public ISuspendResumeListener {
public:
    static constexpr int Z_LANDSCAPE = 0;
    static constexpr int Z_SENSOR = 100;
    static constexpr int Z_BUSY = 100;
    static constexpr int Z_MESSAGE = 200;
    static constexpr int Z_OVERLAY = 201;
    static constexpr int Z_PROGRESS = 300;
    static constexpr int Z_PAUSE = 400;
    // Silence longer than this (after as long a start) shows the disconnect screen.
    static constexpr double SILENCE_SECONDS = 20.0;
    // Cumulative relaxation must stay at the top this long before the session ends.
    static constexpr double END_SECONDS = 1.0;

    void update(float dt) override;

    // Read by tests and by the headless run.
    float getCumulativeRelaxation() const { return m_cumulativeRelaxation; }
    double getSceneTime() const { return m_sceneTime; }
    bool isFinished() const { return m_finished; }
    bool isUploadStarted() const { return m_uploadStarted; }
    int getKivID() const { return m_kivID; }
    PauseMenu* getPauseMenu() const { return m_pauseMenu; }
    ProgressBar* getProgressBar() const { return m_progressBar; }
    engine::Sprite* getFadeOverlay() const { return m_fadeOverlay; }
    KivSprite* getKivSprite() const { return m_kivSprite; }
    Medable::BusyBox* getBusyBox() const { return m_busyBox; }
    // Stands in for the model's value in tests of what the stored value drives.
    void setCumulativeRelaxationForTest(float value) { m_cumulativeRelaxation = value; }

    // The end of the session.
    void showResults();
    void uploadSession();
    void onSessionUploaded(const MedableResponseObject& response);
    void offlineFinishSession();
    void proceedOffline();
    void onAutoLoginComplete(const MedableResponseObject& response);
    void onAutoLoginFailed();
    void closeBusyBox();
    void loadSessionResultsScene();

    // Pause-menu choices.
    void OnClose() override;
    void OnRestart() override;
    void loadMenuCallback();
    void loadGameCallback();

    void onMedableResponse(const MedableResponseObject& response) override;

    // The app going to the background and coming back.
    void OnSuspend() override;
    void OnResume() override;

    // Sensor events, from the listener hub on the main thread.
    void onKivConnect(int kivID, KivResult result) override;
    void onKivDisconnect(int kivID, KivResult result) override;
    void onKivAnalyzerOutputAvailable(int kivID, KivResult result, const AnalyzerOutput* output) override;
    void onKivSystemResumed(KivResult result) override;
    void HandleConnectionEvent(int kivID, bool connected, bool failed);

protected:
    PlaySceneBase() = default;
    ~PlaySceneBase() override;

    // The colour layer, the analytics event, the suspend/resume registration and the pause menu.
    bool initPlayScene(const char* analyticsEvent);
    // The sensor icon with its lights at (x, its height / 4 + 10), half size, for the saved sensor.
    void setupDisplayKivs(float x, int z);
    void addProgressBar(int segments, float width);
    // The black overlay the scene fades in from, and out to when it is left.
    void addFadeOverlay();
    // Registers with the hub, starts recording the saved sensor, plays the music, keeps the screen on.
    void startSession();
    // Space and the mouse button hold the sensor in a window.
    void addHoldInput();

    // Steps 7 onwards of a frame, run only while the pause menu is closed.
    virtual void advanceLandscape(float dt) = 0;
    // Run on every frame after the end check, paused or not.
    virtual void afterFrame(float) {}
    // The scene a restart builds.
    virtual engine::Scene* newPlayScene() = 0;
    // The built-in level stays with the hub until it is destroyed and ignores connects.
    virtual bool leavesHubAtEnd() const { return true; }
    virtual bool handlesConnectEvents() const { return true; }

    float m_cumulativeRelaxation = 0.0f;
    double m_sceneTime = 0.0;
    engine::Size m_visibleSize;

private:
    bool openMenuAllowed() const { return !m_finished; }
    void leaveWithFade(bool restart);
    void setHeldByInput(bool held);

    bool m_watchdogFired = false;
    bool m_resuming = false;
    bool m_accountRegistered = false;
    bool m_uploadStarted = false;
    // True from the upload request to its answer: account answers count only then.
    bool m_awaitingUpload = false;
    bool m_finished = false;
    bool m_leaving = false;
    bool m_recording = false;
    Subscription m_sensorEvents;
    bool m_keepingScreenOn = false;
    double m_lastOutputTime = 0.0;
    double m_endTimer = 0.0;
    int m_kivID = -1;
    PauseMenu* m_pauseMenu = nullptr;
    ProgressBar* m_progressBar = nullptr;
    engine::Sprite* m_fadeOverlay = nullptr;
    KivSprite* m_kivSprite = nullptr;
    Medable::BusyBox* m_busyBox = nullptr;

protected:
    void registerWithAccount();
};
