// LocalWebviewScene: an HTML page shipped with the game (the terms and privacy texts), pushed over
// the scene that shows it; the page's first call back to the program closes it.
//
//   engine::Director::getInstance()->pushScene(Medable::LocalWebviewScene::createScene("medable/res/Terms.html"));
#pragma once

#include "shell/ui/SceneBase.h"

#include <string>

namespace engine {
class Scene;
}

namespace Medable {

class CorvaneWebView;

class LocalWebviewScene : public SceneBase {
    ENGINE_CREATABLE;

public:
    static engine::Scene* createScene(const std::string& path);
    static LocalWebviewScene* create(const std::string& path);

    CorvaneWebView* getWebView() const { return webView; }

protected:
    explicit LocalWebviewScene(const std::string& path) : m_path(path) {}
    bool init() override;

private:
    void close();

    engine::Size visibleSize;
    CorvaneWebView* webView = nullptr;
    bool closing = false;
    const std::string m_path;
};

}  // namespace Medable
