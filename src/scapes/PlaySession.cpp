#include "scapes/PlaySession.h"

#include "cloud/MedableManager.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "platform/kiv/KivBridge.h"
#include "storage/SessionRecord.h"

using Medable::MedableManager;

namespace {

constexpr int MENU_CLOSED = 0;
constexpr int MENU_OPEN = 3;

}  // namespace

PlaySession::PlaySession(PlaySessionView& view, bool leavesHubAtEnd, bool hearsConnects)
    : m_view(view), m_leavesHubAtEnd(leavesHubAtEnd), m_hearsConnects(hearsConnects), m_kivID(savedKivID())
{
}

int PlaySession::savedKivID() { return MedableManager::GetInstance()->getKivID(); }

// ---- the start ----

void PlaySession::start() {
    m_sensorEvents = KivListener::GetInstance()->subscribe(this);
    auto* model = KivDataManager::GetInstance();
    model->ResetKivs();
    model->ResetCumulativeRelaxation();
    // The caller checked that the saved sensor is connected; when the model has not taken it in
    // (it was connected while the hub ignored connects), it joins the model here.
    m_recording = model->StartRecordingForKivID(m_kivID);
    if (!m_recording && m_kivID > 0) {
        model->AddKiv(m_kivID);
        m_recording = model->StartRecordingForKivID(m_kivID);
    }
}

void PlaySession::setHeldByInput(bool held) {
    if (auto* bridge = Corvane::KivSdk::kivGetBridge()) bridge->setHeld(held);
}

// ---- every frame ----

void PlaySession::update(double dt, float cumulativeRelaxation) {
    m_sceneTime += dt;
    if (m_sceneTime > SILENCE_SECONDS && m_sceneTime - m_lastOutputTime > SILENCE_SECONDS && !m_watchdogFired &&
        !m_uploadStarted) {
        m_watchdogFired = true;
        lostSensor();
    }
    tryReconnect(dt);
    // The end follows the value of the frame before: the model moves after this.
    if (cumulativeRelaxation >= 10.0f && !m_finished) {
        m_endTimer += dt;
        // The end waits for the menu to be wholly closed; the timer keeps counting meanwhile.
        if (m_endTimer > END_SECONDS && m_view.menuStatus() == MENU_CLOSED) end();
    }
}

float PlaySession::readCumulativeRelaxation() { return KivDataManager::GetInstance()->GetCumulativeRelaxation(); }

void PlaySession::advanceRelaxation(float dt) { KivDataManager::GetInstance()->UpdateCumulativeRelaxation(dt); }

// ---- the sensor ----

void PlaySession::onKivAnalyzerOutputAvailable(int kivID, KivResult, const AnalyzerOutput* output) {
    if (kivID != m_kivID) return;
    m_lastOutputTime = m_sceneTime;
    bool held = false;
    KivInterface::getInstance()->getKivIsActive(kivID, held);  // a failed answer leaves "not held", which pauses
    auto* model = KivDataManager::GetInstance();
    if (held) {
        if (m_view.menuStatus() == MENU_OPEN) {
            m_waitingForSensor = false;
            m_view.closeMenu();
            model->PauseRecording(false);
        }
    } else if (m_view.menuStatus() == MENU_CLOSED && !m_finished) {
        m_view.openPause();
        model->PauseRecording(true);
    }
    if (!output) return;
    model->UpdateEvents(kivID, stressTrendOf(*output));
    m_view.showOutput(kivID, output);
}

void PlaySession::onKivConnect(int kivID, KivResult result) {
    if (kivID != m_kivID || m_finished || m_leaving) return;
    if (result != KivResultSuccess) {
        if (m_hearsConnects && !m_resuming) lostSensor();
        return;
    }
    // The saved sensor is back while the disconnect screen waits for it: the session goes on
    // where it stopped.
    if (m_waitingForSensor) {
        m_waitingForSensor = false;
        m_reconnectTimer = 0.0;
        m_lastOutputTime = m_sceneTime;
        if (m_view.menuStatus() != MENU_CLOSED) m_view.closeMenu();
        KivDataManager::GetInstance()->PauseRecording(false);
    }
}

void PlaySession::onKivDisconnect(int kivID, KivResult) {
    if (kivID != m_kivID || m_resuming) return;
    lostSensor();
}

// The disconnect screen, and from then on attempts to bring the saved sensor back.
void PlaySession::lostSensor() {
    // Once the session is over nothing may cover the upload and its answer.
    if (m_finished || m_leaving) return;
    m_waitingForSensor = true;
    m_reconnectTimer = 0.0;
    m_view.openDisconnect();
}

// A sensor that dropped (or whose Bluetooth went off and on) does not come back by itself: while
// the disconnect screen waits, it is asked to connect whenever Bluetooth is on.
void PlaySession::tryReconnect(double dt) {
    if (!m_waitingForSensor || m_finished || m_leaving || m_kivID <= 0) return;
    m_reconnectTimer += dt;
    if (m_reconnectTimer < RECONNECT_SECONDS) return;
    m_reconnectTimer = 0.0;
    KivInterface* kiv = KivInterface::getInstance();
    bool bluetooth = false;
    if (kiv->isBluetoothActive(bluetooth) != KivResultSuccess || !bluetooth) return;
    bool connected = false;
    if (kiv->isKivConnected(m_kivID, connected) == KivResultSuccess && connected) {
        // Connected, but the outputs stopped: a stream that ended is started again.
        bool streaming = true;
        if (kiv->getKivIsStreaming(m_kivID, streaming) == KivResultSuccess && !streaming) {
            kiv->requestStartStream(m_kivID);
        }
        return;
    }
    kiv->connectKiv(m_kivID);
}

void PlaySession::onKivSystemResumed(KivResult result) {
    m_resuming = false;
    if (result == KivResultSuccess) {
        if (m_view.menuStatus() != MENU_CLOSED) m_view.closeMenu();
        KivDataManager::GetInstance()->PauseRecording(false);
    } else {
        // The reconnecting screen has no way out; the disconnect screen offers the menu.
        lostSensor();
    }
}

void PlaySession::appSuspended() { KivDataManager::GetInstance()->PauseRecording(true); }

void PlaySession::appResumed() {
    if (m_finished) return;
    m_resuming = true;
    m_view.openReconnecting();
}

// ---- the end ----

void PlaySession::end() {
    m_finished = true;
    m_waitingForSensor = false;
    m_view.sessionEnded();
    if (m_leavesHubAtEnd) m_sensorEvents.reset();
    KivDataManager::GetInstance()->StopRecording();
    upload();
}

void PlaySession::upload() {
    KivData* data = m_recording ? KivDataManager::GetInstance()->GetKivDataForKivID(m_kivID) : nullptr;
    const SessionData* played = data ? data->GetSessionData() : nullptr;
    if (!played) {
        m_view.showMainMenu();
        return;
    }
    m_uploadStarted = true;
    m_awaitingUpload = true;
    if (!m_accountAnswers.active()) m_accountAnswers = MedableManager::GetInstance()->subscribe(this);
    m_view.showUploading();
    // Scored here, in the shape the database keeps and the upload sends.
    MedableManager::GetInstance()->uploadSession(sessionRecordOf(*played));
}

void PlaySession::retryUpload() { upload(); }

void PlaySession::finishOffline() {
    MedableManager::GetInstance()->setOffline(true);
    m_view.showSavedOffline();
}

void PlaySession::onMedableResponse(const MedableResponseObject& response) {
    // Answers to other requests (the offline queue's uploads, a sign-in elsewhere) are not ours.
    if (!m_awaitingUpload) return;
    switch (response.type) {
        case CallbackSessionUploaded:
            m_awaitingUpload = false;
            if (response.notStored()) {
                // Never called kept when it is not, whether or not the cloud took it.
                m_view.showNotStored(response.message);
            } else if (response.success) {
                m_view.showResults();
            } else if (MedableManager::GetInstance()->getIsOffline()) {
                m_view.showSavedOffline();
            } else {
                m_view.showUploadFailed();
            }
            break;
        case CallbackAutoLoginResult:
            m_awaitingUpload = false;
            // A set flag means the automatic sign-in failed.
            if (response.success) {
                m_view.showSavedOffline();
            } else {
                upload();
            }
            break;
        case CallbackAutoLoginUnavailable:
            m_awaitingUpload = false;
            m_view.showSignIn();
            break;
        default: break;
    }
}

// ---- leaving ----

bool PlaySession::leave() {
    if (m_leaving) return false;
    m_leaving = true;
    m_waitingForSensor = false;
    return true;
}
