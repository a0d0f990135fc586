#include "stats/ui/StatsObjects.h"

#include "localisation/LanguageManager.h"
#include "stats/ui/DurationText.h"
#include "shell/ui/UISettings.h"

#include <engine/scene/DrawNode.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kIndicatorZ = 10;
constexpr int kHolderZ = 20;
// The events pie's slices, painted as the wedge art is drawn: each wedge half a degree and a
// quarter either side of its angle, reaching to 4 units inside the frame's edge.
constexpr int kWedgesTag = 7301;
constexpr float kWedgeHalfWidth = 0.75f;
constexpr float kWedgeInset = 4.0f;
constexpr float kSliceStepDegrees = 3.0f;
// A pie without events: a ring whose inside is this share of its outer radius.
constexpr float kEmptyRingInner = 0.88f;
constexpr engine::Color3B kDialBaseTint{226, 233, 241};
constexpr engine::Color3B kDialWedgeTint{72, 153, 218};
// The label holders' backs carry pure hues, not the kinds' own colours.
constexpr std::array<engine::Color3B, 3> kHolderTints{
    engine::Color3B{255, 0, 0}, engine::Color3B{255, 127, 0}, engine::Color3B{0, 255, 0}};
constexpr std::array<engine::Color3B, 3> kKindColours{StatsObjects::stressColour, StatsObjects::steadyColour,
                                                      StatsObjects::relaxColour};

engine::Vec2 middleOf(const engine::Node* node) {
    const engine::Size& size = node->getContentSize();
    return {size.width / 2, size.height / 2};
}

std::string percentText(int percent) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", percent);
    return text;
}

// The charts of the first page share this ring, so that their captions line up.
constexpr float kRingDiameter = 300;
constexpr float kCaptionGap = 10;
constexpr float kWatchAir = 4;

// The big number in the middle of a dial's face.
engine::Label* addValue(engine::Sprite* face, const std::string& value) {
    const engine::Size& size = face->getContentSize();
    auto* valueLabel = engine::Label::createWithTTF(value, UISettings::FontHNLt, 45);
    valueLabel->setScale(1.25f);
    valueLabel->setTextColor(engine::Color4B(StatsObjects::valueTextColour, 255));
    valueLabel->setPosition(size.width / 2, size.height / 2 - valueLabel->getContentSize().height / 4);
    face->addChild(valueLabel);
    return valueLabel;
}

// The chart the caller places: an image-less sprite around the face, its ring and the caption
// under the ring, anchored at the face's centre. The caption belongs to the chart, not to the
// face, so it can never sit on the ring, whatever the ring shows.
engine::Sprite* chartAround(engine::Sprite* face, const char* captionKey) {
    auto* chart = engine::Sprite::create();
    auto* caption = engine::Label::createWithTTF(LanguageManager::GetInstance()->getStringForKey(captionKey),
                                                 UISettings::FontHNLt, 45);
    caption->setTextColor(engine::Color4B(StatsObjects::captionTextColour, 255));
    const engine::Size captionSize = caption->getContentSize();
    const float ring = std::max({kRingDiameter, face->getContentSize().width, face->getContentSize().height});
    const float width = std::max(ring, captionSize.width);
    const float centreY = captionSize.height + kCaptionGap + ring / 2;
    chart->setContentSize(engine::Size(width, centreY + ring / 2));
    chart->setAnchorPoint(engine::Vec2(0.5f, centreY / chart->getContentSize().height));
    chart->setCascadeOpacityEnabled(true);
    face->setPosition(width / 2, centreY);
    chart->addChild(face);
    caption->setPosition(width / 2, captionSize.height / 2);
    chart->addChild(caption);
    return chart;
}

}  // namespace

StatsObjects* StatsObjects::ms_pInstance = nullptr;

StatsObjects* StatsObjects::GetInstance() {
    if (ms_pInstance == nullptr) ms_pInstance = new StatsObjects();
    return ms_pInstance;
}

void StatsObjects::ReleaseInstance() {
    delete ms_pInstance;
    ms_pInstance = nullptr;
}

engine::Vec2 StatsObjects::GetPointForAngle(const engine::Vec2& centre, float angle, float radius, bool /*flag*/) {
    const float theta = (90.0f - angle) * 3.1415927f / 180.0f;
    return {centre.x + radius * std::cos(theta), centre.y + radius * std::sin(theta)};
}

engine::Sprite* StatsObjects::GetScoreResultPie(float score) {
    // A stored score can be anything; the dial shows at most one full turn.
    score = std::clamp(std::isfinite(score) ? score : 0.0f, 0.0f, MAX_SCORE);
    auto* base = engine::Sprite::create("score-inner.png");
    base->setColor(kDialBaseTint);
    const engine::Vec2 centre = middleOf(base);
    // One wedge per started degree, so the smallest score still shows.
    const float degrees = score / 1000.0f * 360.0f;
    for (int i = 0; static_cast<float>(i) < degrees; ++i) {
        auto* wedge = engine::Sprite::create("score-wedge.png");
        wedge->setColor(kDialWedgeTint);
        wedge->setRotation(static_cast<float>(i));
        wedge->setPosition(centre);
        base->addChild(wedge);
    }
    addValue(base, percentText(static_cast<int>(std::lround(score / 10.0f))));
    return chartAround(base, "APP_KIV_SCORE");
}

engine::Sprite* StatsObjects::GetTimeChart(int duration) {
    // The same face as the dial, with the stopwatch above the time rather than under it.
    auto* face = engine::Sprite::create("score-inner.png");
    face->setColor(kDialBaseTint);
    engine::Label* value = addValue(face, DurationText::clock(duration));
    auto* watch = engine::Sprite::create("stopwatch.png");
    const float valueTop = value->getPositionY() + value->getContentSize().height * value->getScale() / 2;
    watch->setPosition(face->getContentSize().width / 2, valueTop + kWatchAir + watch->getContentSize().height / 2);
    face->addChild(watch);
    return chartAround(face, "APP_TOTAL_TIME");
}

namespace {

// Two holders whose centres are at these angles overlap, with a few units of air between them.
bool holdersMeet(float a, float b, const engine::Size& holder, float ring) {
    constexpr float kAir = 6;
    const engine::Vec2 p =
        StatsObjects::GetPointForAngle({0, 0}, a, StatsObjects::PieLabelDistance(a, ring, holder));
    const engine::Vec2 q =
        StatsObjects::GetPointForAngle({0, 0}, b, StatsObjects::PieLabelDistance(b, ring, holder));
    return std::abs(p.x - q.x) < holder.width + kAir && std::abs(p.y - q.y) < holder.height + kAir;
}

// Moves neighbouring labels apart, half a degree each way per step, round the whole circle (the
// last and the first label are neighbours across the top), until no holders meet. Three holders
// always fit round the pie, so this ends well within the bound.
std::array<float, 3> clearHolders(std::array<float, 3> angles, const engine::Size& holder, float ring) {
    if (holder.width <= 0 || holder.height <= 0 || ring <= 0) return angles;
    for (int step = 0; step < 720; ++step) {
        bool moved = false;
        for (size_t k = 0; k < 3; ++k) {
            const size_t next = (k + 1) % 3;
            const float nextAngle = angles[next] + (next == 0 ? 360.0f : 0.0f);
            if (holdersMeet(angles[k], nextAngle, holder, ring)) {
                angles[k] -= 0.5f;
                angles[next] += 0.5f;
                moved = true;
            }
        }
        if (!moved) break;
    }
    return angles;
}

}  // namespace

float StatsObjects::EmptyPieInnerRadius(const engine::Sprite* pie) {
    return pie ? (pie->getContentSize().width / 2 - kWedgeInset) * kEmptyRingInner : 0.0f;
}

engine::Size StatsObjects::PieHolderSize() {
    auto* holder = engine::Sprite::create("pie_result_holder.png");
    return holder ? holder->getContentSize() : engine::Size();
}

float StatsObjects::PieLabelDistance(float angle, float ring, const engine::Size& holder) {
    // The indicator's half size and some air, then the holder's own reach towards the centre.
    constexpr float kIndicatorReach = 13 + 6;
    const float theta = angle * 3.1415927f / 180.0f;
    const float reach = holder.width / 2 * std::abs(std::sin(theta)) + holder.height / 2 * std::abs(std::cos(theta));
    return ring + kIndicatorReach + reach;
}

StatsObjects::EventsPie StatsObjects::GetEventsPieLayout(int stress, int steady, int relax, const engine::Size& holder,
                                                         float ring) {
    // A count read back from storage may be negative; it counts as none.
    stress = std::max(0, stress);
    steady = std::max(0, steady);
    relax = std::max(0, relax);
    EventsPie pie;
    const std::array<int, 3> counts{stress, steady, relax};
    // Float throughout: the per cents and wedge counts are truncations, and a wider type moves
    // some of them by one (29 stress of 100 gives 29 here, 28 in double).
    const float total = static_cast<float>(stress) + static_cast<float>(steady) + static_cast<float>(relax);
    if (total > 0.0f) {
        const std::array<int, 3> gaps{2, 2, 4};
        for (size_t k = 0; k < 3; ++k) {
            const float share = static_cast<float>(counts[k]) / total;
            pie.percent[k] = static_cast<int>(100.0f * share);
            pie.wedges[k] = std::max(0, static_cast<int>(360.0f * share) - gaps[k]);
        }
        // Hand the lost per cents out in turn to the kinds that occurred. At least one did, so
        // the sum reaches 100.
        for (size_t k = 0; pie.percent[0] + pie.percent[1] + pie.percent[2] <= 99; k = (k + 1) % 3) {
            if (counts[k] > 0) ++pie.percent[k];
        }
    }
    const float stressSpan = 3.6f * static_cast<float>(pie.percent[0]);
    const float steadySpan = 3.6f * static_cast<float>(pie.percent[1]);
    const float relaxSpan = 3.6f * static_cast<float>(pie.percent[2]);
    pie.middle = {stressSpan / 2, stressSpan + steadySpan / 2, stressSpan + steadySpan + relaxSpan / 2};
    // Labels only move forward, so ones near 0 and 360 degrees may still meet.
    pie.label[0] = pie.middle[0];
    for (size_t k = 1; k < 3; ++k) {
        pie.label[k] = pie.middle[k] - pie.label[k - 1] < 20.0f ? pie.label[k - 1] + 20.0f : pie.middle[k];
    }
    pie.placed = clearHolders(pie.label, holder, ring);
    return pie;
}

std::vector<StatsObjects::WedgeRun> StatsObjects::GetEventsPieRuns(const EventsPie& layout) {
    // One degree per wedge; the untinted ones leave white gaps between the segments.
    std::vector<WedgeRun> runs;
    float angle = 1.0f;
    auto add = [&](const engine::Color3B& tint, int count) {
        if (count <= 0) return;
        if (!runs.empty() && runs.back().tint == tint) {
            runs.back().count += count;
        } else {
            runs.push_back({tint, angle, count});
        }
        angle += static_cast<float>(count);
    };
    add(engine::Color3B::WHITE, 1);
    for (size_t k = 0; k < 3; ++k) {
        add(kKindColours[k], layout.wedges[k]);
        if (k < 2) add(engine::Color3B::WHITE, 2);
    }
    return runs;
}

engine::DrawNode* StatsObjects::GetEventsPieWedges(const engine::Sprite* pie) {
    return pie ? dynamic_cast<engine::DrawNode*>(pie->getChildByTag(kWedgesTag)) : nullptr;
}

namespace {

// No events, no shares: the pie's ring drawn empty, with one line saying so in its middle (shrunk
// to fit inside the ring in a long language).
void drawEmptyPie(engine::Sprite* pie, float innerRadius) {
    const engine::Vec2 centre = middleOf(pie);
    const float outer = pie->getContentSize().width / 2 - kWedgeInset;
    auto* ring = engine::DrawNode::create();
    ring->setTag(kWedgesTag);
    ring->drawCircle(centre, (outer + innerRadius) / 2, 120, engine::Color4F(engine::Color4B(StatsObjects::emptyRingColour, 255)),
                     outer - innerRadius);
    pie->addChild(ring);
    auto* line = engine::Label::createWithTTF(LanguageManager::GetInstance()->getStringForKey("APP_NO_EVENTS_RECORDED"),
                                              UISettings::FontHNLt, 28);
    line->setTextColor(engine::Color4B(StatsObjects::captionTextColour, 255));
    const float room = 2 * innerRadius * 0.94f;
    const float width = line->getContentSize().width;
    if (width > room) line->setScale(room / width);
    line->setPosition(centre);
    pie->addChild(line, kHolderZ);
}

}  // namespace

engine::Sprite* StatsObjects::GetEventsResultsPie(int stress, int steady, int relax) {
    // The base is itself the wedge at 0 degrees.
    auto* pie = engine::Sprite::create("wedge.png");
    if (std::max(0, stress) + std::max(0, steady) + std::max(0, relax) == 0) {
        drawEmptyPie(pie, EmptyPieInnerRadius(pie));
        pie->setScale(1.2f);
        return pie;
    }
    const engine::Vec2 centre = middleOf(pie);
    const float ringRadius = pie->getContentSize().height * 0.857f * 0.5f;
    const engine::Size holderSize = PieHolderSize();
    const EventsPie layout = GetEventsPieLayout(stress, steady, relax, holderSize, ringRadius);

    for (size_t k = 0; k < 3; ++k) {
        auto* indicator = engine::Sprite::create("indicator_outer.png");
        indicator->setCascadeOpacityEnabled(true);
        auto* dot = engine::Sprite::create("indicator_inner.png");
        dot->setColor(kKindColours[k]);
        dot->setPosition(middleOf(indicator));
        indicator->addChild(dot);
        indicator->setPosition(GetPointForAngle(centre, layout.middle[k], ringRadius));
        pie->addChild(indicator, kIndicatorZ);
    }

    for (size_t k = 0; k < 3; ++k) {
        auto* holder = engine::Sprite::create("pie_result_holder.png");
        holder->setCascadeOpacityEnabled(true);
        auto* back = engine::Sprite::create("pie_result_holder_back.png");
        back->setColor(kHolderTints[k]);
        back->setPosition(middleOf(holder));
        holder->addChild(back, -1);
        auto* text = engine::Label::createWithTTF(percentText(layout.percent[k]), UISettings::FontHNLt, 28);
        text->setAnchorPoint({0.5f, 0.5f});
        text->setTextColor(engine::Color4B(kKindColours[k], 255));
        text->setPosition(middleOf(holder));
        holder->addChild(text);
        const float angle = layout.placed[k];
        holder->setPosition(GetPointForAngle(centre, angle, PieLabelDistance(angle, ringRadius, holderSize)));
        // Over the wedges and the indicators: the per cents are read on top of the pie.
        pie->addChild(holder, kHolderZ);
    }

    // One slice per run of wedges: later runs overlap earlier ones by half a degree, as each
    // wedge sprite overlaps the one before it. A few slices draw the same picture as hundreds of
    // rotated wedges, without the seams those leave where they turn to a right angle.
    auto* wedges = engine::DrawNode::create();
    wedges->setTag(kWedgesTag);
    const float reach = pie->getContentSize().width / 2 - kWedgeInset;
    std::vector<engine::Vec2> outline;
    for (const WedgeRun& run : GetEventsPieRuns(layout)) {
        // The centre and a rim point every few degrees: the chords stay within a tenth of a
        // pixel of the arc, with a fraction of the triangles of a finer fan.
        const float from = run.firstAngle - kWedgeHalfWidth;
        const float sweep = static_cast<float>(run.count - 1) + 2 * kWedgeHalfWidth;
        const int steps = std::max(1, static_cast<int>(std::ceil(sweep / kSliceStepDegrees)));
        outline.assign(1, centre);
        for (int i = 0; i <= steps; ++i) {
            const float angle = from + sweep * static_cast<float>(i) / static_cast<float>(steps);
            outline.push_back(GetPointForAngle(centre, angle, reach));
        }
        wedges->drawSolidPolygon(outline.data(), static_cast<int>(outline.size()),
                                 engine::Color4F(engine::Color4B(run.tint, 255)));
    }
    pie->addChild(wedges);
    pie->setScale(1.2f);
    return pie;
}
