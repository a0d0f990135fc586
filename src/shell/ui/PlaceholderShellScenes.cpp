// Factories of scenes still being built: each shows the plain not-built screen. A scene's own
// source takes its factory over when the scene lands, and its line here goes.
#include "shell/ui/SceneFactories.h"

namespace Scenes {

engine::Scene* splash() { return notYetBuilt("SplashScene"); }
engine::Scene* mainMenu() { return notYetBuilt("MainMenuScene"); }
engine::Scene* options() { return notYetBuilt("OptionsScene"); }
engine::Scene* help() { return notYetBuilt("HelpScene"); }
engine::Scene* guideInfo(bool) { return notYetBuilt("GuideInfoScene"); }

}  // namespace Scenes
