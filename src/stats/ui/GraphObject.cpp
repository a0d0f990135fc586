/*
 * Draws one page of sessions as points joined by lines or as stacked columns, and gives each
 * session a callout that starts closed. Creation sets the type and reversed session copies first,
 * because the builders read those members. A builder then lays out axis labels, points or columns,
 * callouts and the page label in the background's space, places the callouts once those labels
 * exist, and finally attaches the menu. An index into the stored sessions ties everything
 * together: it is the tag of a point, of its callout and of its button, so a tap finds its callout
 * and the button finds its record.
 */
#include "stats/ui/GraphObject.h"
#include "shell/ui/SceneBase.h"

#include "localisation/LanguageManager.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/UISettings.h"
#include "stats/ui/DurationText.h"

#include <engine/actions/ActionInterval.h>
#include <engine/scene/DrawNode.h>
#include <engine/scene/Label.h>
#include <engine/ui/Button.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemSprite.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>

namespace {

// Point k stands at x = 100 + 100 * k in the background's space, so the fifth is at 500 and the
// ninth at 900.
constexpr float POINT_X0 = 100;
constexpr float POINT_STEP = 100;
// A value of 0 is drawn at y = 75 and a value of 1 at 75 + 280 = 355, the two heights at which the
// axis labels stand.
constexpr float AXIS_Y0 = 75;
constexpr float AXIS_HEIGHT = 280;
// Applied to the whole background in showMenu, so layout code works in unscaled units: x = 900
// ends up 810 from the background's left edge.
constexpr float BACKGROUND_SCALE = 0.9f;
// From the fifth session of a page on, a callout leans left of its point, towards the graph's middle.
constexpr int LEFTWARD_FROM_INDEX = 4;
// A callout's box: its text large enough to read at the graph's scale, its tail, and how far it
// keeps from the graph's edges.
constexpr float CALLOUT_FONT_SIZE = 24;
constexpr float CALLOUT_LINE = 28;
constexpr float CALLOUT_GROUP_GAP = 6;
constexpr float CALLOUT_PADDING = 14;
constexpr float CALLOUT_BUTTON_HEIGHT = 44;
constexpr float CALLOUT_BUTTON_GAP = 10;
constexpr float CALLOUT_MIN_WIDTH = 250;
constexpr float CALLOUT_TAIL = 14;
// Distance from the box's side to the tail's tip when the box stands over or under its point and
// is not pushed by the graph's edge.
constexpr float CALLOUT_TAIL_INSET = 34;
constexpr float CALLOUT_MARGIN = 4;


// Text beyond 255 characters is cut off by the buffer. The arguments go to a printf-style
// function, so strings must be passed as c_str() and must match the pattern's types.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

engine::Label* greyLabel(const std::string& shown, float size) {
    auto* label = engine::Label::createWithTTF(shown, UISettings::FontHNLt, size);
    label->setColor(GraphObject::greyTextColour);
    return label;
}

// "Sessions {first}-{last} of {total}" in the chosen language, the numbers put in their places.
std::string pageLabel(const char* key, int first, int last, int total) {
    std::string text = SceneBase::text(key);
    const std::pair<const char*, int> fields[] = {{"{first}", first}, {"{last}", last}, {"{total}", total}};
    // Searching for the names lets a translation put the numbers in its own order. The first
    // occurrence of a field is replaced, and a field the text lacks is passed over.
    for (const auto& [field, value] : fields) {
        const size_t at = text.find(field);
        if (at != std::string::npos) text.replace(at, std::strlen(field), std::to_string(value));
    }
    return text;
}

// "05 Dez 2026": the day, the month's short name in the chosen language, the year. `fallback`
// (the C library's date) when the language file has no twelve names.
std::string localDate(const std::tm& local, const char* fallback) {
    const std::string names = SceneBase::text("APP_MONTHS_SHORT");
    std::vector<std::string> months;
    // Splits at commas. The last name has no comma after it, so find's npos is cut down to the
    // text's length: "Jan,Feb" gives "Jan" at 0 to 3, "Feb" at 4 to 7, then start becomes 8 and
    // the loop ends. A trailing comma would add an empty thirteenth name and lead to the fallback.
    for (size_t start = 0; start <= names.size();) {
        const size_t comma = std::min(names.find(',', start), names.size());
        months.push_back(names.substr(start, comma - start));
        start = comma + 1;
    }
    if (months.size() != 12 || local.tm_mon < 0 || local.tm_mon > 11) return fallback;
    // tm_mon counts from 0 and so indexes the names directly, while tm_year counts from 1900: 126
    // is shown as 2026.
    return format("%02d %s %d", local.tm_mday, months[size_t(local.tm_mon)].c_str(), local.tm_year + 1900);
}

// Shares of the three counts, truncated; all 0 when there were no events.
int share(int count, int total) { return total > 0 ? count * 100 / total : 0; }

}  // namespace

// The graph comes back autoreleased, so the caller keeps it by adding it to a node. If init fails
// it is deleted here and the caller gets null.
GraphObject* GraphObject::create(GraphType type, const std::vector<SessionData>& sessions,
                                 const engine::Color3B& colour, bool single, int page, int pageSize, int total) {
    auto* graph = new GraphObject();
    if (!graph->init(type, sessions, colour, single, page, pageSize, total)) {
        delete graph;
        return nullptr;
    }
    graph->autorelease();
    return graph;
}

bool GraphObject::init(GraphType type, const std::vector<SessionData>& sessions, const engine::Color3B& colour,
                       bool single, int page, int pageSize, int total) {
    if (!engine::Sprite::init()) return false;
    // The graph's own origin is where it is placed: its background is centred there.
    setAnchorPoint({0, 0});
    // Set before the builders run, since initLineGraph reads it to tell the time graph from the
    // score graph.
    m_type = type;
    // The graph keeps light copies, oldest first as drawn: the callouts and the results they
    // open need no data points.
    m_sessions.assign(sessions.rbegin(), sessions.rend());
    for (SessionData& session : m_sessions) session.ClearDataPoints();
    switch (type) {
        case EventsGraph: return initEventsGraph(sessions, single, page, pageSize, total);
        case TimeGraph: return initTimeGraph(sessions, colour, single, page, pageSize, total);
        case ScoreGraph: return initScoreGraph(sessions, colour, single, page, pageSize, total);
    }
    // Reached for a value outside the enum; create then returns null.
    return false;
}

// The content size is refreshed after the child is in place, so that the child can count. The
// statistics scene reads that size as the touch area of its pages.
void GraphObject::addChild(engine::Node* child, int localZOrder) {
    engine::Sprite::addChild(child, localZOrder);
    AppUtils::updateNodeContentSize(this);
}

// Page 0 holds the newest sessions, but sessions are numbered from the oldest. With 20 sessions
// and 9 a page, page 0 gives 12-20, page 1 gives 3-11, and page 2 gives 1-2, where the lower end
// is held at 1.
std::pair<int, int> GraphObject::pageRange(int page, int pageSize, int total) {
    const int last = total - page * pageSize;
    const int first = std::max(1, last - pageSize + 1);
    return {first, last};
}

engine::Sprite* GraphObject::makeBackground() {
    auto* background = engine::Sprite::create("stats_background.png");
    // Lets the background's opacity carry over to the labels, lines and menu placed on it.
    background->setCascadeOpacityEnabled(true);
    return background;
}

void GraphObject::addAxisLabel(engine::Node* background, const std::string& shown, const engine::Vec2& position) {
    auto* label = greyLabel(shown, 28);
    label->setScale(0.8f);
    label->setPosition(position);
    // placeCallouts finds the axis labels by this name to keep callouts to their right, so the two
    // strings must stay the same.
    label->setName("axisLabel");
    background->addChild(label);
}

// Must run before placeCallouts, which takes the page label's lower edge as the upper limit for
// callouts.
void GraphObject::addHintAndPageLabel(engine::Node* background, bool single, float hintY, const std::string& pageText) {
    const float middle = background->getContentSize().width / 2;
    // A single page has no neighbour to swipe to, so its hint speaks of tapping alone.
    auto* hint = greyLabel(SceneBase::text(single ? "APP_TAP_SESSION_FOR_DETAILS" : "APP_SWIPE_MORE_SESSION_TAP_DETAILS"), 24);
    hint->setOpacity(170);
    hint->setPosition(middle, hintY);
    hint->setName("hint");
    background->addChild(hint);

    auto* pageLabel = greyLabel(pageText, 28);
    pageLabel->setOpacity(170);
    pageLabel->setPosition(middle, 390);
    pageLabel->setName("pageLabel");
    background->addChild(pageLabel);
}

// The last step of both builders. Placing the menu at the origin makes its items' positions equal
// to background coordinates, which the lines and callout placement rely on.
void GraphObject::showMenu(engine::Node* background, engine::Menu* menu, int z) {
    menu->setPosition(0, 0);
    // Starts invisible so that the fade below has something to do; points and callouts appear over
    // a quarter of a second.
    menu->setOpacity(0);
    background->addChild(menu, z);
    menu->runAction(engine::FadeTo::create(MENU_FADE_SECONDS, 255));
    background->setScale(BACKGROUND_SCALE);
    addChild(background);
}

// Score and time graphs share one builder that chooses by m_type, so a change to it affects both.
bool GraphObject::initScoreGraph(const std::vector<SessionData>& sessions, const engine::Color3B& colour, bool single,
                                 int page, int pageSize, int total) {
    return initLineGraph(sessions, colour, single, page, pageSize, total);
}

bool GraphObject::initTimeGraph(const std::vector<SessionData>& sessions, const engine::Color3B& colour, bool single,
                                int page, int pageSize, int total) {
    return initLineGraph(sessions, colour, single, page, pageSize, total);
}

// Walks the sessions oldest first, adding for each a point, a callout and, from the second on, a
// line back to the point before. Callouts are only sized here; their place is settled after the
// labels are made.
bool GraphObject::initLineGraph(const std::vector<SessionData>& sessions, const engine::Color3B& colour, bool single,
                                int page, int pageSize, int total) {
    (void)sessions;  // drawn from the copies, oldest first
    auto* background = makeBackground();
    const bool timeGraph = m_type == TimeGraph;

    // The time axis is scaled to the longest session of this page, so the same height can mean
    // different durations on different pages. With sessions of 30000 and 60000 ms, the points are
    // at y = 215 and y = 355, and the upper label shows the clock text of 60000.
    int longest = 0;
    for (const SessionData& session : m_sessions) longest = std::max(longest, session.duration);
    if (timeGraph) {
        addAxisLabel(background, DurationText::clock(longest), {50, 355});
        addAxisLabel(background, "00:00", {50, 75});
    } else {
        addAxisLabel(background, "100%", {50, 355});
        addAxisLabel(background, "0%", {50, 75});
    }

    auto* menu = engine::Menu::create();
    engine::Vec2 previous;
    for (size_t k = 0; k < m_sessions.size(); ++k) {
        const SessionData& session = m_sessions[k];
        // A page whose sessions all lasted 0 ms draws them on the axis.
        const float value = timeGraph ? (longest > 0 ? float(session.duration) / float(longest) : 0.0f)
                                      : std::clamp(session.GetScore() / 1000.0f, 0.0f, 1.0f);
        const engine::Vec2 point(POINT_X0 + POINT_STEP * float(k), AXIS_Y0 + AXIS_HEIGHT * value);

        // Called twice for each item, because the normal and the pressed image must be separate
        // nodes. The coloured inner dot fills 0.7 of the outer one and grows to 0.9 while pressed.
        auto makePoint = [&](float innerScale) {
            auto* outer = engine::Sprite::create("graph_point.png");
            auto* inner = engine::Sprite::create("graph_point.png");
            inner->setColor(colour);
            inner->setScale(innerScale);
            inner->setPosition(outer->getContentSize().width / 2, outer->getContentSize().height / 2);
            outer->addChild(inner);
            return outer;
        };
        auto* item = engine::MenuItemSprite::create(makePoint(0.7f), makePoint(0.9f), nullptr,
                                                    [this](engine::Ref* sender) { itemTapCallback(sender); });
        item->enlargeTouchArea(item->getContentSize().width);
        item->setAnchorPoint({0.5f, 0.5f});
        item->setPosition(point);
        // The same index is given to the callout, and itemTapCallback compares the two tags to
        // find which one to open.
        item->setTag(int(k));
        item->setName("point" + std::to_string(k));
        menu->addChild(item);
        // The higher z within the menu draws an open callout over the points, including those
        // added later.
        menu->addChild(createCallout(point, session, int(k)), 10);

        if (k > 0) {
            auto* line = engine::Sprite::create("graph_line.png");
            // Anchored at its left end, so that both the stretch and the rotation below start from
            // the previous point.
            line->setAnchorPoint({0.0f, 0.5f});
            line->setColor(colour);
            line->setPosition(previous);
            const engine::Vec2 delta = point - previous;
            const float width = line->getContentSize().width;
            // The image is stretched to the distance between the points. From y = 215 to y = 355
            // the step is (100, 140), which is about 172 long. An image without width is left
            // unscaled to avoid dividing by zero.
            if (width > 0) line->setScaleX(std::sqrt(delta.x * delta.x + delta.y * delta.y) / width);
            // atan2 gives counter-clockwise radians, while the engine turns clockwise in degrees,
            // hence the minus sign and the factor 180 / pi. The step (100, 140) gives about -54.5
            // degrees.
            line->setRotation(-std::atan2(delta.y, delta.x) * 57.29578f);
            line->setName("line" + std::to_string(k));
            background->addChild(line, 0);
        }
        previous = point;
    }

    std::string pageText;
    // Without sessions pageRange would return 1 to 0, so a text without numbers is used.
    if (total == 0) {
        // The time graph's empty text stays as the game has always shown it.
        pageText = SceneBase::text(timeGraph ? "APP_NO_SESSIONS_FOR_THIS_USER" : "APP_NO_SESSION_FOR_USER");
    } else {
        const auto [first, last] = pageRange(page, pageSize, total);
        pageText = pageLabel("APP_SESSIONS_PAGE", first, last, total);
    }
    addHintAndPageLabel(background, single, 40, pageText);
    // Has to follow the axis labels, the page label and the loop above: it measures the labels and
    // then goes through the callouts collected so far.
    placeCallouts(background);
    showMenu(background, menu, 5);
    return true;
}

// Follows the same steps as the line graph, but takes no colour, since the columns use the three
// fixed event colours.
bool GraphObject::initEventsGraph(const std::vector<SessionData>& sessions, bool single, int page, int pageSize,
                                  int total) {
    (void)sessions;
    auto* background = makeBackground();
    // Made for its width alone and not added to the background. If the image cannot be loaded, the
    // width counts as 0 and the first column stands at x = 75.
    auto* axis = engine::Sprite::create("axis_percent.png");
    const float x0 = (axis ? axis->getContentSize().width : 0.0f) + 75;
    const float y0 = AXIS_Y0;
    addAxisLabel(background, "100%", {x0 - 65, y0 + AXIS_HEIGHT});
    addAxisLabel(background, "0%", {x0 - 65, y0});

    auto* menu = engine::Menu::create();
    for (size_t k = 0; k < m_sessions.size(); ++k) {
        const SessionData& session = m_sessions[k];
        // A negative count is taken as none, so it can neither lower the total nor turn a bar
        // upside down.
        const int stress = std::max(0, session.numStressEvents);
        const int steady = std::max(0, session.numSteadyEvents);
        const int relax = std::max(0, session.numRelaxEvents);
        auto* item = engine::MenuItemSprite::create(CreatePercentColumnSprites(stress, steady, relax, false),
                                                    CreatePercentColumnSprites(stress, steady, relax, true), nullptr,
                                                    [this](engine::Ref* sender) { itemTapCallback(sender); });
        // Anchored at the bottom middle, so the column stands on the 0% line whatever its height.
        item->setAnchorPoint({0.5f, 0.0f});
        item->setPosition(x0 + POINT_STEP * float(k), y0);
        item->setTag(int(k));
        item->setName("column" + std::to_string(k));
        menu->addChild(item);
        // The callout tells about the whole column: it points at its middle and opens beside it.
        menu->addChild(createCallout({x0 + POINT_STEP * float(k), y0 + AXIS_HEIGHT / 2}, session, int(k)), 10);
    }

    std::string pageText = SceneBase::text("APP_NO_SESSION_FOR_USER");
    if (total != 0) {
        const auto [first, last] = pageRange(page, pageSize, total);
        pageText = pageLabel("APP_SESSION_PAGE", first, last, total);
    }
    addHintAndPageLabel(background, single, 24, pageText);
    placeCallouts(background);
    showMenu(background, menu, 15);
    return true;
}

// Stacks by overlapping full-width bars that all start at the bottom. For counts 2, 3 and 5, the
// stress base has full height, the steady bar covers 0.8 of it and the relax bar 0.5. What stays
// visible is 20% stress on top, 30% steady and 50% relax.
engine::Node* GraphObject::CreatePercentColumnSprites(int stress, int steady, int relax, bool selected) {
    const int all = stress + steady + relax;
    auto* base = engine::Sprite::create("bar_template.png");
    base->setAnchorPoint({0.5f, 0.0f});
    base->setColor(stressColour);
    const engine::Size size = base->getContentSize();
    // A session without events draws no coloured parts above the base: never a NaN scale.
    const auto part = [&](const engine::Color3B& colour, int count, const char* name) {
        auto* bar = engine::Sprite::create("bar_template.png");
        bar->setAnchorPoint({0.5f, 0.0f});
        bar->setColor(colour);
        bar->setPosition(size.width / 2, 0);
        bar->setScaleY(all > 0 ? float(count) / float(all) : 0.0f);
        bar->setName(name);
        base->addChild(bar);
    };
    // Steady is scaled by steady plus relax because relax will hide its lower part. The order
    // matters: added the other way round, the steady bar would cover relax entirely.
    part(steadyColour, steady + relax, "steady");
    part(relaxColour, relax, "relax");
    // Light grey instead of the stress colour, as a session without events would otherwise look
    // like 100% stress.
    if (all == 0) base->setColor(engine::Color3B(220, 220, 220));
    // The pressed look adds a backing at z -1, behind the bars and 8 units lower, and enlarges the
    // whole column by 5%.
    if (selected) {
        auto* back = engine::Sprite::create("bar_template_selected.png");
        back->setAnchorPoint({0.5f, 0.0f});
        back->setPosition(size.width / 2, -8);
        base->addChild(back, -1);
        base->setScale(1.05f);
    }
    return base;
}

// The order and the number of lines are shared with createCallout, which colours them by index,
// sets a gap before the fifth and reckons the box's height with seven. A new line needs changes in
// all three places.
std::vector<std::string> GraphObject::calloutLines(const SessionData& session) {
    std::vector<std::string> lines;
    char date[64] = "";
    const std::time_t start = session.startTime;
    std::tm local{};
    if (localtime_r(&start, &local)) std::strftime(date, sizeof date, "%d %b %Y", &local);
    lines.emplace_back(localDate(local, date));
    lines.push_back(format("%s: %s", SceneBase::text("APP_DURATION").c_str(), DurationText::spelled(session.duration).c_str()));
    // Scores run to 1000 and are shown as rounded percentages: 756 gives "76%". Values under ten
    // are padded, so 50 gives "05%".
    lines.push_back(format("%s: %02d%%", SceneBase::text("APP_SCORE").c_str(), int(std::lround(session.GetScore() / 10.0f))));
    // Values other than 1 and 2 are shown as short.
    const char* length = session.difficulty == 1 ? "APP_MEDIUM" : session.difficulty == 2 ? "APP_LONG" : "APP_SHORT";
    lines.push_back(format("%s: %s", SceneBase::text("APP_TYPE").c_str(), SceneBase::text(length).c_str()));
    const int stress = std::max(0, session.numStressEvents);
    const int steady = std::max(0, session.numSteadyEvents);
    const int relax = std::max(0, session.numRelaxEvents);
    const int all = stress + steady + relax;
    lines.push_back(format("%s: %d%% (%d)", SceneBase::text("APP_STRESS").c_str(), share(stress, all), stress));
    lines.push_back(format("%s: %d%% (%d)", SceneBase::text("APP_STEADY").c_str(), share(steady, all), steady));
    lines.push_back(format("%s: %d%% (%d)", SceneBase::text("APP_RELAX").c_str(), share(relax, all), relax));
    return lines;
}

// Tries over, then under, then beside the point. Over and under, the box is moved sideways to stay
// within the area; beside, it is moved up or down instead.
GraphObject::CalloutPlacement GraphObject::placeCallout(const engine::Vec2& point, const engine::Size& size,
                                                       const engine::Rect& area, bool leftward) {
    // std::clamp is undefined when the upper limit is below the lower one, which happens if the
    // callout is larger than the area. The lower limit then wins and the box starts at the left or
    // bottom edge.
    const auto clamp = [](float value, float low, float high) { return high < low ? low : std::clamp(value, low, high); };
    // For a point at x = 500 and a box 250 wide, leaning left gives 500 + 34 - 250 = 284, so the
    // box spans 284 to 534. Otherwise it starts at 500 - 34 = 466 and spans to 716.
    const float left = clamp(leftward ? point.x + CALLOUT_TAIL_INSET - size.width : point.x - CALLOUT_TAIL_INSET,
                             area.getMinX(), area.getMaxX() - size.width);
    if (point.y + CALLOUT_TAIL + size.height <= area.getMaxY()) {
        return {CalloutSide::Above, {left, point.y + CALLOUT_TAIL, size.width, size.height}};
    }
    if (point.y - CALLOUT_TAIL - size.height >= area.getMinY()) {
        return {CalloutSide::Below, {left, point.y - CALLOUT_TAIL - size.height, size.width, size.height}};
    }
    // Too tall for either side of the point: beside it, as high as the graph lets it be centred.
    const float bottom = clamp(point.y - size.height / 2, area.getMinY(), area.getMaxY() - size.height);
    const bool roomRight = point.x + CALLOUT_TAIL + size.width <= area.getMaxX();
    const bool roomLeft = point.x - CALLOUT_TAIL - size.width >= area.getMinX();
    // Left is taken when it is preferred and has room, but also whenever the right has none.
    if ((leftward && roomLeft) || !roomRight) {
        return {CalloutSide::Left, {point.x - CALLOUT_TAIL - size.width, bottom, size.width, size.height}};
    }
    return {CalloutSide::Right, {point.x + CALLOUT_TAIL, bottom, size.width, size.height}};
}

namespace {

// The outline of a callout's box with rounded corners and its tail on `side`, its tip at `tip`
// (all in the box's own space), counter-clockwise from the bottom-left corner.
std::vector<engine::Vec2> calloutOutline(const engine::Size& size, GraphObject::CalloutSide side,
                                         const engine::Vec2& tip) {
    constexpr float radius = 10;
    constexpr float halfBase = 10;
    std::vector<engine::Vec2> points;
    // Adds five points 22.5 degrees apart, a quarter circle. Starting at 180 it ends at 270, just
    // where the bottom edge begins, so the straight edges need no points of their own.
    const auto corner = [&](float cx, float cy, float fromDegrees) {
        for (int i = 0; i <= 4; ++i) {
            const float a = (fromDegrees + 22.5f * float(i)) * 3.14159265f / 180.0f;
            points.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
        }
    };
    // Keeps the tail's base on the straight part of an edge, clear of the rounded corners. A tip 5
    // from the left gets its base centred at 20, running from 10 to 30. On an edge too short for
    // that, the lower limit is used.
    const auto base = [&](float at, float low, float high) {
        return std::clamp(at, low + radius + halfBase, std::max(low + radius + halfBase, high - radius - halfBase));
    };
    const float w = size.width;
    const float h = size.height;
    corner(radius, radius, 180);
    // Each tail is inserted between the two corners of its edge, in walking order, or the outline
    // would cross itself. The bottom edge is walked left to right, so the smaller x comes first.
    if (side == GraphObject::CalloutSide::Above) {  // tail from the bottom edge, down to the point
        const float x = base(tip.x, 0, w);
        points.insert(points.end(), {{x - halfBase, 0}, tip, {x + halfBase, 0}});
    }
    corner(w - radius, radius, 270);
    if (side == GraphObject::CalloutSide::Left) {  // the point is on the right
        const float y = base(tip.y, 0, h);
        points.insert(points.end(), {{w, y - halfBase}, tip, {w, y + halfBase}});
    }
    corner(w - radius, h - radius, 0);
    // The top edge is walked right to left, so here the larger x comes first.
    if (side == GraphObject::CalloutSide::Below) {
        const float x = base(tip.x, 0, w);
        points.insert(points.end(), {{x + halfBase, h}, tip, {x - halfBase, h}});
    }
    corner(radius, h - radius, 90);
    if (side == GraphObject::CalloutSide::Right) {
        const float y = base(tip.y, 0, h);
        points.insert(points.end(), {{0, y + halfBase}, tip, {0, y - halfBase}});
    }
    return points;
}

}  // namespace

// Builds the callout closed and without its box: the side the tail belongs on is not known until
// placeCallouts has measured the labels. The caller must add the result to a menu, as m_callouts
// holds plain pointers.
engine::MenuItem* GraphObject::createCallout(const engine::Vec2& position, const SessionData& session, int index) {
    const std::vector<std::string> lines = calloutLines(session);
    // One colour for each line of calloutLines, in the same order: four black, then the event
    // colours used in the columns.
    const engine::Color3B colours[7] = {engine::Color3B::BLACK, engine::Color3B::BLACK, engine::Color3B::BLACK,
                                        engine::Color3B::BLACK, stressColour, steadyColour, relaxColour};
    std::vector<engine::Label*> labels;
    float widest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto* line = engine::Label::createWithTTF(lines[i], UISettings::FontHNLt, CALLOUT_FONT_SIZE);
        line->setColor(colours[i]);
        line->setAnchorPoint({0.0f, 1.0f});
        widest = std::max(widest, line->getContentSize().width);
        labels.push_back(line);
    }
    // As wide as its longest line needs (a long German caption), never narrower than the button.
    const engine::Size size(std::max(CALLOUT_MIN_WIDTH, std::ceil(widest) + 2 * CALLOUT_PADDING),
                            2 * CALLOUT_PADDING + 7 * CALLOUT_LINE + CALLOUT_GROUP_GAP + CALLOUT_BUTTON_GAP +
                                CALLOUT_BUTTON_HEIGHT);

    // Shown over whatever it is placed on: a drawn box, placed by placeCallouts.
    auto* holder = engine::Node::create();
    // The height is the same for each callout: 2 * 14 + 7 * 28 + 6 + 10 + 44 = 284. The width is
    // 250 or more.
    holder->setContentSize(size);
    auto* callout = engine::MenuItemSprite::create(holder, nullptr, nullptr,
                                                   [this](engine::Ref* sender) { calloutTapCallback(sender); });
    callout->setContentSize(size);
    callout->setPosition(position);
    callout->setTag(index);
    callout->setName("callout" + std::to_string(index));
    // Scale 0 is the closed state; itemTapCallback brings it to 1 and calloutTapCallback back to
    // 0.
    callout->setScale(0);

    for (size_t i = 0; i < labels.size(); ++i) {
        // Lines hang from their top edge. The first is at 284 - 14 = 270, the fifth at 270 - 112 -
        // 6 = 152 and the seventh at 96. That one ends at 68, which leaves 10 above the button's
        // top at 58.
        const float top = size.height - CALLOUT_PADDING - CALLOUT_LINE * float(i) - (i >= 4 ? CALLOUT_GROUP_GAP : 0);
        labels[i]->setPosition(CALLOUT_PADDING, top);
        callout->addChild(labels[i]);
    }

    auto* button = engine::ui::Button::create("zindle_button_view_session_up.png", "zindle_button_view_session_down.png",
                                              "zindle_button_view_session_up.png",
                                              engine::ui::Widget::TextureResType::PLIST);
    // Lets the button take the box's width without distorting its ends.
    button->setScale9Enabled(true);
    button->setAnchorPoint({0.0f, 0.5f});
    button->setPosition({CALLOUT_PADDING, CALLOUT_PADDING + CALLOUT_BUTTON_HEIGHT / 2});
    const float buttonWidth = size.width - 2 * CALLOUT_PADDING;
    button->setContentSize({buttonWidth, CALLOUT_BUTTON_HEIGHT});
    button->setTitleText(SceneBase::text("APP_VIEW_SESSION"));
    button->setTitleFontName(UISettings::FontHNMed);
    button->setTitleFontSize(CALLOUT_FONT_SIZE);
    // A long caption (German) is set smaller rather than running past the button's ends.
    if (engine::Label* title = button->getTitleRenderer()) {
        const float room = buttonWidth - 24;
        const float width = title->getContentSize().width;
        // Measured after the text, font and size are set, since the width depends on them. In a
        // button 222 wide the room is 198, so a caption 240 wide is set at floor(24 * 198 / 240) =
        // 19.
        if (width > room && width > 0) button->setTitleFontSize(std::floor(CALLOUT_FONT_SIZE * room / width));
    }
    button->setTag(index);
    button->setName("viewSession");
    button->addClickEventListener([this, index](engine::Ref*) { openSessionDetails(index); });
    callout->addChild(button);

    // The two lists grow together, so one index serves both. As callouts are made in session
    // order, that index is also the session's.
    m_callouts.push_back(callout);
    m_calloutPoints.push_back(position);
    return callout;
}

// Call once per graph, after the labels are on the background: each call adds another box to every
// callout.
void GraphObject::placeCallouts(engine::Node* background) {
    // The graph ends under its page label: a callout never covers it, nor what lies above.
    float top = background->getContentSize().height;
    if (engine::Node* label = background->getChildByName("pageLabel")) {
        top = std::min(top, label->getBoundingBox().getMinY() - CALLOUT_MARGIN);
    }
    // Nor the axis on its left.
    float left = 0;
    for (engine::Node* child : background->getChildren()) {
        if (child->getName() == "axisLabel") left = std::max(left, child->getBoundingBox().getMaxX());
    }
    // The last two arguments are width and height, not corners. With axis labels ending at 90, a
    // background 1000 wide and a top of 370, the area runs from 94 to 996 across and from 4 to 370
    // upwards.
    const engine::Rect area(left + CALLOUT_MARGIN, CALLOUT_MARGIN,
                            background->getContentSize().width - left - 2 * CALLOUT_MARGIN, top - CALLOUT_MARGIN);
    for (size_t i = 0; i < m_callouts.size(); ++i) {
        engine::MenuItem* callout = m_callouts[i];
        const engine::Vec2 point = m_calloutPoints[i];
        const CalloutPlacement placement =
            placeCallout(point, callout->getContentSize(), area, int(i) >= LEFTWARD_FROM_INDEX);
        const engine::Size size = placement.body.size;
        // It opens from, and closes into, its point.
        callout->setAnchorPoint({(point.x - placement.body.getMinX()) / size.width,
                                 (point.y - placement.body.getMinY()) / size.height});
        // The anchor is the point as a fraction of the box, and may lie outside 0 to 1: for a box
        // over its point it is -14 / 284 vertically. With the position set to the point, the box
        // lands exactly on its computed place and scales about the tail's tip.
        callout->setPosition(point);
        auto* box = engine::DrawNode::create();
        const std::vector<engine::Vec2> outline =
            calloutOutline(size, placement.side, point - placement.body.origin);
        box->drawPolygon(outline.data(), int(outline.size()), engine::Color4F(1, 1, 1, 1), 1.5f,
                         engine::Color4F(201 / 255.0f, 215 / 255.0f, 227 / 255.0f, 1));
        box->setContentSize(size);
        box->setName("calloutBox");
        // Z -1 puts the box behind the labels and the button, which were added earlier.
        callout->addChild(box, -1);
    }
}

// Opens the callout with the sender's tag and closes the rest, so at most one stays open. Tapping
// the point of an open callout leaves it open.
void GraphObject::itemTapCallback(engine::Ref* sender) {
    const int tapped = static_cast<engine::Node*>(sender)->getTag();
    for (engine::MenuItem* callout : m_callouts) {
        // Ends a scaling still under way, so that a quick second tap does not leave two actions
        // pulling at the same callout.
        callout->stopAllActions();
        callout->runAction(engine::ScaleTo::create(CALLOUT_SECONDS, callout->getTag() == tapped ? 1.0f : 0.0f));
    }
}

// Closes the tapped callout. One already at scale 0 is left alone.
void GraphObject::calloutTapCallback(engine::Ref* sender) {
    auto* callout = static_cast<engine::Node*>(sender);
    if (callout->getScaleX() != 0) {
        callout->stopAllActions();
        callout->runAction(engine::ScaleTo::create(CALLOUT_SECONDS, 0.0f));
    }
}

// Does nothing for an index outside the page or when no handler is set, as calling an empty
// std::function would throw. The handler receives the graph's own record, which has no data
// points.
void GraphObject::openSessionDetails(int index) {
    if (index < 0 || size_t(index) >= m_sessions.size() || !m_openSession) return;
    const SessionData& session = m_sessions[size_t(index)];
    m_openSession(session.sessionIdMed, session);
}
