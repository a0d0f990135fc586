/*
 * Takes the screen's geometry once, at construction, so later size changes are not followed, and
 * swaps the running scene for one made by a caller's factory.
 */
#include "cloud/ui/MedableSceneBaseCommon.h"

#include <engine/app/Director.h>

namespace Medable {

MedableSceneBaseCommon::MedableSceneBaseCommon() {
    const auto* director = engine::Director::getInstance();
    visibleSize = director->getVisibleSize();
    visibleOrigin = director->getVisibleOrigin();
    halfSize = engine::Size(visibleSize.width * 0.5f, visibleSize.height * 0.5f);
    // Width over height: 1920 x 1080 gives about 1.78. A zero height gives 1 instead of a division
    // by zero.
    aspectRatio = visibleSize.height > 0 ? visibleSize.width / visibleSize.height : 1;
}

void MedableSceneBaseCommon::replaceWithExternalScene(const std::function<engine::Scene*()>& factory) {
    auto* director = engine::Director::getInstance();
    director->setContentScaleFactor(AccountUiScale::GAME_SCALE);
    engine::Scene* next = factory ? factory() : nullptr;
    if (next) director->replaceScene(next);
}

}  // namespace Medable
