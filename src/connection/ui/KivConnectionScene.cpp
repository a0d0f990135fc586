/*
 * Leads the player through finding, connecting and choosing a sensor on a set of layers, of which
 * showScreen leaves one visible. The layers are built in init, before the manager starts, and are
 * reused from then on. A button calls a scene method, which changes the screen or asks the manager
 * for something; the manager reports back through the On... callbacks, and these pick the next
 * screen. When there are several sensors to pick from, the manager's index and the chooser's
 * current tile have to advance together. Both ways out share m_leaving, so the first one taken
 * shuts out the other.
 */
#include "connection/ui/KivConnectionScene.h"

#include "connection/SavedKiv.h"
#include "connection/ui/KivChooser.h"
#include "connection/ui/KivConnectionUtils.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "localisation/LanguageManager.h"

#include <engine/actions/Animate.h>
#include <engine/actions/Repeat.h>
#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>

#include <algorithm>
#include <cmath>

namespace Scenes {

// The neighbouring scenes come in as factories, which are called only when the player leaves, so
// neither scene is built before it is needed.
engine::Scene* kivConnection(Factory previous, Factory next, KivChosen chosen)
{
    return KivConnectionScene::createScene(std::move(previous), std::move(next), std::move(chosen));
}

}  // namespace Scenes

namespace {

// Space on each side of a button's title, so titledButton counts it twice.
constexpr float BUTTON_PADDING = 40.0f;
constexpr float BUTTON_MIN_WIDTH = 250.0f;
constexpr float ROUNDED_BUTTON_MIN_WIDTH = 180.0f;
// The screens are added without an order of their own; this one keeps the exit button above
// whichever is shown.
constexpr int EXIT_ORDER = 100;

KivInterface* facade()
{
    return KivInterface::getInstance(nullptr);
}

// Leaves the relaxation model holding the saved sensor alone: the disconnects a connection screen
// asks for may arrive after it has gone, when the hub no longer removes their sensors.
void pruneModelToSavedKiv()
{
    const int saved = SavedKiv::registeredKivID();
    KivDataManager* model = KivDataManager::GetInstance();
    // The ids are collected first and removed afterwards, since removing inside the index loop
    // would change the count and the places being walked. With handles 3, 5 and 7 and 5 saved, 3
    // and 7 go. If the saved id matches no handle, the model ends up empty.
    std::vector<int> stale;
    for (int index = 0; index < model->GetNumKivs(); ++index) {
        const int kivID = model->GetHandleForKivAtIndex(index);
        if (kivID != saved) {
            stale.push_back(kivID);
        }
    }
    for (int kivID : stale) {
        model->RemoveKiv(kivID);
    }
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

KivConnectionScene::KivConnectionScene(Scenes::Factory previous, Scenes::Factory next, Scenes::KivChosen chosen)
    : m_previous(std::move(previous)), m_next(std::move(next)),
      m_manager(std::make_unique<KivConnectionManager>(std::move(chosen)))
{
}

engine::Scene* KivConnectionScene::createScene(Scenes::Factory previous, Scenes::Factory next,
                                               Scenes::KivChosen chosen)
{
    auto* scene = engine::Scene::create();
    scene->setName("KivConnectionScene");
    // If the wizard cannot be created, the caller still gets a scene, but an empty one.
    if (auto* wizard = create(std::move(previous), std::move(next), std::move(chosen))) {
        scene->addChild(wizard);
    }
    return scene;
}

KivConnectionScene* KivConnectionScene::create(Scenes::Factory previous, Scenes::Factory next,
                                               Scenes::KivChosen chosen)
{
    return engine::create<KivConnectionScene>(std::move(previous), std::move(next), std::move(chosen));
}

// The order matters: the builders need m_visible and m_headingPosition, and the manager starts
// last because its news calls showScreen, which uses the layers without a null check.
bool KivConnectionScene::init()
{
    m_visible = engine::Director::getInstance()->getVisibleSize();
    if (!SceneBase::initWithColor(engine::Color4B(255, 255, 255, 255), m_visible.width, m_visible.height)) {
        return false;
    }
    m_headingPosition = {0.5f * m_visible.width, 0.97f * m_visible.height};
    m_manager->setListener(this);
    m_selecting = false;
    createScreens();
    m_manager->init();
    return true;
}

// The chooser is a child node, let go by the base class after this body has run, so its plain
// pointer back to the wizard is cleared first.
KivConnectionScene::~KivConnectionScene()
{
    if (m_chooser != nullptr) {
        m_chooser->removeListener();
    }
}

void KivConnectionScene::onEnter()
{
    SceneBase::onEnter();
    // Paired with enableSuspend(true) in onExit, so the setting lasts just as long as the scene is
    // on stage.
    facade()->enableSuspend(false);
}

void KivConnectionScene::onExit()
{
    // The saved id is read at this moment, on the way out, so a sensor registered while the wizard
    // was open is the one that is kept.
    pruneModelToSavedKiv();
    facade()->enableSuspend(true);
    SceneBase::onExit();
}

// ---- screens ---------------------------------------------------------------------------------

const char* KivConnectionScene::screenName(Screen screen)
{
    // The Screen value is the index, so the names must follow the order of the enum. A name left
    // off the end would still compile and leave a null pointer in its slot.
    static const char* const names[SCREEN_COUNT] = {
        "starting", "discovery", "connecting", "connection complete", "connection failed", "several found",
        "select connected sensor", "no sensor selected", "pairing", "no sensors found", "retry pairing"};
    return screen >= 0 && screen < SCREEN_COUNT ? names[screen] : "";
}

void KivConnectionScene::createScreens()
{
    createStartingScreen();
    createDiscoveryScreen();
    createConnectingScreen();
    createConnectionComplete();
    createCouldNotConnectScreen();
    createMultipleKivsFoundScreen();
    createSelectConnectedKivScreen();
    createNoKivSelectedScreen();
    createKivPairingScreen();
    createNoKivsFoundScreen();
    createNoKivsRetryPairingScreen();

    // The way out, on every screen.
    auto* exit = engine::ui::Button::create("kivcon_button_exit_up.png", "kivcon_button_exit_down.png");
    exit->setScale(1.3f);
    exit->setAnchorPoint({0.0f, 1.0f});
    exit->setPosition({0.05f * m_visible.width, 0.97f * m_visible.height});
    exit->setName("exit");
    // The sensor art is drawn white for the blue screens; the wizard's page is white.
    exit->setColor(KivConnectionUtils::COLOR_KIV_DARK_BLUE);
    exit->addClickEventListener([this](engine::Ref*) { exitScene(); });
    addChild(exit, EXIT_ORDER);

    // The builders do not hide their layers, so this is the point where the pile is cleared.
    // showScreen then makes Starting the first entry in m_history.
    hideAllScreens();
    showScreen(Starting);
}

void KivConnectionScene::createStartingScreen()
{
    engine::Layer* screen = newScreen(Starting);
    engine::Label* heading = addHeading(screen, "KIV_CONN_HEADER");
    engine::Label* lets = hangBelow(screen, createTitleLabel(text("KIV_CONN_LETS_SET"), KivConnectionUtils::COLOR_KIV_BLUE), heading);
    // Factor 0 leaves out the gap, so the two labels read as one title on two lines.
    engine::Label* up = hangBelow(screen, createTitleLabel(text("KIV_CONN_UP_YOUR_KIV"), KivConnectionUtils::COLOR_KIV_BLUE), lets, 0.0f);
    engine::Label* body = hangBelow(screen, createBodyLabel(text("KIV_CONN_WELCOME_TEXT")), up);
    auto* start = addMainButton(screen, createButton(text("KIV_CONN_START")), &KivConnectionScene::kivDiscovery);
    // The button is made before the picture because addPicture measures both neighbours. It also
    // overwrites the empty position passed here.
    addPicture(screen, createAnimationSprite("KivOnAnimation/KivOn", 82, {0.5f, 0.5f}, {}, 1.1f), body, start);
}

void KivConnectionScene::createDiscoveryScreen()
{
    engine::Layer* screen = newScreen(Discovery);
    engine::Label* heading = addHeading(screen, "KIV_CONN_HEADER");
    engine::Label* title = hangBelow(screen, createTitleLabel(text("KIV_CONN_DISCOVERING"), KivConnectionUtils::COLOR_KIV_RED), heading);
    engine::Label* body = hangBelow(screen, createBodyLabel(text("KIV_CONN_FIND_YOUR_KIV")), title);
    // No button: the picture sits where the text ends and a button would begin.
    auto* bottom = engine::Node::create();
    // An empty node has no size, so its top edge is its own y. That is 0.08 of the height, where
    // addMainButton puts a button on other screens.
    bottom->setPosition(0.5f * m_visible.width, 0.08f * m_visible.height);
    screen->addChild(bottom);
    addPicture(screen, createAnimationSprite("DiscoveringAnimation/Discovering", 54, {0.5f, 0.5f}, {}, 1.2f), body, bottom);
}

void KivConnectionScene::createConnectingScreen()
{
    engine::Layer* screen = newScreen(Connecting);
    engine::Label* heading = addHeading(screen, "KIV_CONN_HEADER");
    engine::Label* title = hangBelow(screen, createTitleLabel(text("KIV_CONN_CONNECTING"), KivConnectionUtils::COLOR_KIV_BLUE), heading);
    engine::Label* body = hangBelow(screen, createBodyLabel(text("KIV_CONN_PLEASE_WAIT")), title);
    auto* bottom = engine::Node::create();
    bottom->setPosition(0.5f * m_visible.width, 0.08f * m_visible.height);
    screen->addChild(bottom);
    auto* icon = engine::Sprite::create("kivcon_connecting_kiv_icon.png");
    addPicture(screen, icon, body, bottom);
    // The icon's position can be read only after addPicture has set it; the link animation is laid
    // over the same point.
    auto* link = createAnimationSprite("ConnectionAnimation/Connection", 74, {0.5f, 0.5f}, icon->getPosition(), 1.2f);
    screen->addChild(link);
}

void KivConnectionScene::createConnectionComplete()
{
    engine::Layer* screen = newScreen(ConnectionComplete);
    engine::Label* heading = addHeading(screen, "KIV_CONN_KIV_CONNECTED");
    engine::Label* title = hangBelow(screen, createTitleLabel(text("KIV_CONN_SUCCESS"), KivConnectionUtils::COLOR_KIV_DARK_BLUE), heading);
    engine::Label* body = hangBelow(screen, createBodyLabel(text("KIV_CONN_COMPLETE_TEXT")), title);
    auto* next = addMainButton(screen, createRoundedButton(text("KIV_CONN_NEXT"), Red), &KivConnectionScene::loadNextScene);
    addPicture(screen, engine::Sprite::create("kivcon_success_icon.png"), body, next);
}

void KivConnectionScene::createCouldNotConnectScreen()
{
    engine::Layer* screen = newScreen(ConnectionFailed);
    engine::Label* heading = addHeading(screen, "KIV_CONN_HEADER");
    engine::Label* error = hangBelow(screen, createErrorLabel(text("KIV_CONN_ERROR")), heading);
    engine::Label* first = hangBelow(screen, createBodyLabel(text("KIV_CONN_ERROR_MSG_FIRST")), error);
    engine::Label* guide = hangBelow(screen, createBodyLabel(text("KIV_CONN_PAIRING_GUIDE")), first);
    auto* ok = addMainButton(screen, createRoundedButton(text("KIV_CONN_OK"), Green), &KivConnectionScene::retryConnection);
    addPicture(screen, createAnimationSprite("PairingAnimation/Pairing", 258, {0.5f, 0.5f}, {}, 0.8f), guide, ok);
}

void KivConnectionScene::createMultipleKivsFoundScreen()
{
    engine::Layer* screen = newScreen(MultipleKivsFound);
    engine::Label* heading = addHeading(screen, "KIV_CONN_HEADER");
    engine::Label* title = hangBelow(screen, createTitleLabel(text("KIV_CONN_MULTIPLE_KIVS"), KivConnectionUtils::COLOR_KIV_AMBER), heading);
    engine::Label* body = hangBelow(screen, createBodyLabel(text("KIV_CONN_MULTIPLE_KIVS_DESC")), title);
    auto* next = addMainButton(screen, createRoundedButton(text("KIV_CONN_NEXT"), Green), &KivConnectionScene::selectConnectedKiv);
    addPicture(screen, whiteArtOnPage("kivcon_multiple_kivs.png"), body, next);
}

void KivConnectionScene::createSelectConnectedKivScreen()
{
    engine::Layer* screen = newScreen(SelectConnectedKiv);
    // The heading and the counter beside it, the pair centred (updateCounterLabel keeps it so).
    m_counterHeading = createHeadingLabel(text("KIV_CONN_SHOWING_KIV"));
    m_counterHeading->setPosition(m_headingPosition);
    screen->addChild(m_counterHeading);
    m_counterLabel = createHeadingLabel("");
    // Anchored at its left edge, as updateCounterLabel places it by where the heading ends.
    m_counterLabel->setAnchorPoint({0.0f, 1.0f});
    screen->addChild(m_counterLabel);
    // This runs before m_manager->init(), so the manager has to be able to give its index and
    // total from construction on.
    updateCounterLabel();

    engine::Label* title = hangBelow(screen, createTitleLabel(text("KIV_CONN_KIV_SELECTION"), KivConnectionUtils::COLOR_KIV_AQUA),
                                     m_counterHeading, 1.6f);
    engine::Label* hold = hangBelow(screen, createBodyLabel(text("KIV_CONN_HOLD_AND_RELEASE")), title, 0.8f);
    // Anchored at the top and given the y a label would get, because hangBelow takes labels only.
    // The text that follows is hung from this sprite in turn.
    auto* squeeze = createAnimationSprite("HoldReleaseAnimation/HoldRelease", 71, {0.5f, 1.0f},
                                          {0.5f * m_visible.width, getLineSpacing(hold, 0.8f)}, 0.7f);
    screen->addChild(squeeze);
    engine::Label* clear = hangBelow(screen, createBodyLabel(text("KIV_CONN_DISC_GOES_CLEAR")), squeeze, 0.8f);

    engine::ui::Button* yes = createRoundedButton(text("KIV_CONN_YES"), Green);
    engine::ui::Button* no = createRoundedButton(text("KIV_CONN_NO"), Blue);
    // The widths must be equal before the buttons are placed, since the offsets are taken from
    // them. At a width of 200 each button starts 40 from the centre, which leaves a gap of 80.
    equaliseButtonWidths(yes, no);
    const float centre = 0.5f * m_visible.width;
    const float y = 0.08f * m_visible.height;
    yes->setAnchorPoint({0.0f, 0.5f});
    yes->setPosition({centre + 0.2f * yes->getContentSize().width, y});
    no->setAnchorPoint({1.0f, 0.5f});
    no->setPosition({centre - 0.2f * no->getContentSize().width, y});
    yes->addClickEventListener([this](engine::Ref*) { yesConfirmKiv(); });
    no->addClickEventListener([this](engine::Ref*) { noGetNextConnectedKiv(); });
    screen->addChild(yes);
    screen->addChild(no);

    // Kept in a member because newChooser puts each later chooser at the same spot.
    m_chooserPosition = {centre, getVerticalMidpoint(clear, yes)};
    // This first chooser lets selectConnectedKiv fill m_chooser without creating one when no
    // selection is running.
    newChooser();
}

void KivConnectionScene::createNoKivSelectedScreen()
{
    engine::Layer* screen = newScreen(NoKivSelected);
    engine::Label* heading = addHeading(screen, "KIV_CONN_ERROR");
    engine::Label* title = hangBelow(
        screen, createTitleLabel(text("KIV_CONN_NO_KIV") + " " + text("KIV_CONN_SELECTED"), KivConnectionUtils::COLOR_KIV_WINE),
        heading);
    engine::Label* body = hangBelow(screen, createBodyLabel(text("KIV_CONN_NONE_SELECTED_DESC")), title);
    engine::ui::Button* recheck = createRoundedButton(text("KIV_CONN_BTN_RECHECK"), Blue);
    engine::ui::Button* again = createRoundedButton(text("KIV_CONN_BTN_SEARCH_AGAIN"), Red);
    equaliseButtonWidths(recheck, again);
    const float centre = 0.5f * m_visible.width;
    const float y = 0.08f * m_visible.height;
    recheck->setAnchorPoint({1.0f, 0.5f});
    recheck->setPosition({centre - 0.1f * recheck->getContentSize().width, y});
    again->setAnchorPoint({0.0f, 0.5f});
    again->setPosition({centre + 0.1f * again->getContentSize().width, y});
    // The recheck button goes over the sensors already connected once more, while the other hands
    // the decision to the manager.
    recheck->addClickEventListener([this](engine::Ref*) { searchAgain(); });
    again->addClickEventListener([this](engine::Ref*) { checkConnectionFails(); });
    screen->addChild(recheck);
    screen->addChild(again);
    // Both buttons share one y, so either could mark the lower edge of the picture's space.
    addPicture(screen, whiteArtOnPage("kivcon_no_kiv_selected.png"), body, recheck);
}

void KivConnectionScene::createKivPairingScreen()
{
    engine::Layer* screen = newScreen(KivPairing);
    engine::Label* heading = addHeading(screen, "KIV_CONN_HEADER");
    engine::Label* title = hangBelow(screen, createTitleLabel(text("KIV_CONN_PAIRING"), KivConnectionUtils::COLOR_KIV_AQUA), heading);
    engine::Label* guide = hangBelow(screen, createBodyLabel(text("KIV_CONN_PAIRING_GUIDE")), title);
    auto* yes = addMainButton(screen, createRoundedButton(text("KIV_CONN_YES"), Green), &KivConnectionScene::retryConnection);
    engine::Label* question = createBodyLabel(text("KIV_CONN_IS_IN_PAIRING"));
    // The label is anchored at its top, so the 60 is measured from the button's top edge to the
    // question's top edge: a button ending at 120 puts the top of the text at 180.
    question->setPosition({0.5f * m_visible.width, yes->getBoundingBox().getMaxY() + 60.0f});
    screen->addChild(question);
    // Here the question, not the button, bounds the picture from below.
    addPicture(screen, createAnimationSprite("PairingAnimation/Pairing", 258, {0.5f, 0.5f}, {}, 1.0f), guide, question);
}

void KivConnectionScene::createNoKivsFoundScreen()
{
    engine::Layer* screen = newScreen(NoKivsFound);
    engine::Label* heading = addHeading(screen, "KIV_CONN_ERROR");
    engine::Label* title = hangBelow(
        screen, createTitleLabel(text("KIV_CONN_NO_KIVS") + " " + text("KIV_CONN_WERE_FOUND"), KivConnectionUtils::COLOR_KIV_LILAC),
        heading);
    engine::Label* body = hangBelow(screen, createBodyLabel(text("KIV_CONN_NO_KIVS_FOUND_DESC")), title);
    auto* retry = addMainButton(screen, createRoundedButton(text("KIV_CONN_RETRY"), Green), &KivConnectionScene::kivDiscovery);
    addPicture(screen, createAnimationSprite("KivOnAnimation/KivOn", 82, {0.5f, 0.5f}, {}, 1.0f), body, retry);
}

void KivConnectionScene::createNoKivsRetryPairingScreen()
{
    engine::Layer* screen = newScreen(NoKivsRetryPairing);
    engine::Label* heading = addHeading(screen, "KIV_CONN_HEADER");
    engine::Label* error = hangBelow(screen, createErrorLabel(text("KIV_CONN_TRY_AGAIN_HEADER")), heading);
    engine::Label* first = hangBelow(screen, createBodyLabel(text("KIV_CONN_ERROR_MSG_FIRST")), error);
    engine::Label* guide = hangBelow(screen, createBodyLabel(text("KIV_CONN_PAIRING_GUIDE")), first);
    auto* ok = addMainButton(screen, createRoundedButton(text("KIV_CONN_OK"), Green), &KivConnectionScene::kivDiscovery);
    addPicture(screen, createAnimationSprite("PairingAnimation/Pairing", 258, {0.5f, 0.5f}, {}, 1.0f), guide, ok);
}

void KivConnectionScene::hideAllScreens()
{
    for (engine::Layer* screen : m_screens) {
        // A slot that has no layer yet is passed over, so this may run before all the screens are
        // built.
        if (screen != nullptr) {
            screen->setVisible(false);
        }
    }
}

// The layer must have been built by newScreen. Each call adds to m_history, so showing the same
// screen twice in a row leaves two entries.
void KivConnectionScene::showScreen(Screen screen)
{
    hideAllScreens();
    m_screens[screen]->setVisible(true);
    m_shown = screen;
    m_history.push_back(screen);
}

// ---- the manager's news ----------------------------------------------------------------------

void KivConnectionScene::OnStartKivDiscoverey() { showScreen(Discovery); }

void KivConnectionScene::OnNoKivsRetry() { showScreen(NoKivsFound); }

void KivConnectionScene::OnConnectToOneKiv() { showScreen(Connecting); }

// One sensor or several, the player waits on the same screen; the difference shows later, in which
// result the manager reports.
void KivConnectionScene::OnConnectToMultipleKivs() { showScreen(Connecting); }

void KivConnectionScene::OnConnectionFailed() { showScreen(ConnectionFailed); }

void KivConnectionScene::OnRequiresPairing() { showScreen(KivPairing); }

void KivConnectionScene::OnPairingFailed() { showScreen(NoKivsRetryPairing); }

void KivConnectionScene::OnMultipleKivsConnected() { showScreen(MultipleKivsFound); }

void KivConnectionScene::OnEndScreen()
{
    // Ends the selection, so that trends still coming in are no longer drawn on the chooser's
    // tiles.
    m_selecting = false;
    showScreen(ConnectionComplete);
}

void KivConnectionScene::OnStressTrendEvent(bool isActive, StressTrend trend, int kivID)
{
    // m_selecting is set once the tiles exist, so earlier trends are dropped, and so are those of
    // sensors other than the current one.
    if (m_selecting && m_chooser != nullptr && kivID == m_chooser->getCurrentKivID()) {
        m_chooser->updateStressTrend(isActive, trend, kivID);
    }
}

// ---- the buttons -----------------------------------------------------------------------------

// Every discovery from a button starts afresh: the last pass's sensors are let go first, so a
// stale entry is never connected or registered and no answer is awaited that cannot come.
void KivConnectionScene::kivDiscovery()
{
    // The screen is changed before the manager is asked. If the manager answers within the call,
    // its screen comes later and stays; the other way round, Discovery would cover it.
    showScreen(Discovery);
    m_manager->startNewDiscovery();
}

// Tries to connect again without a new discovery. As in kivDiscovery, the screen goes first so
// that a prompt answer is not covered.
void KivConnectionScene::retryConnection()
{
    showScreen(Connecting);
    m_manager->connectToOneKiv();
}

void KivConnectionScene::selectConnectedKiv()
{
    hideAllScreens();
    // Back to 0 before the walk begins; the noGetNextKiv call further down then takes the manager
    // to the first sensor.
    m_manager->setIndexOfCurrentKiv(0);
    const std::vector<int> ids = m_manager->getCurrentKivIDs();
    if (ids.empty()) {
        // Every sensor went away before "Next": there is nothing to pick from.
        noKivsSelected();
        return;
    }
    // A selection already under way has left its chooser at some later tile, so it is replaced by
    // a fresh one. Otherwise the waiting chooser is filled as it is.
    if (m_selecting) {
        newChooser();
    }
    // Filling the chooser also starts the first sensor's stream, so m_selecting is set only after
    // this, when there is a tile to draw trends on.
    m_chooser->createKivWidgets(ids);
    m_selecting = true;
    showScreen(SelectConnectedKiv);
    // Called once for the first tile and once for each "No", which keeps the manager in step with
    // the chooser. The counter is refreshed after it because it shows the manager's index.
    m_manager->noGetNextKiv();
    updateCounterLabel();
}

// The manager has to step first. On the last tile moveToNextKiv calls straight back into
// noKivsSelected, which sets the manager's index to 1; stepping afterwards would act on that value
// instead.
void KivConnectionScene::noGetNextConnectedKiv()
{
    m_manager->noGetNextKiv();
    m_chooser->moveToNextKiv();
    updateCounterLabel();
}

// Only passes on the id of the tile in the middle; the screen is left as it is until the manager
// reports.
void KivConnectionScene::yesConfirmKiv()
{
    m_manager->confirmKiv(m_chooser->getCurrentKivID());
}

// Reached in two ways: by "No" on the last tile, through the chooser's listener, and from
// selectConnectedKiv when no sensor is left to show.
void KivConnectionScene::noKivsSelected()
{
    showScreen(NoKivSelected);
    m_manager->setIndexOfCurrentKiv(1);
}

void KivConnectionScene::searchAgain()
{
    m_manager->setIndexOfCurrentKiv(1);
    // Cleared before selectConnectedKiv runs, which would otherwise throw away the chooser made on
    // the next line and build another.
    m_selecting = false;
    newChooser();
    selectConnectedKiv();
}

void KivConnectionScene::checkConnectionFails()
{
    m_manager->checkForConnectionFails();
}

void KivConnectionScene::loadNextScene()
{
    // A second tap finds m_leaving set and does nothing. Without a next factory the flag stays
    // clear, so the exit button still works.
    if (!m_leaving && m_next) {
        m_leaving = true;
        engine::Director::getInstance()->replaceScene(m_next());
    }
}

// Unlike loadNextScene, this gives up the connections and any running discovery before it goes
// back. The early return keeps a double tap from doing so twice.
void KivConnectionScene::exitScene()
{
    if (m_leaving) {
        return;
    }
    m_leaving = true;
    m_manager->disconnectAllKivs();
    m_manager->cancelDiscovery();
    if (m_previous) {
        engine::Director::getInstance()->replaceScene(m_previous());
    }
}

void KivConnectionScene::kivChooser_onNoKivSelected() { noKivsSelected(); }

void KivConnectionScene::kivChooser_onKivSelected() { m_manager->endProcess(); }

// Needs the SelectConnectedKiv layer and m_chooserPosition to be set. The old chooser loses its
// listener before it is taken off the layer, and the new one has no tiles until createKivWidgets
// is called.
void KivConnectionScene::newChooser()
{
    if (m_chooser != nullptr) {
        m_chooser->removeListener();
        m_chooser->removeFromParent();
    }
    m_chooser = KivChooser::create();
    m_chooser->setAnchorPoint({0.5f, 0.5f});
    m_chooser->setPosition(m_chooserPosition);
    m_chooser->setListener(this);
    m_screens[SelectConnectedKiv]->addChild(m_chooser);
}

void KivConnectionScene::updateCounterLabel()
{
    // The text is set before the widths are read, because the pair is centred by its current width
    // and the numbers change it.
    m_counterLabel->setString(std::to_string(m_manager->getIndexOfCurrentKiv()) + " " + text("KIV_CONN_OF") + " " +
                              std::to_string(m_manager->getTotalNumberOfKivsInProcess()));
    constexpr float GAP = 8.0f;
    const float headingWidth = m_counterHeading->getContentSize().width;
    const float total = headingWidth + GAP + m_counterLabel->getContentSize().width;
    // With the centre at 500, a heading 300 wide and a counter 92 wide, the total is 400 and left
    // is 300. The heading is then centred on 450 and the counter starts at 608, so the pair ends
    // at 700.
    const float left = m_headingPosition.x - total / 2;
    m_counterHeading->setPosition({left + headingWidth / 2, m_headingPosition.y});
    m_counterLabel->setPosition({left + headingWidth + GAP, m_headingPosition.y});
}

// ---- builders --------------------------------------------------------------------------------


engine::Layer* KivConnectionScene::newScreen(Screen screen)
{
    // The layer is stored under its Screen value, which is how showScreen finds it. Building the
    // same screen twice would leave the first layer on the scene with nothing here to hide it.
    auto* layer = engine::Layer::create();
    layer->setName(screenName(screen));
    addChild(layer);
    m_screens[screen] = layer;
    return layer;
}

engine::Label* KivConnectionScene::createHeadingLabel(const std::string& text) const
{
    auto* label = engine::Label::createWithTTF(text, KivConnectionUtils::FontRegular, 46);
    label->setColor(KivConnectionUtils::COLOR_KIV_DARK_BLUE);
    // Like the other text labels here it is anchored at the top centre, so its y is its upper
    // edge. hangBelow relies on this to stack lines of any height.
    label->setAnchorPoint({0.5f, 1.0f});
    return label;
}

engine::Label* KivConnectionScene::createErrorLabel(const std::string& text) const
{
    auto* label = engine::Label::createWithTTF(text, KivConnectionUtils::FontRegular, 46);
    label->setColor(KivConnectionUtils::COLOR_KIV_CANDY);
    label->setAnchorPoint({0.5f, 1.0f});
    return label;
}

engine::Label* KivConnectionScene::createTitleLabel(const std::string& text, const engine::Color3B& colour) const
{
    auto* label = engine::Label::createWithTTF(text, KivConnectionUtils::FontLight, 50);
    label->setColor(colour);
    label->setAlignment(engine::TextHAlignment::CENTER);
    // Longer translations wrap at 90% of the view, 900 on a view 1000 wide, and the label grows
    // downwards from its top anchor.
    label->setMaxLineWidth(0.9f * m_visible.width);
    label->setAnchorPoint({0.5f, 1.0f});
    return label;
}

engine::Label* KivConnectionScene::createBodyLabel(const std::string& text) const
{
    auto* label = engine::Label::createWithTTF(text, KivConnectionUtils::FontLight, 30);
    label->setColor(KivConnectionUtils::COLOR_KIV_GREY);
    label->setAlignment(engine::TextHAlignment::CENTER);
    label->setMaxLineWidth(0.8f * m_visible.width);
    label->setAnchorPoint({0.5f, 1.0f});
    return label;
}

namespace {

engine::ui::Button* titledButton(const std::string& up, const std::string& down, const std::string& title, float minWidth)
{
    auto* button = engine::ui::Button::create(up, down);
    button->setTitleFontName(KivConnectionUtils::FontRegular);
    button->setTitleFontSize(30);
    button->setTitleColor(engine::Color3B::WHITE);
    button->setTitleText(title);
    const engine::Size image = button->getNormalTextureSize();
    // The title must be set by now, as its drawn width is measured. Without a renderer it counts
    // as 0 and the other two widths decide.
    const float titleWidth = button->getTitleRenderer() != nullptr ? button->getTitleRenderer()->getContentSize().width : 0.0f;
    // For a minimum of 250 and an image 220 wide, a title of 200 needs 200 + 80 and gives 280,
    // while a title of 100 needs only 180 and gives 250.
    const float width = std::max({minWidth, image.width, titleWidth + 2 * BUTTON_PADDING});
    // Nine-slice scaling stretches the middle of the image and keeps its corners in shape when the
    // button is wider than its art. The height stays that of the image.
    button->setScale9Enabled(true);
    button->setContentSize({width, image.height});
    return button;
}

}  // namespace

engine::ui::Button* KivConnectionScene::createButton(const std::string& title) const
{
    return titledButton("kivcon_button_green_up.png", "kivcon_button_green_down.png", title, BUTTON_MIN_WIDTH);
}

engine::ui::Button* KivConnectionScene::createRoundedButton(const std::string& title, ButtonColour colour) const
{
    // The ButtonColour value picks the row, so the rows must keep the order of that enum.
    static const char* const images[][2] = {
        {"kivcon_button_rounded_green_up.png", "kivcon_button_rounded_green_down.png"},
        {"kivcon_button_rounded_blue_up.png", "kivcon_button_rounded_blue_down.png"},
        {"kivcon_button_rounded_red_up.png", "kivcon_button_rounded_red_down.png"},
    };
    return titledButton(images[colour][0], images[colour][1], title, ROUNDED_BUTTON_MIN_WIDTH);
}

void KivConnectionScene::equaliseButtonWidths(engine::ui::Button* a, engine::ui::Button* b)
{
    const float wa = a->getContentSize().width;
    const float wb = b->getContentSize().width;
    // Widths this close count as equal, so a rounding difference does not cause a resize.
    if (std::abs(wa - wb) <= 0.001f) {
        return;
    }
    // Only the narrower button changes: 180 and 240 become 240 and 240, each with its own height.
    engine::ui::Button* narrower = wa < wb ? a : b;
    narrower->setContentSize({std::max(wa, wb), narrower->getContentSize().height});
}

float KivConnectionScene::getLineSpacing(const engine::Node* node, float factor)
{
    return node->getBoundingBox().getMinY() - 15.0f * factor;
}

// Halfway between the upper node's bottom edge and the lower node's top edge: 600 and 120 give
// 360. Both must already be placed and share a parent, as the boxes are in the parent's
// coordinates.
float KivConnectionScene::getVerticalMidpoint(const engine::Node* upper, const engine::Node* lower)
{
    return (upper->getBoundingBox().getMinY() + lower->getBoundingBox().getMaxY()) / 2;
}

// White art would not show on the white page that init sets up, so it is tinted blue.
engine::Sprite* KivConnectionScene::whiteArtOnPage(const char* frame)
{
    auto* sprite = engine::Sprite::create(frame);
    sprite->setColor(KivConnectionUtils::COLOR_KIV_BLUE);
    return sprite;
}

engine::Sprite* KivConnectionScene::createAnimationSprite(const std::string& name, int frames, const engine::Vec2& anchor,
                                                          const engine::Vec2& position, float scale)
{
    // Starting from frame 0 gives the sprite a size at once, which the layout needs: the select
    // screen hangs a label from it right after creating it.
    auto* sprite = engine::Sprite::create(KivConnectionUtils::getFrameName(name, 0));
    sprite->setAnchorPoint(anchor);
    sprite->setPosition(position);
    sprite->setScale(scale);
    // Premultiplied blending takes the frame's colour as already multiplied by its alpha and does
    // not multiply it again.
    sprite->setBlendMode(engine::BlendMode::Premultiplied);
    sprite->setColor(KivConnectionUtils::COLOR_KIV_BLUE);
    sprite->runAction(engine::RepeatForever::create(KivConnectionUtils::getAnimation(name, frames)));
    return sprite;
}

// The node above must already be placed, since its lower edge decides the y. The label is returned
// so that the next line can hang from it.
engine::Label* KivConnectionScene::hangBelow(engine::Layer* screen, engine::Label* label, const engine::Node* above, float factor)
{
    label->setPosition({0.5f * m_visible.width, getLineSpacing(above, factor)});
    screen->addChild(label);
    return label;
}

engine::Label* KivConnectionScene::addHeading(engine::Layer* screen, const char* key)
{
    engine::Label* heading = createHeadingLabel(text(key));
    heading->setPosition(m_headingPosition);
    screen->addChild(heading);
    return heading;
}

engine::ui::Button* KivConnectionScene::addMainButton(engine::Layer* screen, engine::ui::Button* button,
                                                       void (KivConnectionScene::*action)())
{
    button->setPosition({0.5f * m_visible.width, 0.08f * m_visible.height});
    // The pointer to member is kept in the listener and called on this scene, so one helper can
    // serve buttons with different actions.
    button->addClickEventListener([this, action](engine::Ref*) { (this->*action)(); });
    screen->addChild(button);
    return button;
}

// Replaces whatever position the picture had, so its neighbours have to be placed first. The
// picture is expected to be anchored at its centre, or it would sit off the midpoint.
void KivConnectionScene::addPicture(engine::Layer* screen, engine::Node* picture, const engine::Node* upper,
                                    const engine::Node* button)
{
    picture->setPosition({0.5f * m_visible.width, getVerticalMidpoint(upper, button)});
    screen->addChild(picture);
}
