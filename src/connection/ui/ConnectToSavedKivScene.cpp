/*
 * Connects the registered sensor and then moves on to the scene the next factory builds, or shows
 * why it could not. init builds three screens, of which show leaves one visible; onEnter starts
 * the attempt through connectToKiv, and the answer comes back in onKivConnect, either from the
 * listener or from a callback scheduled after a refusal. Success schedules goToNextScene, while a
 * failure or a drop cancels that switch. Buttons and timer alike leave through leaveFor, where
 * m_leaving lets only one scene change through.
 */
#include "connection/ui/ConnectToSavedKivScene.h"

#include "connection/SavedKiv.h"
#include "connection/ui/KivConnectionUtils.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "localisation/LanguageManager.h"
#include "shell/ShellServices.h"
#include "shell/ui/UISettings.h"

#include <engine/actions/Animate.h>
#include <engine/actions/Repeat.h>
#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>

#include <algorithm>
#include <vector>

namespace Scenes {

engine::Scene* connectToSavedKiv(Factory previous, Factory next, bool flag)
{
    return ConnectToSavedKivScene::createScene(std::move(previous), std::move(next), flag);
}

}  // namespace Scenes

namespace {

// The switch to the next scene, a second after the connect; cancelled by a failure or a drop.
const char* const NEXT_SCENE_KEY = "savedKiv.next";
constexpr float NEXT_SCENE_DELAY = 1.0f;

KivInterface* facade()
{
    return KivInterface::getInstance(nullptr);
}


engine::ui::Button* roundedButton(const char* key)
{
    auto* button = engine::ui::Button::create("rounded-button.png", "rounded-button-tapped.png");
    button->setTitleFontName(UISettings::FontHNLt);
    button->setTitleFontSize(32);
    button->setTitleText(SceneBase::text(key));
    return button;
}

}  // namespace

ConnectToSavedKivScene::ConnectToSavedKivScene(Scenes::Factory previous, Scenes::Factory next)
    : m_previous(std::move(previous)), m_next(std::move(next))
{
}

engine::Scene* ConnectToSavedKivScene::createScene(Scenes::Factory previous, Scenes::Factory next, bool)
{
    auto* scene = engine::Scene::create();
    scene->setName("ConnectToSavedKivScene");
    if (auto* layer = create(std::move(previous), std::move(next))) {
        scene->addChild(layer);
    }
    return scene;
}

ConnectToSavedKivScene* ConnectToSavedKivScene::create(Scenes::Factory previous, Scenes::Factory next)
{
    return engine::create<ConnectToSavedKivScene>(std::move(previous), std::move(next));
}

bool ConnectToSavedKivScene::init()
{
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    if (!SceneBase::initWithColor(engine::Color4B(255, 255, 255, 255), visible.width, visible.height)) {
        return false;
    }
    ShellServices::logSceneEvent("ConnectToSavedKiv Scene");
    keep(KivListener::GetInstance()->subscribe(this));

    addBlurredBackground();

    auto* connecting = engine::Layer::create();
    connecting->setName("connecting");
    auto* title = engine::Label::createWithTTF(text("KIV_CONN_CONNECTING"), UISettings::FontHNMed, 46);
    title->setColor(engine::Color3B::WHITE);
    title->setAnchorPoint({0.5f, 0.5f});
    title->setPosition(visible.width / 2, 0.85f * visible.height);
    connecting->addChild(title);
    auto* icon = engine::Sprite::create("zindle_icon_connecting_kiv.png");
    icon->setPosition(visible.width / 2, visible.height / 2);
    connecting->addChild(icon);
    auto* link = engine::Sprite::create("ConnectionAnimation/Connection0000.png");
    link->setPosition(icon->getPosition());
    link->setScale(1.2f);
    link->setBlendMode(engine::BlendMode::Premultiplied);
    link->runAction(engine::RepeatForever::create(KivConnectionUtils::getAnimation("ConnectionAnimation/Connection", 74)));
    connecting->addChild(link);
    addChild(connecting);
    // All three slots must be filled before the first show, which dereferences each of them
    // without a null test.
    m_screens[Connecting] = connecting;
    m_screens[ConnectionFailed] = createFailureLayer("KIV_CONN_FAILED_DESC", false);
    m_screens[PairingNeeded] = createFailureLayer("KIV_CONN_RE_PAIR_DESC", true);
    show(Connecting);

    auto* exit = engine::ui::Button::create("zindle_button_exit_up.png", "zindle_button_exit_down.png");
    exit->setName("exit");
    exit->setPosition({0.05f * visible.width, 0.94f * visible.height});
    exit->addClickEventListener([this](engine::Ref*) { exitScene(); });
    // The exit button belongs to the scene layer and not to one of the screens, so it stays in
    // reach whichever of them is visible.
    addChild(exit, 10);
    return true;
}

// Builds either failure screen. With pairing, the left button opens the wizard and the right one
// leaves; without it, left tries again and right opens the wizard. The buttons sit 170 either side
// of the centre, so at a visible width of 1000 they stand at x 330 and 670.
engine::Layer* ConnectToSavedKivScene::createFailureLayer(const char* descriptionKey, bool pairing)
{
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    auto* layer = engine::Layer::create();
    layer->setName(pairing ? "pairing needed" : "connection failed");
    auto* title = engine::Label::createWithTTF(text("KIV_CONN_CONNECTION") + " " + text("KIV_CONN_FAILED"),
                                               UISettings::FontHNMed, 40);
    title->setColor(engine::Color3B::WHITE);
    title->setAlignment(engine::TextHAlignment::CENTER);
    title->setAnchorPoint({0.5f, 0.5f});
    title->setPosition(visible.width / 2, 0.85f * visible.height);
    layer->addChild(title);
    auto* picture = engine::Sprite::create("zindle_icon_kiv_connect_failed.png");
    picture->setPosition(0.25f * visible.width, 0.5f * visible.height);
    layer->addChild(picture);
    auto* description = engine::Label::createWithTTF(text(descriptionKey), UISettings::FontHNLt, 30);
    description->setColor(engine::Color3B::WHITE);
    description->setMaxLineWidth(0.45f * visible.width);
    description->setAnchorPoint({0.0f, 0.5f});
    description->setPosition(0.45f * visible.width, 0.55f * visible.height);
    layer->addChild(description);

    engine::ui::Button* left = roundedButton(pairing ? "KIV_CONN_SET_UP" : "KIV_CONN_CONNECT");
    engine::ui::Button* right = roundedButton(pairing ? "KIV_CONN_CANCEL" : "KIV_CONN_SET_UP");
    left->setPosition({0.5f * visible.width - 170, 0.15f * visible.height});
    right->setPosition({0.5f * visible.width + 170, 0.15f * visible.height});
    if (pairing) {
        left->addClickEventListener([this](engine::Ref*) { goToKivConnectionScene(); });
        right->addClickEventListener([this](engine::Ref*) { exitScene(); });
    } else {
        left->addClickEventListener([this](engine::Ref*) { displayConnectingScreen(); });
        right->addClickEventListener([this](engine::Ref*) { goToKivConnectionScene(); });
    }
    layer->addChild(left);
    layer->addChild(right);
    addChild(layer);
    return layer;
}

void ConnectToSavedKivScene::onEnter()
{
    SceneBase::onEnter();
    facade()->enableSuspend(false);
    connectToKiv();
}

// Closing leaves the model with the saved sensor alone and the suspend flag on again.
void ConnectToSavedKivScene::onExit()
{
    // The pending switch is dropped first, so the timer can't fire for a scene that is going away.
    unschedule(NEXT_SCENE_KEY);
    const int saved = SavedKiv::registeredKivID();
    KivDataManager* model = KivDataManager::GetInstance();
    std::vector<int> stale;
    // Stale ids are gathered first and removed afterwards, so RemoveKiv can't change the list
    // while its indices are being walked. With 3, 7 and 9 in the model and 7 registered, 3 and 9
    // go; with none registered, saved is -1 and all three go.
    for (int index = 0; index < model->GetNumKivs(); ++index) {
        if (model->GetHandleForKivAtIndex(index) != saved) {
            stale.push_back(model->GetHandleForKivAtIndex(index));
        }
    }
    for (int kivID : stale) {
        model->RemoveKiv(kivID);
    }
    facade()->enableSuspend(true);
    SceneBase::onExit();
}

void ConnectToSavedKivScene::show(Screen screen)
{
    // The index doubles as the Screen value, so m_screens must stay in enum order and the bound
    // must match the enum's size; show(ConnectionFailed) makes entry 1 visible and hides 0 and 2.
    for (int i = 0; i < 3; ++i) {
        m_screens[i]->setVisible(i == screen);
    }
}

// ---- connecting ------------------------------------------------------------------------------

void ConnectToSavedKivScene::connectToKiv()
{
    // Read again on each attempt, and stored before connectKiv because onKivConnect drops answers
    // whose id differs from m_kivID. With no registered sensor there is nothing to reconnect, so
    // the player goes to the wizard instead.
    m_kivID = SavedKiv::registeredKivID();
    if (m_kivID == -1) {
        goToKivConnectionScene();
        return;
    }
    const KivResult result = facade()->connectKiv(m_kivID);
    if (result != KivResultSuccess) {
        // Refused on the spot: no event will come, so the refusal is the answer, on the next frame.
        const int kivID = m_kivID;
        // The id and result are captured by value, as the callback runs after this method has
        // returned. It goes through onKivConnect like a real event, so a refusal for want of
        // pairing still reaches the pairing screen.
        scheduleOnce([this, kivID, result](float) { onKivConnect(kivID, result); }, 0.0f, "savedKiv.refused");
    }
}

void ConnectToSavedKivScene::displayConnectingScreen()
{
    show(Connecting);
    connectToKiv();
}

void ConnectToSavedKivScene::displayConnectionFailed()
{
    // A switch may be pending from a success within the last second; left in place, it would carry
    // the player off from the failure screen.
    unschedule(NEXT_SCENE_KEY);
    show(ConnectionFailed);
}

void ConnectToSavedKivScene::displayPairingNeeded()
{
    unschedule(NEXT_SCENE_KEY);
    show(PairingNeeded);
}

// Only the saved sensor's answers count; a repeated success still switches once.
void ConnectToSavedKivScene::onKivConnect(int kivID, KivResult result)
{
    // m_leaving also shuts out answers that arrive once the scene change has been requested, when
    // a new timer or screen would serve nothing.
    if (kivID != m_kivID || m_leaving) {
        return;
    }
    if (result == KivResultSuccess) {
        SavedKiv::followRegistered(kivID);
        show(Connecting);
        // The first success sets the timer and a repeated one leaves it alone, so a second success
        // 0.6 seconds later doesn't put the switch off.
        if (!isScheduled(NEXT_SCENE_KEY)) {
            scheduleOnce([this](float) { goToNextScene(); }, NEXT_SCENE_DELAY, NEXT_SCENE_KEY);
        }
    } else if (result == KivResultRequiresPairing) {
        displayPairingNeeded();
    } else {
        displayConnectionFailed();
    }
}

void ConnectToSavedKivScene::onKivDisconnect(int kivID, KivResult)
{
    // A drop counts even in the wait after a success; displayConnectionFailed then cancels the
    // pending switch.
    if (kivID == m_kivID && !m_leaving) {
        displayConnectionFailed();
    }
}

// ---- leaving ---------------------------------------------------------------------------------

void ConnectToSavedKivScene::leaveFor(engine::Scene* scene)
{
    if (m_leaving || scene == nullptr) {
        return;
    }
    // Set before replaceScene and not cleared afterwards, so later clicks and events change
    // nothing. A null scene returns above without setting it, which leaves the buttons working for
    // another try.
    m_leaving = true;
    unschedule(NEXT_SCENE_KEY);
    engine::Director::getInstance()->replaceScene(scene);
}

void ConnectToSavedKivScene::goToNextScene()
{
    if (m_next) {
        leaveFor(m_next());
    }
}

void ConnectToSavedKivScene::exitScene()
{
    if (m_previous) {
        leaveFor(m_previous());
    }
}

void ConnectToSavedKivScene::goToKivConnectionScene()
{
    // The wizard gets both factories, so it can lead back or onward in this scene's place, and
    // storeKivID as the function that writes the saved id.
    leaveFor(Scenes::kivConnection(m_previous, m_next, SavedKiv::storeKivID));
}
