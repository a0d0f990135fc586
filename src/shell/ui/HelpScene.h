// HelpScene: three localised help texts in tabs (how to play, MyKiv, pairing) and the way to the
// quick-start guide.
//
//   engine::Director::getInstance()->replaceScene(HelpScene::createScene());
#pragma once

#include "shell/ui/SceneBase.h"

#include <engine/base/Types.h>

#include <string>

namespace engine {
class MenuItemLabel;
class Scene;
}  // namespace engine
namespace engine::ui {
class ScrollView;
}

class HelpScene : public SceneBase {
    ENGINE_CREATABLE;

public:
    static constexpr float VIEW_HEIGHT = 470;
    static constexpr float VIEW_OFFSET = 105;
    static constexpr float HOW_TO_HEIGHT = 3000;
    static constexpr float ABOUT_HEIGHT = 1700;
    static constexpr float PAIRING_HEIGHT = 1000;
    static constexpr float PARAGRAPH_GAP = 20;
    static constexpr uint8_t TAB_DIMMED = 100;
    static constexpr uint8_t TAB_CHOSEN = 255;
    // How far one wheel notch or arrow key moves a help text.
    static constexpr float SCROLL_STEP = 60;

    static engine::Scene* createScene();
    static HelpScene* create();
    bool init() override;

    void loadHelp();
    engine::ui::ScrollView* createScrollView(float innerHeight);
    // Lays the paragraphs of the help-text file out from `top` downwards in `node`, each wrapped to
    // `width`. A missing or unreadable file shows nothing.
    static void DisplayHelpText(float top, engine::Node* node, const std::string& fileName, float width);
    void hideAllLayers();
    void howToCallback();
    void aboutCallback();
    void pairingCallback();
    void quickStartCallback();
    void backCallback();

    void onBackKey() override { backCallback(); }
    void onScrollKey(int direction) override { scrollShownText(static_cast<float>(direction)); }
    // Scrolls the shown text by `lines` steps (positive: further down the text).
    void scrollShownText(float lines);

    engine::Node* getHowToLayer() const { return m_howToLayer; }
    engine::Node* getAboutLayer() const { return m_aboutLayer; }
    engine::Node* getPairingLayer() const { return m_pairingLayer; }
    engine::ui::ScrollView* getHowToView() const { return m_howToView; }
    engine::ui::ScrollView* getAboutView() const { return m_aboutView; }
    engine::ui::ScrollView* getPairingView() const { return m_pairingView; }
    engine::MenuItemLabel* getTab(int index) const { return m_tabs[index]; }

private:
    HelpScene() = default;
    void showTab(int index, engine::Node* layer, engine::ui::ScrollView* view);

    engine::Node* m_aboutLayer = nullptr;
    engine::Node* m_howToLayer = nullptr;
    engine::Node* m_pairingLayer = nullptr;
    engine::MenuItemLabel* m_tabs[4] = {nullptr, nullptr, nullptr, nullptr};
    engine::ui::ScrollView* m_aboutView = nullptr;
    engine::ui::ScrollView* m_howToView = nullptr;
    engine::ui::ScrollView* m_pairingView = nullptr;
    engine::Size m_visible;
    float m_viewWidth = 0;
};
