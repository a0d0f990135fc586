#include "cloud/ui/LocalWebviewScene.h"

#include "cloud/ui/CorvaneWebView.h"
#include "shell/ui/SceneFactories.h"

#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/scene/Scene.h>

namespace Medable {

engine::Scene* LocalWebviewScene::createScene(const std::string& path) {
    LocalWebviewScene* layer = create(path);
    // The layer is made first, so a failed init() yields null before a scene exists.
    if (!layer) return nullptr;
    auto* scene = engine::Scene::create();
    scene->setName("LocalWebviewScene");
    scene->addChild(layer);
    return scene;
}

LocalWebviewScene* LocalWebviewScene::create(const std::string& path) {
    return engine::create<LocalWebviewScene>(path);
}

bool LocalWebviewScene::init() {
    const std::string& path = m_path;
    visibleSize = engine::Director::getInstance()->getVisibleSize();
    if (!initWithColor(engine::Color4B(255, 255, 255, 255), visibleSize.width, visibleSize.height)) return false;
    setName("LocalWebviewSceneImpl");
    closing = false;
    webView = CorvaneWebView::create();
    if (!webView) return false;
    webView->setName("webView");
    webView->setAnchorPoint({0, 0});
    webView->setPosition({0, 0});
    webView->setContentSize(visibleSize);
    webView->setJavascriptInterfaceScheme("corvane");
    webView->loadFile(path);
    webView->setScalesPageToFit(true);
    addChild(webView);

    webView->setOnShouldStartLoading([](CorvaneWebView*, const std::string&) { return true; });
    webView->setOnJSCallback([this](CorvaneWebView*, const std::string&) { close(); });

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Escape) close();
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    // Without a web view the page has no way to close itself: it goes at once.
    if (webView->getViewTag() == -1) scheduleOnce([this](float) { close(); }, 0, "NoWebView");
    return true;
}

void LocalWebviewScene::close() {
    // Several triggers can arrive for one closing, and a second popScene() would also take away
    // the scene beneath.
    if (closing) return;
    closing = true;
    engine::Director::getInstance()->popScene();
}

}  // namespace Medable

namespace Scenes {
// Passes on null when the layer could not be made, so callers must check before showing the scene.
engine::Scene* localWebview(const std::string& path) { return Medable::LocalWebviewScene::createScene(path); }
}  // namespace Scenes
