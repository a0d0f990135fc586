// PauseMenu: the overlay that freezes a play session while the player has let go of the Kiv, the
// Kiv is lost, or it is reconnecting after the app came back; it offers menu, restart and music.
//
//   auto* pause = PauseMenu::create(this);          // closed and transparent
//   scene->addChild(pause, 400);
//   pause->openPause();                             // fades in over 0.7 s
//   if (pause->getStatus() != PauseMenu::Closed) return;   // cumulative relaxation stays frozen
#pragma once

#include <engine/base/Ref.h>
#include <engine/scene/Sprite.h>

class PauseMenuListener;

namespace engine {
class Label;
class Menu;
class MenuItemLabel;
class SpriteFrame;
}  // namespace engine

// Scales an image to cover exactly the screen, whatever the window's shape.
void coverScreen(engine::Sprite* sprite, const engine::Size& screen);

class PauseMenu : public engine::Sprite {
public:
    enum PauseStatus {
        Closed = 0,
        Closing = 1,
        Opening = 2,
        Open = 3,  // the pause or the disconnect screen
        Reconnecting = 5,
    };

    static constexpr float FADE_DURATION = 0.7f;

    // The listener is not owned and must outlive the menu. Null when the menu cannot be built.
    static PauseMenu* create(PauseMenuListener* listener);

    // Each open shows its screen and sets Opening at once; the status becomes Open (Reconnecting
    // for openResume) when the fade-in ends. close() sets Closing, then Closed when faded out.
    // A fade already running is left to finish, so the last fade to end sets the status.
    void openPause();
    void openDisconnect();
    void openResume();
    void close();

    PauseStatus getStatus() const { return m_status; }
    void setStatus(PauseStatus status) { m_status = status; }

    // The items' actions; each does nothing unless the menu is fully open.
    void closeMenu();
    void restartLevel();
    void toggleMusic();

    // Puts `icon` centred above the item's label and grows the item over it, so a tap on the
    // icon counts as a tap on the item.
    void arrangeButton(engine::MenuItemLabel* item, engine::Sprite* icon);
    void createPauseScreen();

protected:
    explicit PauseMenu(PauseMenuListener* listener) : m_listener(listener) {}
    ~PauseMenu() override;
    bool init() override;

private:
    engine::MenuItemLabel* createItem(const char* key, void (PauseMenu::*action)());
    void open(const char* messageKey, bool hand, bool menuItem, bool musicItem, bool restartItem,
              PauseStatus whenOpen);
    void fadeTo(uint8_t opacity, PauseStatus whenDone);
    bool isOpen() const { return m_status > Opening; }

    PauseMenuListener* m_listener;
    engine::Size m_visibleSize;
    float m_fadeDuration = FADE_DURATION;
    PauseStatus m_status = Closed;
    engine::Label* m_message = nullptr;
    engine::Node* m_content = nullptr;
    engine::Sprite* m_musicIcon = nullptr;
    engine::Sprite* m_handIcon = nullptr;
    engine::RefPtr<engine::SpriteFrame> m_musicOnFrame;
    engine::RefPtr<engine::SpriteFrame> m_musicOffFrame;
    engine::MenuItemLabel* m_menuItem = nullptr;
    engine::MenuItemLabel* m_musicItem = nullptr;
    engine::MenuItemLabel* m_restartItem = nullptr;
    engine::Menu* m_items = nullptr;
};
