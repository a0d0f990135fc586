/*
 * Shows the first registered sensor and lets the player connect, rename, power off or delete it,
 * or start the wizard when there is none. init builds four layers, and loadRegisteredKivs fills
 * m_shownKivID and picks the first layer to show. From then on the buttons send requests to the
 * facade, while the listener's events come back through handleConnectionEvent and the other event
 * methods, which change what is visible. m_shownKivID is the gate for these: events for another id
 * are ignored, and -1 means that no sensor is shown.
 */
#include "connection/ui/DevicesScene.h"

#include "connection/SavedKiv.h"
#include "connection/ui/KivConnectionUtils.h"
#include "connection/ui/KivNamePopup.h"
#include "connection/ui/KivSprite.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "localisation/LanguageManager.h"
#include "shell/ShellServices.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/UISettings.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/actions/ActionInterval.h>
#include <engine/actions/Repeat.h>
#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Scenes {

engine::Scene* devices()
{
    return DevicesScene::createScene();
}

}  // namespace Scenes

namespace {

constexpr int KIV_SPRITE_TAG = 10;
// Higher than the 10, 100 and 200 that other popups here use; the notices that answer a rename
// share it, so they don't end up beneath the name popup.
constexpr int NAME_POPUP_ORDER = 300;
constexpr engine::Color3B BATTERY_LOW{227, 91, 91};
constexpr engine::Color3B BATTERY_OK{74, 166, 79};

KivInterface* facade()
{
    return KivInterface::getInstance(nullptr);
}


// The sensor's icon is 120 wide, centred on the screen.
constexpr float ICON_HALF_WIDTH = 60;
constexpr float ICON_GAP = 30;

engine::Label* label(const std::string& shown, float size)
{
    auto* l = engine::Label::createWithTTF(shown, UISettings::FontHNLt, size);
    l->setColor(engine::Color3B::WHITE);
    l->setAlignment(engine::TextHAlignment::CENTER);
    l->setAnchorPoint({0.5f, 0.5f});
    return l;
}

// A row of buttons centred on the screen at height y, each as wide as the widest title needs.
void buttonRow(engine::Layer* layer, float y, const std::vector<std::pair<const char*, std::function<void()>>>& buttons)
{
    const float width = engine::Director::getInstance()->getVisibleSize().width;
    std::vector<engine::ui::Button*> made;
    float widest = 0;
    for (const auto& [key, action] : buttons) {
        auto* button = engine::ui::Button::create("rounded-button.png", "rounded-button-tapped.png");
        button->setTitleFontName(UISettings::FontHNLt);
        button->setTitleFontSize(28);
        button->setTitleText(SceneBase::text(key));
        // The 40 is room around the title. The texture's own width is a lower bound too, so short
        // titles don't shrink the row's buttons below their artwork.
        const float title = button->getTitleRenderer()->getContentSize().width + 40;
        widest = std::max({widest, title, button->getNormalTextureSize().width});
        // The listener outlives the list passed in, so it holds its own copy of the action instead
        // of a reference into that list.
        auto run = action;
        button->addClickEventListener([run](engine::Ref*) { run(); });
        made.push_back(button);
    }
    const float gap = 20;
    // Each button may take an equal part of what is left after a gap at both edges and between
    // neighbours; the list must not be empty, as its size divides here. At width 1100 with four
    // buttons that is (1100 - 100) / 4 = 250, so a widest title of 300 is cut to 250. The row is
    // then 4 * 250 + 60 = 1060 wide, and the button centres fall at 145, 415, 685 and 955.
    const float available = (width - gap * static_cast<float>(made.size() + 1)) / static_cast<float>(made.size());
    widest = std::min(widest, available);
    const float total = widest * static_cast<float>(made.size()) + gap * static_cast<float>(made.size() - 1);
    float x = (width - total) / 2 + widest / 2;
    for (engine::ui::Button* button : made) {
        button->setScale9Enabled(true);
        button->setContentSize({widest, button->getNormalTextureSize().height});
        button->setPosition({x, y});
        layer->addChild(button);
        x += widest + gap;
    }
}

}  // namespace

engine::Scene* DevicesScene::createScene()
{
    auto* scene = engine::Scene::create();
    scene->setName("DevicesScene");
    if (auto* layer = create()) {
        scene->addChild(layer);
    }
    return scene;
}

DevicesScene* DevicesScene::create()
{
    return engine::create<DevicesScene>();
}

bool DevicesScene::init()
{
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    if (!SceneBase::initWithColor(engine::Color4B(255, 255, 255, 255), visible.width, visible.height)) {
        return false;
    }
    ShellServices::logSceneEvent("Devices Scene");
    keep(KivListener::GetInstance()->subscribe(this));

    addBlurredBackground();

    m_dividerY = 0.5f * visible.height - 200;
    auto* divider = engine::Sprite::create("divider.png");
    divider->setPosition(0.5f * visible.width, m_dividerY);
    addChild(divider);

    // One popup serves every rename: it stays hidden until renameCallback shows it, and its
    // callback is setKivName.
    m_namePopup = KivNamePopup::create([this] { setKivName(); });
    m_namePopup->setVisible(false);
    addChild(m_namePopup, NAME_POPUP_ORDER);

    m_testLabel = label(text("APP_HOLD_KIV_TO_TEST"), 28);
    m_testLabel->setOpacity(120);
    m_testLabel->setAnchorPoint({0.5f, 0.0f});
    m_testLabel->setPosition(0.5f * visible.width, m_dividerY + 25);
    addChild(m_testLabel);

    AppUtils::createTopBarWithBackButton(text("APP_DEVICES"), [this](engine::Ref*) { returnToMainMenu(); }, this);
    // createLayers needs m_dividerY from above, and loadRegisteredKivs needs the layers and labels
    // that createLayers makes, so this order must hold.
    createLayers();
    loadRegisteredKivs();
    return true;
}

void DevicesScene::createLayers()
{
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float centre = 0.5f * visible.width;
    const float buttonsY = m_dividerY - 75;
    for (int i = 0; i < LAYER_COUNT; ++i) {
        m_layers[i] = engine::Layer::create();
        addChild(m_layers[i]);
    }
    m_layers[Connected]->setName("connected");
    m_layers[Disconnected]->setName("disconnected");
    m_layers[Connecting]->setName("connecting");
    m_layers[NoKiv]->setName("no sensor");

    // Connected: battery and version beside the icon, the four actions below the divider.
    engine::Layer* connected = m_layers[Connected];
    const float infoX = 0.75f * visible.width;
    const float infoY = 0.5f * visible.height + 130;
    // The texts beside the icon wrap within the room between it and the screen's edge, centred
    // where the battery is, so a long French or German line never runs into the icon.
    const float besideIcon = 2 * (infoX - (centre + ICON_HALF_WIDTH + ICON_GAP));
    auto* range = engine::Sprite::create("battery-range.png");
    range->setAnchorPoint({0.0f, 0.5f});
    range->setPosition(infoX - range->getContentSize().width / 2, infoY + 30);
    range->setOpacity(80);
    connected->addChild(range);
    // The same picture lies over the faint range and is anchored at its left edge, so scaling x
    // fills it from the left. It starts at 0 and stays empty until a level has been read.
    m_batteryBar = engine::Sprite::create("battery-range.png");
    m_batteryBar->setAnchorPoint({0.0f, 0.5f});
    m_batteryBar->setPosition(range->getPosition());
    m_batteryBar->setScaleX(0.0f);
    connected->addChild(m_batteryBar);
    auto* batteryIcon = engine::Sprite::create("battery-icon.png");
    batteryIcon->setAnchorPoint({1.0f, 0.5f});
    batteryIcon->setPosition(range->getPositionX() - 10, infoY + 30);
    connected->addChild(batteryIcon);
    m_batteryLabel = label("", 28);
    m_batteryLabel->setPosition(infoX, infoY - 10);
    connected->addChild(m_batteryLabel);
    m_versionLabel = label(text("APP_VERSION"), 28);
    m_versionLabel->setPosition(infoX, infoY - 50);
    connected->addChild(m_versionLabel);
    buttonRow(connected, buttonsY,
              {{"APP_RENAME", [this] { renameCallback(); }},
               {"APP_DISCONNECT", [this] { disconnectCallback(); }},
               {"APP_POWER_OFF", [this] { powerOffCallback(); }},
               {"APP_DELETE", [this] { deleteCallback(); }}});

    engine::Layer* disconnected = m_layers[Disconnected];
    m_disconnectedLabel = label(text("APP_KIV_NOT_CONNECTED"), 30);
    m_disconnectedLabel->setMaxLineWidth(besideIcon);
    m_disconnectedLabel->setPosition(infoX, infoY);
    disconnected->addChild(m_disconnectedLabel);
    buttonRow(disconnected, buttonsY,
              {{"APP_CONNECT", [this] { connectCallback(); }}, {"APP_DELETE", [this] { deleteCallback(); }}});

    engine::Layer* connecting = m_layers[Connecting];
    auto* wait = label(text("APP_CONNECTING_PLEASE_WAIT"), 30);
    wait->setMaxLineWidth(besideIcon);
    wait->setPosition(infoX, infoY);
    connecting->addChild(wait);
    auto* spinner = engine::Sprite::create("spinner.png");
    spinner->setPosition(centre, buttonsY);
    spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(0.01f, 5.0f)));
    connecting->addChild(spinner);

    engine::Layer* none = m_layers[NoKiv];
    auto* add = label(text("APP_ADD_NEW_KIV_DESC"), 30);
    add->setMaxLineWidth(0.7f * visible.width);
    add->setPosition(centre, 0.5f * visible.height + 60);
    none->addChild(add);
    buttonRow(none, buttonsY, {{"APP_NEW_KIV", [this] { goToKivConnectionScene(); }}});
    // New layers would otherwise all show at once; loadRegisteredKivs then picks one.
    hideAllLayers();
}

// The flag is off while the scene shows, however it is left: a connection made here enters the
// model, and leaving never leaves the sensors unsuspended.
void DevicesScene::onEnter()
{
    SceneBase::onEnter();
    facade()->enableSuspend(false);
}

void DevicesScene::onExit()
{
    const int saved = SavedKiv::registeredKivID();
    KivDataManager* model = KivDataManager::GetInstance();
    // The ids are copied out before the first removal, so RemoveKiv can't disturb the index walk.
    // With no sensor registered, saved is -1 and every model entry with another handle is removed.
    std::vector<int> stale;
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

void DevicesScene::hideAllLayers()
{
    for (engine::Layer* layer : m_layers) {
        layer->setVisible(false);
    }
}

void DevicesScene::loadRegisteredKivs()
{
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    if (m_holder == nullptr) {
        m_holder = engine::Node::create();
        m_holder->setPosition(0.5f * visible.width, 0.5f * visible.height + 130);
        addChild(m_holder);
    }
    m_shownKivID = SavedKiv::registeredKivID();
    // This branch returns before a sprite is created, which is why the name and analyzer handlers
    // test m_kivSprite for null.
    if (m_shownKivID == -1) {
        hideAllLayers();
        m_testLabel->setVisible(false);
        m_layers[NoKiv]->setVisible(true);
        return;
    }
    KivInfo info;
    facade()->getRegisteredKivInfo(0, info);
    m_kivSprite = KivSprite::create();
    m_holder->addChild(m_kivSprite, 0, KIV_SPRITE_TAG);
    m_kivSprite->setFoundKiv(KivConnectionUtils::shownKivName(m_shownKivID, info.name), m_shownKivID);
    // Starts as false, so a query that leaves it untouched shows the sensor as disconnected.
    bool connected = false;
    facade()->isKivConnected(m_shownKivID, connected);
    hideAllLayers();
    m_testLabel->setVisible(true);
    if (connected) {
        // Both answers arrive through onKivVersionAvailable and onKivNameAvailable; the battery
        // level is read at once by updateConnectedKivLayer below.
        facade()->requestVersion(m_shownKivID);
        facade()->requestGetName(m_shownKivID);
        m_kivSprite->setConnected(true);
        m_layers[Connected]->setVisible(true);
        updateConnectedKivLayer(m_shownKivID);
    } else {
        m_layers[Disconnected]->setVisible(true);
    }
}

// ---- sensor events ---------------------------------------------------------------------------

void DevicesScene::onKivConnect(int kivID, KivResult result)
{
    // Exactly one of the two flags is true here, whereas a disconnect passes false for both, which
    // is how handleConnectionEvent tells a failed connect from a drop.
    handleConnectionEvent(kivID, result == KivResultSuccess, result != KivResultSuccess);
}

void DevicesScene::onKivDisconnect(int kivID, KivResult)
{
    handleConnectionEvent(kivID, false, false);
}

void DevicesScene::handleConnectionEvent(int kivID, bool connected, bool failed)
{
    // Three outcomes follow for the shown sensor: a failed connect, a connect and a drop. A drop
    // redraws only while a sensor is still registered, so one that comes after a delete doesn't
    // bring the disconnected layer back.
    if (kivID != m_shownKivID || m_shownKivID == -1) {
        return;
    }
    if (failed) {
        showPopup("APP_CONNECTION_FAILED", nullptr, 10);
        m_layers[Connecting]->setVisible(false);
        showDisconnectedKivLayer();
    } else if (connected) {
        SavedKiv::followRegistered(kivID);
        m_kivSprite->setConnected(true);
        hideAllLayers();
        m_testLabel->setVisible(true);
        m_layers[Connected]->setVisible(true);
        facade()->requestVersion(kivID);
        facade()->requestGetName(kivID);
        updateConnectedKivLayer(kivID);
    } else if (SavedKiv::registeredKivID() != -1) {
        hideAllLayers();
        m_kivSprite->setConnected(false);
        showDisconnectedKivLayer();
    }
}

void DevicesScene::onKivNameAvailable(int kivID, KivResult)
{
    if (kivID != m_shownKivID || m_kivSprite == nullptr) {
        return;
    }
    std::string name;
    // The event only says that a name is ready; the text itself is fetched here, and after a
    // failed read the old name stays.
    if (facade()->getKivName(kivID, name) == KivResultSuccess) {
        m_kivSprite->updateKivName(name);
    }
}

void DevicesScene::onKivVersionAvailable(int kivID, KivResult)
{
    if (kivID != m_shownKivID) {
        return;
    }
    std::string version;
    if (facade()->getKivVersion(kivID, version) == KivResultSuccess) {
        m_versionLabel->setString("Version: " + version);
    }
}

void DevicesScene::onKivBatteryLevelAvailable(int kivID, KivResult)
{
    updateConnectedKivLayer(kivID);
}

// A failed read leaves the battery as shown: no made-up level.
void DevicesScene::updateConnectedKivLayer(int kivID)
{
    if (kivID != m_shownKivID || m_shownKivID == -1) {
        return;
    }
    int level = 0;
    if (facade()->getKivBatteryLevel(kivID, level) != KivResultSuccess) {
        return;
    }
    char shown[32];
    std::snprintf(shown, sizeof shown, "%d %%", level);
    m_batteryLabel->setString(shown);
    // Clamped for the bar alone: a level of 120 would still read "120 %" in the label but fill the
    // bar to 1.0. A level of 15 gives 0.15 and the low colour, while 20 gives 0.2, which is not
    // below the limit, and so the normal one.
    const float fraction = std::clamp(static_cast<float>(level) / 100.0f, 0.0f, 1.0f);
    m_batteryBar->setScaleX(fraction);
    m_batteryBar->setColor(fraction < 0.2f ? BATTERY_LOW : BATTERY_OK);
}

void DevicesScene::onKivAnalyzerOutputAvailable(int kivID, KivResult, const AnalyzerOutput* output)
{
    if (kivID == m_shownKivID && m_kivSprite != nullptr) {
        m_kivSprite->updateStressStatus(kivID, output);
    }
}

void DevicesScene::showDisconnectedKivLayer()
{
    m_layers[Connected]->setVisible(false);
    m_layers[Disconnected]->setVisible(true);
    // connectCallback hides this label by itself, so showing the layer alone wouldn't bring it
    // back.
    m_disconnectedLabel->setVisible(true);
}

// ---- buttons ---------------------------------------------------------------------------------

void DevicesScene::renameCallback()
{
    std::string name;
    facade()->getKivName(m_shownKivID, name);
    m_namePopup->setCurrentName(name);
    m_namePopup->setVisible(true);
}

// A name the sensor refuses is said so; the power-off prompt follows only a name it took.
void DevicesScene::setKivName()
{
    const std::string name = m_namePopup->getSetName();
    if (facade()->requestSetName(m_shownKivID, name) != KivResultSuccess) {
        showPopup("APP_NOT_UPDATE_KIV_NAME", nullptr, NAME_POPUP_ORDER);
        return;
    }
    showPopup("APP_CHANGE_NAME_POWER_OFF", [this] { powerOffCallback(); }, NAME_POPUP_ORDER);
}

void DevicesScene::disconnectCallback()
{
    // Nothing is redrawn here; the layers change when onKivDisconnect reports the drop.
    facade()->disconnectKiv(m_shownKivID);
}

void DevicesScene::powerOffCallback()
{
    // The screen changes without waiting for the sensor's answer; a disconnect event that follows
    // ends at the same layer.
    m_kivSprite->setConnected(false);
    m_layers[Connecting]->setVisible(false);
    showDisconnectedKivLayer();
    facade()->requestPowerOff(m_shownKivID);
}

void DevicesScene::deleteCallback()
{
    showPopup("APP_DELETE_KIV", [this] { deleteOkCallback(); }, 100);
}

void DevicesScene::deleteOkCallback()
{
    const int kivID = m_shownKivID;
    facade()->disconnectKiv(kivID);
    facade()->unregisterKiv(kivID);
    // The play scenes go by the saved sensor: it goes with the registration.
    SavedKiv::forget();
    KivDataManager::GetInstance()->RemoveKiv(kivID);
    hideAllLayers();
    // From here on, late events for the deleted sensor fail the id test in the handlers. A drop
    // reported during the calls above may have shown the disconnected layer, which hideAllLayers
    // has just undone.
    m_shownKivID = -1;
    if (m_kivSprite != nullptr) {
        m_kivSprite->setVisible(false);
    }
    m_testLabel->setVisible(false);
    m_layers[NoKiv]->setVisible(true);
}

void DevicesScene::connectCallback()
{
    m_layers[Connecting]->setVisible(true);
    // The waiting text takes the same place as this label, so the label makes way;
    // showDisconnectedKivLayer restores it after a failure.
    m_disconnectedLabel->setVisible(false);
    const int kivID = m_shownKivID;
    const KivResult result = facade()->connectKiv(kivID);
    if (result != KivResultSuccess) {
        // Refused on the spot: no event will come; the refusal is the answer, next frame.
        scheduleOnce([this, kivID](float) { handleConnectionEvent(kivID, false, true); }, 0.0f, "devices.refused");
    }
}

void DevicesScene::goToKivConnectionScene()
{
    bool on = false;
    // A failed query counts as Bluetooth being off. m_leaving is left alone in that case, so the
    // button works again once Bluetooth is on.
    if (facade()->isBluetoothActive(on) != KivResultSuccess || !on) {
        showPopup("APP_ENABLE_BLUETOOTH", nullptr, 200);
        return;
    }
    if (!m_leaving) {
        m_leaving = true;
        // This scene is both previous and next, so the wizard comes back here either way, and the
        // newly built scene reads the registered sensor afresh.
        engine::Director::getInstance()->replaceScene(Scenes::kivConnection(Scenes::devices, Scenes::devices, SavedKiv::storeKivID));
    }
}

void DevicesScene::returnToMainMenu()
{
    if (!m_leaving) {
        m_leaving = true;
        facade()->enableSuspend(true);
        engine::Director::getInstance()->replaceScene(Scenes::mainMenu());
    }
}

// Callers pass null for ok when the popup only informs, and the action itself when the player has
// to agree first, as for a delete.
void DevicesScene::showPopup(const char* key, std::function<void()> ok, int order)
{
    m_popup = ZindlePopup::create(text(key), ok, nullptr, nullptr, engine::TextHAlignment::CENTER);
    addChild(m_popup, order);
}
