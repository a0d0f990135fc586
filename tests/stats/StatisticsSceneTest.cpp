/*
 * Fills a database with known sessions, opens the statistics on a test stage and checks what the
 * player would read there: page labels, points, callouts, axis labels and translated texts. A test
 * that needs rows adds them before open(), then gets the centre page's graph from graphOf() and
 * finds its parts by name. The first page shown holds the newest nine sessions, while the points
 * on a page run from the oldest on the left. Tests in several languages rebuild the language
 * manager before the scene is made. The drawn fixture runs over an off-screen view, for pictures
 * and pixel checks.
 */
#include "support/Contrast.h"
#include "support/GameStage.h"
#include "support/LayoutCheck.h"

#include "shell/ui/ScrollLayerThreePages.h"
#include "stats/ui/GraphObject.h"
#include "stats/ui/StatisticsScene.h"
#include "stats/ui/StatsInfoScene.h"
#include "storage/DBaseManager.h"
#include "storage/KivSession.h"

#include <engine/app/Director.h>
#include <engine/app/SdlView.h>
#include <engine/scene/Label.h>
#include <engine/ui/MenuItem.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The statistics scenes over a database the test fills, in a fixed time zone so dates are known.
class StatisticsSceneTest : public GameStage {
protected:
    void SetUp() override {
        // The zone is set and read in before the stage starts, so dates made from here on are in
        // UTC whatever the machine uses.
        setenv("TZ", "UTC", 1);
        tzset();
        GameStage::SetUp();
        db = Medable::DBaseManager::getInstance();
        // The manager is a shared instance and may still have a database open, so that one is
        // closed before the test's own is created.
        db->closeEncryptedDB();
        ASSERT_TRUE(db->createEncryptedDB("statistics password"));
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the database first, then the stage, and the time zone last, so
        // the machine's own zone applies again.
        db->closeEncryptedDB();
        GameStage::TearDown();
        unsetenv("TZ");
        tzset();
    }

    // Sessions one day apart, the oldest first; session i lasts 60 + i seconds.
    void addSessions(int count, int firstStart = 1'600'000'000) {
        // Session 0 lasts 60 s with 5 relax, 1 stress and 2 steady events; session 3 lasts 63 s
        // with 8, 1 and 2. The differing remainders keep neighbouring sessions from looking alike.
        // Durations are stored in milliseconds and start times in seconds.
        for (int i = 0; i < count; ++i) {
            Medable::KivSession session;
            session.id = "session-" + std::to_string(i);
            session.startTime = firstStart + i * 86400;
            session.duration = (60 + i) * 1000;
            session.numRelaxEvents = 5 + i % 4;
            session.numStressEvents = 1 + i % 3;
            session.numSteadyEvents = 2;
            session.score = 500;
            // A failed ASSERT leaves only this helper; the calling test goes on with the rows
            // added so far.
            ASSERT_TRUE(db->addNewMedSession(session));
        }
    }

    // Each call makes a new scene and runs it in place of the last, so pointers taken from an
    // earlier one must not be used afterwards. The short step lets it settle. The result is null
    // when the named node is missing or of another type.
    StatisticsScene* open() {
        stage->run(StatisticsScene::createScene());
        stage->step(0.3f);
        return dynamic_cast<StatisticsScene*>(stage->findByName("StatisticsSceneImpl"));
    }
    // Null stands for a missing page as well as for a page without a graph, so a test can check
    // for "nothing here" without looking at the page first.
    static GraphObject* graphOf(engine::Node* page) {
        return page ? dynamic_cast<GraphObject*>(page->getChildByTag(StatisticsScene::GRAPH_TAG)) : nullptr;
    }
    // Walks the tree with its own stack, a node before its children and the last child first. A
    // node with the right name that is not a label is passed over, but its children are still
    // searched. Failures come back as text in angle brackets, so a failed comparison prints the
    // reason.
    static std::string labelText(engine::Node* graph, const std::string& name) {
        if (!graph) return "<no graph>";
        std::vector<engine::Node*> stack{graph};
        while (!stack.empty()) {
            engine::Node* node = stack.back();
            stack.pop_back();
            if (node->getName() == name) {
                if (auto* label = dynamic_cast<engine::Label*>(node)) return label->getString();
            }
            for (engine::Node* child : node->getChildren()) stack.push_back(child);
        }
        return "<none>";
    }
    // The finger moves against the page wanted: 350 units to the right for the older page, 350 to
    // the left for the newer one.
    void swipeTo(ScrollDirection direction) {
        const float y = 384;
        // Dragging right brings the left page (older sessions) into view.
        if (direction == ScrollDirectionLeftPage) {
            stage->drag({300, y}, {650, y});
        } else {
            stage->drag({700, y}, {350, y});
        }
        // Time for the scroll to come to rest and the new centre page to be in place before a test
        // reads it.
        stage->step(0.5f);
    }

    // The shared instance, borrowed and not owned; it is set in SetUp.
    Medable::DBaseManager* db = nullptr;
};

TEST_F(StatisticsSceneTest, PagesCountFromTheOldestSessionAndNeighboursStandForOlderAndNewer) {
    struct Case {
        const char* why;
        int sessions;
        std::string label;
        std::string hintKey;
        bool olderNeighbour;
        int points;
    };
    // Sessions are numbered from the oldest, but the first page shows the newest nine. With ten
    // sessions it therefore shows 10 - 9 + 1 = 2 to 10, and with twenty 20 - 9 + 1 = 12 to 20.
    // Nine is the boundary: it fills the page and leaves no older neighbour.
    const std::vector<Case> cases = {
        {"no sessions: the no-sessions text", 0, "APP_NO_SESSION_FOR_USER", "APP_TAP_SESSION_FOR_DETAILS", false, 0},
        {"one session", 1, "Session 1-1 of 1", "APP_TAP_SESSION_FOR_DETAILS", false, 1},
        {"nine fill a single page", 9, "Session 1-9 of 9", "APP_TAP_SESSION_FOR_DETAILS", false, 9},
        {"ten leave one older session", 10, "Session 2-10 of 10", "APP_SWIPE_MORE_SESSION_TAP_DETAILS", true, 9},
        {"twenty", 20, "Session 12-20 of 20", "APP_SWIPE_MORE_SESSION_TAP_DETAILS", true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The cases share one database, so each clears the rows of the one before and adds its own
        // before the scene opens.
        db->clearSessionTable();
        addSessions(c.sessions);
        StatisticsScene* statistics = open();
        ASSERT_NE(statistics, nullptr);
        ScrollLayerThreePages* pages = statistics->getPages();
        GraphObject* centre = graphOf(pages->getCenterPage());
        ASSERT_NE(centre, nullptr);
        // Cutting 7 characters drops "Session" and keeps the space: "Session 2-10 of 10" becomes "
        // 2-10 of 10", and the caption from the string table goes in front.
        const std::string expected = c.sessions == 0 ? text("APP_NO_SESSION_FOR_USER")
                                                     : text("APP_SESSION") + c.label.substr(7);
        EXPECT_EQ(labelText(centre, "pageLabel"), expected);
        EXPECT_EQ(labelText(centre, "hint"), text(c.hintKey.c_str()));
        // One callout for each session on the page, so ten sessions still give nine.
        EXPECT_EQ(int(centre->getCallouts().size()), c.points);
        // The left page stands for older sessions: a placeholder graph when there are some.
        EXPECT_EQ(graphOf(pages->getLeftPage()) != nullptr, c.olderNeighbour);
        EXPECT_EQ(graphOf(pages->getRightPage()), nullptr) << "page 0 has nothing newer";
    }
}

TEST_F(StatisticsSceneTest, SwipesReadOlderPagesAndATypeChangeKeepsThePageShown) {
    addSessions(20);
    StatisticsScene* statistics = open();
    ASSERT_NE(statistics, nullptr);
    swipeTo(ScrollDirectionLeftPage);
    // The first page took 12 to 20, so the next nine are 3 to 11.
    EXPECT_EQ(labelText(graphOf(statistics->getPages()->getCenterPage()), "pageLabel"),
              text("APP_SESSION") + " 3-11 of 20");
    swipeTo(ScrollDirectionLeftPage);
    // Only two sessions are left. The oldest page is a short one and is not filled up with
    // sessions already shown.
    EXPECT_EQ(labelText(graphOf(statistics->getPages()->getCenterPage()), "pageLabel"),
              text("APP_SESSION") + " 1-2 of 20");
    EXPECT_EQ(graphOf(statistics->getPages()->getLeftPage()), nullptr) << "nothing older than the oldest page";

    // A change of graph after swiping stays on the page the player is looking at.
    stage->tap(stage->findByName("APP_EVENTS"));
    stage->step(0.1f);
    // The tap must have changed the graph; otherwise an unchanged page label would prove nothing.
    EXPECT_EQ(statistics->getGraphType(), GraphObject::EventsGraph);
    EXPECT_EQ(labelText(graphOf(statistics->getPages()->getCenterPage()), "pageLabel"), "Session 1-2 of 20");

    // Going back must start from the page kept through the change of type, so it lands on 3 to 11
    // and not on the newest page.
    swipeTo(ScrollDirectionRightPage);
    EXPECT_EQ(labelText(graphOf(statistics->getPages()->getCenterPage()), "pageLabel"), "Session 3-11 of 20");
}

TEST_F(StatisticsSceneTest, PointsRunFromTheOldestOnTheLeftAtTheirScoreAndLinesJoinThem) {
    addSessions(3);
    StatisticsScene* statistics = open();
    GraphObject* graph = graphOf(statistics->getPages()->getCenterPage());
    ASSERT_NE(graph, nullptr);
    int total = 0, next = 0, prev = 0;
    // Asks for page 0 with nine rows to a page. The counts come back through the last three
    // arguments, which this test does not use.
    const std::vector<SessionData> newestFirst = db->getLastSessionsByPage(9, 0, total, next, prev);
    ASSERT_EQ(newestFirst.size(), 3u);
    std::vector<engine::Vec2> points;
    for (int k = 0; k < 3; ++k) {
        auto* point = stage->findByName("point" + std::to_string(k));
        ASSERT_NE(point, nullptr);
        // The rows come newest first but the points run oldest first, so the index is turned
        // round: point 0 is row 2 and point 2 is row 0.
        const SessionData& session = newestFirst[size_t(2 - k)];
        // The points stand 100 apart, starting at 100: three sessions give 100, 200 and 300.
        EXPECT_FLOAT_EQ(point->getPositionX(), 100.0f + 100.0f * float(k));
        // Scores run to 1000 over a height of 280 that starts at 75, so a score of 500 would stand
        // at 75 + 140 = 215.
        EXPECT_NEAR(point->getPositionY(), 75.0f + 280.0f * session.GetScore() / 1000.0f, 1e-3);
        points.push_back(point->getPosition());
    }
    auto* line = stage->findByName("line1");
    ASSERT_NE(line, nullptr);
    const engine::Vec2 d = points[1] - points[0];
    // `line1` joins points 0 and 1. Node rotation is in degrees and has the opposite sign to the
    // angle from atan2, hence the minus; 57.29578 is the number of degrees in a radian.
    EXPECT_NEAR(line->getRotation(), -std::atan2(d.y, d.x) * 57.29578f, 1e-3);
}

TEST_F(StatisticsSceneTest, CalloutLinesShowTheSessionAsRecorded) {
    struct Case {
        const char* why;
        // Start times are in seconds but durations are in milliseconds.
        int startTime, duration, stress, steady, relax;
        std::vector<std::string> lines;  // without the localised captions
    };
    // 3903000 ms is 3903 s: one hour, then 303 s, which is 5 min 3 s. 90061 s is 25 whole hours
    // and 61 s, and the hours are not turned into days. Under an hour the hour part is left out.
    // Percentages are shares of the three counts together, so 3, 1 and 0 give 75, 25 and 0, while
    // 1, 1 and 1 give 33 each and need not add up to 100.
    const std::vector<Case> cases = {
        // 31 Dec 2018 belongs to ISO week year 2019: the calendar year is shown.
        {"1 h 5 min 3 s shows its hour", 1546214400, 3903000, 3, 1, 0,
         {"31 Dec 2018", "1h 05m 03s", "75% (3)", "25% (1)", "0% (0)"}},
        {"a day and more counts its hours", 1546214400, 90061000, 0, 0, 1,
         {"31 Dec 2018", "25h 01m 01s", "0% (0)", "0% (0)", "100% (1)"}},
        {"1 January 2021 in week year 2020", 1609459200, 61000, 1, 1, 1,
         {"01 Jan 2021", "01m 01s", "33% (1)", "33% (1)", "33% (1)"}},
        {"no events at all: no division", 1609459200, 1000, 0, 0, 0,
         {"01 Jan 2021", "00m 01s", "0% (0)", "0% (0)", "0% (0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SessionData session;
        session.startTime = c.startTime;
        session.duration = c.duration;
        session.numStressEvents = c.stress;
        session.numSteadyEvents = c.steady;
        session.numRelaxEvents = c.relax;
        const std::vector<std::string> lines = GraphObject::calloutLines(session);
        // Checked before the lines are read by index; a shorter result would be read past its end.
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], c.lines[0]);
        EXPECT_EQ(lines[1], text("APP_DURATION") + ": " + c.lines[1]);
        // Builds the expected score from the session itself: tenths of a percent, rounded and
        // shown with at least two digits. A score of 745 is 74.5 and rounds to "75%"; a score of
        // 50 reads "05%".
        EXPECT_EQ(lines[2], text("APP_SCORE") + ": " + [&] {
            char b[16];
            std::snprintf(b, sizeof b, "%02d%%", int(std::lround(session.GetScore() / 10.0f)));
            return std::string(b);
        }());
        // No length was set on this session, and its default reads as the short one.
        EXPECT_EQ(lines[3], text("APP_TYPE") + ": " + text("APP_SHORT"));
        EXPECT_EQ(lines[4], text("APP_STRESS") + ": " + c.lines[2]);
        EXPECT_EQ(lines[5], text("APP_STEADY") + ": " + c.lines[3]);
        EXPECT_EQ(lines[6], text("APP_RELAX") + ": " + c.lines[4]);
    }
}

// The time axis is labelled with the page's longest session, with its hours once it lasted one.
TEST_F(StatisticsSceneTest, TheTimeAxisShowsTheLongestSessionWithItsHours) {
    struct Case {
        const char* why;
        std::vector<int> durations;
        const char* top;
    };
    // 3599 s is the last value without an hour. 3903 s reads 1:05:03, the hour without a leading
    // zero but the minutes with one. In the first two cases the longest session is not the first,
    // so the label must come from the maximum.
    const Case cases[] = {
        {"minutes and seconds under an hour", {61'000, 3'599'000}, "59:59"},
        {"an hour and more shows the hour", {120'000, 3'903'000}, "1:05:03"},
        {"exactly ten hours", {36'000'000}, "10:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<SessionData> sessions;
        for (size_t i = 0; i < c.durations.size(); ++i) {
            SessionData session;
            session.startTime = 1'600'000'000 + static_cast<int>(i) * 86400;
            session.duration = c.durations[i];
            sessions.push_back(session);
        }
        // Built straight from the sessions, with neither a database nor a statistics scene around
        // it.
        GraphObject* graph = GraphObject::create(GraphObject::TimeGraph, sessions, GraphObject::relaxColour, true, 0, 9,
                                                 static_cast<int>(sessions.size()));
        ASSERT_NE(graph, nullptr);
        scene->addChild(graph);
        std::vector<std::string> axis;
        // This searches the whole stage, so it relies on no other graph being there.
        for (engine::Node* label : stage->findAll([](const engine::Node* n) { return n->getName() == "axisLabel"; })) {
            axis.push_back(label->getShownText());
        }
        // Two labels, the top one first; the bottom stays "00:00" even when the top has hours.
        EXPECT_EQ(axis, (std::vector<std::string>{c.top, "00:00"}));
        // Without this the next case would find this graph's axis labels as well as its own.
        graph->removeFromParent();
    }
}

TEST_F(StatisticsSceneTest, AColumnStacksRelaxSteadyAndStressAndNeverScalesByNaN) {
    struct Case {
        int stress, steady, relax;
        float steadyScale, relaxScale;
    };
    // The scales add up from the bottom: relax is its own share, and steady is steady and relax
    // together. For 1, 1 and 2 that makes relax 2/4 = 0.5 and steady 3/4 = 0.75; for 3, 1 and 0
    // steady is 1/4. With no events the division would be 0/0, and a NaN would fail these
    // comparisons because it equals nothing.
    for (const Case& c : std::vector<Case>{{3, 1, 0, 0.25f, 0.0f}, {1, 1, 2, 0.75f, 0.5f}, {0, 0, 0, 0.0f, 0.0f}}) {
        SCOPED_TRACE(std::to_string(c.stress) + "/" + std::to_string(c.steady) + "/" + std::to_string(c.relax));
        engine::Node* column = GraphObject::CreatePercentColumnSprites(c.stress, c.steady, c.relax, false);
        ASSERT_NE(column->getChildByName("steady"), nullptr);
        EXPECT_FLOAT_EQ(column->getChildByName("steady")->getScaleY(), c.steadyScale);
        EXPECT_FLOAT_EQ(column->getChildByName("relax")->getScaleY(), c.relaxScale);
    }
}

TEST_F(StatisticsSceneTest, ATapShowsOneCalloutAndItsButtonOpensThatSessionOverTheStatistics) {
    addSessions(6);
    StatisticsScene* statistics = open();
    // Kept so that the last check can tell the same scene from a new one that merely looks like
    // it.
    auto* statisticsScene = engine::Director::getInstance()->getRunningScene();
    GraphObject* graph = graphOf(statistics->getPages()->getCenterPage());
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(stage->tap(stage->findByName("point4")));
    // Long enough for the callout to finish opening, so that its scale has reached its final
    // value.
    stage->step(0.25f);
    for (engine::MenuItem* callout : graph->getCallouts()) {
        // The callouts exist before any tap, closed at a horizontal scale of 0. The tag is the
        // session's place on the page, so only number 4 may stand open.
        EXPECT_FLOAT_EQ(callout->getScaleX(), callout->getTag() == 4 ? 1.0f : 0.0f) << callout->getTag();
    }
    // The fifth callout and later ones open to the left of their point, the earlier ones to the right.
    for (int k : {3, 4}) {
        engine::MenuItem* callout = graph->getCallouts()[size_t(k)];
        const engine::Rect box = layout_check::worldBox(callout);
        const float pointX = layout_check::worldBox(stage->findByName("point" + std::to_string(k))).getMidX();
        EXPECT_EQ(box.getMidX() < pointX, k == 4) << k;
    }

    engine::Node* button = nullptr;
    // Looks only inside the fifth callout, as a search by name over the stage could end at another
    // callout's button.
    for (engine::Node* child : graph->getCallouts()[4]->getChildren()) {
        if (child->getName() == "viewSession") button = child;
    }
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(stage->tap(button));
    stage->step(0.1f);
    // Two scenes on the stack means that the statistics wait underneath and have not been
    // replaced.
    EXPECT_EQ(engine::Director::getInstance()->getSceneStackSize(), 2u) << "the results are pushed";
    engine::Director::getInstance()->popScene();
    stage->step(0.1f);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), statisticsScene) << "back to the same statistics";
}

TEST_F(StatisticsSceneTest, TheInformationTabsShowOneTextEach) {
    stage->run(StatsInfoScene::createScene());
    stage->step(0.1f);
    auto* info = dynamic_cast<StatsInfoScene*>(stage->findByName("StatsInfoSceneImpl"));
    ASSERT_NE(info, nullptr);
    // All three texts are checked first, since a tab could otherwise show its layer with nothing
    // on it.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(StatsInfoScene::helpText(i).empty()) << i;
    const char* tabs[3] = {"APP_EVENTS", "APP_KIV_SCORE", "APP_TIME"};
    // From the last to the first, so that each tap moves to a different tab from the one tapped
    // before.
    for (int tab : {2, 1, 0}) {
        SCOPED_TRACE(tabs[tab]);
        ASSERT_TRUE(stage->tap(info->getTab(tab)));
        stage->step(0.1f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(info->getLayer(i)->isVisible(), i == tab);
            // The chosen tab is fully opaque and the others are dimmed to 100, so exactly one
            // stands out.
            EXPECT_EQ(info->getTab(i)->getOpacity(), i == tab ? 255 : 100);
        }
    }
}

}  // namespace

namespace {

// The graphs as the player sees them, drawn off screen; ZINDLE_SHOTS_DIR keeps the pictures.
class StatisticsSceneDrawnTest : public StatisticsSceneTest {
protected:
    // Swaps in a view that renders without a window, at 1024 by 768. Screenshots and pixel reads
    // need a real renderer behind the stage.
    engine::testing::StageOptions options() const override {
        engine::testing::StageOptions o;
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(
                engine::SdlView::create("statistics", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }
    std::string shot(const std::string& name) {
        // With the variable unset the pictures go to the test's own directory. The local `dir`
        // hides the member of the same name, hence `this->dir` in the fallback.
        const char* dir = std::getenv("ZINDLE_SHOTS_DIR");
        return (dir ? std::string(dir) : (this->dir / "").string()) + "/" + name + ".png";
    }
};

TEST_F(StatisticsSceneDrawnTest, TheThreeGraphsAndACalloutAreDrawn) {
    // A machine may be unable to give an off-screen view, and then there is nothing to draw, so
    // the test is skipped and does not fail.
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    // More than one page, so the graph is drawn full, with older sessions behind it.
    addSessions(12);
    open();
    stage->step(0.5f);
    EXPECT_TRUE(stage->screenshot(shot("statistics-score")));
    ASSERT_TRUE(stage->tap(stage->findByName("point2")));
    // Lets the callout open completely before its picture is taken.
    stage->step(0.3f);
    EXPECT_TRUE(stage->screenshot(shot("statistics-callout")));
    stage->tap(stage->findByName("APP_EVENTS"));
    stage->step(0.5f);
    EXPECT_TRUE(stage->screenshot(shot("statistics-events")));
    stage->tap(stage->findByName("APP_TIMES"));
    stage->step(0.5f);
    EXPECT_TRUE(stage->screenshot(shot("statistics-time")));
    stage->run(StatsInfoScene::createScene());
    stage->step(0.2f);
    EXPECT_TRUE(stage->screenshot(shot("statistics-info")));
}

// Sessions of an hour and more: the time axis and the callout read their hours, and the longer
// callout line still fits on the graph.
TEST_F(StatisticsSceneDrawnTest, HourLongSessionsShowTheirHours) {
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    // These are 30 min, 1 h 5 min 3 s and 10 h 1 min 1 s. The longest has to label the axis and
    // the middle one is opened below.
    const int durations[] = {1'800'000, 3'903'000, 36'061'000};
    for (int i = 0; i < 3; ++i) {
        Medable::KivSession session;
        session.startTime = 1'600'000'000 + i * 86400;
        session.duration = durations[i];
        session.numRelaxEvents = 3;
        ASSERT_TRUE(db->addNewMedSession(session));
    }
    StatisticsScene* statistics = open();
    ASSERT_NE(statistics, nullptr);
    ASSERT_TRUE(stage->tap(stage->findByName("APP_TIMES")));
    stage->step(0.5f);
    EXPECT_NE(stage->findByText("10:01:01"), nullptr) << "the axis shows the longest with its hours";
    ASSERT_TRUE(stage->tap(stage->findByName("point1")));
    stage->step(0.3f);
    GraphObject* graph = graphOf(statistics->getPages()->getCenterPage());
    ASSERT_NE(graph, nullptr);
    // The rows went in oldest first, so index 1 is the middle session of 3903 s.
    engine::MenuItem* callout = graph->getCallouts().at(1);
    EXPECT_NE(stage->findByText(text("APP_DURATION") + ": 1h 05m 03s"), nullptr);
    const engine::Rect box = layout_check::worldBox(callout);
    // Two levels up from the callout: its parent is the menu, and the menu's parent is the graph's
    // background, which marks the area to stay within.
    const engine::Rect area = layout_check::worldBox(callout->getParent()->getParent());
    EXPECT_GE(box.getMinX(), area.getMinX());
    EXPECT_LE(box.getMaxX(), area.getMaxX());
    EXPECT_TRUE(stage->screenshot(shot("statistics-time-hours")));
}

}  // namespace

namespace {

TEST_F(StatisticsSceneTest, TheCalloutShowsTheStoredSessionLengthAndShortForOlderRows) {
    struct Stored {
        int difficulty;
        const char* key;
    };
    int start = 1'600'000'000;
    // -1 and 0 both read as short, so a row without a stored length looks the same as a short
    // session.
    for (const Stored& s : {Stored{-1, "APP_SHORT"}, Stored{0, "APP_SHORT"}, Stored{1, "APP_MEDIUM"}, Stored{2, "APP_LONG"}}) {
        Medable::KivSession session;
        session.startTime = start;
        session.duration = 60000;
        session.numRelaxEvents = 3;
        session.difficulty = s.difficulty;
        ASSERT_TRUE(db->addNewMedSession(session));
        int total = 0, next = 0, prev = 0;
        // A page size of one on page 0 fetches just the newest row. Using at() makes an empty
        // result throw, where an index would read past the end.
        const SessionData newest = db->getLastSessionsByPage(1, 0, total, next, prev).at(0);
        EXPECT_EQ(GraphObject::calloutLines(newest)[3], text("APP_TYPE") + ": " + text(s.key)) << s.difficulty;
        // Each row starts later than the one before. The table is not cleared in between, so with
        // equal or falling times the fetch above could return another case's row.
        start += 100;
    }
}

}  // namespace

namespace {

TEST_F(StatisticsSceneDrawnTest, TheGraphsCalloutsAndInformationAreCleanInThreeLanguages) {
    addSessions(12);
    for (const std::string language : {"en_GB", "fr_FR", "de_DE"}) {
        SCOPED_TRACE(language);
        // The order matters: the language is chosen first, then the old manager is dropped, and
        // the new one gets its string file before it is initialised. The scene is opened after
        // that, so its labels are made from the new strings.
        engine::Device::setLanguageOverride(language + ".UTF-8");
        LanguageManager::ReleaseInstance();
        LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
        LanguageManager::GetInstance()->initLanguageManager();
        open();
        stage->step(0.5f);
        for (const char* type : {"APP_KIV_SCORES", "APP_EVENTS", "APP_TIMES"}) {
            stage->tap(stage->findByName(type));
            stage->step(0.5f);
            // Done while no callout is open, as an open one covers parts of the graph and would
            // count as an overlap.
            expectCleanLayout(engine::Director::getInstance()->getRunningScene(),
                              std::string("statistics ") + type + ", " + language);
        }
        // The loop ended on the time graph, which has points; on the events graph the same session
        // would be a column.
        ASSERT_TRUE(stage->tap(stage->findByName("point6")));
        stage->step(0.3f);
        // The callout pops over the graph on purpose: its own lines must fit it.
        expectCleanLayout(stage->findByName("callout6"), "statistics callout, " + language);
        EXPECT_TRUE(stage->screenshot(shot("statistics-callout-" + language)));
        stage->run(StatsInfoScene::createScene());
        stage->step(0.3f);
        expectCleanLayout(engine::Director::getInstance()->getRunningScene(), "statistics information, " + language);
        EXPECT_TRUE(stage->screenshot(shot("statistics-info-" + language)));
    }
}

}  // namespace

namespace {

// A tapped session's callout stays on the graph, under its page label (so off the top bar), points
// at its session and is set large enough to read: for the first, a middle and the last session of
// a page, from the top of the graph to its bottom, in each language.
TEST_F(StatisticsSceneTest, ACalloutStaysOnTheGraphUnderItsPageLabelAndReadsClearly) {
    // Nine sessions, oldest first: the oldest the longest (the top of the time graph), the middle
    // one half as long, the newest the shortest (near the bottom).
    const int seconds[9] = {600, 420, 120, 480, 300, 240, 360, 540, 30};
    // Relax rises as stress falls, so each session has 3 + 9 + 2 = 14 events. The first has 9
    // stress to 3 relax and the last 1 stress to 11 relax, which spreads the sessions over the
    // other graphs too.
    for (int i = 0; i < 9; ++i) {
        Medable::KivSession session;
        session.startTime = 1'600'000'000 + i * 86400;
        session.duration = seconds[i] * 1000;
        session.numRelaxEvents = 3 + i;
        session.numStressEvents = 9 - i;
        session.numSteadyEvents = 2;
        ASSERT_TRUE(db->addNewMedSession(session));
    }
    for (const std::string language : {"en_GB", "fr_FR", "de_DE"}) {
        // The rows stay as they are for the three languages; only the strings and the scene are
        // made again.
        engine::Device::setLanguageOverride(language + ".UTF-8");
        LanguageManager::ReleaseInstance();
        LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
        LanguageManager::GetInstance()->initLanguageManager();
        StatisticsScene* statistics = open();
        ASSERT_NE(statistics, nullptr);
        for (const char* type : {"APP_TIMES", "APP_KIV_SCORES", "APP_EVENTS"}) {
            ASSERT_TRUE(stage->tap(stage->findByName(type)));
            stage->step(0.3f);
            // Looked up again after each change of type, because the graph found earlier is not
            // assumed to survive it.
            GraphObject* graph = graphOf(statistics->getPages()->getCenterPage());
            ASSERT_NE(graph, nullptr);
            // The events graph has a column for each session where the other two have a point, and
            // the names differ to match.
            const std::string item = std::string(type) == "APP_EVENTS" ? "column" : "point";
            // The first, the middle and the last of nine: at either end the callout has the least
            // room on one side.
            for (int k : {0, 4, 8}) {
                SCOPED_TRACE(language + " " + type + " session " + std::to_string(k));
                engine::Node* point = stage->findByName(item + std::to_string(k));
                ASSERT_NE(point, nullptr);
                ASSERT_TRUE(stage->tap(point));
                stage->step(0.3f);
                engine::MenuItem* callout = graph->getCallouts().at(size_t(k));
                // An assertion, as a callout still opening would be narrower and could pass the
                // checks below without fitting.
                ASSERT_FLOAT_EQ(callout->getScaleX(), 1.0f);
                // The callout's menu lies on the graph's background: that is the graph's area.
                engine::Node* background = callout->getParent()->getParent();
                const engine::Rect box = layout_check::worldBox(callout);
                const engine::Rect area = layout_check::worldBox(background);
                // Left, right and bottom are held to the graph's area. The top has a stricter
                // limit, the lower edge of the page label.
                EXPECT_GE(box.getMinX(), area.getMinX());
                EXPECT_LE(box.getMaxX(), area.getMaxX());
                EXPECT_GE(box.getMinY(), area.getMinY());
                engine::Node* pageLabel = background->getChildByName("pageLabel");
                ASSERT_NE(pageLabel, nullptr);
                EXPECT_LE(box.getMaxY(), layout_check::worldBox(pageLabel).getMinY())
                    << "over the page label \"" << pageLabel->getShownText() << "\" or the bar above it";
                for (engine::Node* axis : background->getChildren()) {
                    // The background has other children, such as the page label, and only the axis
                    // labels matter here.
                    if (axis->getName() != "axisLabel") continue;
                    EXPECT_FALSE(layout_check::intersection(box, layout_check::worldBox(axis)))
                        << "over the axis label \"" << axis->getShownText() << "\"";
                }
                // It opens from, and points at, its own session: its anchor is on the point
                // (the middle of a column).
                const engine::Vec2 anchor = callout->getAnchorPoint();
                const engine::Size size = callout->getContentSize();
                // The anchor is a fraction of the size, so it is turned into a point inside the
                // callout and then into world coordinates. An anchor of (1, 0.5) on a callout of
                // 200 by 100 would be the local point (200, 50).
                const engine::Vec2 tip = callout->convertToWorldSpace({anchor.x * size.width, anchor.y * size.height});
                const engine::Rect target = layout_check::worldBox(point);
                // Across, the tip must meet the middle to within one unit; upwards, it only has to
                // lie inside the target, which for a column may be tall.
                EXPECT_NEAR(tip.x, target.getMidX(), 1.0f);
                EXPECT_TRUE(target.containsPoint(tip)) << tip.x << "," << tip.y;
                // Its seven lines, at least 20 pixels high as drawn, fit in it.
                int lines = 0;
                for (engine::Node* child : callout->getChildren()) {
                    auto* label = dynamic_cast<engine::Label*>(child);
                    // Children that are not labels are left out of the line count.
                    if (label == nullptr) continue;
                    ++lines;
                    // The font size alone ignores scaling by parent nodes, so it is multiplied by
                    // the drawn height over the label's own height. A size of 40 drawn at half
                    // scale counts as 20.
                    EXPECT_GE(label->getFontSize() * layout_check::worldBox(label).size.height /
                                  label->getContentSize().height,
                              20.0f)
                        << label->getString();
                }
                // Guards the loop too: with no labels found, the size check would pass without
                // having looked at anything.
                EXPECT_EQ(lines, 7);
                expectCleanLayout(callout, "callout");
            }
        }
    }
}

// The information text reads clearly on what is drawn under it: at least 4.5:1 between the text's
// colour and the middle luminance of its box, on each tab, in each language.
TEST_F(StatisticsSceneDrawnTest, TheInformationTextReadsClearly) {
    // This test reads pixels back, so it cannot do without a view that really draws.
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    using contrast_check::luminance;
    for (const std::string language : {"en_GB", "fr_FR", "de_DE"}) {
        engine::Device::setLanguageOverride(language + ".UTF-8");
        LanguageManager::ReleaseInstance();
        LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
        LanguageManager::GetInstance()->initLanguageManager();
        stage->run(StatsInfoScene::createScene());
        stage->step(0.2f);
        auto* info = dynamic_cast<StatsInfoScene*>(stage->findByName("StatsInfoSceneImpl"));
        ASSERT_NE(info, nullptr);
        for (int tab = 0; tab < 3; ++tab) {
            SCOPED_TRACE(language + " tab " + std::to_string(tab));
            ASSERT_TRUE(stage->tap(info->getTab(tab)));
            stage->step(0.1f);
            auto* label = dynamic_cast<engine::Label*>(info->getLayer(tab)->getChildByName("helpText"));
            // Falls back to a search of the stage when the text is not a direct child of the
            // layer. The other tabs may have a text of the same name, so only a shown one is
            // taken.
            if (label == nullptr) {
                for (engine::Node* n : stage->findAll([](const engine::Node* n) { return n->getName() == "helpText"; })) {
                    if (layout_check::isShown(n)) label = dynamic_cast<engine::Label*>(n);
                }
            }
            ASSERT_NE(label, nullptr);
            ASSERT_FALSE(label->getString().empty());
            std::vector<uint8_t> rgba;
            int width = 0;
            int height = 0;
            // Reads the frame last drawn, which is why a step comes between the tap and this call.
            // Each pixel takes four bytes, and the size is returned with them.
            ASSERT_TRUE(engine::Director::getInstance()->getView()->getRenderer()->readPixels(rgba, width, height));
            const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
            const engine::Rect box = layout_check::worldBox(label);
            std::vector<double> under;
            for (int py = 0; py < height; ++py) {
                for (int px = 0; px < width; ++px) {
                    // Takes the middle of each pixel into stage coordinates, so it works when the
                    // picture and the stage differ in size. Rows count down from the top but stage
                    // heights count up, hence the subtraction: at equal heights of 768, row 0 lies
                    // at 767.5.
                    const engine::Vec2 at{(px + 0.5f) * visible.width / width,
                                          visible.height - (py + 0.5f) * visible.height / height};
                    if (!box.containsPoint(at)) continue;
                    // Rows follow one another without gaps. In a picture 1024 wide, column 2 of
                    // row 1 starts at byte (1024 + 2) * 4 = 4104. The fourth byte, alpha, is not
                    // used.
                    const uint8_t* p = &rgba[(size_t(py) * width + px) * 4];
                    under.push_back(luminance(p[0], p[1], p[2]));
                }
            }
            // Without a pixel in the box there would be no middle value to read below.
            ASSERT_FALSE(under.empty());
            // Most of a text's box is what lies under its strokes.
            std::nth_element(under.begin(), under.begin() + under.size() / 2, under.end());
            // The middle value, and not the mean, stands for the background, since the strokes
            // would pull a mean towards the text's own colour. The partial sort only guarantees
            // this one position, which is enough.
            const double back = under[under.size() / 2];
            const engine::Color3B colour = label->getColor();
            // Taken from the label's colour and not from the picture, where smoothed edges mix
            // text and background.
            const double fore = luminance(colour.r, colour.g, colour.b);
            EXPECT_GE(contrast_check::ratio(back, fore), 4.5);
            // One picture for each language is enough to look at; the contrast itself is measured
            // on each tab.
            if (tab == 0) {
                EXPECT_TRUE(stage->screenshot(shot("statistics-info-read-" + language)));
            }
        }
    }
}

}  // namespace

namespace {

// One, two and twenty sessions on each graph, in each language: nothing overlaps, is cut or leaves
// the screen, and the last session's callout opens cleanly too.
TEST_F(StatisticsSceneDrawnTest, OneTwoAndTwentySessionsAreCleanOnEveryGraph) {
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    // One session has no neighbour to be joined to, two make the shortest line, and twenty fill a
    // page with older ones behind it.
    for (int count : {1, 2, 20}) {
        // Cleared once for each count: the three languages then show the same rows.
        db->clearSessionTable();
        addSessions(count);
        for (const std::string language : {"en_GB", "fr_FR", "de_DE"}) {
            engine::Device::setLanguageOverride(language + ".UTF-8");
            LanguageManager::ReleaseInstance();
            LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
            LanguageManager::GetInstance()->initLanguageManager();
            open();
            for (const char* type : {"APP_KIV_SCORES", "APP_EVENTS", "APP_TIMES"}) {
                const std::string where = std::to_string(count) + " sessions, " + type + ", " + language;
                ASSERT_TRUE(stage->tap(stage->findByName(type)));
                stage->step(0.5f);
                expectCleanLayout(engine::Director::getInstance()->getRunningScene(), where);
                // The last item on the page, counted from 0: one session gives 0, two give 1, and
                // twenty give 8, because a page holds no more than nine.
                const int last = std::min(count, 9) - 1;
                const std::string item = std::string(type) == "APP_EVENTS" ? "column" : "point";
                ASSERT_TRUE(stage->tap(stage->findByName(item + std::to_string(last))));
                stage->step(0.3f);
                // Only the callout's own contents are checked now, as it lies over the graph by
                // design.
                expectCleanLayout(stage->findByName("callout" + std::to_string(last)), where + ", callout");
                EXPECT_TRUE(stage->screenshot(shot("statistics-" + std::to_string(count) + "-" + type + "-" + language)));
            }
        }
    }
}

}  // namespace

namespace {

// The statistics speak the chosen language: the page label, the callout's month, the empty text.
TEST_F(StatisticsSceneTest, PageLabelsMonthsAndTheEmptyTextFollowTheLanguage) {
    struct Case {
        const char* language;
        const char* page;   // twenty sessions, the scores graph
        const char* date;   // 31 December 2018
        const char* empty;  // the times graph without sessions
    };
    // The expected texts are written out and not fetched with text(), which would compare the
    // string table with itself. Word order and separators differ too: French puts "à" between the
    // numbers and German a dash.
    const Case cases[] = {
        {"en_GB", "Sessions 12-20 of 20", "31 Dec 2018", "No sessions for this user"},
        {"fr_FR", "Séances 12 à 20 sur 20", "31 déc. 2018", "Aucune séance pour cet utilisateur"},
        {"de_DE", "Sitzungen 12–20 von 20", "31 Dez. 2018", "Keine Sitzungen für diesen Benutzer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        engine::Device::setLanguageOverride(std::string(c.language) + ".UTF-8");
        LanguageManager::ReleaseInstance();
        LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
        LanguageManager::GetInstance()->initLanguageManager();

        SessionData december;
        december.startTime = 1546214400 + 12 * 3600;  // midday, the same date in every time zone near ours
        december.duration = 61000;
        // Checked without a scene: the line is made from the language manager rebuilt just above.
        EXPECT_EQ(GraphObject::calloutLines(december)[0], c.date);

        db->clearSessionTable();
        addSessions(20);
        StatisticsScene* statistics = open();
        ASSERT_NE(statistics, nullptr);
        GraphObject* centre = graphOf(statistics->getPages()->getCenterPage());
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(labelText(centre, "pageLabel"), c.page);

        db->clearSessionTable();
        // The scene is opened anew on the emptied table, and both pointers are taken again because
        // the old scene has been replaced.
        statistics = open();
        ASSERT_NE(statistics, nullptr);
        // Switches the graph first, so that the empty text is also checked on a type chosen by a
        // tap.
        ASSERT_TRUE(stage->tap(stage->findByName("APP_TIMES")));
        stage->step(0.3f);
        centre = graphOf(statistics->getPages()->getCenterPage());
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(labelText(centre, "pageLabel"), c.empty);
    }
    engine::Device::setLanguageOverride("");
}

}  // namespace

namespace {

// The keys turn the pages as swipes do: Left and PageUp to older sessions, Right and PageDown
// back; nothing beyond the newest or the oldest page.
TEST_F(StatisticsSceneTest, ArrowAndPageKeysTurnThePagesAsSwipesDo) {
    addSessions(20);
    StatisticsScene* statistics = open();
    ASSERT_NE(statistics, nullptr);
    // Finds the centre page afresh on each call, since turning the pages changes which one that
    // is.
    const auto shown = [&] { return labelText(graphOf(statistics->getPages()->getCenterPage()), "pageLabel"); };
    // The presses build on each other, so their order matters: each label is the page reached from
    // the one before. The first Right and the second Left test the two ends, where the page must
    // stay.
    const struct {
        engine::KeyCode key;
        const char* label;
    } presses[] = {
        {engine::KeyCode::Right, " 12-20 of 20"},     // nothing newer than the newest
        {engine::KeyCode::Left, " 3-11 of 20"},
        {engine::KeyCode::PageUp, " 1-2 of 20"},
        {engine::KeyCode::Left, " 1-2 of 20"},        // nothing older than the oldest
        {engine::KeyCode::PageDown, " 3-11 of 20"},
        {engine::KeyCode::Right, " 12-20 of 20"},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.label);
        stage->pressKey(press.key);
        // The key is let go before the next one, so each entry is a single press.
        stage->releaseKey(press.key);
        // A full second, so that the page has stopped moving before it is read and before the next
        // key arrives.
        stage->step(1.0f);
        EXPECT_EQ(shown(), text("APP_SESSION") + press.label);
    }
}

}  // namespace
