// GraphObject: one graph of the statistics scene: the score, time or events of up to a page of
// sessions, with a callout per session that a tap on its point or column opens.
//
//   auto* graph = GraphObject::create(GraphObject::ScoreGraph, sessions, colour, single, page, 9, total);
//   graph->setPosition(w / 2, h / 2);
//   pageLayer->addChild(graph);
#pragma once

#include "core/SessionData.h"

#include <engine/base/Types.h>
#include <engine/scene/Sprite.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Node;
class MenuItem;
class Menu;
}  // namespace engine

class GraphObject : public engine::Sprite {
public:
    enum GraphType { EventsGraph = 0, TimeGraph = 1, ScoreGraph = 2 };

    static constexpr engine::Color3B stressColour{234, 70, 31};
    static constexpr engine::Color3B steadyColour{251, 176, 59};
    static constexpr engine::Color3B relaxColour{0, 197, 73};
    static constexpr engine::Color3B greyTextColour{144, 156, 178};
    static constexpr float CALLOUT_SECONDS = 0.2f;
    static constexpr float MENU_FADE_SECONDS = 0.25f;

    // What opens a session's results: its cloud id and a copy of its record, so a session that
    // never reached the cloud still opens as itself.
    using OpenSession = std::function<void(const std::string& sessionIdMed, const SessionData& session)>;

    // Sessions newest first, as the database pages them. Null when the graph cannot be made.
    static GraphObject* create(GraphType type, const std::vector<SessionData>& sessions,
                               const engine::Color3B& colour, bool single, int page, int pageSize, int total);

    void addChild(engine::Node* child, int localZOrder) override;
    using engine::Sprite::addChild;

    void setOpenSession(OpenSession open) { m_openSession = std::move(open); }

    // The column of a session's events, stress on top, then steady, relax at the bottom.
    static engine::Node* CreatePercentColumnSprites(int stress, int steady, int relax, bool selected);
    // The seven lines of a session's callout, in order (date, duration, score, type, stress,
    // steady, relax), as shown.
    static std::vector<std::string> calloutLines(const SessionData& session);
    // Where a callout opens from its point: over it, under it, or beside it to the right or left.
    enum class CalloutSide { Above, Below, Right, Left };
    struct CalloutPlacement {
        CalloutSide side;
        engine::Rect body;  // the callout's box, in the graph background's space
    };
    // Keeps a callout of `size` inside `area` (the graph, under its page label): over the point
    // when it fits, else under it, else beside it, leaning left from the point when `leftward`.
    static CalloutPlacement placeCallout(const engine::Vec2& point, const engine::Size& size,
                                         const engine::Rect& area, bool leftward);
    // "Session 3-11 of 20": the page's range counted from the oldest session.
    static std::pair<int, int> pageRange(int page, int pageSize, int total);

    void itemTapCallback(engine::Ref* sender);
    void calloutTapCallback(engine::Ref* sender);
    void openSessionDetails(int index);

    const std::vector<engine::MenuItem*>& getCallouts() const { return m_callouts; }
    GraphType getType() const { return m_type; }

protected:
    GraphObject() = default;
    bool init(GraphType type, const std::vector<SessionData>& sessions, const engine::Color3B& colour, bool single,
              int page, int pageSize, int total);

private:
    bool initEventsGraph(const std::vector<SessionData>& sessions, bool single, int page, int pageSize, int total);
    bool initTimeGraph(const std::vector<SessionData>& sessions, const engine::Color3B& colour, bool single,
                       int page, int pageSize, int total);
    bool initScoreGraph(const std::vector<SessionData>& sessions, const engine::Color3B& colour, bool single,
                        int page, int pageSize, int total);
    bool initLineGraph(const std::vector<SessionData>& sessions, const engine::Color3B& colour, bool single,
                       int page, int pageSize, int total);
    engine::Sprite* makeBackground();
    void addAxisLabel(engine::Node* background, const std::string& text, const engine::Vec2& position);
    void addHintAndPageLabel(engine::Node* background, bool single, float hintY, const std::string& pageText);
    engine::MenuItem* createCallout(const engine::Vec2& position, const SessionData& session, int index);
    // Opens every callout where it fits, once the page label shows where the graph ends.
    void placeCallouts(engine::Node* background);
    void showMenu(engine::Node* background, engine::Menu* menu, int z);

    GraphType m_type = ScoreGraph;
    std::vector<engine::MenuItem*> m_callouts;  // children of the menu; index = the session's tag
    std::vector<engine::Vec2> m_calloutPoints;   // the point or column top each callout tells about
    std::vector<SessionData> m_sessions;         // oldest first, each without its data points
    OpenSession m_openSession;
};
