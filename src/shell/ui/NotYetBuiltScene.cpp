// The plain screen a scene factory shows until its scene is built: the scene's name and a way back
// to the main menu, so a path into unfinished work never ends the game.
#include "shell/ui/SceneFactories.h"
#include "shell/ui/UISettings.h"

#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/LayerColor.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemLabel.h>

namespace Scenes {

engine::Scene* notYetBuilt(const std::string& sceneName) {
    auto* scene = engine::Scene::create();
    scene->setName(sceneName);
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    auto* layer = engine::LayerColor::create(engine::Color4B(255, 255, 255, 255));
    scene->addChild(layer);

    auto* text = engine::Label::createWithTTF(sceneName + " is not built yet", UISettings::FontHNLt, 36);
    text->setColor(engine::Color3B(60, 60, 60));
    text->setPosition(visible.width / 2, visible.height * 0.6f);
    layer->addChild(text);

    auto* backLabel = engine::Label::createWithTTF("Back", UISettings::FontHNMed, 40);
    backLabel->setColor(engine::Color3B(30, 90, 200));
    auto* back = engine::MenuItemLabel::create(backLabel, [](engine::Ref*) {
        engine::Director::getInstance()->replaceScene(mainMenu());
    });
    back->setName("back");
    back->setPosition(visible.width / 2, visible.height * 0.35f);
    layer->addChild(engine::Menu::create({back}));
    return scene;
}

}  // namespace Scenes
