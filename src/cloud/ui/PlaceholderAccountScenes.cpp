// Factories of scenes still being built: each shows the plain not-built screen. A scene's own
// source takes its factory over when the scene lands, and its line here goes.
#include "shell/ui/SceneFactories.h"

namespace Scenes {

engine::Scene* signIn() { return notYetBuilt("SignInScene"); }
engine::Scene* signIn(bool, bool, bool, bool, bool) { return notYetBuilt("SignInScene"); }
engine::Scene* signInApplyUsername() { return notYetBuilt("SignInScene"); }
engine::Scene* signInApplyUsernameAndPassword() { return notYetBuilt("SignInScene"); }
engine::Scene* signInPostVerification() { return notYetBuilt("SignInScene"); }
engine::Scene* signInPostRegistration() { return notYetBuilt("SignInScene"); }
engine::Scene* signInCredentialsChanged() { return notYetBuilt("SignInScene"); }
engine::Scene* signUp() { return notYetBuilt("SignUpScene"); }
engine::Scene* profile() { return notYetBuilt("ProfileScene"); }
engine::Scene* verification(bool) { return notYetBuilt("VerificationScene"); }
engine::Scene* resetPassword(const std::string&) { return notYetBuilt("ResetPasswordScene"); }
engine::Scene* webview() { return notYetBuilt("WebviewScene"); }
engine::Scene* localWebview(const std::string&) { return notYetBuilt("LocalWebviewScene"); }
engine::Scene* remoteSignOut() { return notYetBuilt("RemoteSignOutScene"); }

}  // namespace Scenes
