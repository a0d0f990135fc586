/*
 * Checks the score dial, the time dial and the events pie that StatsObjects builds, at three
 * depths. Plain geometry is compared with tables of worked numbers. Built charts are then searched
 * for children by sprite frame and measured, under a fixture that initialises the shared chart
 * object before a test and releases it afterwards. Last, charts are drawn on an off-screen view
 * and single pixels are compared with the expected colours. The later tests take many expected
 * positions from StatsObjects' own static geometry functions, so the tables at the start are what
 * pin those functions down.
 */
#include "stats/ui/StatsObjects.h"

#include "localisation/LanguageManager.h"
#include "shell/ui/UISettings.h"
#include "shell/app/ZindleApplication.h"

#include <engine/base/Device.h>
#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>
#include <engine/app/View.h>
#include <engine/scene/DrawNode.h>
#include <engine/scene/Label.h>
#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>
#include <engine/scene/Sprite.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/scene/LayerColor.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include "support/GameStage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = std::array<int, 3>;

// ---- the geometry alone ----

struct PointCase {
    // Passed to SCOPED_TRACE by the loops, so a failure inside a table names the row it came from.
    const char* why;
    float angle;
    engine::Vec2 expected;
};

// With a radius of 10 around (100, 50), 45 degrees moves both coordinates by 10 * sin 45 =
// 7.0710678, and 450 degrees must land where 450 - 360 = 90 does. The y axis points up, so "above"
// means a larger y.
TEST(StatsObjectsGeometry, PointForAngleTurnsClockwiseFromStraightUp) {
    const engine::Vec2 centre{100, 50};
    const PointCase cases[] = {
        {"0 degrees is straight above", 0, {100, 60}},
        {"90 degrees is to the right", 90, {110, 50}},
        {"180 degrees is straight below", 180, {100, 40}},
        {"270 degrees is to the left", 270, {90, 50}},
        {"45 degrees is up and right", 45, {100 + 7.0710678f, 50 + 7.0710678f}},
        {"a turn and more wraps round", 450, {110, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The last argument must make no difference to the point, so each angle is tried with both
        // values.
        for (bool flag : {false, true}) {
            const engine::Vec2 p = StatsObjects::GetPointForAngle(centre, c.angle, 10, flag);
            EXPECT_NEAR(p.x, c.expected.x, 1e-4f);
            EXPECT_NEAR(p.y, c.expected.y, 1e-4f);
        }
    }
}

// One row of the pie table. Each array is indexed by kind in the order stress, steady, relax, the
// same order as the arguments of GetEventsPieLayout.
struct PieCase {
    const char* why;
    Kind counts;
    Kind percent;
    // Middle angle of each kind's share, worked out from the rounded per cents at 3.6 degrees
    // each. For 34/33/33 stress spans 122.4 degrees with its middle at 61.2, and steady's middle
    // is 122.4 + 59.4 = 181.8.
    std::array<float, 3> middle;
    // The middle angles after neighbours that are too close have been spread. For 1/1/98 the
    // middles 1.8 and 5.4 are 3.6 apart, so steady moves to 1.8 + 20 = 21.8 while stress and relax
    // stay.
    std::array<float, 3> label;
    Kind wedges;
};

// Whole per cents are cut down first and the missing ones handed out afterwards. Counts 1, 1, 1
// give 33 + 33 + 33 = 99, so stress gets the last one and reads 34. With 0, 1, 2 the cut gives 0 +
// 33 + 66 = 99, and the missing one goes to steady, because a kind without events must stay at 0.
// For 98/1/1 relax is pushed to 354.6 + 20 = 374.6 and is kept above 360 instead of becoming 14.6.
TEST(StatsObjectsGeometry, EventsPieRoundsSpreadsAndCountsWedges) {
    const PieCase cases[] = {
        {"thirds: the lost per cent goes to stress first", {1, 1, 1}, {34, 33, 33},
         {61.2f, 181.8f, 300.6f}, {61.2f, 181.8f, 300.6f}, {118, 118, 116}},
        {"relax only: steady label pushed to 20, relax stays", {0, 0, 5}, {0, 0, 100},
         {0, 0, 180}, {0, 20, 180}, {0, 0, 356}},
        {"the rounding step of a kind without events adds nothing", {0, 1, 2}, {0, 34, 66},
         {0, 61.2f, 241.2f}, {0, 61.2f, 241.2f}, {0, 118, 236}},
        {"float arithmetic keeps 29 (double would truncate to 28)", {29, 71, 0}, {29, 71, 0},
         {52.2f, 232.2f, 360}, {52.2f, 232.2f, 360}, {102, 253, 0}},
        {"two small kinds: both labels pushed forward", {1, 1, 98}, {1, 1, 98},
         {1.8f, 5.4f, 183.6f}, {1.8f, 21.8f, 183.6f}, {1, 1, 348}},
        {"the push never wraps past 360", {98, 1, 1}, {98, 1, 1},
         {176.4f, 354.6f, 358.2f}, {176.4f, 354.6f, 374.6f}, {350, 1, 0}},
        {"labels near 0 and 360 are left to meet", {2, 96, 2}, {2, 96, 2},
         {3.6f, 180, 356.4f}, {3.6f, 180, 356.4f}, {5, 343, 3}},
        {"several rounding steps, in turn", {1, 2, 4}, {15, 28, 57},
         {27, 104.4f, 257.4f}, {27, 104.4f, 257.4f}, {49, 100, 201}},
        {"no events: no segments, 0% and labels 20 degrees apart", {0, 0, 0}, {0, 0, 0},
         {0, 0, 0}, {0, 20, 40}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto pie = StatsObjects::GetEventsPieLayout(c.counts[0], c.counts[1], c.counts[2]);
        EXPECT_EQ(pie.percent, c.percent);
        // The three shares must add up to exactly 100 after rounding. The one exception is a pie
        // with no events, where there is nothing to share out and the sum is 0.
        EXPECT_EQ(pie.percent[0] + pie.percent[1] + pie.percent[2], (c.counts == Kind{0, 0, 0}) ? 0 : 100);
        EXPECT_EQ(pie.wedges, c.wedges);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(pie.middle[k], c.middle[k], 1e-3f) << "kind " << k;
            EXPECT_NEAR(pie.label[k], c.label[k], 1e-3f) << "kind " << k;
        }
    }
}

// ---- the built charts, with the game's sheets and British English texts ----

class StatsObjectsTest : public GameStage {
protected:
    // The base stage comes up before the frame lookup and the charts. The wedge lookup then stops
    // the test early with a clear message when the sprite sheets are absent, instead of letting
    // every later lookup fail for the same cause.
    void SetUp() override {
        GameStage::SetUp();
        ASSERT_NE(frame("wedge.png"), nullptr) << "the built data is missing";
        charts = StatsObjects::GetInstance();
        charts->Initialise();
    }
    void TearDown() override {
        // Released before the base stage is torn down, the reverse of the order in SetUp, so the
        // chart object does not outlive the stage it was initialised on.
        StatsObjects::ReleaseInstance();
        GameStage::TearDown();
    }

    static engine::SpriteFrame* frame(const char* name) {
        return engine::SpriteFrameCache::getInstance().getSpriteFrameByName(name);
    }
    // Frames are matched by pointer, so a sprite counts when it holds the very object the cache
    // returns for that name. Only direct children are looked at, which is why dots and holder
    // backs are searched for from their own parents. The result keeps the order of getChildren(),
    // and the pie tests rely on that order to pair index k with a kind.
    static std::vector<engine::Sprite*> childrenShowing(const engine::Node* parent, const char* frameName) {
        std::vector<engine::Sprite*> found;
        for (engine::Node* child : parent->getChildren()) {
            auto* sprite = dynamic_cast<engine::Sprite*>(child);
            if (sprite != nullptr && sprite->getSpriteFrame() == frame(frameName)) found.push_back(sprite);
        }
        return found;
    }
    static std::vector<engine::Label*> labelsOf(const engine::Node* parent) {
        std::vector<engine::Label*> found;
        for (engine::Node* child : parent->getChildren())
            if (auto* label = dynamic_cast<engine::Label*>(child)) found.push_back(label);
        return found;
    }
    // Uses the content size, which leaves out the node's own scale. The result is therefore in the
    // node's local coordinates, the space in which its children are placed, and stays right for
    // the pie although it is scaled by 1.2.
    static engine::Vec2 middleOf(const engine::Node* node) {
        return {node->getContentSize().width / 2, node->getContentSize().height / 2};
    }
    // Looks the key up in the language set at the moment of the call, so the expected text follows
    // a setCurrentLanguage() made earlier in the same test.
    static std::string text(const char* key) { return LanguageManager::GetInstance()->getStringForKey(key); }

    // The face of a dial chart: its one image child, the rest of the chart being the caption.
    static engine::Sprite* faceOf(const engine::Sprite* chart) {
        const auto faces = childrenShowing(chart, "score-inner.png");
        // Null stands for no face as well as for more than one, so callers check the result before
        // using it.
        return faces.size() == 1 ? faces[0] : nullptr;
    }

    // The value in the middle of the face and the caption below its ring, as both dials show them;
    // the chart is anchored at the face's centre.
    static void expectValueAndCaption(const engine::Sprite* chart, const std::string& value, const char* captionKey) {
        // The fatal assertions below leave this helper but not the test that called it. A caller
        // that goes on to use the face has to check it again itself.
        const engine::Sprite* face = faceOf(chart);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(chart->getSpriteFrame(), nullptr) << "the chart itself draws nothing";
        // The anchor in points is in the chart's local space, the same space as the face's
        // position. With the two equal, setting the chart's position puts the centre of the face
        // exactly there, which the drawn dial test depends on when it probes around a centre.
        const engine::Vec2 anchor = chart->getAnchorPointInPoints();
        EXPECT_NEAR(face->getPositionX(), anchor.x, 1e-3f);
        EXPECT_NEAR(face->getPositionY(), anchor.y, 1e-3f);

        const auto values = labelsOf(face);
        ASSERT_EQ(values.size(), 1u);
        const engine::Label* valueLabel = values[0];
        const engine::Size& size = face->getContentSize();
        EXPECT_EQ(valueLabel->getString(), value);
        EXPECT_EQ(valueLabel->getFontFile(), UISettings::FontHNLt);
        EXPECT_EQ(valueLabel->getFontSize(), 45);
        EXPECT_FLOAT_EQ(valueLabel->getScale(), 1.25f);
        EXPECT_EQ(valueLabel->getTextColor(), engine::Color4B(81, 152, 218, 255));
        EXPECT_FLOAT_EQ(valueLabel->getPositionX(), size.width / 2);
        // The value sits a quarter of its own height below the middle of the face: a label 60 high
        // would be placed 15 below it.
        EXPECT_FLOAT_EQ(valueLabel->getPositionY(), size.height / 2 - valueLabel->getContentSize().height / 4);

        const auto captions = labelsOf(chart);
        ASSERT_EQ(captions.size(), 1u);
        const engine::Label* caption = captions[0];
        // Checked separately because an absent text could otherwise match an equally empty caption
        // and let the next comparison pass.
        EXPECT_NE(text(captionKey), "") << "the caption is a language text";
        EXPECT_EQ(caption->getString(), text(captionKey));
        EXPECT_EQ(caption->getFontFile(), UISettings::FontHNLt);
        EXPECT_EQ(caption->getFontSize(), 45);
        EXPECT_FLOAT_EQ(caption->getScale(), 1.0f);
        EXPECT_EQ(caption->getTextColor(), engine::Color4B(144, 156, 180, 255));
        EXPECT_FLOAT_EQ(caption->getPositionX(), face->getPositionX());
        // Below the score's ring (the wedges reach out to their frame's edge), whatever it shows.
        const float ringBottom = face->getPositionY() - frame("score-wedge.png")->getOriginalSize().height / 2;
        // The ring's edge is taken from the wedge frame's full size rather than from wedge
        // children, since a score of 0 has no wedges to measure and the time dial is checked here
        // too.
        EXPECT_LT(caption->getBoundingBox().getMaxY(), ringBottom);
        // Child coordinates start at the chart's lower edge, so a negative lower bound would mean
        // that the caption hangs out of the chart's own box.
        EXPECT_GE(caption->getBoundingBox().getMinY(), 0) << "inside the chart";
    }

    StatsObjects* charts = nullptr;
};

TEST_F(StatsObjectsTest, TheSingletonIsOneObjectUntilReleased) {
    EXPECT_EQ(StatsObjects::GetInstance(), charts);
    StatsObjects::ReleaseInstance();
    // The fixture's pointer is replaced because the old object has been released. The new one is
    // not compared with the old address, since memory may be reused. It must be able to build a
    // chart without a call to Initialise() here, and TearDown releases it as usual.
    charts = StatsObjects::GetInstance();
    ASSERT_NE(charts, nullptr);
    EXPECT_NE(charts->GetTimeChart(0), nullptr);
}

// The score runs from 0 to 1000 for a full turn. The wedge count and the text are rounded by
// different rules, so both are listed for each score.
struct ScoreCase {
    const char* why;
    float score;
    int wedges;
    const char* value;
};

// A wedge is due for each degree that has been started, so the count rounds up: 734 gives 0.734 *
// 360 = 264.24, hence 265 wedges. The text rounds to the nearest per cent instead, so 734 reads
// 73%, while 995 is 99.5 and reads 100% although one wedge is still open at 359. A score of 1
// shows the split at the low end, with one wedge beside 0%.
TEST_F(StatsObjectsTest, ScoreDialHasOneWedgePerStartedDegree) {
    const ScoreCase cases[] = {
        {"no score, no wedge", 0, 0, "0%"},
        {"the smallest score still shows one wedge", 1, 1, "0%"},
        {"half the score is half a turn", 500, 180, "50%"},
        {"734 fills 265 degrees and reads 73", 734, 265, "73%"},
        {"a half per cent rounds up", 995, 359, "100%"},
        {"the full score is a full turn", 1000, 360, "100%"},
        {"a score above the full one is clamped", 1480, 360, "100%"},
        {"a negative score shows nothing", -20, 0, "0%"},
        {"a score that is not a number shows nothing", std::nanf(""), 0, "0%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        engine::Sprite* chart = charts->GetScoreResultPie(c.score);
        ASSERT_NE(chart, nullptr);
        engine::Sprite* dial = faceOf(chart);
        ASSERT_NE(dial, nullptr);
        EXPECT_EQ(dial->getColor(), engine::Color3B(226, 233, 241));
        const auto wedges = childrenShowing(dial, "score-wedge.png");
        ASSERT_EQ(static_cast<int>(wedges.size()), c.wedges);
        for (size_t i = 0; i < wedges.size(); ++i) {
            // Wedge i is turned by i degrees, so 265 wedges stand at 0 to 264 without a gap. All
            // of them share the dial's middle and a centred anchor, because a wedge anchored
            // elsewhere would swing off the ring as it turns.
            EXPECT_FLOAT_EQ(wedges[i]->getRotation(), static_cast<float>(i));
            EXPECT_EQ(wedges[i]->getPosition(), middleOf(dial));
            EXPECT_EQ(wedges[i]->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
            EXPECT_EQ(wedges[i]->getColor(), engine::Color3B(72, 153, 218));
        }
        expectValueAndCaption(chart, c.value, "APP_KIV_SCORE");
    }
}

// Durations are in milliseconds.
struct TimeCase {
    const char* why;
    int duration;
    const char* value;
};

// Part seconds are cut off, not rounded, so 59'999 ms stays at 00:59. The hours appear once there
// is one to show and have no leading zero: 3'661'000 ms is 3661 s, or 3600 + 60 + 1, and reads
// 1:01:01.
TEST_F(StatsObjectsTest, StopwatchReadsMinutesAndSeconds) {
    const TimeCase cases[] = {
        {"75 000 ms is a minute and a quarter", 75'000, "01:15"},
        {"nothing", 0, "00:00"},
        {"part seconds are dropped", 59'999, "00:59"},
        {"ten minutes", 600'000, "10:00"},
        {"an hour and more shows the hours", 3'661'000, "1:01:01"},
        {"ten hours", 36'000'000, "10:00:00"},
        {"a negative duration reads as none", -5'000, "00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        engine::Sprite* chart = charts->GetTimeChart(c.duration);
        ASSERT_NE(chart, nullptr);
        expectValueAndCaption(chart, c.value, "APP_TOTAL_TIME");
        // The stopwatch stands above the time, on the face, clear of it.
        const engine::Sprite* face = faceOf(chart);
        // Needed even though the helper has already looked for the face, because a fatal failure
        // there returned from the helper alone and this loop carried on.
        ASSERT_NE(face, nullptr);
        const auto watches = childrenShowing(face, "stopwatch.png");
        ASSERT_EQ(watches.size(), 1u);
        const engine::Rect watch = watches[0]->getBoundingBox();
        const engine::Rect time = labelsOf(face)[0]->getBoundingBox();
        EXPECT_FALSE(watch.intersectsRect(time));
        EXPECT_GT(watch.getMinY(), time.getMidY());
        EXPECT_LE(watch.getMaxY(), face->getContentSize().height);
        // The box includes the label's 1.25 scale, and the longest text in the table, 10:00:00, is
        // the one that puts the width to the test.
        EXPECT_GE(time.getMinX(), 0) << "the time is wider than the face";
        EXPECT_LE(time.getMaxX(), face->getContentSize().width) << "the time is wider than the face";
    }
}

// The pie's runs of wedges, with their first angles and tints.
using WedgeRun = StatsObjects::WedgeRun;

}  // namespace

// Read by the test's failure messages, beside the type it prints.
std::ostream& operator<<(std::ostream& out, const StatsObjects::WedgeRun& run) {
    // The casts make the channels print as numbers, since a byte-sized channel would be streamed
    // as a character. The operator stands outside the unnamed namespace because argument-dependent
    // lookup searches the namespace of the printed type and would not find it in there.
    return out << "(" << int(run.tint.r) << "," << int(run.tint.g) << "," << int(run.tint.b) << ") from "
               << run.firstAngle << " x" << run.count;
}

namespace {

// The wedges list is in drawing order. A run covers firstAngle up to firstAngle + count - 1, and
// the next run starts right after it.
struct EventsCase {
    const char* why;
    Kind counts;
    std::array<const char*, 3> labels;
    std::vector<WedgeRun> wedges;
};

TEST_F(StatsObjectsTest, EventsPieBuildsSegmentsIndicatorsAndLabels) {
    const engine::Color3B white = engine::Color3B::WHITE;
    const engine::Color3B stress = StatsObjects::stressColour, steady = StatsObjects::steadyColour,
                          relax = StatsObjects::relaxColour;
    // The runs join up with no hole: in thirds, stress starts at 2 and takes 118, so white follows
    // at 120 for 2 and steady at 122. A kind without events has no run of its own, and the white
    // on both sides of it merges: relax only opens with 5 white wedges, which is the 1 + 2 + 2
    // that thirds spreads over three gaps. Angles may run past 360, as in 6 + 356.
    const EventsCase cases[] = {
        {"thirds", {1, 1, 1}, {"34%", "33%", "33%"},
         {{white, 1, 1}, {stress, 2, 118}, {white, 120, 2}, {steady, 122, 118}, {white, 240, 2}, {relax, 242, 116}}},
        {"relax only", {0, 0, 5}, {"0%", "0%", "100%"}, {{white, 1, 5}, {relax, 6, 356}}},
        {"stress and steady only", {3, 1, 0}, {"75%", "25%", "0%"},
         {{white, 1, 1}, {stress, 2, 268}, {white, 270, 2}, {steady, 272, 88}, {white, 360, 2}}},
    };
    // Indexed by kind like the counts. The holder backs have tints of their own, which differ from
    // the segment colours used for the dots and texts.
    const std::array<engine::Color3B, 3> kinds{stress, steady, relax};
    const std::array<engine::Color3B, 3> holderTints{engine::Color3B(255, 0, 0), engine::Color3B(255, 127, 0),
                                                     engine::Color3B(0, 255, 0)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        engine::Sprite* pie = charts->GetEventsResultsPie(c.counts[0], c.counts[1], c.counts[2]);
        ASSERT_NE(pie, nullptr);
        EXPECT_EQ(pie->getSpriteFrame(), frame("wedge.png"));
        EXPECT_EQ(pie->getColor(), white);
        EXPECT_FLOAT_EQ(pie->getRotation(), 0);
        EXPECT_FLOAT_EQ(pie->getScale(), 1.2f);
        const engine::Vec2 centre = middleOf(pie);
        // Radius of the circle on which the indicators sit, in the pie's unscaled coordinates: a
        // pie 200 high gives 85.7. It must be the value the charts are built with, as the expected
        // positions below are derived from it.
        const float ring = pie->getContentSize().height * 0.857f * 0.5f;
        // The extra holder size and ring radius matter for the placed angles, which are read below
        // for the label holders. The indicators keep to the middle angles, so a label may stand at
        // a different angle from its dot.
        const auto layout = StatsObjects::GetEventsPieLayout(c.counts[0], c.counts[1], c.counts[2],
                                                             StatsObjects::PieHolderSize(), ring);

        // The runs are painted as slices of one node, not as a sprite per degree.
        EXPECT_TRUE(childrenShowing(pie, "wedge.png").empty());
        const engine::DrawNode* slices = StatsObjects::GetEventsPieWedges(pie);
        ASSERT_NE(slices, nullptr);
        EXPECT_GT(slices->getTriangleCount(), 0u);
        EXPECT_EQ(slices->getPosition(), engine::Vec2::ZERO);
        const std::vector<WedgeRun> runs = StatsObjects::GetEventsPieRuns(layout);
        EXPECT_EQ(runs, c.wedges);

        const auto indicators = childrenShowing(pie, "indicator_outer.png");
        ASSERT_EQ(indicators.size(), 3u);
        const auto holders = childrenShowing(pie, "pie_result_holder.png");
        ASSERT_EQ(holders.size(), 3u);
        // Index k means the same kind in indicators, holders, kinds and labels. This holds as long
        // as the pie's children come in the order stress, steady, relax.
        for (size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE("kind " + std::to_string(k));
            const engine::Sprite* indicator = indicators[k];
            EXPECT_EQ(indicator->getLocalZOrder(), 10);
            EXPECT_TRUE(indicator->isCascadeOpacityEnabled());
            const engine::Vec2 at = StatsObjects::GetPointForAngle(centre, layout.middle[k], ring);
            EXPECT_NEAR(indicator->getPositionX(), at.x, 1e-3f);
            EXPECT_NEAR(indicator->getPositionY(), at.y, 1e-3f);
            const auto dots = childrenShowing(indicator, "indicator_inner.png");
            ASSERT_EQ(dots.size(), 1u);
            EXPECT_EQ(dots[0]->getColor(), kinds[k]);
            EXPECT_EQ(dots[0]->getPosition(), middleOf(indicator));

            const engine::Sprite* holder = holders[k];
            EXPECT_GT(holder->getLocalZOrder(), indicator->getLocalZOrder()) << "the per cents are read on top";
            EXPECT_TRUE(holder->isCascadeOpacityEnabled());
            EXPECT_EQ(holder->getColor(), white);
            // The distance from the centre depends on the angle and on the holder's size, because
            // a wide box needs a different clearance at the side of the ring than at the top. It
            // therefore has to be worked out for each holder and not once for the pie.
            const float distance = StatsObjects::PieLabelDistance(layout.placed[k], ring, holder->getContentSize());
            const engine::Vec2 labelAt = StatsObjects::GetPointForAngle(centre, layout.placed[k], distance);
            EXPECT_NEAR(holder->getPositionX(), labelAt.x, 1e-3f);
            EXPECT_NEAR(holder->getPositionY(), labelAt.y, 1e-3f);
            const auto backs = childrenShowing(holder, "pie_result_holder_back.png");
            ASSERT_EQ(backs.size(), 1u);
            // Below the default order of 0, so that the tinted back lies under the per cent text.
            EXPECT_EQ(backs[0]->getLocalZOrder(), -1);
            EXPECT_EQ(backs[0]->getColor(), holderTints[k]);
            EXPECT_EQ(backs[0]->getPosition(), middleOf(holder));
            const auto texts = labelsOf(holder);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0]->getString(), c.labels[k]);
            EXPECT_EQ(texts[0]->getFontFile(), UISettings::FontHNLt);
            EXPECT_EQ(texts[0]->getFontSize(), 28);
            EXPECT_EQ(texts[0]->getTextColor(), engine::Color4B(kinds[k], 255));
            EXPECT_EQ(texts[0]->getPosition(), middleOf(holder));
        }
    }
}

// A session without events has no shares to show: an empty ring and one line saying so, with no
// per cents, indicators or segments.
TEST_F(StatsObjectsTest, APieWithoutEventsIsAnEmptyRingThatSaysSo) {
    // The sentence has a different length in each language, and each version has to fit on one
    // line inside the ring.
    for (const char* language : {"en_GB", "fr_FR", "de_DE"}) {
        SCOPED_TRACE(language);
        // Set before the pie is built, so that the pie and the text() lookups below use the same
        // language.
        LanguageManager::GetInstance()->setCurrentLanguage(language);
        engine::Sprite* pie = charts->GetEventsResultsPie(0, 0, 0);
        ASSERT_NE(pie, nullptr);
        EXPECT_FLOAT_EQ(pie->getScale(), 1.2f) << "placed and sized as any pie";
        EXPECT_TRUE(childrenShowing(pie, "indicator_outer.png").empty());
        EXPECT_TRUE(childrenShowing(pie, "pie_result_holder.png").empty());
        const auto lines = labelsOf(pie);
        ASSERT_EQ(lines.size(), 1u);
        const engine::Label* line = lines[0];
        EXPECT_NE(text("APP_NO_EVENTS_RECORDED"), "");
        EXPECT_EQ(line->getString(), text("APP_NO_EVENTS_RECORDED"));
        EXPECT_EQ(line->getString().find('\n'), std::string::npos) << "one line";
        // In the middle, inside the ring.
        const engine::Vec2 centre = middleOf(pie);
        EXPECT_NEAR(line->getBoundingBox().getMidX(), centre.x, 1.0f);
        EXPECT_NEAR(line->getBoundingBox().getMidY(), centre.y, 1.0f);
        // Both sides are in the pie's unscaled coordinates: the box is given in the parent's
        // space, and the inner radius is doubled to get the opening's width.
        EXPECT_LE(line->getBoundingBox().size.width, StatsObjects::EmptyPieInnerRadius(pie) * 2);
        const engine::DrawNode* ring = StatsObjects::GetEventsPieWedges(pie);
        ASSERT_NE(ring, nullptr);
        EXPECT_GT(ring->getTriangleCount(), 0u);
    }
    // The language manager is shared between tests, so British English is put back for those that
    // follow.
    LanguageManager::GetInstance()->setCurrentLanguage("en_GB");
}

// Counts of 0, 0, 5 give middle angles of 0, 0 and 180 degrees. Two indicators therefore coincide
// at the top, and this is the case in which their labels would cover each other if nothing moved
// them apart.
TEST_F(StatsObjectsTest, RelaxOnlyPieKeepsStressAndSteadyAtTheTopWithTheirLabelsSideBySide) {
    engine::Sprite* pie = charts->GetEventsResultsPie(0, 0, 5);
    const engine::Vec2 centre = middleOf(pie);
    const float ring = pie->getContentSize().height * 0.857f * 0.5f;
    const auto indicators = childrenShowing(pie, "indicator_outer.png");
    const auto holders = childrenShowing(pie, "pie_result_holder.png");
    ASSERT_EQ(indicators.size(), 3u);
    ASSERT_EQ(holders.size(), 3u);
    // Stress and steady both at the top, relax at the bottom.
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(indicators[k]->getPositionX(), centre.x, 1e-3f);
        EXPECT_NEAR(indicators[k]->getPositionY(), centre.y + ring, 1e-3f);
    }
    EXPECT_NEAR(indicators[2]->getPositionX(), centre.x, 1e-3f);
    EXPECT_NEAR(indicators[2]->getPositionY(), centre.y - ring, 1e-3f);
    // The two 0% labels above the top, stress to the left of steady, apart.
    const engine::Rect stress = holders[0]->getBoundingBox(), steady = holders[1]->getBoundingBox();
    EXPECT_FALSE(stress.intersectsRect(steady));
    EXPECT_LT(stress.getMaxX(), steady.getMinX());
    // Stress has to move left of the top here. The plain label angles would leave it at 0 and push
    // only steady to 20, so this checks the placed angles, which also take the size of the holders
    // into account.
    EXPECT_LT(stress.getMidX(), centre.x);
    EXPECT_GT(stress.getMinY(), indicators[0]->getBoundingBox().getMaxY());
    EXPECT_NEAR(holders[2]->getPositionX(), centre.x, 1e-3f);
    EXPECT_LT(holders[2]->getBoundingBox().getMaxY(), indicators[2]->getBoundingBox().getMinY());
}

// Whatever the counts, the three label holders keep apart and cover no indicator.
TEST_F(StatsObjectsTest, LabelHoldersNeverMeetNorCoverAnIndicator) {
    // The rows crowd labels in different places: two empty kinds at the top, small neighbours side
    // by side, and 2/96/2, where the small shares have their middles at 3.6 and 356.4 degrees and
    // meet across the top.
    const Kind cases[] = {{0, 0, 5}, {5, 0, 0}, {0, 5, 0}, {2, 96, 2}, {96, 2, 2}, {1, 1, 98}, {98, 1, 1},
                          {1, 1, 1}, {0, 1, 2}, {10, 10, 80}, {49, 2, 49}, {3, 1, 0}};
    for (const Kind& counts : cases) {
        SCOPED_TRACE(std::to_string(counts[0]) + "/" + std::to_string(counts[1]) + "/" + std::to_string(counts[2]));
        engine::Sprite* pie = charts->GetEventsResultsPie(counts[0], counts[1], counts[2]);
        const auto indicators = childrenShowing(pie, "indicator_outer.png");
        const auto holders = childrenShowing(pie, "pie_result_holder.png");
        ASSERT_EQ(holders.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const engine::Rect box = holders[i]->getBoundingBox();
            // Starting at i + 1 compares each pair once. The boxes can be compared directly
            // because the holders and indicators are all children of the same pie and so share its
            // coordinates.
            for (size_t j = i + 1; j < 3; ++j) EXPECT_FALSE(box.intersectsRect(holders[j]->getBoundingBox())) << i << j;
            for (const engine::Sprite* indicator : indicators) {
                EXPECT_FALSE(box.intersectsRect(indicator->getBoundingBox())) << "holder " << i;
            }
        }
    }
}

// ---- what the player sees: the charts drawn off screen ----

class StatsObjectsDrawnTest : public StatsObjectsTest {
protected:
    // Replaces the stage's options so that a view with a real renderer is created, without a
    // window. The tests need it to read pixels back.
    engine::testing::StageOptions options() const override {
        engine::testing::StageOptions o;
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(
                engine::SdlView::create("charts", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }
    void SetUp() override {
        StatsObjectsTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // looked for here before the scene is used.
        if (HasFatalFailure()) return;
        if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
        // Order -1 puts the background below the charts, which the tests add at the default order.
        // A pixel that no chart covers then has a known colour.
        scene->addChild(engine::LayerColor::create(kBackground), -1);
    }
    // Draws a frame of the running scene and reads its pixels back.
    void draw() {
        stage->step(1.0f / 60);
        engine::Renderer* renderer = engine::Director::getInstance()->getView()->getRenderer();
        // Also fills in width and height, which at() needs to find a pixel. As a failed read ends
        // only this function, the tests wrap the call in ASSERT_NO_FATAL_FAILURE and stop before
        // probing stale pixels.
        ASSERT_TRUE(renderer->readPixels(pixels, width, height));
    }
    // The colour at a design point (y up).
    engine::Color3B at(const engine::Vec2& point) const {
        // Valid only after draw(), and for points inside the frame it read. The renderer turns the
        // design point into buffer coordinates, which are cut to whole pixels. Pixels lie row by
        // row with four bytes each, so pixel (3, 2) of a frame 1024 wide starts at byte (2 * 1024
        // + 3) * 4 = 8204. The fourth byte is left out of the result.
        const engine::Vec2 p = engine::Director::getInstance()->getView()->getRenderer()->designToPixels(point);
        const auto px = static_cast<size_t>(p.x), py = static_cast<size_t>(p.y);
        const uint8_t* c = &pixels[(py * static_cast<size_t>(width) + px) * 4];
        return {c[0], c[1], c[2]};
    }
    static bool near(const engine::Color3B& a, const engine::Color3B& b) {
        // Each channel may differ by up to 29, which leaves room for blending and smoothing at
        // edges.
        return std::abs(a.r - b.r) < 30 && std::abs(a.g - b.g) < 30 && std::abs(a.b - b.b) < 30;
    }

    static constexpr engine::Color4B kBackground{236, 231, 231, 255};
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
};

TEST_F(StatsObjectsDrawnTest, DialFillsClockwiseFromTheTop) {
    const engine::Vec2 centre{300, 400};
    // A score of 250 is 0.25 * 360 = 90 degrees, so the wedges stand at 0 to 89.
    engine::Sprite* dial = charts->GetScoreResultPie(250);
    dial->setPosition(centre);
    scene->addChild(dial);
    ASSERT_NO_FATAL_FAILURE(draw());
    // The ring lies outside the inner disc; a quarter of the score fills 12 to 3 o'clock.
    const float ring = faceOf(dial)->getContentSize().width / 2 + 20;
    const engine::Color3B blue{72, 153, 218};
    struct Probe {
        float angle;
        bool filled;
    };
    // The probes at 80 and 100 degrees close in on the end of the fill at 90 from both sides, yet
    // stay ten degrees clear of it so that a softened edge cannot decide the result. The probe at
    // 315 would turn blue if the dial filled anticlockwise.
    for (const Probe& probe : {Probe{10, true}, Probe{45, true}, Probe{80, true}, Probe{100, false},
                               Probe{180, false}, Probe{315, false}}) {
        SCOPED_TRACE(probe.angle);
        const engine::Color3B c = at(StatsObjects::GetPointForAngle(centre, probe.angle, ring));
        // Compares the two truth values, so an open part of the ring fails when it is blue, just
        // as a filled part fails when it is not.
        EXPECT_EQ(near(c, blue), probe.filled) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST_F(StatsObjectsDrawnTest, APieWithoutEventsDrawsOnlyItsRing) {
    const engine::Vec2 centre{500, 380};
    engine::Sprite* pie = charts->GetEventsResultsPie(0, 0, 0);
    pie->setPosition(centre);
    scene->addChild(pie);
    ASSERT_NO_FATAL_FAILURE(draw());
    const float scale = pie->getScale();
    const float inner = StatsObjects::EmptyPieInnerRadius(pie) * scale;
    // Both radii are multiplied by the pie's scale because the probes are taken in scene
    // coordinates, while the pie's sizes are in its own. Halfway between them lies the middle of
    // the band, away from both edges.
    const float outer = (pie->getContentSize().width / 2 - 4) * scale;
    const engine::Color3B background{kBackground.r, kBackground.g, kBackground.b};
    // The angles keep away from 90 and 270 degrees, where the line of text in the middle could
    // reach out to the inner probes.
    for (float angle : {0.0f, 45.0f, 135.0f, 200.0f, 300.0f}) {
        SCOPED_TRACE(angle);
        const engine::Color3B onRing = at(StatsObjects::GetPointForAngle(centre, angle, (inner + outer) / 2));
        // An exact match is possible here because the probe lies well within a band of one flat
        // colour. The point inside the ring is compared with a tolerance.
        EXPECT_EQ(onRing, StatsObjects::emptyRingColour) << int(onRing.r) << "," << int(onRing.g) << "," << int(onRing.b);
        const engine::Color3B inside = at(StatsObjects::GetPointForAngle(centre, angle, inner * 0.9f));
        EXPECT_TRUE(near(inside, background)) << "the ring is filled: " << int(inside.r) << "," << int(inside.g) << ","
                                              << int(inside.b);
    }
}

TEST_F(StatsObjectsDrawnTest, PieSegmentsFollowTheCountsClockwise) {
    const engine::Vec2 centre{500, 380};
    engine::Sprite* pie = charts->GetEventsResultsPie(2, 1, 1);  // stress half, steady and relax a quarter
    pie->setPosition(centre);
    scene->addChild(pie);
    ASSERT_NO_FATAL_FAILURE(draw());
    // At 0.3 of the height the probes stay inside the circle of the indicators, which lies at
    // 0.857 * 0.5 = 0.4285. This matters because the probes at 225 and 315 degrees have the same
    // angles as the steady and relax indicators.
    const float inside = pie->getContentSize().height * 0.3f * pie->getScale();
    struct Probe {
        float angle;
        engine::Color3B colour;
    };
    // Counts of 2, 1, 1 give 50, 25 and 25 per cent: stress from 0 to 180 degrees, steady on to
    // 270, relax on to 360. Each probe lies 45 degrees from the nearest border, clear of the white
    // gaps, and a pie drawn anticlockwise would show relax at 45 degrees.
    for (const Probe& probe : {Probe{45, StatsObjects::stressColour}, Probe{135, StatsObjects::stressColour},
                               Probe{225, StatsObjects::steadyColour}, Probe{315, StatsObjects::relaxColour}}) {
        SCOPED_TRACE(probe.angle);
        const engine::Color3B c = at(StatsObjects::GetPointForAngle(centre, probe.angle, inside));
        EXPECT_TRUE(near(c, probe.colour)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

}  // namespace
