// SceneFactories: the one way a scene names another. Each scene's source defines its factory
// beside the scene itself, so a scene never includes another scene's header and the UI library
// has no include cycles between scenes.
//
//   engine::Director::getInstance()->replaceScene(Scenes::mainMenu());
//   Scenes::kivConnection(Scenes::mainMenu, Scenes::levelSelection, storeKivID);
#pragma once

#include <functional>
#include <string>

namespace engine {
class Scene;
}
class SessionData;

namespace Scenes {

// A scene handed on as a successor: called when it is needed, so it is built fresh each time.
using Factory = std::function<engine::Scene*()>;
// The chosen-sensor callback of the connection wizard (the application passes storeKivID).
using KivChosen = std::function<bool(int kivID)>;

// Shell.
engine::Scene* splash();
engine::Scene* mainMenu();
engine::Scene* options();
engine::Scene* help();
engine::Scene* guideInfo(bool firstRun);

// Account.
engine::Scene* signIn();
engine::Scene* signIn(bool applyUsername, bool applyPassword, bool postVerification, bool postRegistration,
                      bool credentialsChanged);
engine::Scene* signInApplyUsername();
engine::Scene* signInApplyUsernameAndPassword();
engine::Scene* signInPostVerification();
engine::Scene* signInPostRegistration();
engine::Scene* signInCredentialsChanged();
engine::Scene* signUp();
engine::Scene* profile();
engine::Scene* verification(bool resend);
engine::Scene* resetPassword(const std::string& email);
engine::Scene* webview();
engine::Scene* localWebview(const std::string& path);
engine::Scene* remoteSignOut();

// Sensor connection.
engine::Scene* kivConnection(Factory previous, Factory next, KivChosen chosen);
engine::Scene* connectToSavedKiv(Factory previous, Factory next, bool unused);
engine::Scene* devices();

// Choosing a landscape, playing it, and looking back.
engine::Scene* levelSelection();
engine::Scene* newLevelsSession();
engine::Scene* session();
// session may be null: the results then show the newest stored session, or the one with sessionId.
engine::Scene* sessionResults(const std::string& sessionId, bool fromStatistics, const SessionData* session);
engine::Scene* statistics();
engine::Scene* statsInfo();

// Until a scene is built, its factory shows this: the scene's name and a way back to the main menu.
engine::Scene* notYetBuilt(const std::string& sceneName);

}  // namespace Scenes
