/*
 * Walks the user from the splash picture to the guide or the sign-in, one delayed step or button
 * press at a time. After the opening wait the permissions are checked; if either is missing, boxes
 * and system answers alternate until both are granted or the app is closed. Then comes the
 * companion-app offer, if it is still pending, and the choice of the next scene. A user who has
 * signed in before first triggers a connectivity check, and the sign-in opens on its answer or
 * when the patience runs out, whichever is first. The boolean members keep the one-time steps from
 * running twice.
 */
#include "shell/ui/SplashScene.h"

#include "cloud/MedableManager.h"
#include "cloud/ui/MessageBox.h"
#include "localisation/LanguageManager.h"
#include "platform/permissions/AndroidPermissionsManagerBridge.h"
#include "shell/ui/AppUtils.h"
#include "shell/ShellServices.h"
#include "shell/ui/SceneFactories.h"

#include <engine/actions/ActionInstant.h>
#include <engine/actions/ActionInterval.h>
#include <engine/actions/Sequence.h>
#include <engine/app/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Scene.h>

namespace {

const char* const kSceneName = "SplashScene";

std::string permissionName(Corvane::androidPermissionId id) {
    return Corvane::androidPermissionsManagerGetPermissionString(id);
}

}  // namespace

engine::Scene* SplashScene::createScene() { return wrap(create(), kSceneName); }

SplashScene* SplashScene::create() { return engine::create<SplashScene>(); }

bool SplashScene::init() {
    if (!SceneBase::init()) return false;
    m_permissionCallbackSet = false;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const engine::Vec2 centre(visible.width / 2, visible.height / 2);

    auto* splash = engine::Sprite::create("splash.png");
    splash->setName("splash");
    splash->setPosition(centre);
    addChild(splash);

    // The homepage look is laid in transparent, ready behind the boxes; it is never faded in.
    m_homepage = engine::Sprite::create("blurred-background-homepage.png");
    m_homepage->setName("homepage");
    m_homepage->setPosition(centre);
    // Cascading makes the logo, a child of this sprite, share the zero opacity set below; without
    // it the logo would show over the splash.
    m_homepage->setCascadeOpacityEnabled(true);
    auto* logo = engine::Sprite::create("thezindle-logotext.png");
    logo->setPosition(m_homepage->getContentSize().width / 2, m_homepage->getContentSize().height / 2);
    m_homepage->addChild(logo);
    m_homepage->setOpacity(0);
    addChild(m_homepage);

    after(SPLASH_SECONDS, [this] { checkPermissions(); });
    return true;
}

SplashScene::~SplashScene() {
    // The installed callback points at this scene: a late answer must find nothing to call.
    if (m_permissionCallbackSet) Corvane::androidPermissionsManagerSetCallback({});
}

// The delay is an action run by this scene, so the steps can capture the scene itself instead of
// looking it up later.
void SplashScene::after(float seconds, std::function<void()> step) {
    runAction(engine::Sequence::create({engine::DelayTime::create(seconds), engine::CallFunc::create(std::move(step))}));
}

// Both the message and the button titles are localisation keys, translated here, so callers never
// pass display text. The buttons keep the order of the list.
void SplashScene::showBox(const std::string& key,
                          const std::vector<std::pair<std::string, std::function<void()>>>& buttons, int z) {
    auto* languages = LanguageManager::GetInstance();
    std::vector<Medable::MessageBox::ButtonInfo> infos;
    for (const auto& [title, callback] : buttons) infos.emplace_back(languages->getStringForKey(title), callback);
    if (auto* box = Medable::MessageBox::create(languages->getStringForKey(key), infos)) addChild(box, z);
}

// Both permissions must already be granted to go straight on; one alone still leads to the popup,
// which then asks for both again.
void SplashScene::checkPermissions() {
    const std::string location = permissionName(Corvane::PERMISSION_ACCESS_COARSE_LOCATION);
    const std::string storage = permissionName(Corvane::PERMISSION_WRITE_EXTERNAL_STORAGE);
    if (Corvane::androidPermissionsManagerCheckPermissionGranted(location.c_str()) &&
        Corvane::androidPermissionsManagerCheckPermissionGranted(storage.c_str())) {
        switchScene();
        return;
    }
    // Installed before the popup appears, since pressing its button is what sends the request. The
    // flag keeps a repeated check from installing it again and tells the destructor that there is
    // something to clear.
    if (!m_permissionCallbackSet) {
        Corvane::androidPermissionsManagerSetCallback(
            [this](Corvane::permissionsRequestResult* result) { onPermissionResponse(result); });
        m_permissionCallbackSet = true;
    }
    displayPermissionPopup();
}

void SplashScene::displayPermissionPopup() {
    showBox("APP_PERMISSION_MESSAGE", {{"APP_OK", [this] { askForPermissions(); }}}, BOX_Z);
}

void SplashScene::askForPermissions() {
    const std::string storage = permissionName(Corvane::PERMISSION_WRITE_EXTERNAL_STORAGE);
    const std::string location = permissionName(Corvane::PERMISSION_ACCESS_COARSE_LOCATION);
    // The array only borrows the characters of the two local strings, so both must stay alive
    // until the request call returns. The count passed below has to match the number of entries.
    const char* names[] = {storage.c_str(), location.c_str()};
    Corvane::androidPermissionsManagerRequestPermissions(names, 2, PERMISSION_REQUEST_CODE);
}

// Asked for two permissions, grants of {0, 0} pass, {0, -1} fails in the loop, and {0} fails on
// size. The count test also turns away an empty answer, in which the loop would find no refusal
// and report success.
bool SplashScene::allGranted(const Corvane::permissionsRequestResult& result) {
    // An answer that says nothing, or less than it was asked, grants nothing it left out.
    if (result.count <= 0 || result.grantResults.size() < static_cast<size_t>(result.count) ||
        result.grantResults.size() < result.permissions.size()) {
        return false;
    }
    for (int grant : result.grantResults) {
        if (grant != 0) return false;
    }
    return true;
}

// The result is read in full before the delay and none of the delayed steps captures it, so the
// pointer need not outlive this call. A denial that can be asked again offers a retry; one marked
// never ask again leaves only the exit.
void SplashScene::onPermissionResponse(Corvane::permissionsRequestResult* result) {
    if (!result) return;
    if (allGranted(*result)) {
        after(ANSWER_DELAY_SECONDS, [this] { switchScene(); });
    } else if (result->neverAskAgain) {
        after(ANSWER_DELAY_SECONDS, [this] { displayNeverAskAgainPopup(); });
    } else {
        after(ANSWER_DELAY_SECONDS, [this] { displayPermissionDeniedPopup(); });
    }
}

void SplashScene::displayPermissionDeniedPopup() {
    showBox("APP_PERMISSION_MESSAGE_DENIED",
            {{"APP_RETRY", [this] { askForPermissions(); }}, {"APP_EXIT", [this] { closeApp(); }}}, BOX_Z);
}

void SplashScene::displayNeverAskAgainPopup() {
    showBox("APP_PERMISSION_MESSAGE_NEVER_ASK", {{"APP_EXIT", [this] { closeApp(); }}}, BOX_Z);
}

void SplashScene::closeApp() { engine::Director::getInstance()->end(); }

// With no prompt pending the scene moves on at once; otherwise both buttons end in gotoNextScene,
// one of them by way of the store.
void SplashScene::switchScene() {
    if (!AppUtils::kivHubPromptPending()) {
        gotoNextScene();
        return;
    }
    showBox("APP_MESSAGEBOX_KIVHUB_INSTALLED",
            {{"APP_SKIP_LOWER", [this] { gotoNextScene(); }}, {"APP_GET", [this] { gotoPlayStoreKivHub(); }}},
            COMPANION_BOX_Z);
    // Shown once per install, whichever button is pressed (or none).
    AppUtils::setKivHubPromptShown();
}

void SplashScene::gotoPlayStoreKivHub() {
    ShellServices::openCompanionApp();
    gotoNextScene();
}

// The info guide takes precedence over any account state. After it, only a stored username
// together with an earlier login earns the connectivity check; everyone else goes directly to the
// sign-in.
void SplashScene::gotoNextScene() {
    if (AppUtils::infoGuideEnabled()) {
        engine::Director::getInstance()->replaceScene(Scenes::guideInfo(true));
        return;
    }
    auto* account = Medable::MedableManager::GetInstance();
    if (!account->getAccUsername().empty() && account->prevLoggedIn()) {
        // The answer matters less than its side effect: a timed-out check primes the count the
        // sign-in reads to offer playing offline.
        if (!m_listening) {
            // Subscribed before the check is started, so that its answer finds this scene
            // listening.
            keep(account->subscribe(this));
            m_listening = true;
        }
        if (!m_checking) {
            m_checking = true;
            // The sign-in comes after the check's answer, or after this long without one; a late
            // answer still reaches the account manager and primes its count.
            after(CHECK_PATIENCE_SECONDS, [this] { gotoLoginScene(); });
        }
        account->checkInternetConnection();
        return;
    }
    engine::Director::getInstance()->replaceScene(Scenes::signIn());
}

// Reached from the check's answer and from the patience timer, in either order.
void SplashScene::gotoLoginScene() {
    // The answer and the patience may both come: one sign-in scene only.
    if (m_leaving) return;
    m_leaving = true;
    engine::Director::getInstance()->replaceScene(Scenes::signIn());
}

// Other account responses arrive here too and must not move the scene on.
void SplashScene::onMedableResponse(const MedableResponseObject& response) {
    if (response.type == CallbackInternetCheck) onCheckInternetComplete(response);
}

// The outcome is not looked at: online or offline, the sign-in comes next.
void SplashScene::onCheckInternetComplete(const MedableResponseObject&) { gotoLoginScene(); }

engine::Scene* Scenes::splash() { return SplashScene::createScene(); }
