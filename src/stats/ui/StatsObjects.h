// StatsObjects: builds the three charts of one session's results (score dial, stopwatch, events
// pie); each builder returns a ready sprite for the caller to place.
//
//   auto* dial = StatsObjects::GetInstance()->GetScoreResultPie(session.GetScore());
//   dial->setPosition(w / 2, h / 2);
//   page->addChild(dial);
#pragma once

#include <engine/base/Types.h>

#include <array>
#include <vector>

namespace engine {
class DrawNode;
class Sprite;
}

class StatsObjects {
public:
    static StatsObjects* GetInstance();
    static void ReleaseInstance();
    // Nothing to set up: the charts are built from the loaded sheets when asked for.
    void Initialise() {}

    static constexpr engine::Color3B stressColour{234, 70, 31};
    static constexpr engine::Color3B steadyColour{251, 176, 59};
    static constexpr engine::Color3B relaxColour{0, 197, 73};
    static constexpr engine::Color3B valueTextColour{81, 152, 218};
    static constexpr engine::Color3B captionTextColour{144, 156, 180};
    // The ring of a pie without events.
    static constexpr engine::Color3B emptyRingColour{200, 211, 224};

    static constexpr float MAX_SCORE = 1000.0f;

    // Both dials are image-less sprites anchored at the centre of their face, holding the face
    // (with the value in its middle) and the caption under the face's ring.
    // The dial filled with one wedge per degree of score / 1000 of a full turn; a score outside
    // 0..1000 is clamped first.
    engine::Sprite* GetScoreResultPie(float score);
    // The same face reading "MM:SS" of a duration in ms, with the stopwatch above the time.
    engine::Sprite* GetTimeChart(int duration);
    // The pie of the session's stress, steady and relax events with per-cent labels around it.
    engine::Sprite* GetEventsResultsPie(int stress, int steady, int relax);

    // The point `radius` away from `centre` in the direction of `angle` degrees clockwise from
    // straight up. `flag` has no effect.
    static engine::Vec2 GetPointForAngle(const engine::Vec2& centre, float angle, float radius, bool flag = false);

    // The numbers of the events pie, by kind: index 0 stress, 1 steady, 2 relax.
    struct EventsPie {
        // Per cents rounded so that they add up to 100 (all 0 when there are no events).
        std::array<int, 3> percent{};
        // Angles in degrees clockwise from the top: the middle of each segment (from the per
        // cents) and its label, pushed forward to keep 20 degrees from the previous label.
        std::array<float, 3> middle{};
        std::array<float, 3> label{};
        // Coloured wedges of each segment (from the exact shares, less the white gaps).
        std::array<int, 3> wedges{};
        // Where the label holders go: the label angles, moved apart in equal steps either way
        // (across the top too) until no two holders of this size at this radius overlap.
        std::array<float, 3> placed{};
    };
    // `holder` is the label holders' size and `ring` the indicators' ring radius, in the pie's
    // own units; an empty holder leaves the labels where they are.
    static EventsPie GetEventsPieLayout(int stress, int steady, int relax, const engine::Size& holder = {},
                                        float ring = 0);
    // A run of one-degree wedges of one tint round the events pie: the wedge at `firstAngle`
    // degrees clockwise from the top and the `count` - 1 after it, each later one over the last.
    struct WedgeRun {
        engine::Color3B tint;
        float firstAngle = 0;
        int count = 0;
        bool operator==(const WedgeRun&) const = default;
    };
    // The pie's runs in drawing order: a white gap, the segments with two white wedges after
    // the first two of them.
    static std::vector<WedgeRun> GetEventsPieRuns(const EventsPie& layout);
    // The node of the events pie that paints its runs (one slice each), or null.
    static engine::DrawNode* GetEventsPieWedges(const engine::Sprite* pie);

    // How far from the centre a holder of this size sits at this angle: just clear of the ring
    // and its indicators, so that no holder covers the indicator of its own kind.
    static float PieLabelDistance(float angle, float ring, const engine::Size& holder);
    // The inner radius of the ring a pie without events draws, in the pie's own units.
    static float EmptyPieInnerRadius(const engine::Sprite* pie);
    // The size of the pie's label holders, in its own units.
    static engine::Size PieHolderSize();

private:
    StatsObjects() = default;
    static StatsObjects* ms_pInstance;
};
