#include "shell/ui/SceneBase.h"

#include "shell/ui/ZindlePopup.h"

#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/scene/Scene.h>

bool SceneBase::init() {
    if (!Layer::init()) return false;
    listenForKeys(
        this, [this] { onBackKey(); }, [this](int direction) { onPageKey(direction); },
        [this](int direction) { onScrollKey(direction); });
    return true;
}

engine::Scene* SceneBase::wrap(engine::Node* layer, const std::string& sceneName) {
    auto* scene = engine::Scene::create();
    scene->setName(sceneName);
    scene->addChild(layer);
    return scene;
}

namespace {

// The popup open over the layer, if any: keys answer it rather than the screen behind.
ZindlePopup* openPopup(engine::Node* layer) {
    for (engine::Node* child : layer->getChildren()) {
        if (auto* popup = dynamic_cast<ZindlePopup*>(child); popup && popup->isVisible()) return popup;
    }
    return nullptr;
}

}  // namespace

void SceneBase::listenForKeys(engine::Node* layer, std::function<void()> back, std::function<void(int)> page,
                              std::function<void(int)> scroll) {
    auto* keys = engine::EventListenerKeyboard::create();
    // On release, so that the key that opened a scene does not also act on the next one.
    keys->onKeyReleased = [layer, back = std::move(back), page = std::move(page), scroll](
                              engine::KeyCode key, engine::Event*) {
        if (ZindlePopup* popup = openPopup(layer)) {
            // Escape closes an open popup as its own close would; other keys wait until it is gone.
            if (key == engine::KeyCode::Escape || key == engine::KeyCode::Back) popup->closePopupCallback(popup);
            return;
        }
        switch (key) {
            case engine::KeyCode::Escape:
            case engine::KeyCode::Back:
                if (back) back();
                break;
            case engine::KeyCode::Left:
            case engine::KeyCode::PageUp:
                if (page) page(-1);
                break;
            case engine::KeyCode::Right:
            case engine::KeyCode::PageDown:
                if (page) page(1);
                break;
            case engine::KeyCode::Up:
                if (scroll) scroll(-1);
                break;
            case engine::KeyCode::Down:
                if (scroll) scroll(1);
                break;
            default: break;
        }
    };
    keys->onMouseScroll = [layer, scroll](float lines, engine::Event*) {
        if (scroll && !openPopup(layer)) scroll(lines > 0 ? 1 : -1);
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, layer);
}
