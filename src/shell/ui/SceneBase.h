// SceneBase: the game's plain base layer for scenes, with the desktop's keys: Escape (or the
// platform's back key) runs the scene's back item, Left/Right and PageUp/PageDown turn its pages,
// Up/Down and the mouse wheel scroll its long texts.
//
//   class HelpScene : public SceneBase {
//       void onBackKey() override { backCallback(); }
//   };
//   engine::Scene* scene = SceneBase::wrap(layer, "HelpScene");
#pragma once

#include <engine/scene/Layer.h>

#include <functional>
#include <string>

namespace engine {
class Scene;
}

class SceneBase : public engine::Layer {
public:
    bool init() override;

    // A new scene holding `layer` as its only child, named for screenshots and tests.
    static engine::Scene* wrap(engine::Node* layer, const std::string& sceneName);

    // The desktop's back: Escape. Scenes without a back item keep the default, which does nothing.
    virtual void onBackKey() {}
    // Left / PageUp (-1) and Right / PageDown (+1): scenes with page views turn them.
    virtual void onPageKey(int direction) { (void)direction; }
    // Up or the wheel away (-1), Down or the wheel towards the player (+1): scenes with long
    // texts scroll them.
    virtual void onScrollKey(int direction) { (void)direction; }

    // Installs the key listener on any layer (scenes not derived from SceneBase use it too).
    static void listenForKeys(engine::Node* layer, std::function<void()> back, std::function<void(int)> page,
                              std::function<void(int)> scroll = {});

protected:
    SceneBase() = default;
};
