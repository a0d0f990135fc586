// MainMenuScene: the hub between sessions. It starts a session once Bluetooth and the saved sensor
// are there, and opens the devices, MyKiv, statistics, options and help screens; on the way in it
// signs an offline player back in quietly and sends the sessions kept while offline.
//
//   engine::Director::getInstance()->replaceScene(MainMenuScene::createScene());
#pragma once

#include "cloud/IMedableListener.h"

#include <engine/base/Ref.h>
#include "shell/ui/SceneBase.h"

#include <functional>
#include <string>

namespace engine {
class MenuItem;
class Scene;
}  // namespace engine
namespace Medable {
class BusyBox;
}

class MainMenuScene : public SceneBase, public Medable::IMedableListener {
    ENGINE_CREATABLE;

public:
    static constexpr int BLUETOOTH_POPUP_Z = 10;
    static constexpr int POPUP_Z = 200;
    static constexpr float BAR_LABEL_GAP = 15;

    static engine::Scene* createScene();
    static MainMenuScene* create();
    bool init() override;

    void checkBluetoothEnabled(engine::Ref* sender);
    void checkWeHaveKivConnected();
    void openDevicesScene(engine::Ref* sender);
    void openWebviewScene(engine::Ref* sender);
    void openStatisticsScene(engine::Ref* sender);
    void openOptionsScene(engine::Ref* sender);
    void openHelpScene(engine::Ref* sender);

    void onMedableResponse(const MedableResponseObject& response) override;
    void onLoginComplete(const MedableResponseObject& response);
    void onCheckInternetComplete(const MedableResponseObject& response);

    // One icon-and-label button of the bottom bar.
    engine::MenuItem* createButtons(const std::string& image, const std::string& text,
                                    std::function<void(engine::Ref*)> callback);

    Medable::BusyBox* getBusyBox() const { return m_busyBox; }
    bool isListening() const { return m_listening; }

private:
    MainMenuScene() = default;
    void layOut();
    void listen();
    void showPopup(const std::string& key, int z);
    void replaceWith(engine::Scene* scene);

    Medable::BusyBox* m_busyBox = nullptr;
    bool m_listening = false;
};
