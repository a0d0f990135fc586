/*
 * Shows the account's web portal full screen and returns to a configurable game scene. init
 * creates the web view, gives it the account's cookies, starts the load and connects the view's
 * callbacks. The page's home message, Escape and the OK of the failure box all end in leave, which
 * acts once. A desktop without a web view is sent down the same path as a failed load.
 */
#include "cloud/ui/WebviewScene.h"

#include "cloud/MedableManager.h"
#include "cloud/ui/CorvaneWebView.h"
#include "cloud/ui/MessageBox.h"
#include "localisation/LanguageManager.h"
#include "shell/ui/SceneFactories.h"

#include <engine/app/Director.h>
#include <engine/scene/Scheduler.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/scene/Scene.h>

namespace Medable {

// Shared by all instances and empty until setDestinationScene is called; leave then falls back to
// the main menu.
WebviewScene::SceneFactory WebviewScene::ms_fDestinationScene;

engine::Scene* WebviewScene::createScene() {
    WebviewScene* layer = create();
    if (!layer) return nullptr;
    auto* scene = engine::Scene::create();
    scene->setName("WebviewScene");
    scene->addChild(layer);
    return scene;
}

WebviewScene* WebviewScene::create() { return engine::create<WebviewScene>(); }

void WebviewScene::setDestinationScene(SceneFactory factory) { ms_fDestinationScene = std::move(factory); }

bool WebviewScene::init() {
    if (!initWithColor(engine::Color4B(255, 255, 255, 255))) return false;
    setName("WebviewSceneImpl");
    webView = CorvaneWebView::create();
    if (!webView) return false;
    webView->setName("webView");
    webView->setAnchorPoint({0, 0});
    webView->setPosition({0, 0});
    webView->setContentSize(visibleSize);
    // The scheme is also the prefix of HOME_MESSAGE, which onWebViewJSCallback compares as a
    // whole; change both together.
    webView->setJavascriptInterfaceScheme("corvane");
    webView->setScalesPageToFit(true);
    addChild(webView);

    MedableManager* account = MedableManager::GetInstance();
    // Cookies go in before loadURL, or the first request would leave without them and the portal
    // would not open signed in.
    for (const auto& [name, value] : account->getCookieMap()) {
        webView->setMedableCookie(name, value, MedableManager::apiHost());
    }
    webView->loadURL(MedableManager::webviewUrl());

    webView->setOnShouldStartLoading([this](CorvaneWebView* view, const std::string& url) {
        return onWebViewShouldStartLoading(view, url);
    });
    webView->setOnDidFinishLoading(
        [this](CorvaneWebView* view, const std::string& url) { onWebViewDidFinishLoading(view, url); });
    webView->setOnDidFailLoading(
        [this](CorvaneWebView* view, const std::string& url) { onWebViewDidFailLoading(view, url); });
    webView->setOnJSCallback(
        [this](CorvaneWebView* view, const std::string& message) { onWebViewJSCallback(view, message); });

    // Escape is the desktop's back: the same way home as the page's own link.
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Escape) leave();
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    if (webView->getViewTag() == -1) {
        // No web view on this desktop: the portal cannot open, and says so.
        scheduleOnce([this](float) { onWebViewDidFailLoading(webView, MedableManager::webviewUrl()); }, 0, "NoWebView");
    }
    return true;
}

// No address is refused here; the home link is recognised in onWebViewJSCallback instead.
bool WebviewScene::onWebViewShouldStartLoading(CorvaneWebView*, const std::string&) { return true; }

void WebviewScene::onWebViewDidFinishLoading(CorvaneWebView* view, const std::string&) {
    // Runs after every finished load, since a page's script functions exist only once it is loaded
    // and are lost when another page replaces it.
    view->evaluateJS(ms_appModeJavascript);
}

void WebviewScene::onWebViewDidFailLoading(CorvaneWebView* view, const std::string&) {
    // Several loads can fail in one visit, but only the first shows a box, and none does once the
    // scene is on its way out.
    if (failureShown || leaving) return;
    failureShown = true;
    view->setVisible(false);
    LanguageManager* lm = LanguageManager::GetInstance();
    if (auto* box = MessageBox::create(lm->getStringForKey("MEDABLE_PROMPT_WEBVIEW_LOAD_FAILED"),
                                       MessageBox::ButtonInfo(lm->getStringForKey("MEDABLE_BUTTON_OK"), [this] { leave(); }))) {
        addChild(box);
    }
}

void WebviewScene::onWebViewJSCallback(CorvaneWebView*, const std::string& message) {
    // Needs an exact match, scheme included; other messages from the page are ignored.
    if (message == HOME_MESSAGE) leave();
}

void WebviewScene::leave() {
    // Escape, the home link and OK can arrive close together; without this latch each would start
    // its own scene change. It is never reset, so a scene leaves once.
    if (leaving) return;
    leaving = true;
    replaceWithExternalScene(ms_fDestinationScene ? ms_fDestinationScene : SceneFactory(Scenes::mainMenu));
}

}  // namespace Medable

namespace Scenes {
engine::Scene* webview() { return Medable::WebviewScene::createScene(); }
}  // namespace Scenes
