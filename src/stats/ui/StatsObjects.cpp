#include "stats/ui/StatsObjects.h"

#include "localisation/LanguageManager.h"
#include "shell/ui/UISettings.h"

#include <engine/render/Label.h>
#include <engine/render/Sprite.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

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

// The big number in the middle of a dial and its caption below it.
void addValueAndCaption(engine::Sprite* base, const std::string& value, const char* captionKey) {
    const engine::Size& size = base->getContentSize();
    auto* valueLabel = engine::Label::createWithTTF(value, UISettings::FontHNLt, 45);
    valueLabel->setScale(1.25f);
    valueLabel->setTextColor(engine::Color4B(StatsObjects::valueTextColour, 255));
    valueLabel->setPosition(size.width / 2, size.height / 2 - valueLabel->getContentSize().height / 4);
    base->addChild(valueLabel);

    auto* caption = engine::Label::createWithTTF(LanguageManager::GetInstance()->getStringForKey(captionKey),
                                                 UISettings::FontHNLt, 45);
    caption->setTextColor(engine::Color4B(StatsObjects::captionTextColour, 255));
    caption->setPosition(size.width / 2, -20);
    base->addChild(caption);
}

// A pie wedge: a pie-sized frame whose sliver points up from the centre, turned about it.
void addWedge(engine::Sprite* pie, const engine::Vec2& centre, float angle, const engine::Color3B& tint) {
    auto* wedge = engine::Sprite::create("wedge.png");
    wedge->setPosition(centre);
    wedge->setRotation(angle);
    wedge->setColor(tint);
    pie->addChild(wedge);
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
    addValueAndCaption(base, percentText(static_cast<int>(std::lround(score / 10.0f))), "APP_KIV_SCORE");
    return base;
}

engine::Sprite* StatsObjects::GetTimeChart(int duration) {
    auto* base = engine::Sprite::create("stopwatch.png");
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", duration / 60000 % 60, duration / 1000 % 60);
    addValueAndCaption(base, text, "APP_TOTAL_TIME");
    return base;
}

StatsObjects::EventsPie StatsObjects::GetEventsPieLayout(int stress, int steady, int relax) {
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
    return pie;
}

engine::Sprite* StatsObjects::GetEventsResultsPie(int stress, int steady, int relax) {
    const EventsPie layout = GetEventsPieLayout(stress, steady, relax);
    // The base is itself the wedge at 0 degrees.
    auto* pie = engine::Sprite::create("wedge.png");
    const engine::Vec2 centre = middleOf(pie);
    const float ringRadius = pie->getContentSize().height * 0.857f * 0.5f;
    const float labelRadius = 1.4f * ringRadius;

    for (size_t k = 0; k < 3; ++k) {
        auto* indicator = engine::Sprite::create("indicator_outer.png");
        indicator->setCascadeOpacityEnabled(true);
        auto* dot = engine::Sprite::create("indicator_inner.png");
        dot->setColor(kKindColours[k]);
        dot->setPosition(middleOf(indicator));
        indicator->addChild(dot);
        indicator->setPosition(GetPointForAngle(centre, layout.middle[k], ringRadius));
        pie->addChild(indicator, 10);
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
        holder->setPosition(GetPointForAngle(centre, layout.label[k], labelRadius));
        pie->addChild(holder);
    }

    // One degree per wedge; the untinted ones leave white gaps between the segments.
    float angle = 1.0f;
    addWedge(pie, centre, angle++, engine::Color3B::WHITE);
    for (size_t k = 0; k < 3; ++k) {
        for (int i = 0; i < layout.wedges[k]; ++i) addWedge(pie, centre, angle++, kKindColours[k]);
        if (k < 2) {
            addWedge(pie, centre, angle++, engine::Color3B::WHITE);
            addWedge(pie, centre, angle++, engine::Color3B::WHITE);
        }
    }
    pie->setScale(1.2f);
    return pie;
}
