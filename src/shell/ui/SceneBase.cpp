/*
 * Gives scene layers their shared groundwork: set-up, wrapping into a scene, translated texts, a
 * background and key handling. Each form of init ends in the one taking a size, which installs a
 * single key listener. A released key goes first to an open popup, and otherwise to the virtual
 * hooks for back, page and scroll; the default back hook looks through the node tree for a named
 * item and activates it.
 */
#include "shell/ui/SceneBase.h"

#include "localisation/LanguageManager.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Scene.h>
#include <engine/ui/MenuItem.h>
#include <engine/ui/Widget.h>

#include <algorithm>

namespace {

constexpr const char* BACK_NAME = "back";
constexpr const char* BACK_BUTTON_NAME = "backButton";

// Shown with all its ancestors: a hidden item is no way back.
bool shownToTheRoot(const engine::Node* node) {
    // Climbs from the node to the root. findBackItem tests visibility only below the layer, so
    // this adds the layer itself and whatever holds it.
    for (; node != nullptr; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

// The first shown, enabled back item under `node`, depth first.
engine::Node* findBackItem(engine::Node* node) {
    for (engine::Node* child : node->getChildren()) {
        if (!child->isVisible()) continue;
        const std::string& name = child->getName();
        if (name == BACK_NAME || name == BACK_BUTTON_NAME) {
            // The name alone is not enough: a plain node called "back", or a disabled item, is
            // passed over and the search goes on among its children.
            if (auto* item = dynamic_cast<engine::MenuItem*>(child); item && item->isEnabled()) return item;
            if (auto* widget = dynamic_cast<engine::ui::Widget*>(child); widget && widget->isEnabled()) return widget;
        }
        if (engine::Node* found = findBackItem(child)) return found;
    }
    return nullptr;
}

// The popup open over the layer, if any: keys answer it rather than the screen behind.
ZindlePopup* openPopup(engine::Node* layer) {
    // Looks at direct children only, so a popup must be added straight to the layer to catch the
    // keys.
    for (engine::Node* child : layer->getChildren()) {
        if (auto* popup = dynamic_cast<ZindlePopup*>(child); popup && popup->isVisible()) return popup;
    }
    return nullptr;
}

}  // namespace

bool SceneBase::init() {
    return initWithColor(engine::Color4B(0, 0, 0, 0));
}

bool SceneBase::initWithColor(const engine::Color4B& color) {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    return initWithColor(color, visible.width, visible.height);
}

bool SceneBase::initWithColor(const engine::Color4B& color, float width, float height) {
    // Keys are listened for only once the layer itself is set up.
    if (!LayerColor::initWithColor(color, width, height)) return false;
    listenForKeys();
    return true;
}

engine::Scene* SceneBase::wrap(engine::Node* layer, const std::string& sceneName) {
    auto* scene = engine::Scene::create();
    scene->setName(sceneName);
    if (layer) scene->addChild(layer);
    return scene;
}

std::string SceneBase::text(const std::string& key) {
    return LanguageManager::GetInstance()->getStringForKey(key);
}

void SceneBase::draw(engine::Renderer& renderer, const engine::AffineTransform& worldTransform, uint32_t flags) {
    if (getDisplayedOpacity() == 0) return;
    LayerColor::draw(renderer, worldTransform, flags);
}

engine::Sprite* SceneBase::addBlurredBackground(int z) {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    auto* background = engine::Sprite::create("blurred-back.png");
    if (!background) return nullptr;
    background->setPosition(visible.width / 2, visible.height / 2);
    const engine::Size image = background->getContentSize();
    // An image without a size would mean dividing by zero. The larger ratio is used so that no
    // edge stays bare: 512 × 512 on a 1024 × 768 screen gives 2 and 1.5, so it is scaled by 2 and
    // overlaps by 128 above and below.
    if (image.width > 0 && image.height > 0) {
        background->setScale(std::max(visible.width / image.width, visible.height / image.height));
    }
    addChild(background, z);
    return background;
}

// Overwrites any name the item had, so it can no longer be found by the old one.
void SceneBase::markBackItem(engine::Node* item) {
    if (item) item->setName(BACK_NAME);
}

// Stops at the first match: if that one is hidden by an ancestor, no other is tried and the answer
// is false.
bool SceneBase::runBackItem() {
    engine::Node* item = findBackItem(this);
    if (!item || !shownToTheRoot(item)) return false;
    if (auto* menuItem = dynamic_cast<engine::MenuItem*>(item)) {
        menuItem->activate();
    } else if (auto* widget = dynamic_cast<engine::ui::Widget*>(item)) {
        widget->activate();
    }
    return true;
}

void SceneBase::listenForKeys() {
    // Initialising twice must not add a second listener, or each key would act twice.
    if (m_keysInstalled) return;
    m_keysInstalled = true;
    auto* keys = engine::EventListenerKeyboard::create();
    // On release, so that the key that opened a scene does not also act on the next one.
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        if (ZindlePopup* popup = openPopup(this)) {
            // Escape closes an open popup as its own close would; other keys wait until it is gone.
            if (key == engine::KeyCode::Escape || key == engine::KeyCode::Back) popup->closePopupCallback(popup);
            return;
        }
        switch (key) {
            case engine::KeyCode::Escape:
            case engine::KeyCode::Back: onBackKey(); break;
            case engine::KeyCode::Left:
            case engine::KeyCode::PageUp: onPageKey(-1); break;
            case engine::KeyCode::Right:
            case engine::KeyCode::PageDown: onPageKey(1); break;
            case engine::KeyCode::Up: onScrollKey(-1); break;
            case engine::KeyCode::Down: onScrollKey(1); break;
            default: break;
        }
    };
    keys->onMouseScroll = [this](float lines, engine::Event*) {
        if (!openPopup(this)) onScrollKey(lines > 0 ? 1 : -1);
    };
    // The handlers hold a bare `this`, so the listener is tied to this layer in the scene graph
    // rather than registered on its own.
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
}
