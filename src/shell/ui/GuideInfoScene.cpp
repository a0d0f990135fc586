/*
 * Shows the quick start guide as pages to swipe through, built from a text file chosen by
 * language. init() measures the screen, makes the top buttons, has loadInfoGuide() fill the page
 * view, and then adds the skip popup and the menu. The first-run flag decides the way out: a first
 * run offers skip, which asks first, and continue on the last page, both ending in
 * skipOKCallback() and the sign-in scene; otherwise a back button returns to help. Page turns and
 * keys work from m_pageCount, which has to match the pages added.
 */
#include "shell/ui/GuideInfoScene.h"

#include "localisation/LanguageManager.h"
#include "localisation/LocalisedTextFiles.h"
#include "shell/ui/AppUtils.h"
#include "shell/ShellServices.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/UISettings.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Layout.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemSprite.h>

#include <algorithm>

namespace {

const char* const kSceneName = "GuideInfoScene";


// A label and an arrow on one line, the arrow on the side given.
engine::Node* arrowed(const std::string& caption, const char* arrowFrame, bool arrowFirst) {
    // Places both parts by their centres inside a box as wide as the two together and as high as
    // the taller. With a label of 100 by 40 and an arrow of 20 by 30 the box is 120 by 40; arrow
    // first puts the arrow at x 10 and the label at x 70, arrow last puts the label at 50 and the
    // arrow at 110, all at y 20.
    auto* label = engine::Label::createWithTTF(caption, UISettings::FontHNMed, 30);
    auto* arrow = engine::Sprite::create(arrowFrame);
    auto* content = engine::Node::create();
    const engine::Size labelSize = label->getContentSize();
    const engine::Size arrowSize = arrow->getContentSize();
    const float height = std::max(labelSize.height, arrowSize.height);
    content->setContentSize({labelSize.width + arrowSize.width, height});
    const float labelX = arrowFirst ? arrowSize.width : 0;
    const float arrowX = arrowFirst ? 0 : labelSize.width;
    label->setPosition(labelX + labelSize.width / 2, height / 2);
    arrow->setPosition(arrowX + arrowSize.width / 2, height / 2);
    content->addChild(label);
    content->addChild(arrow);
    return content;
}

}  // namespace

engine::Scene* GuideInfoScene::createScene(bool firstRun) { return wrap(create(firstRun), kSceneName); }

GuideInfoScene* GuideInfoScene::create(bool firstRun) {
    // The flag is given at construction because init() takes no arguments; it reads the value back
    // from m_firstRunArg.
    return engine::create<GuideInfoScene>(firstRun);
}

bool GuideInfoScene::init() {
    const bool firstRun = m_firstRunArg;
    if (!SceneBase::init()) return false;
    ShellServices::logSceneEvent("GuideInfo Scene");
    // Has to be zero before loadInfoGuide(), which adds one for each page.
    m_pageCount = 0;
    m_firstRun = firstRun;
    // Must be set before the buttons and pages are made: createTopRightItem() and loadInfoGuide()
    // both place things by it.
    m_visible = engine::Director::getInstance()->getVisibleSize();
    const float w = m_visible.width;
    const float h = m_visible.height;

    auto* background = engine::Sprite::create("blurred-back.png");
    background->setPosition(w / 2, h / 2);
    addChild(background);

    m_skip = createTopRightItem("APP_SKIP", [this](engine::Ref* sender) { skipCallback(sender); });
    m_skip->setName("skip");
    m_continue = createTopRightItem("APP_CONTINUE", [this](engine::Ref*) { skipOKCallback(); });
    m_continue->setName("continue");
    // Continue lies in the same corner as skip, so only one of them may show at a time;
    // checkAndSetButtons() swaps them.
    m_continue->setVisible(false);
    std::vector<engine::MenuItem*> items = {m_skip, m_continue};

    loadInfoGuide();

    // Confirming runs the same skipOKCallback() as the continue button, so both ways out leave the
    // same setting behind.
    m_skipPopup = ZindlePopup::create(text("APP_QUICK_START_SKIP"), [this] { skipOKCallback(); }, nullptr, nullptr,
                                      engine::TextHAlignment::CENTER);
    if (m_skipPopup) {
        m_skipPopup->setVisible(false);
        addChild(m_skipPopup, SKIP_POPUP_Z);
    }

    // Continue stays hidden here too, since pageViewEvent() changes the buttons only on a first
    // run.
    if (!m_firstRun) {
        m_skip->setVisible(false);
        m_back = engine::MenuItemSprite::create(arrowed(text("APP_BACK"), "arrow-left-top-bar.png", true), nullptr,
                                                nullptr, [this](engine::Ref*) { backCallback(); });
        m_back->setName("back");
        m_back->setAnchorPoint({0.0f, 0.5f});
        m_back->setPosition(30, h - 57);
        // Has to join the list before the menu is created from it below.
        items.push_back(m_back);
    }
    addChild(engine::Menu::create(items), TOP_MENU_Z);
    return true;
}

engine::MenuItem* GuideInfoScene::createTopRightItem(const std::string& key,
                                                     std::function<void(engine::Ref*)> callback) {
    auto* item = engine::MenuItemSprite::create(arrowed(text(key.c_str()), "arrow-right-top-bar.png", false), nullptr,
                                                nullptr, std::move(callback));
    // This sprite is never added to the scene; it is made only to measure the arrow. On a screen
    // 1000 wide with an arrow of 24, the item's right edge lands at 946.
    const float arrowWidth = engine::Sprite::create("arrow-right-top-bar.png")->getContentSize().width;
    item->enlargeTouchArea(50);
    item->setAnchorPoint({1.0f, 1.0f});
    item->setPosition(m_visible.width - (arrowWidth + 30), m_visible.height - 20);
    return item;
}

void GuideInfoScene::loadInfoGuide() {
    const float w = m_visible.width;
    const float h = m_visible.height;
    m_pageView = engine::ui::PageView::create();
    m_pageView->setName("guidePages");
    m_pageView->setContentSize(m_visible);
    m_pageView->setPosition(engine::Vec2::ZERO);
    m_pageView->setTouchEnabled(true);
    m_pageView->setIndicatorEnabled(true);
    // A quick flick turns a page however short, as in the level selection.
    m_pageView->setFlickSpeed(500);
    m_pageView->setIndicatorIndexNodesTexture("dot-active.png", engine::ui::Widget::TextureResType::PLIST);
    m_pageView->setIndicatorIndexNodesColor(engine::Color3B(128, 128, 128));
    m_pageView->setIndicatorSelectedIndexColor(engine::Color3B::WHITE);
    m_pageView->setIndicatorIndexNodesScale(0.53f);
    m_pageView->setIndicatorSpaceBetweenIndexNodes(13);
    m_pageView->addEventListener(
        [this](engine::Ref* sender, engine::ui::PageView::EventType type) { pageViewEvent(sender, type); });
    addChild(m_pageView);

    // The language manager supplies the file name, so each language can have its own guide text
    // and its own number of pages.
    const std::string content = engine::FileUtils::getInstance().getStringFromFile(
        LanguageManager::GetInstance()->getFilenameForKey("APP_QUICK_START_GUIDE_FILE"));
    for (const GuidePage& entry : readGuidePages(content)) {
        auto* page = engine::ui::Layout::create();
        page->setContentSize(m_visible);

        auto* image = engine::Sprite::create(entry.image);
        image->setAnchorPoint({2.5f, 0.5f});
        image->setPosition(w / 2, h / 2);
        // A wide picture would start off the left edge: it is moved right until it is whole.
        const float left = image->getBoundingBox().getMinX();
        if (left < 0) image->setPositionX(image->getPositionX() - left);
        page->addChild(image);

        auto* title = engine::Label::createWithTTF(entry.title, UISettings::FontHNMed, 34);
        title->setName("title");
        title->setMaxLineWidth(TITLE_WRAP_SHARE * w);
        title->setAnchorPoint({0.0f, 0.5f});
        title->setPosition(0.42f * w, 0.72f * h);
        page->addChild(title);

        auto* body = engine::Label::createWithTTF(entry.text, UISettings::FontHNLt, 28);
        body->setName("text");
        body->setMaxLineWidth(0.5f * w);
        body->setAnchorPoint({0.0f, 1.0f});
        // Hangs the text from its top edge under the title, however many lines the title wraps to,
        // so the title's width limit must be set first. A title 40 high centred at y 500 ends at
        // 480 and the text starts at 468; the gap is 0.3 of the title's height.
        body->setPosition(title->getPositionX(), title->getPositionY() - 0.8f * title->getContentSize().height);
        page->addChild(body);

        // Kept in step with addPage(): a page added without counting would make continue appear
        // too early and put the last page out of reach of the keys.
        ++m_pageCount;
        m_pageView->addPage(page);
    }
}

void GuideInfoScene::pageViewEvent(engine::Ref*, engine::ui::PageView::EventType eventType) {
    if (m_firstRun && eventType == engine::ui::PageView::EventType::TURNING) checkAndSetButtons();
}

void GuideInfoScene::checkAndSetButtons() {
    // Page indexes start at 0, so with four pages index 3 is the last. Turning back from it hides
    // continue and brings skip back.
    const bool last = m_pageView->getCurrentPageIndex() == m_pageCount - 1;
    m_continue->setVisible(last);
    m_skip->setVisible(!last);
}

void GuideInfoScene::skipCallback(engine::Ref*) {
    if (m_skipPopup) m_skipPopup->show(true);
}

void GuideInfoScene::skipOKCallback() {
    // Stored before the scene is replaced, and on both ways out of a first run.
    AppUtils::setInfoGuideEnabled(false);
    engine::Director::getInstance()->replaceScene(Scenes::signIn());
}

void GuideInfoScene::backCallback() { engine::Director::getInstance()->replaceScene(Scenes::help()); }

void GuideInfoScene::onBackKey() {
    // Ignored on a first run, which is left through skipOKCallback() so that the setting is
    // written.
    if (!m_firstRun) backCallback();
}

void GuideInfoScene::onPageKey(int direction) {
    const int target = m_pageView->getCurrentPageIndex() + direction;
    // The keys stop at the ends and do not wrap: with four pages, -1 from page 0 and 4 from page 3
    // are both dropped. An empty guide drops every target.
    if (target < 0 || target >= m_pageCount) return;
    m_pageView->scrollToPage(target);
}

// Defined beside the scene so that callers need only SceneFactories.h and not this class.
engine::Scene* Scenes::guideInfo(bool firstRun) { return GuideInfoScene::createScene(firstRun); }
