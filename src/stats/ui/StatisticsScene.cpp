#include "stats/ui/StatisticsScene.h"

#include "localisation/LanguageManager.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/ScrollLayerThreePages.h"
#include "shell/ui/UISettings.h"
#include "shell/ui/UserIcon.h"
#include "storage/DBaseManager.h"
#include "storage/User.h"

#include "shell/ShellServices.h"
#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemSprite.h>

namespace {

// Pages lie above the background, white sheet and badge, which use the default z, and below the
// info button's menu.
constexpr int SCROLL_LAYER_Z = 2;
constexpr int TOP_BAR_MENU_Z = 11;
constexpr uint8_t SELECTED_OPACITY = 255;
constexpr uint8_t UNSELECTED_OPACITY = 164;


}  // namespace

// If the layer cannot be made, the caller still gets a scene, but an empty one.
engine::Scene* StatisticsScene::createScene() {
    auto* scene = engine::Scene::create();
    scene->setName("StatisticsScene");
    if (auto* layer = create()) scene->addChild(layer);
    return scene;
}

StatisticsScene* StatisticsScene::create() { return engine::create<StatisticsScene>(); }

bool StatisticsScene::init() {
    if (!SceneBase::init()) return false;
    setName("StatisticsSceneImpl");
    ShellServices::logSceneEvent("Statistics Scene");
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
    m_graphPosition = {m_visibleSize.width / 2, m_visibleSize.height / 2};

    auto* background = engine::Sprite::create("blurred-back.png");
    background->setPosition(m_visibleSize.width / 2, m_visibleSize.height / 2);
    addChild(background);
    // The bar comes first because its height decides how far up the white sheet may reach.
    const float barHeight = createTopBar();
    auto* white = engine::Sprite::create("white.png");
    white->setAnchorPoint({0, 0});
    white->setPosition(0, 0);
    const engine::Size whiteSize = white->getContentSize();
    // An image that reports no size would make the scale a division by zero.
    if (whiteSize.width > 0 && whiteSize.height > 0) {
        white->setScale(m_visibleSize.width / whiteSize.width, (m_visibleSize.height - barHeight) / whiteSize.height);
    }
    addChild(white);

    // Must precede loadScrollLayers: it sets m_graphColour, which the graphs take when they are
    // created.
    createUserBadge();
    loadScrollLayers(false);
    createTypeButtons();
    return true;
}

float StatisticsScene::createTopBar() {
    const float barHeight =
        AppUtils::createTopBarWithBackButton(text("APP_STATISTICS"), [this](engine::Ref*) { backCallback(); }, this);
    auto* info = engine::MenuItemSprite::create(engine::Sprite::create("info-icon.png"),
                                                engine::Sprite::create("info-icon-tapped.png"), nullptr,
                                                [this](engine::Ref*) { infoCallback(); });
    info->setName("info");
    // Leaves 30 units between the icon's right edge and the screen's, and centres it on the bar's
    // height.
    info->setPosition(m_visibleSize.width - (info->getContentSize().width / 2 + 30),
                      m_visibleSize.height - barHeight / 2);
    addChild(engine::Menu::create({info}), TOP_BAR_MENU_Z);
    return barHeight;
}

void StatisticsScene::createUserBadge() {
    const User user = AppUtils::getUser();
    m_graphColour = AppUtils::getScreenColorIconColor(user.color);
    auto* badge = engine::Layer::create();
    badge->setPosition(m_visibleSize.width / 2, m_visibleSize.height / 2 + 210);
    auto* icon = UserIcon::create(user.gender, user.color);
    icon->setColor(m_graphColour);
    icon->setScale(0.5f);
    badge->addChild(icon);
    auto* name = engine::Label::createWithTTF(user.firstName, UISettings::FontHNLt, 28);
    name->setColor(GraphObject::greyTextColour);
    name->setAnchorPoint({0.0f, 0.5f});
    name->setPosition(60, 0);
    name->setTag(USER_NAME_TAG);
    badge->addChild(name);
    addChild(badge);
}

// The order of the types fixes the places in m_typeButtons: scores 0, events 1, times 2.
// setGraphType uses the same numbers to highlight a button, so both must change together.
void StatisticsScene::createTypeButtons() {
    struct Type {
        const char* key;
        float dx;
        void (StatisticsScene::*handler)();
    };
    const Type types[3] = {{"APP_KIV_SCORES", -250, &StatisticsScene::scoresCallback},
                           {"APP_EVENTS", 0, &StatisticsScene::eventsCallback},
                           {"APP_TIMES", 250, &StatisticsScene::timesCallback}};
    for (size_t i = 0; i < 3; ++i) {
        auto* button = AppUtils::CreateSolidButton(text(types[i].key), 30, UISettings::COL_SOLID_BUTTON_GREY, 0);
        button->setPosition({m_visibleSize.width / 2 + types[i].dx, 0.1f * m_visibleSize.height});
        button->setName(types[i].key);
        // Copied out of the local table, which is gone by the time the button is clicked.
        auto handler = types[i].handler;
        button->addClickEventListener([this, handler](engine::Ref*) { (this->*handler)(); });
        addChild(button);
        m_typeButtons[i] = button;
    }
    // Marks scores as chosen at the start, which agrees with the graph as long as m_graphType
    // begins as ScoreGraph.
    m_typeButtons[0]->setOpacity(SELECTED_OPACITY);
    m_typeButtons[1]->setOpacity(UNSELECTED_OPACITY);
    m_typeButtons[2]->setOpacity(UNSELECTED_OPACITY);
}

void StatisticsScene::scoresCallback() { setGraphType(GraphObject::ScoreGraph); }
void StatisticsScene::eventsCallback() { setGraphType(GraphObject::EventsGraph); }
void StatisticsScene::timesCallback() { setGraphType(GraphObject::TimeGraph); }

// Keeps m_page, so the new type shows the same sessions. The buttons must exist by now, as their
// opacity is set without a check.
void StatisticsScene::setGraphType(GraphObject::GraphType type) {
    m_graphType = type;
    const size_t selected = type == GraphObject::ScoreGraph ? 0 : type == GraphObject::EventsGraph ? 1 : 2;
    for (size_t i = 0; i < m_typeButtons.size(); ++i) {
        m_typeButtons[i]->setOpacity(i == selected ? SELECTED_OPACITY : UNSELECTED_OPACITY);
    }
    loadScrollLayers(true);
}

void StatisticsScene::infoCallback() { engine::Director::getInstance()->replaceScene(Scenes::statsInfo()); }
void StatisticsScene::backCallback() { engine::Director::getInstance()->replaceScene(Scenes::mainMenu()); }

// Hands back a layer in any case, empty if the graph could not be made. The tag lets
// loadScrollLayers find the graph again to measure it.
engine::Node* StatisticsScene::graphLayer(const std::vector<SessionData>& sessions, bool single, int page, int total) {
    auto* layer = engine::Layer::create();
    if (auto* graph = GraphObject::create(m_graphType, sessions, m_graphColour, single, page, PAGE_SIZE, total)) {
        graph->setPosition(m_graphPosition);
        graph->setTag(GRAPH_TAG);
        // Pushed, so that "back" on the results comes back to this very scene and page.
        graph->setOpenSession([](const std::string& id, const SessionData& session) {
            engine::Director::getInstance()->pushScene(Scenes::sessionResults(id, true, &session));
        });
        layer->addChild(graph);
    }
    return layer;
}

// A placeholder asks the database for nothing and leaves prev and next untouched. Note the order:
// this method takes prev before next, the database call next before prev.
engine::Node* StatisticsScene::createScrollLayer(int& prev, int& next, bool placeholder, int page) {
    if (placeholder) return graphLayer({}, false, page, 0);
    int total = 0;
    const std::vector<SessionData> sessions =
        Medable::DBaseManager::getInstance()->getLastSessionsByPage(PAGE_SIZE, page, total, next, prev);
    return graphLayer(sessions, false, page, total);
}

// The container needs a node on both sides, so a missing neighbour becomes an empty layer. An
// existing one gets a graph without sessions, replaced by real data once the scroll has finished.
engine::Node* StatisticsScene::neighbour(bool exists) {
    if (!exists) return engine::Layer::create();
    int unusedPrev = -1, unusedNext = -1;
    return createScrollLayer(unusedPrev, unusedNext, true, 0);
}

void StatisticsScene::loadScrollLayers(bool reload) {
    int total = 0;
    // Also writes m_nextPage and m_prevPage, which the lines below read, so the query has to come
    // first.
    const std::vector<SessionData> sessions =
        Medable::DBaseManager::getInstance()->getLastSessionsByPage(PAGE_SIZE, m_page, total, m_nextPage, m_prevPage);
    const bool single = m_nextPage == -1 && m_prevPage == -1;
    engine::Node* centre = graphLayer(sessions, single, m_page, total);
    // Older sessions stand on the left, newer ones on the right.
    engine::Node* left = neighbour(m_nextPage != -1);
    engine::Node* right = neighbour(m_prevPage != -1);

    // The container is reused on a reload; it is built below on the first load, or if there is
    // none yet.
    if (reload && m_pages) {
        m_pages->loadNewData(left, centre, right);
        return;
    }
    // One holder layer for the container; reloads reuse it rather than piling up empty layers.
    auto* holder = engine::Layer::create();
    holder->setPosition(0, -30);
    addChild(holder, SCROLL_LAYER_Z);
    engine::Size touchArea = m_visibleSize;
    // Touches are taken over the graph's own size, or over the whole visible area when there is no
    // graph.
    if (engine::Node* graph = centre->getChildByTag(GRAPH_TAG)) touchArea = graph->getContentSize();
    m_pages = ScrollLayerThreePages::create(left, centre, right, touchArea);
    m_pages->setPosition(0, 0);
    m_pages->SetEventLister(this);
    holder->addChild(m_pages);
}

void StatisticsScene::onPageKey(int direction) {
    if (m_pages) m_pages->turn(direction);
}

// The right page holds newer sessions, so it leads to m_prevPage. On page 1 with neighbours 0 and
// 2, scrolling right makes 0 the current page and scrolling left makes it 2. Without a neighbour
// on that side nothing changes.
void StatisticsScene::OnScrollFinished(ScrollDirection direction) {
    // The page shown is the scene's page from now on, so a type change keeps it.
    const int page = direction == ScrollDirectionRightPage ? m_prevPage : m_nextPage;
    if (page < 0) return;
    m_page = page;
    // Overwrites both neighbour numbers by reference, which is why the target was copied to page
    // first. The side pages below must be chosen from the new numbers, so this cannot be moved
    // after them.
    engine::Node* centre = createScrollLayer(m_prevPage, m_nextPage, false, page);
    m_pages->loadNewData(neighbour(m_nextPage != -1), centre, neighbour(m_prevPage != -1));
}

engine::Scene* Scenes::statistics() { return StatisticsScene::createScene(); }
