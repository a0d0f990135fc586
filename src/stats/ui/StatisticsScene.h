// StatisticsScene: the player's past sessions, nine a page, as a score, time or events graph;
// swipes page through older and newer sessions, a tap opens a session's callout and from it the
// session's results.
//
//   director->replaceScene(Scenes::statistics());
#pragma once

#include "core/SessionData.h"
#include "shell/ui/ScrollLayerThreePagesListener.h"
#include "stats/ui/GraphObject.h"

#include "shell/ui/SceneBase.h"

#include <array>
#include <vector>

namespace engine {
class Scene;
namespace ui {
class Button;
}
}  // namespace engine
class ScrollLayerThreePages;

class StatisticsScene : public SceneBase, public ScrollLayerThreePagesListener {
    ENGINE_CREATABLE;

public:
    static constexpr int PAGE_SIZE = 9;
    static constexpr int GRAPH_TAG = 123;
    static constexpr int USER_NAME_TAG = 100;

    static engine::Scene* createScene();
    static StatisticsScene* create();

    void scoresCallback();
    void eventsCallback();
    void timesCallback();
    void infoCallback();
    void backCallback();

    void OnScrollFinished(ScrollDirection direction) override;

    int getPage() const { return m_page; }
    int getNextPage() const { return m_nextPage; }
    int getPrevPage() const { return m_prevPage; }
    GraphObject::GraphType getGraphType() const { return m_graphType; }
    ScrollLayerThreePages* getPages() const { return m_pages; }

protected:
    StatisticsScene() = default;
    bool init() override;
    // Left/PageUp: older sessions, Right/PageDown: newer, as the swipes turn them.
    void onPageKey(int direction) override;

private:
    float createTopBar();
    void createUserBadge();
    void createTypeButtons();
    void setGraphType(GraphObject::GraphType type);
    void loadScrollLayers(bool reload);
    // A layer holding one graph of the current type. A placeholder is an empty graph standing for
    // a neighbour page; otherwise the page is read and prev/next are updated from the database.
    engine::Node* createScrollLayer(int& prev, int& next, bool placeholder, int page);
    engine::Node* neighbour(bool exists);
    engine::Node* graphLayer(const std::vector<SessionData>& sessions, bool single, int page, int total);

    int m_page = 0;
    int m_nextPage = -1;
    int m_prevPage = -1;
    GraphObject::GraphType m_graphType = GraphObject::ScoreGraph;
    engine::Vec2 m_graphPosition;
    engine::Color3B m_graphColour;
    engine::Size m_visibleSize;
    ScrollLayerThreePages* m_pages = nullptr;
    std::array<engine::ui::Button*, 3> m_typeButtons{};  // score, events, time
};
