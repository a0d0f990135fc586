// PlaySceneBase: what both play scenes share around their landscape: the pause menu and progress
// bar, the sensor icon, the busy box and boxes of the end, and the fades of leaving or
// restarting. The session itself (the sensor, the recording, silence, the end and the upload) is
// the PlaySession's; the scene shows what it asks and passes on the player's choices. A play
// scene builds its landscape and moves it in advanceLandscape().
//
//   class SessionScene : public PlaySceneBase { void advanceLandscape(float dt) override; ... };
//   startSession();      // at the end of init: recording, music, per-frame updates
#pragma once

#include "scapes/PlaySession.h"
#include "scapes/ui/PauseMenuListener.h"
#include "shell/ISuspendResumeListener.h"

#include "shell/ui/SceneBase.h"

#include <memory>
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
                      public PlaySessionView,
                      public PauseMenuListener,
                      public ISuspendResumeListener {
public:
    static constexpr int Z_LANDSCAPE = 0;
    static constexpr int Z_SENSOR = 100;
    static constexpr int Z_BUSY = 100;
    static constexpr int Z_MESSAGE = 200;
    static constexpr int Z_OVERLAY = 201;
    static constexpr int Z_PROGRESS = 300;
    static constexpr int Z_PAUSE = 400;
    static constexpr double SILENCE_SECONDS = PlaySession::SILENCE_SECONDS;
    static constexpr double END_SECONDS = PlaySession::END_SECONDS;

    void update(float dt) override;

    // Read by tests and by the headless run.
    float getCumulativeRelaxation() const { return m_cumulativeRelaxation; }
    double getSceneTime() const { return m_session->sceneTime(); }
    bool isFinished() const { return m_session->isFinished(); }
    bool isUploadStarted() const { return m_session->isUploadStarted(); }
    int getKivID() const { return m_session->kivID(); }
    PlaySession& getSession() const { return *m_session; }
    PauseMenu* getPauseMenu() const { return m_pauseMenu; }
    ProgressBar* getProgressBar() const { return m_progressBar; }
    engine::Sprite* getFadeOverlay() const { return m_fadeOverlay; }
    KivSprite* getKivSprite() const { return m_kivSprite; }
    Medable::BusyBox* getBusyBox() const { return m_busyBox; }
    // Stands in for the model's value in tests of what the stored value drives.
    void setCumulativeRelaxationForTest(float value) { m_cumulativeRelaxation = value; }

    // What the session asks.
    int menuStatus() const override;
    void openPause() override;
    void openDisconnect() override;
    void openReconnecting() override;
    void closeMenu() override;
    void showOutput(int kivID, const AnalyzerOutput* output) override;
    void sessionEnded() override;
    void showUploading() override;
    void showResults() override;
    void showUploadFailed() override;
    void showNotStored(const std::string& message) override;
    void showSavedOffline() override;
    void showSignIn() override;
    void showMainMenu() override;

    // Pause-menu choices.
    void OnClose() override;
    void OnRestart() override;

    // The app going to the background and coming back.
    void OnSuspend() override;
    void OnResume() override;

protected:
    PlaySceneBase();
    ~PlaySceneBase() override;

    // The colour layer, the analytics event, the suspend/resume registration and the pause menu.
    bool initPlayScene(const char* analyticsEvent);
    // The sensor icon with its lights at (x, its height / 4 + 10), half size, for the saved sensor.
    void setupDisplayKivs(float x, int z);
    void addProgressBar(int segments, float width);
    // The black overlay the scene fades in from, and out to when it is left.
    void addFadeOverlay();
    // Starts the session, plays the music, keeps the screen on.
    void startSession();
    // Space and the mouse button hold the sensor in a window.
    void addHoldInput();
    // The relaxation model's value now.
    static float readCumulativeRelaxation() { return PlaySession::readCumulativeRelaxation(); }
    static void advanceRelaxation(float dt) { PlaySession::advanceRelaxation(dt); }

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
    engine::Size m_visibleSize;

private:
    void leaveWithFade(bool restart);
    void closeBusyBox();
    void loadSessionResultsScene();

    std::unique_ptr<PlaySession> m_session;
    bool m_keepingScreenOn = false;
    PauseMenu* m_pauseMenu = nullptr;
    ProgressBar* m_progressBar = nullptr;
    engine::Sprite* m_fadeOverlay = nullptr;
    KivSprite* m_kivSprite = nullptr;
    Medable::BusyBox* m_busyBox = nullptr;
};
