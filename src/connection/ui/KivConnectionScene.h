// KivConnectionScene: the wizard that sets up the player's sensor. It explains the first step,
// discovers sensors, connects one or all of them, lets the player pick theirs among several by
// holding it (the tile of the held sensor lights up), guides through pairing, and ends on a
// success screen. The connection manager does the sensor work; the wizard shows its screens.
//
//   director->replaceScene(KivConnectionScene::createScene(Scenes::mainMenu, Scenes::levelSelection,
//                                                          SavedKiv::storeKivID));
#pragma once

#include "connection/IKivManagerListener.h"
#include "connection/KivConnectionManager.h"
#include "connection/ui/IKivChooserListener.h"
#include "shell/ui/SceneFactories.h"

#include "shell/ui/SceneBase.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Label;
class Layer;
class Node;
class Scene;
class Sprite;
namespace ui {
class Button;
}
}  // namespace engine
class KivChooser;

class KivConnectionScene : public SceneBase, public IKivManagerListener, public IKivChooserListener {
    ENGINE_CREATABLE;

public:
    enum ButtonColour { Green = 0, Blue = 1, Red = 2 };
    // The screens, in the order they are made.
    enum Screen {
        Starting,
        Discovery,
        Connecting,
        ConnectionComplete,
        ConnectionFailed,
        MultipleKivsFound,
        SelectConnectedKiv,
        NoKivSelected,
        KivPairing,
        NoKivsFound,
        NoKivsRetryPairing,
        SCREEN_COUNT
    };

    static engine::Scene* createScene(Scenes::Factory previous, Scenes::Factory next, Scenes::KivChosen chosen);
    static KivConnectionScene* create(Scenes::Factory previous, Scenes::Factory next, Scenes::KivChosen chosen);
    ~KivConnectionScene() override;

    // While the wizard runs its connections also change the relaxation model's sensors.
    void onEnter() override;
    void onExit() override;

    // The manager's news, each showing one screen.
    void OnStartKivDiscoverey() override;
    void OnNoKivsRetry() override;
    void OnConnectToOneKiv() override;
    void OnConnectToMultipleKivs() override;
    void OnConnectionFailed() override;
    void OnRequiresPairing() override;
    void OnPairingFailed() override;
    void OnMultipleKivsConnected() override;
    void OnEndScreen() override;
    void OnStressTrendEvent(bool isActive, StressTrend trend, int kivID) override;

    // The buttons.
    void kivDiscovery();
    void retryConnection();
    void selectConnectedKiv();
    void noGetNextConnectedKiv();
    void yesConfirmKiv();
    void noKivsSelected();
    void searchAgain();
    void checkConnectionFails();
    void loadNextScene();
    void exitScene();

    void kivChooser_onNoKivSelected() override;
    void kivChooser_onKivSelected() override;

    // What the player sees, for tests and screenshots.
    static const char* screenName(Screen screen);
    Screen getShownScreen() const { return m_shown; }
    const std::vector<Screen>& getShownScreens() const { return m_history; }
    engine::Layer* getScreen(Screen screen) const { return m_screens[screen]; }
    engine::Label* getCounterLabel() const { return m_counterLabel; }
    KivChooser* getChooser() const { return m_chooser; }
    bool isSelecting() const { return m_selecting; }

private:
    KivConnectionScene(Scenes::Factory previous, Scenes::Factory next, Scenes::KivChosen chosen);
    bool init() override;

    void createScreens();
    void createStartingScreen();
    void createDiscoveryScreen();
    void createConnectingScreen();
    void createConnectionComplete();
    void createCouldNotConnectScreen();
    void createMultipleKivsFoundScreen();
    void createSelectConnectedKivScreen();
    void createNoKivSelectedScreen();
    void createKivPairingScreen();
    void createNoKivsFoundScreen();
    void createNoKivsRetryPairingScreen();

    void showScreen(Screen screen);
    void hideAllScreens();
    void newChooser();
    void updateCounterLabel();

    // Builders of the screens' pieces.
    engine::Layer* newScreen(Screen screen);
    engine::Label* createHeadingLabel(const std::string& text) const;
    engine::Label* createErrorLabel(const std::string& text) const;
    engine::Label* createTitleLabel(const std::string& text, const engine::Color3B& colour) const;
    engine::Label* createBodyLabel(const std::string& text) const;
    engine::ui::Button* createButton(const std::string& title) const;
    engine::ui::Button* createRoundedButton(const std::string& title, ButtonColour colour) const;
    static void equaliseButtonWidths(engine::ui::Button* a, engine::ui::Button* b);
    static float getLineSpacing(const engine::Node* node, float factor);
    static float getVerticalMidpoint(const engine::Node* upper, const engine::Node* lower);
    // Tinted, as every picture of the wizard: the sensor art is white, drawn for blue screens.
    static engine::Sprite* createAnimationSprite(const std::string& name, int frames, const engine::Vec2& anchor,
                                                 const engine::Vec2& position, float scale);
    static engine::Sprite* whiteArtOnPage(const char* frame);
    // A label hung below `above`, its top at the line spacing of the given factor.
    engine::Label* hangBelow(engine::Layer* screen, engine::Label* label, const engine::Node* above, float factor = 2.0f);
    engine::Label* addHeading(engine::Layer* screen, const char* key);
    engine::ui::Button* addMainButton(engine::Layer* screen, engine::ui::Button* button, void (KivConnectionScene::*action)());
    void addPicture(engine::Layer* screen, engine::Node* picture, const engine::Node* upper, const engine::Node* button);

    Scenes::Factory m_previous;
    Scenes::Factory m_next;
    std::unique_ptr<KivConnectionManager> m_manager;
    engine::Layer* m_screens[SCREEN_COUNT] = {};
    Screen m_shown = Starting;
    std::vector<Screen> m_history;
    KivChooser* m_chooser = nullptr;
    engine::Vec2 m_chooserPosition;
    bool m_selecting = false;
    engine::Label* m_counterLabel = nullptr;
    engine::Label* m_counterHeading = nullptr;
    engine::Size m_visible;
    engine::Vec2 m_headingPosition;
    bool m_leaving = false;
};
