// Factories of scenes still being built: each shows the plain not-built screen. A scene's own
// source takes its factory over when the scene lands, and its line here goes.
#include "shell/ui/SceneFactories.h"

namespace Scenes {

engine::Scene* webview() { return notYetBuilt("WebviewScene"); }
engine::Scene* localWebview(const std::string&) { return notYetBuilt("LocalWebviewScene"); }

}  // namespace Scenes
