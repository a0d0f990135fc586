/*
 * Builds the help screen: a row of four tabs above three scrollable texts, of which one is visible
 * at a time. init() places the tabs and then has loadHelp() build all three texts up front, so
 * that switching tabs only changes visibility and opacity. The first three tabs go through
 * showTab(), while the fourth leaves for the guide. No separate variable records the current tab:
 * scrollShownText() finds it by asking which layer is visible.
 */
#include "shell/ui/HelpScene.h"

#include "localisation/LanguageManager.h"
#include "localisation/LocalisedTextFiles.h"
#include "shell/ui/AppUtils.h"
#include "shell/ShellServices.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/UISettings.h"

#include <engine/base/AppInfo.h>
#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemLabel.h>
#include <engine/ui/ScrollView.h>

#include <algorithm>

namespace {

const char* const kSceneName = "HelpScene";


}  // namespace

engine::Scene* HelpScene::createScene() { return wrap(create(), kSceneName); }

HelpScene* HelpScene::create() { return engine::create<HelpScene>(); }

bool HelpScene::init() {
    if (!SceneBase::init()) return false;
    ShellServices::logSceneEvent("Help Scene");
    m_visible = engine::Director::getInstance()->getVisibleSize();
    const float w = m_visible.width;
    const float h = m_visible.height;

    auto* background = engine::Sprite::create("blurred-back.png");
    background->setPosition(w / 2, h / 2);
    addChild(background, 0);
    const float barHeight =
        AppUtils::createTopBarWithBackButton(text("APP_HELP"), [this](engine::Ref*) { backCallback(); }, this);

    // The row order matters: rows 0 to 2 are the indexes that howToCallback(), aboutCallback() and
    // pairingCallback() pass to showTab(), so reordering rows means changing those numbers too.
    struct Tab {
        const char* key;
        void (HelpScene::*handler)();
    };
    const Tab tabs[] = {{"APP_HOW_TO_PLAY", &HelpScene::howToCallback},
                        {"APP_MY_KIV", &HelpScene::aboutCallback},
                        {"APP_PAIRING", &HelpScene::pairingCallback},
                        {"APP_GUIDE", &HelpScene::quickStartCallback}};
    float labelsWidth = 0;
    for (int i = 0; i < 4; ++i) {
        // Copied out so that the lambda keeps the member pointer itself; the tabs array is gone
        // once init() returns.
        auto handler = tabs[i].handler;
        m_tabs[i] = engine::MenuItemLabel::create(
            engine::Label::createWithTTF(text(tabs[i].key), UISettings::FontHNMed, 34),
            [this, handler](engine::Ref*) { (this->*handler)(); });
        m_tabs[i]->setName(tabs[i].key);
        m_tabs[i]->setAnchorPoint({0.0f, 0.5f});
        m_tabs[i]->setOpacity(i == 0 ? TAB_CHOSEN : TAB_DIMMED);
        labelsWidth += m_tabs[i]->getContentSize().width;
    }
    const float margin = 0.05f * w;
    // Spreads the space left over across the three gaps between four tabs. With w = 1000 and four
    // labels of 150, margin is 50 and gap is (1000 - 100 - 600) / 3 = 100; the tabs start at 50,
    // 300, 550 and 800, and the last ends at 950, one margin from the edge.
    const float gap = (w - 2 * margin - labelsWidth) / 3;
    const float tabY = h - (barHeight + 60);
    float x = margin;
    for (auto* tab : m_tabs) {
        tab->setPosition(x, tabY);
        x += tab->getContentSize().width + gap;
    }
    addChild(engine::Menu::create({m_tabs[0], m_tabs[1], m_tabs[2], m_tabs[3]}), 11);

    // Has to come after m_visible is set, because every text size and position is derived from it.
    loadHelp();
    return true;
}

void HelpScene::loadHelp() {
    m_viewWidth = 0.8f * m_visible.width;
    const engine::Vec2 centre(m_visible.width / 2, m_visible.height / 2);
    auto* languages = LanguageManager::GetInstance();
    // Builds one text: a layer at the screen centre holding a filled scroll view. The view is
    // handed back through the pointer argument and the layer as the result, since showTab() needs
    // both.
    auto makeLayer = [&](float innerHeight, const char* fileKey, bool shown, engine::ui::ScrollView** view) {
        auto* layer = engine::Layer::create();
        layer->setPosition(centre);
        layer->setVisible(shown);
        *view = createScrollView(innerHeight);
        DisplayHelpText(innerHeight, *view, languages->getFilenameForKey(fileKey), m_viewWidth - 10);
        layer->addChild(*view);
        addChild(layer);
        return layer;
    };
    m_aboutLayer = makeLayer(ABOUT_HEIGHT, "APP_MY_KIV_FILE", false, &m_aboutView);
    // The one text visible at the start; it matches tab 0, which init() leaves at full opacity.
    m_howToLayer = makeLayer(HOW_TO_HEIGHT, "APP_HELP_FILE", true, &m_howToView);
    m_pairingLayer = makeLayer(PAIRING_HEIGHT, "APP_PAIRING_FILE", false, &m_pairingView);
}

engine::ui::ScrollView* HelpScene::createScrollView(float innerHeight) {
    auto* view = engine::ui::ScrollView::create();
    view->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
    view->setBounceEnabled(true);
    view->setContentSize({0.8f * m_visible.width, VIEW_HEIGHT});
    view->setInnerContainerSize({0.8f * m_visible.width, innerHeight});
    // Measured from the layer's origin at the screen centre: x goes back by half the view's width,
    // and y is -470 / 2 - 105 = -340, which leaves room above for the tabs.
    view->setPosition({-0.4f * m_visible.width, -VIEW_HEIGHT / 2 - VIEW_OFFSET});
    return view;
}

// Here top is the upper edge of the next paragraph and moves down as labels are added; y grows
// upwards, so it begins at the inner height. The container is not resized to the text, so the
// height constants must leave room for the longest translation.
void HelpScene::DisplayHelpText(float top, engine::Node* node, const std::string& fileName, float width) {
    const std::string content = engine::FileUtils::getInstance().getStringFromFile(fileName);
    for (std::string paragraph : readHelpParagraphs(content)) {
        AppUtils::FindAndReplace(paragraph, "<version>", engine::versionText());
        // Removes the marker and, in the same call, learns whether it was there, which selects the
        // alignment.
        const bool centred = AppUtils::FindAndReplace(paragraph, "<center>", "");

        auto* label = engine::Label::createWithTTF(paragraph, UISettings::FontHNThn, 28);
        // The wrap width must be set before the height is read, since wrapping decides how many
        // lines the label takes.
        label->setMaxLineWidth(width);
        label->setAlignment(centred ? engine::TextHAlignment::CENTER : engine::TextHAlignment::LEFT);
        const float height = label->getContentSize().height;
        if (centred) {
            label->setAnchorPoint({0.5f, 0.0f});
            label->setPosition(width / 2, top - height);
        } else {
            label->setAnchorPoint({0.0f, 0.0f});
            label->setPosition(0, top - height);
        }
        node->addChild(label);
        // The cast drops the fraction of each step: a label 84.6 high plus the gap of 20 moves top
        // down by 104, not 104.6.
        top -= static_cast<float>(static_cast<int>(height + PARAGRAPH_GAP));
    }
}

void HelpScene::hideAllLayers() {
    m_aboutLayer->setVisible(false);
    m_howToLayer->setVisible(false);
    m_pairingLayer->setVisible(false);
    for (auto* tab : m_tabs) tab->setOpacity(TAB_DIMMED);
}

// hideAllLayers() also dims every tab, so the chosen layer and tab are switched on after it.
// Jumping to the top means a text always opens at its beginning, even when its own tab is tapped
// again.
void HelpScene::showTab(int index, engine::Node* layer, engine::ui::ScrollView* view) {
    view->jumpToTop();
    hideAllLayers();
    layer->setVisible(true);
    m_tabs[index]->setOpacity(TAB_CHOSEN);
}

void HelpScene::howToCallback() { showTab(0, m_howToLayer, m_howToView); }

void HelpScene::aboutCallback() { showTab(1, m_aboutLayer, m_aboutView); }

void HelpScene::pairingCallback() { showTab(2, m_pairingLayer, m_pairingView); }

// Passing false opens the guide outside its first-run mode.
void HelpScene::quickStartCallback() { engine::Director::getInstance()->replaceScene(Scenes::guideInfo(false)); }

void HelpScene::backCallback() { engine::Director::getInstance()->replaceScene(Scenes::mainMenu()); }

void HelpScene::scrollShownText(float lines) {
    // Pairing is the fallback when neither of the other two layers is visible.
    engine::ui::ScrollView* view = m_howToLayer->isVisible()   ? m_howToView
                                   : m_aboutLayer->isVisible() ? m_aboutView
                                                               : m_pairingView;
    // The inner container's y runs from (view height - inner height) at the top to 0 at the end.
    const float lowest = view->getContentSize().height - view->getInnerContainerSize().height;
    engine::Vec2 position = view->getInnerContainerPosition();
    // For the how-to text lowest is 470 - 3000 = -2530, so one step down from the top gives -2470,
    // and a step from -30 stops at 0 instead of 30. The clamp needs lowest to be no greater than
    // 0, so each inner height must stay at least VIEW_HEIGHT.
    position.y = std::clamp(position.y + lines * SCROLL_STEP, lowest, 0.0f);
    // Ends a scroll still in motion first, so that it does not carry the text away from the
    // position set next.
    view->stopAutoScroll();
    view->setInnerContainerPosition(position);
}

engine::Scene* Scenes::help() { return HelpScene::createScene(); }
