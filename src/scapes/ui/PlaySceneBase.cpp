#include "scapes/ui/PlaySceneBase.h"

#include "cloud/MedableManager.h"
#include "cloud/ui/BusyBox.h"
#include "cloud/ui/MessageBox.h"
#include "connection/ui/KivSprite.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "localisation/LanguageManager.h"
#include "platform/analytics/Analytics.h"
#include "platform/kiv/KivBridge.h"
#include "scapes/ui/PauseMenu.h"
#include "scapes/ui/ProgressBar.h"
#include "shell/ui/AppUtils.h"
#include "shell/AudioControl.h"
#include "shell/SuspendResumeManager.h"
#include "shell/ui/SceneFactories.h"

#include <engine/actions/ActionInstant.h>
#include <engine/actions/ActionInterval.h>
#include <engine/actions/Sequence.h>
#include <engine/base/Device.h>
#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Scene.h>

#include <algorithm>

using Medable::MedableManager;

namespace {


}  // namespace

// ---- construction ----

bool PlaySceneBase::initPlayScene(const char* analyticsEvent) {
    if (!SceneBase::initWithColor(engine::Color4B(255, 255, 255, 255))) return false;
    Corvane::Analytics::getInstance().logEvent(analyticsEvent);
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
    SuspendResumeManager::GetInstance()->AddListener(this);

    m_pauseMenu = PauseMenu::create(this);
    if (!m_pauseMenu) return false;
    m_pauseMenu->setCascadeOpacityEnabled(true);
    addChild(m_pauseMenu, Z_PAUSE);
    return true;
}

void PlaySceneBase::setupDisplayKivs(float x, int z) {
    m_kivSprite = KivSprite::create();
    if (!m_kivSprite) return;
    m_kivSprite->setPosition(x, m_kivSprite->getContentSize().height / 4 + 10);
    m_kivID = MedableManager::GetInstance()->getKivID();
    m_kivSprite->setFoundKiv("", m_kivID);
    m_kivSprite->setConnected(true);
    m_kivSprite->setScale(0.5f);
    addChild(m_kivSprite, z);
}

void PlaySceneBase::addProgressBar(int segments, float width) {
    m_progressBar = ProgressBar::create(segments, 10.0f);
    m_progressBar->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
    m_progressBar->setPosition(m_visibleSize.width / 2, 0);
    addChild(m_progressBar, Z_PROGRESS);
    m_progressBar->ScaleToFit(width);
}

void PlaySceneBase::addFadeOverlay() {
    m_fadeOverlay = engine::Sprite::create("white.png");
    m_fadeOverlay->setPosition(m_visibleSize.width / 2, m_visibleSize.height / 2);
    coverScreen(m_fadeOverlay, m_visibleSize);
    m_fadeOverlay->setColor(engine::Color3B::BLACK);
    addChild(m_fadeOverlay, Z_OVERLAY);
    // Faded out, it is hidden: a full-screen image drawn at opacity 0 costs a whole frame's fill.
    m_fadeOverlay->runAction(engine::Sequence::create(
        {engine::FadeTo::create(1.0f, 0), engine::CallFunc::create([this] { m_fadeOverlay->setVisible(false); })}));
}

void PlaySceneBase::startSession() {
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
    m_cumulativeRelaxation = 0.0f;
    auto* music = AudioControl::GetInstance();
    music->play();
    music->SetVolume(AppUtils::audioEnabled() ? 1.0f : 0.0f);
    engine::Device::setKeepScreenOn(true);
    m_keepingScreenOn = true;
    addHoldInput();
    scheduleUpdate();
}

void PlaySceneBase::addHoldInput() {
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Space) setHeldByInput(true);
    };
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Space) setHeldByInput(false);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keys, this);
    // The pause menu's items take their taps first; any other press is a hand on the sensor.
    auto* mouse = engine::EventListenerTouchOneByOne::create();
    mouse->onTouchBegan = [this](engine::Touch*, engine::Event*) {
        setHeldByInput(true);
        return true;
    };
    mouse->onTouchEnded = [this](engine::Touch*, engine::Event*) { setHeldByInput(false); };
    mouse->onTouchCancelled = [this](engine::Touch*, engine::Event*) { setHeldByInput(false); };
    dispatcher->addEventListenerWithSceneGraphPriority(mouse, this);
}

void PlaySceneBase::setHeldByInput(bool held) {
    if (auto* bridge = Corvane::KivSdk::kivGetBridge()) bridge->setHeld(held);
}

// ---- every frame ----

void PlaySceneBase::update(float dt) {
    m_sceneTime += dt;
    if (m_sceneTime > SILENCE_SECONDS && m_sceneTime - m_lastOutputTime > SILENCE_SECONDS && !m_watchdogFired &&
        !m_uploadStarted) {
        m_watchdogFired = true;
        m_pauseMenu->openDisconnect();
    }
    // The audio, the bar and the end follow the value of the frame before: the model moves last.
    AudioControl::GetInstance()->update(std::min(m_cumulativeRelaxation * 10.0f, 100.0f));
    m_progressBar->UpdateCumRel(m_cumulativeRelaxation);
    if (m_cumulativeRelaxation >= 10.0f && !m_finished) {
        m_endTimer += dt;
        // The end waits for the menu to be wholly closed; the timer keeps counting meanwhile.
        if (m_endTimer > END_SECONDS && m_pauseMenu->getStatus() == PauseMenu::Closed) {
            m_finished = true;
            AudioControl::GetInstance()->stop();
            showResults();
        }
    }
    if (m_pauseMenu->getStatus() == PauseMenu::Closed) advanceLandscape(dt);
    afterFrame(dt);
}

// ---- sensor events ----

void PlaySceneBase::onKivAnalyzerOutputAvailable(int kivID, KivResult, const AnalyzerOutput* output) {
    if (kivID != m_kivID) return;
    m_lastOutputTime = m_sceneTime;
    KivInterface* kiv = KivInterface::getInstance();
    bool held = false;
    kiv->getKivIsActive(kivID, held);  // a failed answer leaves "not held", which pauses
    auto* model = KivDataManager::GetInstance();
    if (held) {
        if (m_pauseMenu->getStatus() == PauseMenu::Open) {
            m_pauseMenu->close();
            model->PauseRecording(false);
        }
    } else if (m_pauseMenu->getStatus() == PauseMenu::Closed && !m_finished) {
        m_pauseMenu->openPause();
        model->PauseRecording(true);
    }
    if (!output) return;
    model->UpdateEvents(kivID, stressTrendOf(*output));
    if (m_kivSprite && m_kivSprite->getKivID() == kivID) m_kivSprite->updateStressStatus(kivID, output);
}

void PlaySceneBase::onKivConnect(int kivID, KivResult result) {
    if (!handlesConnectEvents()) return;
    HandleConnectionEvent(kivID, result == KivResultSuccess, result != KivResultSuccess);
}

void PlaySceneBase::onKivDisconnect(int kivID, KivResult) {
    HandleConnectionEvent(kivID, false, false);
}

void PlaySceneBase::HandleConnectionEvent(int kivID, bool connected, bool) {
    if (kivID != m_kivID || connected || m_resuming) return;
    // Once the session is over nothing may cover the upload and its answer.
    if (m_finished) return;
    m_pauseMenu->openDisconnect();
}

void PlaySceneBase::onKivSystemResumed(KivResult result) {
    m_resuming = false;
    if (result == KivResultSuccess) {
        if (m_pauseMenu->getStatus() != PauseMenu::Closed) m_pauseMenu->close();
        KivDataManager::GetInstance()->PauseRecording(false);
    } else if (!m_finished) {
        // The reconnecting screen has no way out; the disconnect screen offers the menu.
        m_pauseMenu->openDisconnect();
    }
}

void PlaySceneBase::OnSuspend() {
    AudioControl::GetInstance()->pause();
    KivDataManager::GetInstance()->PauseRecording(true);
}

void PlaySceneBase::OnResume() {
    AudioControl::GetInstance()->resume();
    if (m_finished) return;
    m_resuming = true;
    m_pauseMenu->openResume();
}

// ---- the end of the session ----

void PlaySceneBase::showResults() {
    if (leavesHubAtEnd()) m_sensorEvents.reset();
    KivDataManager::GetInstance()->StopRecording();
    uploadSession();
}

void PlaySceneBase::registerWithAccount() {
    if (m_accountRegistered) return;
    MedableManager::GetInstance()->AddListener(this);
    m_accountRegistered = true;
}

void PlaySceneBase::uploadSession() {
    KivData* data = m_recording ? KivDataManager::GetInstance()->GetKivDataForKivID(m_kivID) : nullptr;
    SessionData* session = data ? data->GetSessionData() : nullptr;
    if (!session) {
        // Nothing was recorded for this sensor: there is no session to keep or to show.
        closeBusyBox();
        engine::Director::getInstance()->replaceScene(Scenes::mainMenu());
        return;
    }
    m_uploadStarted = true;
    m_awaitingUpload = true;
    registerWithAccount();
    if (!m_busyBox) {
        m_busyBox = Medable::BusyBox::create(text("MEDABLE_BUSY_UPLOADING_SESSION"), nullptr);
        if (m_busyBox) addChild(m_busyBox, Z_BUSY);
    }
    MedableManager::GetInstance()->uploadSession(*session);
}

void PlaySceneBase::onMedableResponse(const MedableResponseObject& response) {
    // Answers to other requests (the offline queue's uploads, a sign-in elsewhere) are not ours.
    if (!m_awaitingUpload) return;
    switch (response.type) {
        case CallbackSessionUploaded:
            m_awaitingUpload = false;
            onSessionUploaded(response);
            break;
        case CallbackAutoLoginResult:
            m_awaitingUpload = false;
            onAutoLoginComplete(response);
            break;
        case CallbackAutoLoginUnavailable:
            m_awaitingUpload = false;
            onAutoLoginFailed();
            break;
        default: break;
    }
}

void PlaySceneBase::onSessionUploaded(const MedableResponseObject& response) {
    closeBusyBox();
    if (response.notStored()) {
        // Not kept on this device (a full disk, a folder that cannot be written), whatever the
        // cloud did: said as it is, with a retry. The account manager holds the session meanwhile
        // and tries again when the main menu opens.
        auto* box = Medable::MessageBox::create(
            response.message,
            Medable::MessageBox::ButtonInfo(text("APP_MENU"),
                                            [] { engine::Director::getInstance()->replaceScene(Scenes::mainMenu()); }),
            Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_RETRY"), [this] { uploadSession(); }));
        if (box) addChild(box, Z_MESSAGE);
        return;
    }
    if (response.success) {
        AudioControl::GetInstance()->stopHard();
        engine::Director::getInstance()->replaceScene(Scenes::sessionResults("", false, nullptr));
    } else if (MedableManager::GetInstance()->getIsOffline()) {
        offlineFinishSession();
    } else {
        auto* box = Medable::MessageBox::create(
            text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE"),
            Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_OFFLINE"), [this] { proceedOffline(); }),
            Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_RETRY"), [this] { uploadSession(); }));
        if (box) addChild(box, Z_MESSAGE);
    }
}

void PlaySceneBase::proceedOffline() {
    MedableManager::GetInstance()->setOffline(true);
    offlineFinishSession();
}

void PlaySceneBase::offlineFinishSession() {
    auto* box = Medable::MessageBox::create(text("MEDABLE_SESSION_UPLOAD_OFFLINE"),
                                            Medable::MessageBox::ButtonInfo(text("APP_OK"), [this] { loadSessionResultsScene(); }));
    if (box) addChild(box, Z_MESSAGE);
}

void PlaySceneBase::onAutoLoginComplete(const MedableResponseObject& response) {
    // A set flag means the automatic sign-in failed.
    if (response.success) {
        offlineFinishSession();
    } else {
        uploadSession();
    }
}

void PlaySceneBase::onAutoLoginFailed() {
    // The busy box goes first: the sign-in scene must start from the game's own content scale.
    closeBusyBox();
    engine::Director::getInstance()->replaceScene(Scenes::signIn());
}

void PlaySceneBase::closeBusyBox() {
    if (!m_busyBox) return;
    m_busyBox->close();
    m_busyBox = nullptr;
}

void PlaySceneBase::loadSessionResultsScene() {
    AudioControl::GetInstance()->stopHard();
    engine::Director::getInstance()->replaceScene(Scenes::sessionResults("", false, nullptr));
}

// ---- leaving from the pause menu ----

void PlaySceneBase::OnClose() {
    if (m_leaving) return;
    AudioControl::GetInstance()->stop();
    leaveWithFade(false);
}

void PlaySceneBase::OnRestart() {
    if (m_leaving) return;
    AudioControl::GetInstance()->stopHard();
    leaveWithFade(true);
}

// A second choice during the fade would build a second scene: the first choice holds.
void PlaySceneBase::leaveWithFade(bool restart) {
    m_leaving = true;
    m_fadeOverlay->stopAllActions();
    m_fadeOverlay->setVisible(true);
    m_fadeOverlay->runAction(engine::Sequence::create(
        {engine::FadeTo::create(1.0f, 255),
         engine::CallFunc::create([this, restart] { restart ? loadGameCallback() : loadMenuCallback(); })}));
}

void PlaySceneBase::loadMenuCallback() {
    AudioControl::GetInstance()->stopHard();
    engine::Director::getInstance()->replaceScene(Scenes::mainMenu());
}

void PlaySceneBase::loadGameCallback() {
    engine::Director::getInstance()->replaceScene(newPlayScene());
}

// ---- teardown ----

PlaySceneBase::~PlaySceneBase() {
    if (m_kivSprite) m_kivSprite->removeFromParent();
    if (m_accountRegistered) {
        if (auto* account = MedableManager::GetInstance()) account->RemoveListener(this);
    }
    SuspendResumeManager::GetInstance()->RemoveListener(this);
    if (m_pauseMenu) m_pauseMenu->removeFromParent();
    if (m_keepingScreenOn) engine::Device::setKeepScreenOn(false);
}
