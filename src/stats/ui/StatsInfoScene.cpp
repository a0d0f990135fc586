/*
 * Builds three help texts and the tab buttons that switch between them. init makes the tabs and
 * then all three layers up front, each a dark pane behind a scroll view whose label is filled from
 * helpText. After that a tab callback only goes through showTab, which changes opacity and
 * visibility and builds nothing. One index from 0 to 2 ties together a tab, its layer and its
 * element of the JSON array, so their orders must stay the same. showTab dereferences both arrays,
 * so it can only run once init has filled them.
 */
#include "stats/ui/StatsInfoScene.h"
#include <engine/base/JsonText.h>

#include "localisation/LanguageManager.h"
#include "shell/ShellServices.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/UISettings.h"

#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Layer.h>
#include <engine/scene/LayerColor.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemSprite.h>
#include <engine/ui/ScrollView.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <rapidjson/error/en.h>

namespace {

// The layers are added after the menu with the default order, so the menu needs a higher one to
// stay above them.
constexpr int TABS_MENU_Z = 11;
constexpr uint8_t SHOWN_OPACITY = 255;
// An unselected tab is only dimmed; it stays on screen and can still be tapped.
constexpr uint8_t HIDDEN_OPACITY = 100;
constexpr float PANE_MARGIN = 20;
const engine::Color4B PANE_COLOUR(18, 42, 66, 165);


}  // namespace

engine::Scene* StatsInfoScene::createScene() {
    auto* scene = engine::Scene::create();
    scene->setName("StatsInfoScene");
    // When create gives null the scene is still returned, just without content.
    if (auto* layer = create()) scene->addChild(layer);
    return scene;
}

StatsInfoScene* StatsInfoScene::create() { return engine::create<StatsInfoScene>(); }

bool StatsInfoScene::init() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    if (!SceneBase::initWithColor(engine::Color4B(255, 255, 255, 255))) return false;
    setName("StatsInfoSceneImpl");
    ShellServices::logSceneEvent("StatsInfo Scene");
    auto* background = engine::Sprite::create("blurred-back.png");
    background->setPosition(visible.width / 2, visible.height / 2);
    addChild(background);
    m_barHeight = AppUtils::createTopBarWithBackButton(text("APP_STATS_INFORMATION"),
                                                       [this](engine::Ref*) { backCallback(); }, this);

    // A row's place in the table becomes its index in m_tabs, so it must match the number its
    // handler passes to showTab. dx is the offset from the middle of the screen.
    struct Tab {
        const char* key;
        float dx;
        void (StatsInfoScene::*handler)();
    };
    const Tab tabs[3] = {{"APP_EVENTS", -250, &StatsInfoScene::longestRelaxCallback},
                         {"APP_KIV_SCORE", 0, &StatsInfoScene::stressScoreCallback},
                         {"APP_TIME", 250, &StatsInfoScene::timeCallback}};
    auto* menu = engine::Menu::create();
    for (size_t i = 0; i < 3; ++i) {
        // Copied to a local so that the lambda holds the member pointer by value; the table itself
        // is gone once init returns.
        auto handler = tabs[i].handler;
        auto* item = engine::MenuItemSprite::create(AppUtils::CreateButtonSprite(text(tabs[i].key), false, 28),
                                                    AppUtils::CreateButtonSprite(text(tabs[i].key), true, 28), nullptr,
                                                    [this, handler](engine::Ref*) { (this->*handler)(); });
        item->setName(tabs[i].key);
        // Measured down from the top bar, so m_barHeight has to be set before this loop.
        item->setPosition(visible.width / 2 + tabs[i].dx, visible.height - (m_barHeight + 60));
        // Tab 0 starts lit to match loadScrollViews, which leaves only layer 0 visible.
        item->setOpacity(i == 0 ? SHOWN_OPACITY : HIDDEN_OPACITY);
        menu->addChild(item);
        m_tabs[i] = item;
    }
    addChild(menu, TABS_MENU_Z);
    loadScrollViews();
    return true;
}

void StatsInfoScene::loadScrollViews() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float width = 0.85f * visible.width;
    for (int i = 0; i < 3; ++i) {
        auto* layer = engine::Layer::create();
        // The layer's origin is the middle of the screen, so -0.425 of the width below centres a
        // view 0.85 wide: at a width of 1000 it runs from -425 to 425.
        layer->setPosition(visible.width / 2, visible.height / 2);
        auto* view = createScrollView(INNER_HEIGHT);
        view->setPosition({-0.425f * visible.width, -340});
        // Must come before the pane is sized, since the label it adds is looked up by name and
        // measured below.
        DisplayHelpText(INNER_HEIGHT, view, i, width);
        // White text reads poorly straight on the sky: a dark pane under the text keeps it clear,
        // as tall as the text or the view, whichever is shorter.
        float shown = VIEW_HEIGHT;
        if (engine::Node* text = view->getInnerContainer()->getChildByName("helpText")) {
            shown = std::min(VIEW_HEIGHT, text->getContentSize().height);
            // A text that fits has nothing further down: no bar hanging below its pane.
            if (text->getContentSize().height <= VIEW_HEIGHT) view->setScrollBarEnabled(false);
        }
        auto* pane = engine::LayerColor::create(PANE_COLOUR, width + 2 * PANE_MARGIN, shown + 2 * PANE_MARGIN);
        // Hangs the pane from the view's top edge, where the text starts. For a text 200 high,
        // shown is 200 and the pane 240 high, from -90 to 150, which is 20 above the view's top at
        // 130.
        pane->setPosition(-0.425f * visible.width - PANE_MARGIN, -340 + VIEW_HEIGHT - shown - PANE_MARGIN);
        pane->setName("textPane");
        // Added before the view so that it is drawn behind the text.
        layer->addChild(pane);
        layer->addChild(view);
        layer->setVisible(i == 0);
        layer->setName("infoLayer" + std::to_string(i));
        addChild(layer);
        m_layers[size_t(i)] = layer;
    }
}

engine::ui::ScrollView* StatsInfoScene::createScrollView(float innerHeight) {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    auto* view = engine::ui::ScrollView::create();
    view->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
    view->setBounceEnabled(true);
    view->setContentSize({0.85f * visible.width, VIEW_HEIGHT});
    view->setInnerContainerSize({0.85f * visible.width, innerHeight});
    return view;
}

std::string StatsInfoScene::helpText(int index) {
    const std::string path = LanguageManager::GetInstance()->getFilenameForKey("APP_STATS_INFO");
    const std::string content = engine::FileUtils::getInstance().getStringFromFile(path);
    rapidjson::Document document;
    // Each level's type is tested before it is read, because rapidjson asserts on access to a
    // value of the wrong type.
    if (!parseJsonText(content, &document) || !document.IsObject()) return {};
    const auto strings = document.FindMember("strings");
    if (strings == document.MemberEnd() || !strings->value.IsArray()) return {};
    const auto& array = strings->value;
    // Element 0 must be an object for any of the texts to be read, as the file has always been read.
    if (array.Empty() || !array[0].IsObject()) return {};
    if (index < 0 || rapidjson::SizeType(index) >= array.Size() || !array[rapidjson::SizeType(index)].IsObject()) return {};
    const auto& element = array[rapidjson::SizeType(index)];
    const auto found = element.FindMember("string");
    if (found == element.MemberEnd() || !found->value.IsString()) return {};
    // Passing the length keeps the whole text even if it holds a null character.
    return {found->value.GetString(), found->value.GetStringLength()};
}

void StatsInfoScene::DisplayHelpText(float top, engine::Node* node, int index, float width) {
    // The fixed width wraps the text and the height of 0 lets the label grow with it, so its
    // content height is the real text height.
    auto* label = engine::Label::createWithTTF(helpText(index), UISettings::FontHNLt, 28,
                                               engine::Size(width, 0), engine::TextHAlignment::LEFT);
    label->setColor(engine::Color3B::WHITE);
    label->setAnchorPoint({0, 0});
    // Anchored at its bottom left, the label is lowered by its own height to put its top at the
    // given height: with top 700 and a text 300 high, y is 400.
    label->setPosition(0, top - label->getContentSize().height);
    label->setName("helpText");
    node->addChild(label);
}

// Resets all three before selecting one, so it need not know which tab was shown and choosing the
// current tab again changes nothing. index must be 0 to 2.
void StatsInfoScene::showTab(int index) {
    for (size_t i = 0; i < 3; ++i) {
        m_tabs[i]->setOpacity(HIDDEN_OPACITY);
        m_layers[i]->setVisible(false);
    }
    m_tabs[size_t(index)]->setOpacity(SHOWN_OPACITY);
    m_layers[size_t(index)]->setVisible(true);
}

void StatsInfoScene::longestRelaxCallback() { showTab(0); }
void StatsInfoScene::stressScoreCallback() { showTab(1); }
void StatsInfoScene::timeCallback() { showTab(2); }
void StatsInfoScene::backCallback() { engine::Director::getInstance()->replaceScene(Scenes::statistics()); }

engine::Scene* Scenes::statsInfo() { return StatsInfoScene::createScene(); }
