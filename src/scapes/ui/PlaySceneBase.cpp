/*
 * Runs the frame loop of a play scene and turns the session's requests into menus, boxes and scene
 * changes. On each update the stored relaxation value drives the audio and the bar, then goes to
 * the PlaySession, which calls back through the view methods; button and pause-menu choices travel
 * the other way. A derived scene must call initPlayScene() first, because it creates the session
 * and the menu that the other methods use unchecked. addProgressBar() and addFadeOverlay() must
 * come before startSession(): update() dereferences the bar, and leaving dereferences the overlay.
 */
#include "scapes/ui/PlaySceneBase.h"

#include "cloud/ui/BusyBox.h"
#include "cloud/ui/MessageBox.h"
#include "connection/ui/KivSprite.h"
#include "scapes/ui/PauseMenu.h"
#include "scapes/ui/ProgressBar.h"
#include "shell/AudioControl.h"
#include "shell/ShellServices.h"
#include "shell/SuspendResumeManager.h"
#include "shell/ui/AppUtils.h"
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

PlaySceneBase::PlaySceneBase() = default;

// ---- construction ----

bool PlaySceneBase::initPlayScene(const char* analyticsEvent) {
    if (!SceneBase::initWithColor(engine::Color4B(255, 255, 255, 255))) return false;
    ShellServices::logSceneEvent(analyticsEvent);
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
    // Built here and not in the constructor, where the two virtual calls would give this class's
    // answers instead of the derived scene's. It also has to precede the subscription below, since
    // OnSuspend() and OnResume() use the session without a check.
    m_session = std::make_unique<PlaySession>(*this, leavesHubAtEnd(), handlesConnectEvents());
    keep(SuspendResumeManager::GetInstance()->subscribe(this));

    m_pauseMenu = PauseMenu::create(this);
    // Without the menu the scene cannot run: update() and menuStatus() read its status unchecked,
    // so initialisation fails here.
    if (!m_pauseMenu) return false;
    m_pauseMenu->setCascadeOpacityEnabled(true);
    addChild(m_pauseMenu, Z_PAUSE);
    return true;
}

void PlaySceneBase::setupDisplayKivs(float x, int z) {
    m_kivSprite = KivSprite::create();
    if (!m_kivSprite) return;
    // The content size ignores the scale, so a quarter of it is half the height drawn at scale
    // 0.5. With a centred anchor, an icon 200 high is drawn 100 high, and y = 60 leaves 10 under
    // it.
    m_kivSprite->setPosition(x, m_kivSprite->getContentSize().height / 4 + 10);
    m_kivSprite->setFoundKiv("", m_session->kivID());
    m_kivSprite->setConnected(true);
    m_kivSprite->setScale(0.5f);
    addChild(m_kivSprite, z);
}

void PlaySceneBase::addProgressBar(int segments, float width) {
    m_progressBar = ProgressBar::create(segments, 10.0f);
    // Anchored at the middle of its bottom edge, the bar rests on the bottom of the screen and
    // stays centred when ScaleToFit() changes its width.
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
    m_session->start();
    m_cumulativeRelaxation = 0.0f;
    auto* music = AudioControl::GetInstance();
    music->play();
    // The music plays even when audio is switched off, only at volume 0. The pause menu's music
    // item changes nothing but the setting and the volume, so the track must already be running
    // for it to be heard again.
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
        if (key == engine::KeyCode::Space) m_session->setHeldByInput(true);
    };
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Space) m_session->setHeldByInput(false);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keys, this);
    // The pause menu's items take their taps first; any other press is a hand on the sensor.
    auto* mouse = engine::EventListenerTouchOneByOne::create();
    mouse->onTouchBegan = [this](engine::Touch*, engine::Event*) {
        m_session->setHeldByInput(true);
        // Claiming the touch is what brings its end or cancellation to the two handlers below;
        // without them the hold would never be released.
        return true;
    };
    mouse->onTouchEnded = [this](engine::Touch*, engine::Event*) { m_session->setHeldByInput(false); };
    mouse->onTouchCancelled = [this](engine::Touch*, engine::Event*) { m_session->setHeldByInput(false); };
    dispatcher->addEventListenerWithSceneGraphPriority(mouse, this);
}

// ---- every frame ----

void PlaySceneBase::update(float dt) {
    // Silence and the end come first; the audio and the bar follow the value of the frame before,
    // and the landscape moves the model's value last.
    AudioControl::GetInstance()->update(std::min(m_cumulativeRelaxation * 10.0f, 100.0f));
    m_progressBar->UpdateCumRel(m_cumulativeRelaxation);
    m_session->update(dt, m_cumulativeRelaxation);
    // Read after the session's update, so a menu opened during that call stops the landscape in
    // the same frame: the menu leaves Closed as soon as it starts to open.
    if (m_pauseMenu->getStatus() == PauseMenu::Closed) advanceLandscape(dt);
    afterFrame(dt);
}

// ---- what the session asks ----

int PlaySceneBase::menuStatus() const { return m_pauseMenu->getStatus(); }
void PlaySceneBase::openPause() { m_pauseMenu->openPause(); }
void PlaySceneBase::openDisconnect() { m_pauseMenu->openDisconnect(); }
void PlaySceneBase::openReconnecting() { m_pauseMenu->openResume(); }
// The status is Closing until the 0.7 s fade-out ends, so the landscape stays still for that time
// and moves again only at Closed.
void PlaySceneBase::closeMenu() { m_pauseMenu->close(); }

void PlaySceneBase::showOutput(int kivID, const AnalyzerOutput* output) {
    // The icon is optional, and output from a sensor other than the one it shows is dropped.
    if (m_kivSprite && m_kivSprite->getKivID() == kivID) m_kivSprite->updateStressStatus(kivID, output);
}

void PlaySceneBase::sessionEnded() { AudioControl::GetInstance()->stop(); }

void PlaySceneBase::showUploading() {
    // A repeated request keeps the box already on screen.
    if (m_busyBox) return;
    m_busyBox = Medable::BusyBox::create(text("MEDABLE_BUSY_UPLOADING_SESSION"), nullptr);
    if (m_busyBox) addChild(m_busyBox, Z_BUSY);
}

void PlaySceneBase::showResults() {
    closeBusyBox();
    loadSessionResultsScene();
}

void PlaySceneBase::showUploadFailed() {
    // The busy box has to go before a retry is offered, or showUploading() would find it still set
    // and put up no new one.
    closeBusyBox();
    auto* box = Medable::MessageBox::create(
        text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE"),
        Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_OFFLINE"), [this] { m_session->finishOffline(); }),
        Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_RETRY"), [this] { m_session->retryUpload(); }));
    if (box) addChild(box, Z_MESSAGE);
}

void PlaySceneBase::showNotStored(const std::string& message) {
    closeBusyBox();
    // Not kept on this device (a full disk, a folder that cannot be written), whatever the cloud
    // did: said as it is, with a retry. The account manager holds the session meanwhile and tries
    // again when the main menu opens.
    auto* box = Medable::MessageBox::create(
        message, Medable::MessageBox::ButtonInfo(text("APP_MENU"), [this] { showMainMenu(); }),
        Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_RETRY"), [this] { m_session->retryUpload(); }));
    if (box) addChild(box, Z_MESSAGE);
}

void PlaySceneBase::showSavedOffline() {
    closeBusyBox();
    auto* box = Medable::MessageBox::create(text("MEDABLE_SESSION_UPLOAD_OFFLINE"),
                                            Medable::MessageBox::ButtonInfo(text("APP_OK"), [this] { loadSessionResultsScene(); }));
    if (box) addChild(box, Z_MESSAGE);
}

void PlaySceneBase::showSignIn() {
    // The busy box goes first: the sign-in scene must start from the game's own content scale.
    closeBusyBox();
    engine::Director::getInstance()->replaceScene(Scenes::signIn());
}

void PlaySceneBase::showMainMenu() {
    closeBusyBox();
    engine::Director::getInstance()->replaceScene(Scenes::mainMenu());
}

void PlaySceneBase::closeBusyBox() {
    if (!m_busyBox) return;
    m_busyBox->close();
    // The pointer is forgotten so that a second call does nothing and the next upload gets a fresh
    // box.
    m_busyBox = nullptr;
}

void PlaySceneBase::loadSessionResultsScene() {
    AudioControl::GetInstance()->stopHard();
    engine::Director::getInstance()->replaceScene(Scenes::sessionResults("", false, nullptr));
}

// ---- the app in the background ----

void PlaySceneBase::OnSuspend() {
    AudioControl::GetInstance()->pause();
    m_session->appSuspended();
}

void PlaySceneBase::OnResume() {
    AudioControl::GetInstance()->resume();
    m_session->appResumed();
}

// ---- leaving from the pause menu ----

void PlaySceneBase::OnClose() {
    // When the session refuses to leave, neither the music nor the overlay is touched.
    if (!m_session->leave()) return;
    AudioControl::GetInstance()->stop();
    leaveWithFade(false);
}

void PlaySceneBase::OnRestart() {
    if (!m_session->leave()) return;
    // Stopped at once, before the fade, because the new scene's startSession() plays on the same
    // AudioControl instance.
    AudioControl::GetInstance()->stopHard();
    leaveWithFade(true);
}

// A second choice during the fade would build a second scene: the first choice holds.
void PlaySceneBase::leaveWithFade(bool restart) {
    // The opening fade may still be running, and its last step hides the overlay, which would
    // blank out this fade too. Stopping it keeps the opacity reached: leaving 0.4 s into the
    // opening continues from about 153 up to 255, without a jump.
    m_fadeOverlay->stopAllActions();
    m_fadeOverlay->setVisible(true);
    m_fadeOverlay->runAction(engine::Sequence::create(
        {engine::FadeTo::create(1.0f, 255), engine::CallFunc::create([this, restart] {
             if (restart) {
                 // The new scene is built only once the overlay is fully opaque.
                 engine::Director::getInstance()->replaceScene(newPlayScene());
             } else {
                 // OnClose() has only called stop() so far; a restart has already stopped hard.
                 AudioControl::GetInstance()->stopHard();
                 engine::Director::getInstance()->replaceScene(Scenes::mainMenu());
             }
         })}));
}

// ---- teardown ----

PlaySceneBase::~PlaySceneBase() {
    if (m_kivSprite) m_kivSprite->removeFromParent();
    // The menu holds a plain pointer to this scene as its listener, so it is detached while this
    // class's part of the object still exists, not left to the base class's teardown of children.
    if (m_pauseMenu) m_pauseMenu->removeFromParent();
    if (m_keepingScreenOn) engine::Device::setKeepScreenOn(false);
}
