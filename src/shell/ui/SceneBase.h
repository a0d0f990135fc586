// SceneBase: the one base of every scene's layer. It gives the scene its texts, the blurred
// picture behind a screen, the desktop's keys and the lifetime of its subscriptions:
// - Escape (or the platform's back key) closes an open popup, else runs the scene's back item when
//   one shows (an item named "back" or "backButton", as the top bar's is); a scene with another
//   way back overrides onBackKey;
// - Left/Right and PageUp/PageDown turn pages, Up/Down and the mouse wheel scroll long texts;
// - the subscriptions a scene keeps end when the scene goes.
//
//   class HelpScene : public SceneBase { bool init() override { if (!SceneBase::init()) ... } };
//   keep(KivListener::GetInstance()->subscribe(this));
//   engine::Scene* scene = SceneBase::wrap(engine::create<HelpScene>(), "HelpScene");
#pragma once

#include "core/Subscription.h"

#include <engine/scene/LayerColor.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Scene;
class Sprite;
}  // namespace engine

class SceneBase : public engine::LayerColor {
public:
    // A transparent layer of the visible size, listening for keys.
    bool init() override;
    // The same, filled with `color` over `width` × `height` (the visible size when not given).
    bool initWithColor(const engine::Color4B& color, float width, float height);
    bool initWithColor(const engine::Color4B& color);

    // A new scene holding `layer` as its only child, named for screenshots and tests.
    static engine::Scene* wrap(engine::Node* layer, const std::string& sceneName);

    // The text for `key` in the player's language.
    static std::string text(const std::string& key);

    // Escape with no popup open: the default runs the back item that shows, if any.
    virtual void onBackKey() { runBackItem(); }
    // Left / PageUp (-1) and Right / PageDown (+1): scenes with page views turn them.
    virtual void onPageKey(int direction) { (void)direction; }
    // Up or the wheel away (-1), Down or the wheel towards the player (+1): scenes with long
    // texts scroll them.
    virtual void onScrollKey(int direction) { (void)direction; }

    // Runs the back item shown on this scene, as a tap would; false when none shows.
    bool runBackItem();
    // Gives `item` the name Escape looks for.
    static void markBackItem(engine::Node* item);

    // A transparent fill costs a whole screen of blending on the software renderer: skipped.
    void draw(engine::Renderer& renderer, const engine::AffineTransform& worldTransform, uint32_t flags) override;

protected:
    SceneBase() = default;

    // The blurred picture behind the menus, covering the visible area, added at `z`.
    engine::Sprite* addBlurredBackground(int z = 0);
    // Holds `subscription` until the scene goes.
    void keep(Subscription subscription) { m_subscriptions.push_back(std::move(subscription)); }
    // Ends every subscription kept so far (a scene that stops listening before it goes).
    void dropSubscriptions() { m_subscriptions.clear(); }

private:
    void listenForKeys();

    std::vector<Subscription> m_subscriptions;
    bool m_keysInstalled = false;
};
