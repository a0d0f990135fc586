// DevicesScene: the saved sensor with its state, battery and firmware version. The player renames,
// disconnects, powers off, deletes or connects it, or sets up a new one with the wizard; holding
// it lights its icon.
//
//   director->replaceScene(DevicesScene::createScene());
#pragma once

#include "core/IKivInterfaceListener.h"

#include "shell/ui/SceneBase.h"

namespace engine {
class Label;
class Layer;
class Scene;
class Sprite;
}  // namespace engine
class KivNamePopup;
class KivSprite;
class ZindlePopup;

class DevicesScene : public SceneBase, public IKivInterfaceListener {
    ENGINE_CREATABLE;

public:
    static engine::Scene* createScene();
    static DevicesScene* create();

    void onEnter() override;
    void onExit() override;

    void loadRegisteredKivs();
    void handleConnectionEvent(int kivID, bool connected, bool failed);
    void updateConnectedKivLayer(int kivID);
    void showDisconnectedKivLayer();
    void hideAllLayers();

    void renameCallback();
    void setKivName();
    void disconnectCallback();
    void powerOffCallback();
    void deleteCallback();
    void deleteOkCallback();
    void connectCallback();
    void goToKivConnectionScene();
    void returnToMainMenu();

    // Each of these callbacks carries the id of the sensor it is about, which need not be the one
    // in m_shownKivID.
    void onKivConnect(int kivID, KivResult result) override;
    void onKivDisconnect(int kivID, KivResult result) override;
    void onKivNameAvailable(int kivID, KivResult result) override;
    void onKivVersionAvailable(int kivID, KivResult result) override;
    void onKivBatteryLevelAvailable(int kivID, KivResult result) override;
    void onKivAnalyzerOutputAvailable(int kivID, KivResult result, const AnalyzerOutput* output) override;

    // The values double as indexes into m_layers, so LAYER_COUNT has to stay last: with Connected
    // at 0 and NoKiv at 3 it comes to 4, the size of the array.
    enum Layers { Connected, Disconnected, Connecting, NoKiv, LAYER_COUNT };
    // The caller must pass a real layer, as LAYER_COUNT would index one past the array. Gives null
    // for a slot that has not been filled.
    engine::Layer* getLayer(Layers layer) const { return m_layers[layer]; }
    int getShownKivID() const { return m_shownKivID; }
    KivSprite* getKivSprite() const { return m_kivSprite; }
    KivNamePopup* getNamePopup() const { return m_namePopup; }
    engine::Label* getBatteryLabel() const { return m_batteryLabel; }
    engine::Sprite* getBatteryBar() const { return m_batteryBar; }
    engine::Label* getVersionLabel() const { return m_versionLabel; }
    engine::Label* getTestLabel() const { return m_testLabel; }
    // The newest message popup, or null.
    ZindlePopup* getPopup() const { return m_popup; }

private:
    // Private, like init(), so that a scene comes from create() and is not put on the stack half
    // set up.
    DevicesScene() = default;
    bool init() override;
    void createLayers();
    void showPopup(const char* key, std::function<void()> ok, int order);

    // Stays at -1 until the id of a sensor is stored.
    int m_shownKivID = -1;
    // The plain pointers from here on start as null, and the class declares no destructor that
    // would delete what they point to.
    KivSprite* m_kivSprite = nullptr;
    engine::Node* m_holder = nullptr;
    KivNamePopup* m_namePopup = nullptr;
    engine::Label* m_testLabel = nullptr;
    // The empty braces set each slot to null, so a layer that is not built yet can be told apart.
    engine::Layer* m_layers[LAYER_COUNT] = {};
    engine::Label* m_batteryLabel = nullptr;
    engine::Sprite* m_batteryBar = nullptr;
    engine::Label* m_versionLabel = nullptr;
    engine::Label* m_disconnectedLabel = nullptr;
    ZindlePopup* m_popup = nullptr;
    float m_dividerY = 0.0f;
    bool m_leaving = false;
};
