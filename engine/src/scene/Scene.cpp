#include <engine/scene/Scene.h>

#include <engine/base/Director.h>

namespace engine {

Scene* Scene::create() {
    auto* scene = new Scene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool Scene::init() {
    if (!Node::init()) {
        return false;
    }
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

}  // namespace engine
