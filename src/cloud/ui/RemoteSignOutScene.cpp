/*
 * Builds a notice screen with a title, a message and one OK button that replaces the scene with
 * the sign-in one. createScene() wraps the layer in a named engine scene, and init() lays out the
 * controls once the background colour is set up. Scenes::remoteSignOut() offers the same thing as
 * a plain function, which SharedCredentialsObserver hands to its scene switch.
 */
#include "cloud/ui/RemoteSignOutScene.h"

#include "cloud/ui/AccountSceneFrame.h"
#include "cloud/ui/UIConfig.h"
#include "localisation/LanguageManager.h"
#include "shell/ui/SceneFactories.h"

#include <engine/app/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Layout.h>
#include <engine/ui/Text.h>

namespace Medable {

engine::Scene* RemoteSignOutScene::createScene() {
    RemoteSignOutScene* layer = create();
    // A failed layer gives a null scene, so a caller never receives a scene without its content.
    if (!layer) return nullptr;
    auto* scene = engine::Scene::create();
    scene->setName("RemoteSignOutScene");
    scene->addChild(layer);
    return scene;
}

RemoteSignOutScene* RemoteSignOutScene::create() { return engine::create<RemoteSignOutScene>(); }

bool RemoteSignOutScene::init() {
    if (!initWithColor(UIConfig::ColorSceneBk)) return false;
    setName("RemoteSignOutSceneImpl");
    createLayout();
    return true;
}

void RemoteSignOutScene::createLayout() {
    LanguageManager* lm = LanguageManager::GetInstance();
    const AccountSceneFrame frame = AccountSceneFrame::build(this, visibleSize, visibleOrigin);
    const engine::Size W = frame.layoutSize();
    const engine::Size P = frame.panelSize();

    // Halfway between the logo's bottom and the panel's top, in the layout's space.
    const float layoutBottom = frame.layout->getPosition().y - W.height / 2;
    // Without a logo, the top of the visible area stands in for the logo's lower edge.
    float logoBottom = visibleOrigin.y + visibleSize.height;
    if (frame.logo) logoBottom = frame.logo->getBoundingBox().getMinY();
    // Subtracting layoutBottom moves the logo's edge into the layout's space, where the panel's
    // top is taken as 0.7 of the height. With a layout 1000 high whose bottom is at 50 and a logo
    // edge at 950, the title lands at (900 + 700) / 2 = 800.
    const float titleY = ((logoBottom - layoutBottom) + 0.7f * W.height) / 2;
    auto* title = AccountSceneFrame::text(lm->getStringForKey("MEDABLE_TITLE_REMOTE_SIGNOUT"), UIConfig::FontSize7,
                                          UIConfig::ColorNormalText, 0.9f * W.width);
    title->setName("title");
    title->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    title->setTextVerticalAlignment(engine::TextVAlignment::TOP);
    title->setPosition({W.width / 2, titleY});
    frame.layout->addChild(title);

    auto* message = AccountSceneFrame::text(lm->getStringForKey("MEDABLE_TEXT_REMOTE_SIGNOUT"), UIConfig::FontSize5,
                                            UIConfig::ColorNormalText);
    message->setName("message");
    message->setTextAreaSize({0.9f * P.width, 0.5f * P.height});
    message->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    message->setTextVerticalAlignment(engine::TextVAlignment::CENTER);
    message->setPosition({P.width / 2, P.height / 2});
    frame.panel->addChild(message);

    auto* ok = AccountSceneFrame::blueButton(lm->getStringForKey("MEDABLE_BUTTON_OK"), 0.08f * W.height, 0.18f * W.width);
    ok->setName("okButton");
    ok->setAnchorPoint({0.5f, 1});
    ok->setPosition({W.width / 2, 0.1f * W.height});
    // Captures nothing, so the handler holds no pointer to the layer being replaced.
    ok->addClickEventListener([](engine::Ref*) { engine::Director::getInstance()->replaceScene(Scenes::signIn()); });
    frame.layout->addChild(ok);
}

}  // namespace Medable

namespace Scenes {
engine::Scene* remoteSignOut() { return Medable::RemoteSignOutScene::createScene(); }
}  // namespace Scenes
