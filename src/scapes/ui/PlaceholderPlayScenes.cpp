// Factories of scenes still being built: each shows the plain not-built screen. A scene's own
// source takes its factory over when the scene lands, and its line here goes.
#include "shell/ui/SceneFactories.h"

namespace Scenes {

engine::Scene* newLevelsSession() { return notYetBuilt("NewLevelsSessionScene"); }
engine::Scene* session() { return notYetBuilt("SessionScene"); }
engine::Scene* sessionResults(const std::string&, bool, const SessionData*) { return notYetBuilt("SessionResultsScene"); }

}  // namespace Scenes
