// SplashScene: the first screen. It asks for the runtime permissions the sensor needs, offers the
// companion app once per install, and moves on to the first-run guide or the sign-in.
//
//   engine::Director::getInstance()->runWithScene(SplashScene::createScene());
#pragma once

#include "cloud/IMedableListener.h"
#include "shell/ui/SceneBase.h"

namespace Corvane {
struct permissionsRequestResult;
}
namespace engine {
class Scene;
class Sprite;
}  // namespace engine

class SplashScene : public SceneBase, public Medable::IMedableListener {
    ENGINE_CREATABLE;

public:
    // Seconds the splash shows before the permissions are checked.
    static constexpr float SPLASH_SECONDS = 5.5f;
    // A permission answer acts this long after it came.
    static constexpr float ANSWER_DELAY_SECONDS = 1.0f;
    // The connectivity check waits this long at most: on a network that drops every packet the
    // answer would come only when the HTTP client's own time-outs run out.
    static constexpr float CHECK_PATIENCE_SECONDS = 8.0f;
    static constexpr int PERMISSION_REQUEST_CODE = 1000;
    static constexpr int BOX_Z = 200;
    static constexpr int COMPANION_BOX_Z = 400;

    static engine::Scene* createScene();
    static SplashScene* create();
    bool init() override;
    ~SplashScene() override;

    void checkPermissions();
    void displayPermissionPopup();
    void askForPermissions();
    void onPermissionResponse(Corvane::permissionsRequestResult* result);
    void displayPermissionDeniedPopup();
    void displayNeverAskAgainPopup();
    void closeApp();
    void switchScene();
    void gotoPlayStoreKivHub();
    void gotoNextScene();
    void gotoLoginScene();
    void onMedableResponse(const MedableResponseObject& response) override;
    void onCheckInternetComplete(const MedableResponseObject& response);

    // Every result granted, and one result for each name asked for.
    static bool allGranted(const Corvane::permissionsRequestResult& result);

    engine::Sprite* getHomepage() const { return m_homepage; }
    bool isPermissionCallbackSet() const { return m_permissionCallbackSet; }

private:
    SplashScene() = default;
    void showBox(const std::string& key, const std::vector<std::pair<std::string, std::function<void()>>>& buttons,
                 int z);
    void after(float seconds, std::function<void()> step);

    bool m_permissionCallbackSet = false;
    bool m_listening = false;
    bool m_checking = false;
    bool m_leaving = false;
    engine::Sprite* m_homepage = nullptr;
};
