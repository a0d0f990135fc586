// PlaySession: one play session from start to end, below the scene that draws it. It hears the
// saved sensor through the hub, drives the relaxation model's recording (start, pause, resume,
// stop), watches for silence and for the end, and at the end scores the session, stores it and
// hands it to the account manager for upload. The scene shows what the session asks of its view
// and passes on the player's choices.
//
//   m_session = std::make_unique<PlaySession>(*this);   // this: a PlaySessionView
//   m_session->start();
//   m_session->update(dt);                              // every frame, before the landscape moves
//   m_session->leave();                                 // "Menu" or "Restart" in the pause menu
#pragma once

#include "cloud/IMedableListener.h"
#include "core/IKivInterfaceListener.h"
#include "core/Subscription.h"

#include <memory>
#include <string>

// What a play session asks of the scene that shows it.
class PlaySessionView {
public:
    // The pause menu's state: Closed (0), Closing (1), Opening (2), Open (3), Reconnecting (5).
    virtual int menuStatus() const = 0;
    virtual void openPause() = 0;
    virtual void openDisconnect() = 0;
    virtual void openReconnecting() = 0;
    virtual void closeMenu() = 0;
    // An output of the session's sensor, for the sensor icon.
    virtual void showOutput(int, const AnalyzerOutput*) {}
    // The end: the music stops, the upload's busy box shows and, by its answer, one of the rest.
    virtual void sessionEnded() = 0;
    virtual void showUploading() = 0;
    virtual void showResults() = 0;
    virtual void showUploadFailed() = 0;  // offers Offline and Retry
    virtual void showSavedOffline() = 0;  // "saved, sent later", then the results
    // The session could not be kept on this device (`message` says why); offers the menu and Retry.
    virtual void showNotStored(const std::string& message) = 0;
    virtual void showSignIn() = 0;
    // Nothing was recorded for the sensor: there is nothing to keep or to show.
    virtual void showMainMenu() = 0;

protected:
    ~PlaySessionView() = default;
};

class PlaySession : public IKivInterfaceListener, public Medable::IMedableListener {
public:
    // Silence longer than this (after as long a start) shows the disconnect screen.
    static constexpr double SILENCE_SECONDS = 20.0;
    // Cumulative relaxation must stay at the top this long before the session ends.
    static constexpr double END_SECONDS = 1.0;
    // While the disconnect screen waits, the saved sensor is asked to connect this often.
    static constexpr double RECONNECT_SECONDS = 2.0;

    // `leavesHubAtEnd`: the session stops hearing the sensor once it ends (the built-in level
    // keeps listening until it goes); `hearsConnects`: a failed connect shows the disconnect screen.
    explicit PlaySession(PlaySessionView& view, bool leavesHubAtEnd = true, bool hearsConnects = true);
    ~PlaySession() override = default;
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    // The saved sensor's id, -1 for none.
    static int savedKivID();

    // Listens to the sensor and starts recording the saved one.
    void start();
    // Steps the frame's session checks: silence first, then the end on `cumulativeRelaxation`,
    // the value the scene drew the frame before with.
    void update(double dt, float cumulativeRelaxation);
    // The model's value now, and the model moved on by a frame of unpaused play.
    static float readCumulativeRelaxation();
    static void advanceRelaxation(float dt);

    // The player's choices and the window.
    void setHeldByInput(bool held);
    void appSuspended();
    void appResumed();
    // Leaving through the pause menu (to the menu or to a restart): the one place that decides what
    // such a session keeps. As played, nothing: it is neither stored nor uploaded. False when the
    // session is already leaving, so a second choice during the fade is ignored.
    bool leave();
    // Retry after a failed upload; Offline after one.
    void retryUpload();
    void finishOffline();

    int kivID() const { return m_kivID; }
    bool isFinished() const { return m_finished; }
    bool isUploadStarted() const { return m_uploadStarted; }
    bool isLeaving() const { return m_leaving; }
    bool isRecording() const { return m_recording; }
    double sceneTime() const { return m_sceneTime; }

    // Sensor events.
    void onKivConnect(int kivID, KivResult result) override;
    void onKivDisconnect(int kivID, KivResult result) override;
    void onKivAnalyzerOutputAvailable(int kivID, KivResult result, const AnalyzerOutput* output) override;
    void onKivSystemResumed(KivResult result) override;

    void onMedableResponse(const MedableResponseObject& response) override;

private:
    void end();
    void upload();
    void lostSensor();
    void tryReconnect(double dt);

    PlaySessionView& m_view;
    const bool m_leavesHubAtEnd;
    const bool m_hearsConnects;
    Subscription m_sensorEvents;
    Subscription m_accountAnswers;
    int m_kivID = -1;
    double m_sceneTime = 0.0;
    double m_lastOutputTime = 0.0;
    double m_endTimer = 0.0;
    double m_reconnectTimer = 0.0;
    bool m_recording = false;
    bool m_watchdogFired = false;
    bool m_resuming = false;
    bool m_waitingForSensor = false;  // the disconnect screen is up for a lost sensor
    bool m_finished = false;
    bool m_uploadStarted = false;
    bool m_awaitingUpload = false;  // from the upload request to its answer: account answers count only then
    bool m_leaving = false;
};
