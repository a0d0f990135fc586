// WebviewScene: the account's web portal, opened signed in: the account's cookies go to the web
// view before the portal's address, and the page's home link leads back to the game.
//
//   Medable::WebviewScene::setDestinationScene(Scenes::mainMenu);   // once, at start-up
//   engine::Director::getInstance()->replaceScene(Medable::WebviewScene::createScene());
#pragma once

#include "cloud/ui/MedableSceneBaseColor.h"

#include <functional>
#include <string>

namespace engine {
class Scene;
}

namespace Medable {

class CorvaneWebView;

class WebviewScene : public MedableSceneBaseColor {
    ENGINE_CREATABLE;

public:
    using SceneFactory = std::function<engine::Scene*()>;
    static constexpr const char* ms_appModeJavascript = "setAppMode();";
    static constexpr const char* HOME_MESSAGE = "corvane:homeClicked";

    static engine::Scene* createScene();
    static WebviewScene* create();
    static void setDestinationScene(SceneFactory factory);

    CorvaneWebView* getWebView() const { return webView; }

protected:
    WebviewScene() = default;
    bool init() override;

private:
    bool onWebViewShouldStartLoading(CorvaneWebView* view, const std::string& url);
    void onWebViewDidFinishLoading(CorvaneWebView* view, const std::string& url);
    void onWebViewDidFailLoading(CorvaneWebView* view, const std::string& url);
    void onWebViewJSCallback(CorvaneWebView* view, const std::string& message);
    void leave();

    CorvaneWebView* webView = nullptr;
    bool failureShown = false;
    bool leaving = false;
    static SceneFactory ms_fDestinationScene;
};

}  // namespace Medable
