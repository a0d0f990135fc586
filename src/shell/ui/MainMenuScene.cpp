/*
 * Runs the main menu: it lays out the buttons, settles the account state and routes each tap to
 * the next scene. A new session passes through two checks, Bluetooth and then the registered
 * sensor, and the outcome picks the scene. Account calls are answered later through
 * onMedableResponse(), so listen() must run before a request is sent. Login and the connection
 * check are the two replies acted on; the first sends stored sessions, the second opens the web
 * view or reports failure.
 */
#include "shell/ui/MainMenuScene.h"

#include "cloud/MedableManager.h"
#include "cloud/ui/BusyBox.h"
#include "cloud/ui/MessageBox.h"
#include "content/ZindleDownloadManager.h"
#include "core/KivInterface.h"
#include "localisation/LanguageManager.h"
#include "shell/ui/AppUtils.h"
#include "shell/AudioControl.h"
#include "shell/ShellServices.h"
#include "shell/ui/SceneBase.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/UISettings.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemLabel.h>
#include <engine/ui/MenuItemSprite.h>

#include <algorithm>

namespace {

const char* const kSceneName = "MainMenuScene";
// Where the leaf of the new-session button ends, with a little air, from the button's left edge.
constexpr float kNewSessionGlyphEnd = 100;


}  // namespace

engine::Scene* MainMenuScene::createScene() { return SceneBase::wrap(create(), kSceneName); }

MainMenuScene* MainMenuScene::create() { return engine::create<MainMenuScene>(); }

bool MainMenuScene::init() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    // Sets up the scene as a white layer of the visible size; if that fails, init() stops before
    // any account or audio call is made.
    if (!initWithColor(engine::Color4B(255, 255, 255, 255), visible.width, visible.height)) return false;
    ShellServices::logSceneEvent("MainMenu Scene");
    // No music plays outside a session.
    AudioControl::GetInstance()->reset();
    // Comes after reset() so that the player's audio setting has the last word on the volume.
    AudioControl::GetInstance()->SetVolume(AppUtils::audioEnabled() ? 1.0f : 0.0f);

    layOut();

    auto* account = Medable::MedableManager::GetInstance();
    // Stored sessions are sent on both paths: at once when the account is online, otherwise from
    // onLoginComplete() after the login succeeds.
    if (account->getIsOffline()) {
        // Subscribes before login() so that the reply has a listener however soon it comes.
        listen();
        account->login(AppUtils::username(), account->getAccPassword());
    } else {
        account->uploadOfflineSessions();
    }
    ZindleDownloadManager::GetInstance();
    return true;
}


void MainMenuScene::layOut() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float w = visible.width;
    const float h = visible.height;

    auto* background = engine::Sprite::create("blurred-background-homepage.png");
    background->setPosition(w / 2, h / 2);
    addChild(background);

    auto* logo = engine::Sprite::create("thezindle-logotext.png");
    logo->setPosition(w / 2, h * 0.66f);
    addChild(logo);

    // Every tappable item is collected here and goes into a single menu at the end, one level
    // above the plain sprites. An item left out of this list would be neither shown nor tappable.
    std::vector<engine::MenuItem*> items;
    auto* newSession = engine::MenuItemSprite::create(engine::Sprite::create("new-session-btn.png"),
                                                      engine::Sprite::create("new-session-btn-tapped.png"), nullptr,
                                                      [this](engine::Ref* sender) { checkBluetoothEnabled(sender); });
    newSession->setName("newSession");
    newSession->setAnchorPoint({0.5f, 0.5f});
    newSession->setPosition(w / 2, h * 0.33f);
    auto* sessionLabel = engine::Label::createWithTTF(text("APP_NEW_SESSION"), UISettings::FontHNLt, 45);
    const float sessionCentre = newSession->getContentSize().width / 2 + 20;
    sessionLabel->setPosition(sessionCentre, newSession->getContentSize().height / 2);
    // The leaf at the button's left end stays clear: a long caption is shrunk to the room right of it.
    const float room = 2 * (sessionCentre - kNewSessionGlyphEnd);
    if (sessionLabel->getContentSize().width > room) sessionLabel->setScale(room / sessionLabel->getContentSize().width);
    newSession->addChild(sessionLabel, 1);
    items.push_back(newSession);

    auto* bar = engine::Sprite::create("bottom-bar.png");
    bar->setAnchorPoint({0.5f, 0.0f});
    bar->setPosition(w / 2, 0);
    addChild(bar);
    const float barMiddle = bar->getContentSize().height / 2;
    // One row per bottom-bar button; x is a share of the screen width, so the buttons keep their
    // spacing on any screen.
    struct BarButton {
        const char* image;
        const char* key;
        float x;
        void (MainMenuScene::*handler)(engine::Ref*);
        const char* name;
    };
    const BarButton barButtons[] = {
        {"mykiv-icon.png", "APP_DEVICES", 0.25f, &MainMenuScene::openDevicesScene, "devices"},
        {"kivcloud-icon.png", "APP_MY_KIV", 0.5f, &MainMenuScene::openWebviewScene, "myKiv"},
        {"statistics-icon.png", "APP_STATISTICS", 0.75f, &MainMenuScene::openStatisticsScene, "statistics"},
    };
    for (const BarButton& b : barButtons) {
        // Copied so that the lambda does not refer to barButtons, which ends with this function.
        auto handler = b.handler;
        auto* item = createButtons(b.image, text(b.key), [this, handler](engine::Ref* sender) { (this->*handler)(sender); });
        item->setName(b.name);
        item->setAnchorPoint({0.5f, 0.5f});
        item->setPosition(w * b.x, barMiddle);
        items.push_back(item);
    }

    auto* help = engine::MenuItemSprite::create(engine::Sprite::create("info-icon.png"),
                                                engine::Sprite::create("info-icon-tapped.png"), nullptr,
                                                [this](engine::Ref* sender) { openHelpScene(sender); });
    help->setName("help");
    help->setAnchorPoint({0.5f, 0.5f});
    const engine::Size helpSize = help->getContentSize();
    // The centre sits three quarters of the icon's size from each edge, which leaves a quarter as
    // margin: an icon of 80 is centred 60 in, with 20 free.
    help->setPosition(w - 0.75f * helpSize.width, h - 0.75f * helpSize.height);
    items.push_back(help);

    auto* options = engine::MenuItemSprite::create(engine::Sprite::create("settings-icon.png"),
                                                   engine::Sprite::create("settings-icon-tapped.png"), nullptr,
                                                   [this](engine::Ref* sender) { openOptionsScene(sender); });
    options->setName("options");
    options->setAnchorPoint({0.5f, 0.5f});
    // Placed relative to the help icon, so moving that one moves both; with icons of equal width a
    // quarter of a width stays free between them.
    options->setPosition(help->getPositionX() - 1.25f * helpSize.width, help->getPositionY());
    items.push_back(options);

    auto* maker = engine::Sprite::create("corvane.png");
    const engine::Size makerSize = maker->getContentSize();
    maker->setPosition(makerSize.width / 2 + 20, h - makerSize.height / 2 - 20);
    addChild(maker);

    addChild(engine::Menu::create(items), 1);
}

engine::MenuItem* MainMenuScene::createButtons(const std::string& image, const std::string& labelText,
                                               std::function<void(engine::Ref*)> callback) {
    auto* label = engine::Label::createWithTTF(labelText, UISettings::FontHNThn, 32);
    auto* item = engine::MenuItemLabel::create(label, std::move(callback));
    auto* icon = engine::Sprite::create(image);
    const engine::Size iconSize = icon->getContentSize();
    icon->setAnchorPoint({0.0f, 0.5f});
    icon->setPosition(0, iconSize.height / 2);
    item->addChild(icon);
    label->setAnchorPoint({0.0f, 0.5f});
    label->setPosition(iconSize.width + BAR_LABEL_GAP, iconSize.height / 2);
    // Covers icon, gap and caption together, for example 60 + 15 + 100 = 175 wide. layOut()
    // centres the item on its bar position, so the size has to include both parts for the pair to
    // look centred.
    item->setContentSize({iconSize.width + BAR_LABEL_GAP + label->getContentSize().width, iconSize.height});
    return item;
}

// Can be called repeatedly: the flag limits the scene to one subscription, so a reply is not
// handled twice when both init() and openWebviewScene() ask for it.
void MainMenuScene::listen() {
    if (m_listening) return;
    keep(Medable::MedableManager::GetInstance()->subscribe(this));
    m_listening = true;
}

void MainMenuScene::showPopup(const std::string& key, int z) {
    // A popup that could not be created is skipped, and the menu simply stays as it is.
    if (auto* popup = ZindlePopup::create(text(key.c_str()), nullptr, nullptr, nullptr, engine::TextHAlignment::CENTER)) {
        addChild(popup, z);
    }
}

void MainMenuScene::replaceWith(engine::Scene* scene) { engine::Director::getInstance()->replaceScene(scene); }

void MainMenuScene::checkBluetoothEnabled(engine::Ref*) {
    // Starts as false, so a query that leaves it untouched counts as Bluetooth being off and the
    // session does not start.
    bool active = false;
    KivInterface::getInstance()->isBluetoothActive(active);
    if (!active) {
        showPopup("APP_ENABLE_BLUETOOTH", BLUETOOTH_POPUP_Z);
        return;
    }
    checkWeHaveKivConnected();
}

// Chooses between three ways on: no usable sensor leads to the connection scene, a registered but
// unconnected one to the reconnect scene, and a connected one straight to level selection.
void MainMenuScene::checkWeHaveKivConnected() {
    auto* kiv = KivInterface::getInstance();
    int count = 0;
    kiv->getNumRegisteredKivs(count);
    KivInfo info;
    // Only the first registered sensor is considered, and it is read only when there is one.
    if (count >= 1) kiv->getRegisteredKivInfo(0, info);
    // The count is tested first, so info matters only after it has been requested; an id of -1 is
    // treated like having no sensor.
    if (count < 1 || info.kivID == -1) {
        // The next scenes are passed as functions, not as built scenes, so neither the menu nor
        // level selection is created here. storeKivID goes along as the means to save the id.
        replaceWith(Scenes::kivConnection(Scenes::mainMenu, Scenes::levelSelection, ShellServices::storeKivID));
        return;
    }
    // The level selection and the play scenes follow the saved id: it must name the sensor that
    // is registered, or the session would ignore every output of the sensor in the player's hand.
    if (info.kivID != Medable::MedableManager::GetInstance()->getKivID()) ShellServices::storeKivID(info.kivID);
    // Asked only after the saved id has been brought into line, so both scenes below start with
    // the right sensor.
    bool connected = false;
    kiv->isKivConnected(info.kivID, connected);
    if (connected) {
        replaceWith(Scenes::levelSelection());
    } else {
        replaceWith(Scenes::connectToSavedKiv(Scenes::mainMenu, Scenes::levelSelection, false));
    }
}

void MainMenuScene::openDevicesScene(engine::Ref*) { replaceWith(Scenes::devices()); }

void MainMenuScene::openOptionsScene(engine::Ref*) { replaceWith(Scenes::options()); }

void MainMenuScene::openHelpScene(engine::Ref*) { replaceWith(Scenes::help()); }

void MainMenuScene::openStatisticsScene(engine::Ref*) {
    if (ShellServices::hasStoredSessions()) {
        replaceWith(Scenes::statistics());
    } else {
        showPopup("APP_NO_SESSIONS", POPUP_Z);
    }
}

void MainMenuScene::openWebviewScene(engine::Ref*) {
    auto* account = Medable::MedableManager::GetInstance();
    // The offline flag gives an immediate answer without a request; only an online account goes on
    // to the real connection check, whose result arrives in onCheckInternetComplete().
    if (account->getIsOffline()) {
        showPopup("APP_NO_INTER_MY_KIV", POPUP_Z);
        return;
    }
    // An existing box is kept, so tapping again during a check does not stack a second one.
    if (!m_busyBox) {
        m_busyBox = Medable::BusyBox::create(text("MEDABLE_BUSY_CONNECTING_TO_MYKIV"), nullptr);
        if (m_busyBox) addChild(m_busyBox, POPUP_Z);
    }
    // Needed here as well, because init() subscribes only when the account was offline.
    listen();
    account->checkInternetConnection();
}

void MainMenuScene::onMedableResponse(const MedableResponseObject& response) {
    // Replies of other types are ignored, so a new kind of request needs its own case here.
    switch (response.type) {
        case CallbackLogin: onLoginComplete(response); break;
        case CallbackInternetCheck: onCheckInternetComplete(response); break;
        default: break;
    }
}

void MainMenuScene::onLoginComplete(const MedableResponseObject& response) {
    // A failed login shows no message, since the player did not ask for it; the account stays
    // offline and nothing is uploaded.
    if (!response.success) return;
    auto* account = Medable::MedableManager::GetInstance();
    // Cleared before the upload so that it runs with the account already marked online; from then
    // on openWebviewScene() also gets past its offline check.
    account->setOffline(false);
    account->uploadOfflineSessions();
}

void MainMenuScene::onCheckInternetComplete(const MedableResponseObject& response) {
    // Closed on success and on failure alike. Clearing the pointer lets the next tap create a new
    // box and keeps this one from being closed twice.
    if (m_busyBox) {
        m_busyBox->close();
        m_busyBox = nullptr;
    }
    if (response.success) {
        replaceWith(Scenes::webview());
        // Leaves before the failure message, which belongs only on a menu that stays open.
        return;
    }
    if (auto* box = Medable::MessageBox::create(text("MEDABLE_PROMPT_WEBVIEW_LOAD_FAILED"),
                                                Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_OK"), nullptr))) {
        addChild(box, POPUP_Z);
    }
}

// Takes no arguments, so it can be handed over as a function, as checkWeHaveKivConnected() does to
// give the connection scenes a way back.
engine::Scene* Scenes::mainMenu() { return MainMenuScene::createScene(); }
