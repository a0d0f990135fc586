/*
 * Shows the catalogue as a row of pages and lets the player download, delete or start the
 * landscape on the page shown. The scene works on m_levels, its own copies of LevelManager's items
 * in page order, so a changed installed flag shows only after fillZidederirurList and
 * updateLevelDesc have run. While m_downloading is set, the download manager's callbacks collect
 * byte counts, which update turns into speed and time left. Continue sets m_leaving, which makes
 * the page, download and delete handlers ignore input during the fade, and loadSessionScene then
 * picks the next scene.
 */
#include "content/ui/LevelSelectionScene.h"

#include "cloud/MedableManager.h"
#include "content/ZindleDownloadManager.h"
#include "content/ui/LevelSelectionScroll.h"
#include "core/KivInterface.h"
#include "localisation/LanguageManager.h"
#include "shell/ShellServices.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/SceneBase.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/UISettings.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/actions/ActionInstant.h>
#include <engine/actions/ActionInterval.h>
#include <engine/actions/Sequence.h>
#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/scene/Label.h>
#include <engine/scene/RichText.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Scene.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemSprite.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

constexpr int TOP_BAR_MENU_Z = 11;
constexpr int LOADING_OVERLAY_Z = 100;
constexpr float THUMBNAIL_SCALE = 1.3f;
constexpr float CONTINUE_RIGHT_MARGIN = 30;
constexpr float CONTINUE_TOUCH_GROWTH = 50;
// Seconds between showing the installing screen and starting the unpack, so that the screen gets
// drawn first.
constexpr float UNPACK_DELAY = 0.2f;
constexpr float CANCEL_CLEANUP_DELAY = 0.25f;
// The first text of the name label. It also gives the label its height, from which init places the
// description; updateLevelDesc then puts in the name of the page shown.
constexpr const char* BUILT_IN_NAME = "Vov Ozaz";


// Shown with all its ancestors: a hidden information screen takes no taps.
bool shownToTheRoot(const engine::Node* node) {
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

}  // namespace

engine::Scene* LevelSelectionScene::createScene() {
    auto* scene = engine::Scene::create();
    scene->setName("LevelSelectionScene");
    // If the layer cannot be created, the caller still gets a scene, only an empty one.
    if (auto* layer = create()) scene->addChild(layer);
    return scene;
}

LevelSelectionScene* LevelSelectionScene::create() { return engine::create<LevelSelectionScene>(); }

// The order matters: updateLevelDesc uses the Continue item, the pager, both labels and both
// menus, and the download callbacks use the two information screens, so all of these exist before
// updateLevelDesc runs or the scene subscribes.
bool LevelSelectionScene::init() {
    if (!SceneBase::init()) return false;
    setName("LevelSelectionSceneImpl");
    ShellServices::logSceneEvent("LevelSelection Scene");
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();

    auto* background = engine::Sprite::create("blurred-back.png");
    background->setPosition(visible.width / 2, visible.height / 2);
    addChild(background, 0);

    auto* overlay = engine::Sprite::create("blurred-back.png");
    overlay->setPosition(visible.width / 2, visible.height / 2);
    // Makes the loading text fade together with the picture, so the single FadeTo in
    // fadeIntoSessionScene brings in both.
    overlay->setCascadeOpacityEnabled(true);
    auto* loading = engine::Label::createWithTTF(text("APP_LOADING_DOTS"), UISettings::FontHNThn, 45);
    loading->setPosition(overlay->getContentSize().width / 2, overlay->getContentSize().height / 2);
    overlay->addChild(loading);
    overlay->setOpacity(0);
    overlay->setName("loadingOverlay");
    addChild(overlay, LOADING_OVERLAY_Z);
    m_loadingOverlay = overlay;

    createTopBar();

    m_pager = LevelSelectionScroll::create();
    m_pager->setDirection(engine::ui::ScrollView::Direction::HORIZONTAL);
    m_pager->setContentSize({0.95f * visible.width, 0.6f * visible.height});
    m_pager->setAnchorPoint({0.5f, 1.0f});
    m_pager->setPosition({0.5f * visible.width, 0.87f * visible.height});
    m_pager->setItemsMargin(0.23f * visible.width);
    // The kind of event is ignored: whatever the pager reports, pageViewEvent reads the current
    // page afresh.
    m_pager->addEventListener([this](engine::Ref*, engine::ui::PageView::EventType) { pageViewEvent(); });
    m_pager->setName("pager");
    addChild(m_pager);
    // Runs before the description label is made, because it also measures m_thumbnailWidth, which
    // sets that label's wrap width.
    loadLevelList();
    m_pager->fadeChildren(true);

    // The pager hangs from its top edge, so its position is its top. With a visible height of 1000
    // the top is at 870 and the pager is 600 high; 870 - 570 puts the name at 300, slightly above
    // the pager's true lower edge at 270.
    const float pagerBottom = m_pager->getPositionY() - 0.95f * m_pager->getContentSize().height;
    m_nameLabel = engine::Label::createWithTTF(BUILT_IN_NAME, UISettings::FontHNMed, 36);
    m_nameLabel->setAnchorPoint({0.5f, 1.0f});
    m_nameLabel->setPosition(visible.width / 2, pagerBottom);
    m_nameLabel->setName("levelName");
    addChild(m_nameLabel);

    // With a visible width of 2000 and thumbnails 400 wide, this is the larger of 600 and 800, so
    // 800. The second term keeps the text from wrapping too narrowly when no thumbnail has been
    // loaded and the measured width is small.
    const float wrap = std::max(1.5f * m_thumbnailWidth, 0.4f * visible.width);
    m_descriptionLabel = engine::Label::createWithTTF(text("APP_VOV_OZAZ_DESC"), UISettings::FontHNThn, 32,
                                                      engine::Size(wrap, 0), engine::TextHAlignment::CENTER);
    m_descriptionLabel->setAnchorPoint({0.5f, 1.0f});
    m_descriptionLabel->setPosition(visible.width / 2, pagerBottom - m_nameLabel->getContentSize().height);
    m_descriptionLabel->setName("levelDescription");
    addChild(m_descriptionLabel);

    const float buttonY = m_descriptionLabel->getPositionY() - 1.1f * m_descriptionLabel->getContentSize().height;
    // Both buttons get the same place, since updateLevelDesc never shows them together. Each menu
    // starts hidden, and the handler is a member function pointer copied into the item's callback,
    // so it stays valid after this helper is gone.
    const auto makeButtonMenu = [&](const char* key, void (LevelSelectionScene::*handler)(), const char* name) {
        auto* item = engine::MenuItemSprite::create(AppUtils::CreateButtonSprite(text(key), false, 30),
                                                    AppUtils::CreateButtonSprite(text(key), true, 30), nullptr,
                                                    [this, handler](engine::Ref*) { (this->*handler)(); });
        item->setAnchorPoint({0.5f, 1.0f});
        item->setPosition(visible.width / 2, buttonY);
        item->setName(name);
        auto* menu = engine::Menu::create({item});
        menu->setVisible(false);
        addChild(menu);
        return menu;
    };
    m_downloadMenu = makeButtonMenu("APP_DOWNLOAD", &LevelSelectionScene::downloadZidederirur, "download");
    m_deleteMenu = makeButtonMenu("APP_DELETE", &LevelSelectionScene::deleteZidederirur, "delete");

    updateLevelDesc();
    createDownloadingLayer();
    createUnzippingLayer();
    // Subscribed only now, when the widgets that the callbacks touch are in place. If no manager
    // exists yet, GetInstance creates it here and starts its catalogue request.
    m_downloads = ZindleDownloadManager::GetInstance()->subscribe(this);
    m_catalogue = LevelManager::getInstance()->subscribe(this);
    // Gives the sample ring and its counters defined values before scheduleUpdate starts the calls
    // to update.
    resetFileReads();
    scheduleUpdate();

    return true;
}

// Dropping both subscriptions stops the managers, which outlive the scene, from calling a scene
// that has left the stage.
void LevelSelectionScene::onExit() {
    SceneBase::onExit();
    m_downloads.reset();
    m_catalogue.reset();
}

void LevelSelectionScene::OnLevelListChanged() {
    // The page shown stays the same landscape when the new catalogue still has it.
    const LevelManager::Level* shown = currentLevel();
    // Copied as text, because shown points into m_levels and loadLevelList is about to clear that
    // list.
    const std::string id = shown ? shown->itemUniqueId : std::string();
    loadLevelList();
    // When the id is no longer in the catalogue nothing matches, and the view stays on page 0,
    // where loadLevelList put it.
    for (size_t i = 0; i < m_levels.size(); ++i) {
        if (m_levels[i].itemUniqueId == id) m_pager->setCurrentPageIndex(int(i));
    }
    m_pager->fadeChildren(true);
    if (!m_leaving) updateLevelDesc();
}

void LevelSelectionScene::createTopBar() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float barHeight = AppUtils::createTopBarWithBackButton(
        text("APP_SELECT_ZIDEDERIRUR"), [this](engine::Ref*) { if (!m_leaving) loadMainMenuScene(); }, this);

    // "Continue" then the arrow, on one line; the whole box is the touch area.
    auto* label = engine::Label::createWithTTF(text("APP_CONTINUE"), UISettings::FontHNLt, 30);
    auto* arrow = engine::Sprite::create("arrow-right-top-bar.png");
    auto* content = engine::Node::create();
    const float height = std::max(label->getContentSize().height, arrow->getContentSize().height);
    // With a label 120 wide and an arrow 20 wide the box is 140 wide; the label's centre falls at
    // 60 and the arrow's at 130, so the two touch without overlapping.
    content->setContentSize({label->getContentSize().width + arrow->getContentSize().width, height});
    label->setPosition(label->getContentSize().width / 2, height / 2);
    arrow->setPosition(label->getContentSize().width + arrow->getContentSize().width / 2, height / 2);
    content->addChild(label);
    content->addChild(arrow);
    m_continueItem = engine::MenuItemSprite::create(content, nullptr, nullptr,
                                                    [this](engine::Ref*) { fadeIntoSessionScene(); });
    m_continueItem->enlargeTouchArea(CONTINUE_TOUCH_GROWTH);
    m_continueItem->setAnchorPoint({1.0f, 0.5f});
    // The anchor is the middle of the right edge, so the box ends at the margin and is centred in
    // the bar whatever the width of the translated text.
    m_continueItem->setPosition(visible.width - CONTINUE_RIGHT_MARGIN, visible.height - barHeight / 2);
    m_continueItem->setName("continue");
    addChild(engine::Menu::create({m_continueItem}), TOP_BAR_MENU_Z);
}

// Copies the items, so the scene's list survives when LevelManager replaces its own. The price is
// that flags set there, such as downloaded, are seen only after this runs again.
void LevelSelectionScene::fillZidederirurList() {
    m_levels.clear();
    for (const LevelManager::Level* level : LevelManager::getInstance()->m_levels) {
        if (level) m_levels.push_back(*level);
    }
}

// Builds one page for each entry of m_levels in the same order; currentLevel and loadSessionScene
// rely on a page index also being an index into m_levels.
void LevelSelectionScene::loadLevelList() {
    fillZidederirurList();
    const std::string folder = engine::FileUtils::getInstance().getWritablePath() +
                               ZindleDownloadManager::ms_thumbnailsFolder + "/";
    m_pager->removeAllPages();
    for (const LevelManager::Level& level : m_levels) {
        auto* thumbnail = engine::ui::ImageView::create();
        const std::string path = folder + level.thumbnailname;
        // An item without a picture on disk still gets a page, only an empty one; leaving it out
        // would shift every later page against m_levels.
        if (!level.thumbnailname.empty() && engine::FileUtils::getInstance().isFileExist(path)) {
            thumbnail->loadTexture(path);
        }
        thumbnail->setScale(THUMBNAIL_SCALE);
        thumbnail->setCascadeOpacityEnabled(true);
        thumbnail->setName("thumbnail:" + level.itemUniqueId);
        // The content size does not include the scale, so it is multiplied in. The maximum only
        // grows, also across reloads.
        m_thumbnailWidth = std::max(m_thumbnailWidth, thumbnail->getContentSize().width * THUMBNAIL_SCALE);
        m_pager->addPage(thumbnail);
    }
    m_pager->setCurrentPageIndex(0);
}

// The result points into m_levels and is valid only until fillZidederirurList runs again, so
// callers that refill the list copy what they need first. It is null for an empty list or a page
// out of range.
const LevelManager::Level* LevelSelectionScene::currentLevel() const {
    const int page = m_pager->getCurrentPageIndex();
    // The negative case is tested first, because a negative index converted to size_t would become
    // a huge number.
    if (page < 0 || size_t(page) >= m_levels.size()) return nullptr;
    return &m_levels[size_t(page)];
}

// Brings the texts and the three buttons in line with the page shown. It has to run after each
// change of the page or of an installed flag.
void LevelSelectionScene::updateLevelDesc() {
    const LevelManager::Level* level = currentLevel();
    if (!level) {
        m_continueItem->setVisible(false);
        m_downloadMenu->setVisible(false);
        m_deleteMenu->setVisible(false);
        return;
    }
    m_nameLabel->setString(text(level->itemName));
    // Set before the button height is worked out, since that depends on how many lines this text
    // takes.
    m_descriptionLabel->setString(text(level->itemDescription));
    // The buttons sit under the description shown, however many lines it takes in this language.
    const float buttonY = m_descriptionLabel->getPositionY() - 1.1f * m_descriptionLabel->getContentSize().height;
    for (engine::Menu* menu : {m_downloadMenu, m_deleteMenu}) {
        for (engine::Node* item : menu->getChildren()) item->setPositionY(buttonY);
    }
    // An installed item can be continued. Download and delete exclude each other through the
    // downloaded flag, and an item that ships with the app offers neither.
    m_continueItem->setVisible(level->downloaded);
    m_downloadMenu->setVisible(!level->downloaded && !level->shipsinapp);
    m_deleteMenu->setVisible(level->downloaded && !level->shipsinapp);
}

void LevelSelectionScene::turnPage(int direction) {
    // Not behind a download or install screen, nor once the fade into the session has begun.
    if (m_leaving || infoScreenShown()) return;
    // Any negative direction goes back one page and anything else goes forward one. At either end
    // the target falls outside the pages and the call does nothing, so there is no wrapping round.
    const int target = m_pager->getCurrentPageIndex() + (direction < 0 ? -1 : 1);
    if (target < 0 || target >= int(m_pager->getPages().size())) return;
    // As a flick turns it: the page count moves at once, the view follows.
    m_pager->scrollToPage(target, LevelSelectionScroll::SCROLL_SECONDS);
    m_pager->fadeChildren(false);
}

// During the fade into the session the texts and buttons stay as they were when Continue was
// chosen.
void LevelSelectionScene::pageViewEvent() {
    if (m_leaving) return;
    // However the page turned (a flick, a drag, the arrow keys), the new one is the bright one.
    m_pager->fadeChildren(false);
    updateLevelDesc();
}

// Shared base of the downloading and installing screens: a hidden layer above the page with its
// own backdrop and a listener that swallows touches.
engine::Node* LevelSelectionScene::createInfoLayer() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    auto* layer = engine::Layer::create();
    layer->setVisible(false);
    auto* backdrop = engine::Sprite::create("blurred-back.png");
    backdrop->setPosition(visible.width / 2, visible.height / 2);
    layer->addChild(backdrop);
    // While shown, the screen takes every tap that its own buttons leave: nothing under it is reached.
    auto* swallow = engine::EventListenerTouchOneByOne::create();
    swallow->setSwallowTouches(true);
    // Returning true claims the touch. A hidden layer must return false, or it would block the
    // whole scene while nothing of it can be seen.
    swallow->onTouchBegan = [layer](engine::Touch*, engine::Event*) { return shownToTheRoot(layer); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(swallow, layer);
    addChild(layer, INFO_LAYER_Z);
    return layer;
}

void LevelSelectionScene::createDownloadingLayer() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    m_downloadingLayer = createInfoLayer();
    m_downloadingLayer->setName("downloadingLayer");

    auto* cancel = engine::MenuItemSprite::create(AppUtils::CreateButtonSprite(text("APP_CANCEL"), false, 30),
                                                  AppUtils::CreateButtonSprite(text("APP_CANCEL"), true, 30), nullptr,
                                                  [this](engine::Ref*) { cancelDownload(); });
    cancel->setPosition(visible.width / 2, visible.height / 2 - 150);
    cancel->setName("cancel");
    m_downloadingLayer->addChild(engine::Menu::create({cancel}));

    auto* wait = engine::Label::createWithTTF(text("APP_DOWNLOADING_WAIT"), UISettings::FontHNLt, 45,
                                              engine::Size(0.9f * visible.width, 0), engine::TextHAlignment::CENTER);
    wait->setPosition(visible.width / 2, visible.height / 2 + 180);
    m_downloadingLayer->addChild(wait);

    struct Row {
        const char* caption;
        float size;
        float dy;
        int tag;
    };
    // The tags are how downloadZidederirur, updateProgressLabels and resetProgressValues find the
    // value labels again, so each must stay unique within this layer and belong to a Label.
    const Row rows[3] = {{"APP_PROGRESS", 32, 50, PERCENT_TAG},
                         {"APP_SPEED", 28, 0, SPEED_TAG},
                         {"APP_REMAINING_TIME", 28, -50, TIME_LEFT_TAG}};
    for (const Row& row : rows) {
        auto* caption = engine::Label::createWithTTF(text(row.caption), UISettings::FontHNLt, row.size);
        caption->setAnchorPoint({1.0f, 0.5f});
        caption->setAlignment(engine::TextHAlignment::RIGHT);
        // Caption and value meet around the middle: at a visible width of 1000 the caption ends at
        // 485 and the value begins at 505, whatever the length of either text.
        caption->setPosition(0.485f * visible.width, visible.height / 2 + row.dy);
        m_downloadingLayer->addChild(caption);
        auto* value = engine::Label::createWithTTF(text("APP_CALCULATING"), UISettings::FontHNLt, row.size);
        value->setAnchorPoint({0.0f, 0.5f});
        value->setPosition(0.505f * visible.width, visible.height / 2 + row.dy);
        value->setTag(row.tag);
        m_downloadingLayer->addChild(value);
    }
}

// This screen has no cancel button, so the player cannot leave it; it goes when the pack is
// reported installed or failed.
void LevelSelectionScene::createUnzippingLayer() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    m_installingLayer = createInfoLayer();
    m_installingLayer->setName("installingLayer");
    auto* installing = engine::Label::createWithTTF(text("APP_INSTALLING_DOWNLOAD"), UISettings::FontHNThn, 45,
                                                    engine::Size(0.9f * visible.width, 0),
                                                    engine::TextHAlignment::CENTER);
    installing->setPosition(visible.width / 2, visible.height / 2);
    m_installingLayer->addChild(installing);
}

// Reads both layers without a null test, so it may be called only after init has created them.
bool LevelSelectionScene::infoScreenShown() const {
    return m_downloadingLayer->isVisible() || m_installingLayer->isVisible();
}

void LevelSelectionScene::hideDownloadingInfoScreens() {
    m_downloadingLayer->setVisible(false);
    m_installingLayer->setVisible(false);
}

void LevelSelectionScene::showPopup(const std::string& message) {
    if (auto* popup = ZindlePopup::create(message, nullptr, nullptr, nullptr, engine::TextHAlignment::CENTER)) {
        popup->setName("popup");
        addChild(popup, POPUP_Z);
    }
}

// ---- Download -----------------------------------------------------------------------------------

void LevelSelectionScene::downloadZidederirur() {
    const LevelManager::Level* level = currentLevel();
    if (!level || level->downloaded || level->shipsinapp || m_leaving) return;
    // Tested before any state changes, so a refusal offline leaves no progress screen and no flag
    // behind.
    if (Medable::MedableManager::GetInstance()->getIsOffline()) {
        showPopup(text("APP_CANT_DOWN_OFFLINE"));
        return;
    }
    // Set before the manager is asked, because the progress and error callbacks ignore what
    // arrives while it is false.
    m_downloading = true;
    // A fresh start: the last download's figures never show on this one.
    resetFileReads();
    m_lastPercent = 0;
    m_expectedTotal = 0;
    m_receivedTotal = 0;
    hideDownloadingInfoScreens();
    m_downloadingLayer->setVisible(true);
    for (int tag : {PERCENT_TAG, SPEED_TAG, TIME_LEFT_TAG}) {
        static_cast<engine::Label*>(m_downloadingLayer->getChildByTag(tag))->setString(text("APP_CALCULATING"));
    }
    // The manager also answers true when this same pack is already downloading; the screen then
    // simply follows the transfer under way.
    if (!ZindleDownloadManager::GetInstance()->DownloadZidederirur(*level)) {
        // Another pack is still on its way or being installed: one at a time.
        m_downloading = false;
        hideDownloadingInfoScreens();
        showPopup(text("APP_LEVEL_DOWNLOAD_ERROR"));
    }
}

void LevelSelectionScene::OnDownloadProgressChange(int percent, int bytesReceived, int totalBytesExpected,
                                                   int totalBytesReceived) {
    if (!m_downloading) {
        // A catalogue or thumbnail transfer: nothing of it belongs on the progress screen.
        resetProgressValues();
        return;
    }
    // Adds up the bytes between two samples; update takes the sum and starts again from 0. A
    // negative count is treated as none.
    m_bytesSinceSample += std::max(0, bytesReceived);
    m_lastPercent = std::clamp(percent, 0, 100);
    // The 64-bit totals of OnPackProgress win; these serve when a transfer reports only here.
    if (totalBytesExpected > 0) m_expectedTotal = std::max<std::int64_t>(m_expectedTotal, totalBytesExpected);
    // Takes the larger value, so a late or smaller report never moves the total backwards.
    m_receivedTotal = std::max<std::int64_t>(m_receivedTotal, totalBytesReceived);
}

// Supplies only the totals for the time left; the speed comes from the bytes counted in
// OnDownloadProgressChange.
void LevelSelectionScene::OnPackProgress(const std::string&, std::int64_t received, std::int64_t expected) {
    if (!m_downloading) return;
    // The server may not give a length, and expected is then -1; the last known total is kept.
    if (expected > 0) m_expectedTotal = expected;
    m_receivedTotal = received;
}

void LevelSelectionScene::update(float dt) {
    if (!m_downloading) return;
    m_sinceSample += dt;
    // Frames are gathered until a sample is due, so the labels change at the sampling rate and not
    // on every frame.
    if (m_sinceSample <= SAMPLE_SECONDS) return;
    m_sinceSample = 0;
    updateFileReads(m_bytesSinceSample);
    m_bytesSinceSample = 0;
    const auto bytesPerSecond = std::int64_t(getBPSFromFileReads());
    std::int64_t secondsLeft = 0;
    // With 30000000 bytes expected, 10000000 received and 1000000 a second, 20 seconds remain. A
    // speed of 0 skips the division and leaves 0, and the lower bound covers a total that is
    // unknown or already exceeded.
    if (bytesPerSecond > 0) secondsLeft = std::max<std::int64_t>(0, (m_expectedTotal - m_receivedTotal) / bytesPerSecond);
    updateProgressLabels(m_lastPercent, bytesPerSecond, secondsLeft);
}

void LevelSelectionScene::updateFileReads(std::int64_t bytes) {
    // The array is a ring: the new sample overwrites the oldest, and the index returns to 0 after
    // the last slot.
    m_samples[m_nextSample] = bytes;
    m_nextSample = (m_nextSample + 1) % SAMPLES;
}

float LevelSelectionScene::getBPSFromFileReads() const {
    // Twenty samples of a quarter second each: five seconds of transfer, summed in 64 bits.
    const std::int64_t sum = std::accumulate(m_samples.begin(), m_samples.end(), std::int64_t(0));
    // Slots not yet filled count as 0, so the figure climbs during the first five seconds: four
    // samples of 1000000 bytes give 4000000 / 5 = 800000 a second.
    return float(sum / 5);
}

std::string LevelSelectionScene::percentText(int percent) {
    char buffer[16];
    // The clamp keeps the text between "0%" and "100%", which also fits the buffer with room to
    // spare.
    std::snprintf(buffer, sizeof buffer, "%d%%", std::clamp(percent, 0, 100));
    return buffer;
}

std::string LevelSelectionScene::speedText(std::int64_t bytesPerSecond) {
    char buffer[32];
    // The factors are 1/1024 and 1/1048576: 512000 gives "500.00 kBps" and 2097152 gives "2.00
    // Mbps". Exactly 1000000 still uses the smaller unit and reads "976.56 kBps".
    if (bytesPerSecond <= 1000000) {
        std::snprintf(buffer, sizeof buffer, "%.2lf kBps", double(bytesPerSecond) * 0.0009765625);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.2lf Mbps", double(bytesPerSecond) * 9.5367431640625e-7);
    }
    return buffer;
}

std::string LevelSelectionScene::timeLeftText(std::int64_t secondsLeft) {
    secondsLeft = std::max<std::int64_t>(0, secondsLeft);
    // 3599 seconds still reads "59m 59s", while 3600 gives the fixed text, so the minutes never
    // need more than two digits. 125 seconds reads "02m 05s".
    if (secondsLeft / 60 >= 60) return text("APP_MORE_THAN_ONE_HOUR");
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02dm %02ds", int(secondsLeft / 60), int(secondsLeft % 60));
    return buffer;
}

void LevelSelectionScene::updateProgressLabels(int percent, std::int64_t bytesPerSecond, std::int64_t secondsLeft) {
    static_cast<engine::Label*>(m_downloadingLayer->getChildByTag(PERCENT_TAG))->setString(percentText(percent));
    static_cast<engine::Label*>(m_downloadingLayer->getChildByTag(SPEED_TAG))->setString(speedText(bytesPerSecond));
    static_cast<engine::Label*>(m_downloadingLayer->getChildByTag(TIME_LEFT_TAG))->setString(timeLeftText(secondsLeft));
}

// Clears only the speed measurement; the percentage and the byte totals are reset separately by
// the callers that need it.
void LevelSelectionScene::resetFileReads() {
    m_samples.fill(0);
    m_nextSample = 0;
    m_bytesSinceSample = 0;
    m_sinceSample = 0;
}

void LevelSelectionScene::resetProgressValues() {
    resetFileReads();
    m_lastPercent = 0;
    m_expectedTotal = 0;
    m_receivedTotal = 0;
    static_cast<engine::Label*>(m_downloadingLayer->getChildByTag(PERCENT_TAG))->setString("0%");
    static_cast<engine::Label*>(m_downloadingLayer->getChildByTag(SPEED_TAG))->setString("0.0kBps");
    static_cast<engine::Label*>(m_downloadingLayer->getChildByTag(TIME_LEFT_TAG))->setString("00m 00s");
}

void LevelSelectionScene::cancelDownload() {
    // The manager stops the transfer, forgets the pack and removes its files before the screen
    // goes away.
    ZindleDownloadManager::GetInstance()->cancelDownloadingLevel();
    resetProgressValues();
    m_downloading = false;
    hideDownloadingInfoScreens();
    // A second pass shortly afterwards removes an archive that turned up after the manager's own
    // cleanup. If a new pack has been started by then, its files are spared because it is the
    // current one.
    scheduleOnce([](float) { ZindleDownloadManager::GetInstance()->cleanupTempFiles(); }, CANCEL_CLEANUP_DELAY,
                 "cleanupAfterCancel");
}

void LevelSelectionScene::OnUncompressStart() {
    // m_downloading stays set through the installation; OnDownloadFinish or OnUncompressFailed
    // clears it.
    m_downloadingLayer->setVisible(false);
    m_installingLayer->setVisible(true);
    // The installing screen is drawn before the pack is unpacked.
    scheduleOnce([](float) { ZindleDownloadManager::GetInstance()->unCompressDownloadedLevel(); }, UNPACK_DELAY,
                 "unpack");
}

void LevelSelectionScene::OnDownloadFinish(const std::string&) {
    m_downloading = false;
    const int page = m_pager->getCurrentPageIndex();
    // The manager has already marked the pack installed, so fresh copies carry the new flag. The
    // pages themselves are left as they are, since only a flag has changed.
    fillZidederirurList();
    // The inner max keeps the upper limit at 0 for an empty list; std::clamp requires that the
    // upper limit is not below the lower one.
    m_pager->setCurrentPageIndex(std::clamp(page, 0, std::max(0, int(m_levels.size()) - 1)));
    updateLevelDesc();
    hideDownloadingInfoScreens();
}

void LevelSelectionScene::OnUncompressFailed(const std::string& id) {
    m_downloading = false;
    auto& files = engine::FileUtils::getInstance();
    // The id becomes part of the paths removed below, so one that is not a plain name deletes
    // nothing; the player is told of the failure either way.
    if (LevelManager::isSafeName(id)) {
        const std::string levels = files.getWritablePath() + ZindleDownloadManager::ms_levelsFolder + "/";
        files.removeFile(levels + id + ".zip");
        // Whatever was half unpacked goes too: the item is not installed, so nothing else would.
        files.removeDirectory(levels + id);
    }
    hideDownloadingInfoScreens();
    showPopup(text("APP_LEVEL_DOWNLOAD_ERROR"));
}

void LevelSelectionScene::OnDownloadError(const std::string& message) {
    // Only this scene's own download is answered: start-up transfers fail quietly.
    if (!m_downloading) return;
    // Cleared first, so that later progress reports no longer count towards this download.
    m_downloading = false;
    hideDownloadingInfoScreens();
    showPopup(message);
}

// ---- Delete -------------------------------------------------------------------------------------

void LevelSelectionScene::deleteZidederirur() {
    const LevelManager::Level* level = currentLevel();
    if (!level || !level->downloaded || level->shipsinapp || m_leaving) return;
    // The popup is built on first use and kept for later ones. If it cannot be created the pointer
    // stays null, and the next tap tries again.
    if (!m_deletePopup) {
        m_deletePopup = ZindlePopup::create(text("APP_DELETE_THIS_ZINDLE"), [this] { deleteOkCallback(); },
                                            [] {}, nullptr, engine::TextHAlignment::CENTER);
        if (!m_deletePopup) return;
        m_deletePopup->setName("deletePopup");
        addChild(m_deletePopup, DELETE_POPUP_Z);
    }
    m_deletePopup->show(true);
}

void LevelSelectionScene::deleteOkCallback() {
    // Looked up again when the player confirms, because the popup is shared by all pages and holds
    // no id; the conditions are tested again for the same reason.
    const LevelManager::Level* level = currentLevel();
    if (!level || !level->downloaded || level->shipsinapp) return;
    // Copied, since level points into m_levels, which is refilled below.
    const std::string id = level->itemUniqueId;
    // The id names a folder: checked again before anything is removed.
    if (!LevelManager::isSafeName(id)) return;
    auto& files = engine::FileUtils::getInstance();
    const std::string folder = files.getWritablePath() + ZindleDownloadManager::ms_levelsFolder + "/" + id;
    // If the folder cannot be removed, the item stays marked as installed and the page keeps its
    // buttons.
    if (!files.removeDirectory(folder)) return;
    // The flag changes in LevelManager first; fillZidederirurList then copies it, and
    // updateLevelDesc swaps the delete button for the download one.
    LevelManager::getInstance()->setLevelDownload(id, false);
    fillZidederirurList();
    updateLevelDesc();
}

// ---- Into the session ---------------------------------------------------------------------------

void LevelSelectionScene::fadeIntoSessionScene() {
    const LevelManager::Level* level = currentLevel();
    if (m_leaving || !level || !level->downloaded) return;
    // The choice is made now: a flick or a second tap during the fade changes nothing.
    m_leaving = true;
    // loadSessionScene uses this index after the fade instead of asking the pager again.
    m_pageAtContinue = m_pager->getCurrentPageIndex();
    m_continueItem->setEnabled(false);
    m_pager->setTouchEnabled(false);
    // The overlay goes from transparent to opaque, and only then does the sequence call
    // loadSessionScene, so the change of scene happens behind it.
    m_loadingOverlay->runAction(engine::Sequence::create(
        {engine::FadeTo::create(SESSION_FADE_SECONDS, 255), engine::CallFunc::create([this] { loadSessionScene(); })}));
}

void LevelSelectionScene::loadSessionScene() {
    const int kivID = Medable::MedableManager::GetInstance()->getKivID();
    // Starts as false, so the player is sent to the connection scene unless the call reports a
    // connection.
    bool connected = false;
    KivInterface::getInstance()->isKivConnected(kivID, connected);

    // Holds a function that builds a scene, not a scene, so the session is created only when it is
    // really entered.
    Scenes::Factory next = Scenes::session;
    // Page 0 starts the plain session and sets no level to load. Every other page names its level
    // first, because newLevelsSession is chosen for it.
    if (m_pageAtContinue != 0 && size_t(m_pageAtContinue) < m_levels.size()) {
        AppUtils::setLevelToLoad(m_levels[size_t(m_pageAtContinue)].itemUniqueId);
        next = Scenes::newLevelsSession;
    }
    auto* director = engine::Director::getInstance();
    if (connected) {
        director->replaceScene(next());
    } else {
        // Receives the main menu and the chosen session as factories, so neither scene is built at
        // this point.
        director->replaceScene(Scenes::connectToSavedKiv(Scenes::mainMenu, next, false));
    }
}

void LevelSelectionScene::loadMainMenuScene() { engine::Director::getInstance()->replaceScene(Scenes::mainMenu()); }

// Lets other scenes open this one through the Scenes functions without including its class.
engine::Scene* Scenes::levelSelection() { return LevelSelectionScene::createScene(); }
