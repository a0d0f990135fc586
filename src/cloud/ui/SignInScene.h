// SignInScene: the way into the cloud account: typed into its form, or taken from the app's own or
// the shared credential store without asking, or offline against the encrypted session database.
//
//   Medable::SignInScene::setDestinationScene(Scenes::mainMenu);   // once, at start-up
//   engine::Director::getInstance()->replaceScene(Medable::SignInScene::createScene());
#pragma once

#include "cloud/IMedableListener.h"
#include "cloud/ui/MedableEditBoxDelegate.h"
#include "cloud/ui/MedableSceneBaseColor.h"
#include "platform/credentials/ISharedCredentialsListener.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Scene;
}
namespace engine::ui {
class Button;
}

namespace Medable {

struct AccountSceneFrame;

class BusyBox;
class MedableEditBox;
class MessageBox;

class SignInScene : public MedableSceneBaseColor,
                    public IMedableListener,
                    public MedableEditBoxDelegate,
                    public Corvane::ISharedCredentialsListener {
public:
    using SceneFactory = std::function<engine::Scene*()>;

    // Every factory makes an engine scene named "SignInScene" around the layer "SignInSceneImpl".
    static engine::Scene* createScene();
    static engine::Scene* createScene(bool applyUsername, bool applyPassword, bool postVerification,
                                      bool postRegistration, bool credentialsChanged);
    static engine::Scene* createSceneApplyUsername();
    static engine::Scene* createSceneApplyUsernameAndPassword();
    static engine::Scene* createScenePostVerification();
    static engine::Scene* createScenePostRegistration();
    static engine::Scene* createSceneCredentialsChanged();
    static SignInScene* create(bool applyUsername, bool applyPassword, bool postVerification, bool postRegistration,
                               bool credentialsChanged);

    // Where a finished sign-in leads (the main menu unless the application says otherwise).
    static void setDestinationScene(SceneFactory factory);
    // How many sign-in scenes are alive; the logout handler acts only while there are none.
    static int liveCount();

    ~SignInScene() override;

    // ---- account answers ----
    void onMedableResponse(const MedableResponseObject& response) override;
    // ---- form ----
    void editBoxTextChanged(MedableEditBox* box, const std::string& text) override;
    void editBoxReturn(MedableEditBox* box) override;
    // ---- shared store answers ----
    void onClientInitialized(Corvane::SecCredResult result) override;
    void onCredentialsRetrieved(Corvane::SecCredResult result, std::string user, std::string password,
                                std::string fingerprint) override;
    void onCredentialsStored(Corvane::SecCredResult result) override;
    void onCredentialsCleared(Corvane::SecCredResult result) override;

    // For tests and the layout check: the form's pieces (null until the form is built).
    MedableEditBox* getEmailBox() const { return emailBox; }
    MedableEditBox* getPasswordBox() const { return passwordBox; }
    engine::ui::Button* getSignInButton() const { return signInButton; }
    int getStoredCredentialMode() const { return storedCredentialMode; }

    static bool validateEmailText(const std::string& text, std::string* trimmed);
    // Longer than 3 characters, counted as characters rather than bytes.
    static bool validatePasswordText(const std::string& text);

protected:
    SignInScene();
    bool init(bool applyUsername, bool applyPassword, bool postVerification, bool postRegistration,
              bool credentialsChanged);

private:
    void checkForFirstLaunch();
    void prepareSignIn();
    void doSignIn();
    void doSignInWithVerification();
    void onSignInComplete(const MedableResponseObject& response);
    void onSessionsRetrieved(const MedableResponseObject& response);
    void saveToSharedStore();
    void saveToLocalStore();
    void showSaveFailure();
    void switchScene();
    void displaySignInError(const std::string& message);
    void displaySignInWithVerificationError(const std::string& message);
    void ensureForm();
    void showOfflineOrRetry();
    void signInOffline();
    void signInOfflineComplete();
    void refuseStoredOfflinePassword();
    void displayRemainingOfflineLoginAttempts(int count);
    void updateOfflineLoginAttempts(const std::string& text);
    void manualSignInRequired();
    void createManualSignInLayout();
    // Below the form: why the password cannot be remembered here (neither store answers).
    void addNoPasswordMemoryNote(const AccountSceneFrame& frame, const engine::Size& layoutSize);
    void createSignInBusyBox();
    void closeBusyBox();
    void saveUserInfo();
    void validateEmail(const std::string& text);
    void validatePassword(const std::string& text);
    void updateSignInButton();
    // A box with one button per (key, action); the texts are looked up here.
    MessageBox* showBox(const std::string& message, const std::vector<std::pair<std::string, std::function<void()>>>& buttons);

    engine::ui::Button* signInButton = nullptr;
    MedableEditBox* emailBox = nullptr;
    MedableEditBox* passwordBox = nullptr;
    BusyBox* busyBox = nullptr;
    std::string emailText;
    std::string passwordText;
    bool emailValid = false;
    bool passwordValid = false;
    bool usernameChanged = false;
    bool localStoreAvailable = false;
    bool localCredentialsSaved = false;
    bool sharedStoreAvailable = false;
    bool usedSharedCredentials = false;
    bool applyUsername = false;
    bool applyPassword = false;
    bool verificationPending = false;
    int storedCredentialMode = 0;
    bool manualSignInPending = false;
    bool credentialsChanged = false;

    // A sign-in already started by this scene (after verification or registration): the stores
    // are only looked at, never used to start another.
    bool signInStartedAtInit = false;
    // Shared-store answers this scene asked for; others (the observer's) are not its own.
    bool awaitingInit = false;
    bool awaitingRetrieval = false;
    bool awaitingStore = false;
    bool awaitingClear = false;

    static SceneFactory ms_fDestinationScene;
};

}  // namespace Medable
