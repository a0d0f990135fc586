// ConnectToSavedKivScene: on the way into a session, reconnects the saved sensor. A second after
// it connects the next scene follows; a failure or a needed pairing has its own screen, from
// where the player tries again, sets up a sensor with the wizard, or leaves.
//
//   director->replaceScene(ConnectToSavedKivScene::createScene(Scenes::mainMenu, Scenes::levelSelection, false));
#pragma once

#include "core/IKivInterfaceListener.h"
#include "shell/ui/SceneFactories.h"

#include "shell/ui/SceneBase.h"

namespace engine {
class Layer;
class Scene;
}  // namespace engine

class ConnectToSavedKivScene : public SceneBase, public IKivInterfaceListener {
    ENGINE_CREATABLE;

public:
    // The flag is not used.
    static engine::Scene* createScene(Scenes::Factory previous, Scenes::Factory next, bool flag);
    static ConnectToSavedKivScene* create(Scenes::Factory previous, Scenes::Factory next);

    // The connect starts once the scene is on screen, never inside the replace that brings it.
    void onEnter() override;
    void onExit() override;

    void connectToKiv();
    void displayConnectingScreen();
    void displayConnectionFailed();
    void displayPairingNeeded();
    void goToNextScene();
    void exitScene();
    void goToKivConnectionScene();

    void onKivConnect(int kivID, KivResult result) override;
    void onKivDisconnect(int kivID, KivResult result) override;

    enum Screen { Connecting, ConnectionFailed, PairingNeeded };
    engine::Layer* getScreen(Screen screen) const { return m_screens[screen]; }

private:
    ConnectToSavedKivScene(Scenes::Factory previous, Scenes::Factory next);
    bool init() override;
    engine::Layer* createFailureLayer(const char* descriptionKey, bool pairing);
    void show(Screen screen);
    void leaveFor(engine::Scene* scene);

    Scenes::Factory m_previous;
    Scenes::Factory m_next;
    engine::Layer* m_screens[3] = {};
    int m_kivID = -1;
    bool m_leaving = false;
};
