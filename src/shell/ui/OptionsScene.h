// OptionsScene: music on or off, the session length, signing out, and the language.
//
//   engine::Director::getInstance()->replaceScene(OptionsScene::createScene());
#pragma once

#include "cloud/IMedableListener.h"
#include "shell/ui/SceneBase.h"

#include <engine/base/Ref.h>
#include <engine/base/Types.h>

#include <string>

class LanguagePicker;
namespace engine {
class Label;
class MenuItemLabel;
class MenuItemSprite;
class Scene;
class Sprite;
}  // namespace engine
namespace engine::ui {
class Button;
}
namespace Medable {
class BusyBox;
}

// Keys come in through SceneBase and cloud answers through IMedableListener. The object has to
// outlive its registration with the manager, which the destructor ends.
class OptionsScene : public SceneBase, public Medable::IMedableListener {
    ENGINE_CREATABLE;

public:
    // The length tags stand for levels 0, 1 and 2 in difficultyClickCallback; a tag it doesn't
    // know counts as short.
    static constexpr int TAG_SHORT = 12;
    static constexpr int TAG_MEDIUM = 13;
    static constexpr int TAG_LONG = 14;
    static constexpr int TAG_SIGN_OUT = 12;
    // Opacities out of 255 that mark the length buttons: one chosen, the others dimmed.
    static constexpr uint8_t DIMMED = 100;
    static constexpr uint8_t CHOSEN = 255;
    // Stacking from the bottom: menu 11, message box 15, busy box 100, popup 200, picker 500. A
    // message box would lie under an open busy box, so the busy box is closed first.
    static constexpr int MENU_Z = 11;
    static constexpr int POPUP_Z = 200;
    static constexpr int BUSY_Z = 100;
    static constexpr int BOX_Z = 15;
    static constexpr int PICKER_Z = 500;
    // The least room between the music switch and its "on" and "off" words.
    static constexpr float TOGGLE_LABEL_GAP = 12;
    static constexpr const char* TOGGLE_ON_FRAME = "toggle-inactive-left.png";
    static constexpr const char* TOGGLE_OFF_FRAME = "toggle-inactive-right.png";

    static engine::Scene* createScene();
    static OptionsScene* create();
    bool init() override;
    ~OptionsScene() override;

    engine::MenuItemSprite* createDifficultyButton(const engine::Vec2& position, int tag, const std::string& text);
    void difficultyClickCallback(engine::Ref* sender);
    void audioToggleCallback(engine::Ref* sender);
    void languageButtonCllback();
    void languageSelected();
    void gotoMainMenu();
    // Only asks; logout sends the request once the prompt is confirmed.
    void logoutCallback();
    void logout();
    void proceedOffline();
    void onMedableResponse(const MedableResponseObject& response) override;
    void onLogoutComplete(const MedableResponseObject& response);

    void onBackKey() override;

    // The index is the level, 0 to 2, and is not checked.
    engine::MenuItemSprite* getLengthButton(int index) const { return m_lengthButtons[index]; }
    engine::MenuItemSprite* getAudioToggle() const { return m_audioToggle; }
    engine::Label* getAccountLabel() const { return m_accountLabel; }
    LanguagePicker* getLanguagePicker() const { return m_picker; }
    Medable::BusyBox* getBusyBox() const { return m_busyBox; }
    bool isAudioOn() const { return m_audioOn; }
    // The frame the toggle shows now.
    std::string getToggleFrameName() const;

private:
    OptionsScene() = default;
    void showToggle();

    engine::MenuItemSprite* m_lengthButtons[3] = {nullptr, nullptr, nullptr};
    engine::MenuItemSprite* m_audioToggle = nullptr;
    engine::MenuItemLabel* m_onItem = nullptr;
    engine::MenuItemLabel* m_offItem = nullptr;
    engine::Sprite* m_toggleOn = nullptr;   // retained
    engine::Sprite* m_toggleOff = nullptr;  // retained
    engine::Label* m_accountLabel = nullptr;
    // Set only while a sign-out is awaiting its answer, null otherwise.
    Medable::BusyBox* m_busyBox = nullptr;
    LanguagePicker* m_picker = nullptr;
    // Mirrors the stored "AudioEnabled" setting; change both together, then call showToggle.
    bool m_audioOn = false;
    engine::Size m_visible;
};
