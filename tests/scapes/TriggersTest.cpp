/*
 * Checks how scene triggers are read from JSON, when they fire and what a firing does to the node
 * tree. A trigger's text passes through the parser into kinds, targets and windows of cumulative
 * relaxation; a check then compares a value with the window and a random draw, and a firing starts
 * fades on the target's children. The random source is shared between triggers, so tests that need
 * an exact draw hold a guard that replaces it for their scope. The fade test also steps the
 * director's action manager by hand.
 */
#include "scapes/JsonObject.h"
#include "scapes/ZidederirurTriggerList.h"
#include "support/TempDir.h"

#include <engine/scene/ActionManager.h>
#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <rapidjson/document.h>

namespace {

// The document is destroyed on return, so the trigger handed back must own whatever it took from
// it, the target name included.
ZidederirurTrigger parseOne(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    ZidederirurTrigger trigger;
    trigger.ParseJSONTrigger(document);
    return trigger;
}

// Replaces the random source for one test: a fixed value, so the firing draw is exact.
struct FixedRandom {
    // The lambda captures the value by copy, so the source stays valid after the constructor's
    // argument is gone.
    explicit FixedRandom(int value) {
        ZidederirurTrigger::setRandomSource([value] { return value; });
    }
    // The source is set on the class and not on one trigger, so without this the fixed draw would
    // carry over into later tests.
    ~FixedRandom() { ZidederirurTrigger::setRandomSource({}); }
};

TEST(TriggersTest, ReadingKindsTargetsAndTimeSpans) {
    struct Case {
        const char* text;
        int kind;
        const char* target;
        float timeSpan;
        const char* why;
    };
    // Numbers are written as JSON strings. The storyboard row gives both name keys, so it shows
    // which one wins, and has no TimeSpan, so it shows the 1500 ms default. The last two rows name
    // an element, yet a trigger of no known kind keeps neither target nor span.
    const Case cases[] = {
        {R"({"Type": "AnimateToZero", "ElementName": "snow", "MinCumRel": "1", "MaxCumRel": "2", "TimeSpan": "800"})",
         ZidederirurTrigger::KIND_FADE_TO_ZERO, "snow", 800.0f, "fade to transparent"},
        {R"({"Type": "AnimateToOne", "ElementName": "leaves", "TimeSpan": "2500.5"})", ZidederirurTrigger::KIND_FADE_TO_ONE,
         "leaves", 2500.5f, "fade to opaque"},
        {R"({"Type": "StoryBoard", "targetName": "sun", "ElementName": "ignored"})", ZidederirurTrigger::KIND_FADE_TO_ONE,
         "sun", 1500.0f, "a storyboard takes targetName and 1.5 s"},
        {R"({"Type": "Fancy", "ElementName": "x"})", ZidederirurTrigger::KIND_NONE, "", 0.0f, "an unknown type"},
        {R"({"ElementName": "x"})", ZidederirurTrigger::KIND_NONE, "", 0.0f, "no type"},
    };
    for (const auto& c : cases) {
        const auto trigger = parseOne(c.text);
        EXPECT_EQ(trigger.m_kind, c.kind) << c.why;
        EXPECT_EQ(trigger.m_elementName, c.target) << c.why;
        EXPECT_FLOAT_EQ(trigger.m_timeSpan, c.timeSpan) << c.why;
        EXPECT_FALSE(trigger.m_fired) << c.why;
    }
}

TEST(TriggersTest, SequentialChildrenTakeThirdsOfTheWindow) {
    const auto group = parseOne(R"({"Type": "Sequential", "MinCumRel": "0", "MaxCumRel": "9", "Children": [
        {"Type": "AnimateToOne", "ElementName": "a", "MinCumRel": "5", "MaxCumRel": "6", "TimeSpan": "1"},
        {"Type": "AnimateToOne", "ElementName": "b", "TimeSpan": "1"},
        {"Type": "Sequential", "MinCumRel": "1", "MaxCumRel": "4", "Children": [
            {"Type": "AnimateToZero", "ElementName": "c", "TimeSpan": "1"}]},
        {"Type": "AnimateToOne", "ElementName": "d", "TimeSpan": "1"}]})");
    ASSERT_EQ(group.m_children.size(), 4u);
    // A third of the window 0..9 is 3, so child i starts at 3 * i and ends 0.9 * 3 = 2.7 later,
    // which leaves a gap of 0.3 before the next. The first child's own 5..6 is overwritten. The
    // step is a third whatever the number of children, so the fourth begins at 9, the group's end.
    const std::pair<float, float> expected[] = {{0.0f, 2.7f}, {3.0f, 5.7f}, {6.0f, 8.7f}, {9.0f, 11.7f}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(group.m_children[i].m_minCumRel, expected[i].first, 1e-5) << "child " << i;
        EXPECT_NEAR(group.m_children[i].m_maxCumRel, expected[i].second, 1e-5) << "child " << i;
    }
    // The nested group is itself moved to 6..8.7, but its child was placed from the 1..4 in the
    // text: a third is 1, so it gets 1..1.9. Worked out from the moved window it would be 6..6.81.
    const auto& nested = group.m_children[2].m_children.at(0);
    EXPECT_NEAR(nested.m_minCumRel, 1.0f, 1e-5) << "a nested group's children keep the windows of its own numbers";
    EXPECT_NEAR(nested.m_maxCumRel, 1.0f + 0.9f, 1e-5);
}

// The string and the number give no child but still count as positions, so the object at index 2
// starts at 0 + 2 * 3 = 6. Counting only the accepted children would start it at 0.
TEST(TriggersTest, EntriesThatAreNotTriggersStillTakeTheirThird) {
    const auto group = parseOne(R"({"Type": "Sequential", "MinCumRel": "0", "MaxCumRel": "9", "Children": [
        "a comment", 7,
        {"Type": "AnimateToOne", "ElementName": "c", "TimeSpan": "1"}]})");
    ASSERT_EQ(group.m_children.size(), 1u);
    EXPECT_NEAR(group.m_children[0].m_minCumRel, 6.0f, 1e-5) << "the third entry keeps the third window";
    EXPECT_NEAR(group.m_children[0].m_maxCumRel, 8.7f, 1e-5);
}

TEST(TriggersTest, NumbersThatAreNotFiniteReadAsTheDefault) {
    // The last text is finite as a double but beyond the range of a float, so a check made before
    // narrowing would let infinity through.
    const char* texts[] = {"nan", "NaN", "inf", "-infinity", "1e999", "-1e999", "1e300"};
    for (const char* text : texts) {
        const std::string number = std::string("\"") + text + "\"";
        const auto fade = parseOne(R"({"Type": "AnimateToOne", "ElementName": "a", "MinCumRel": )" + number +
                                   R"(, "MaxCumRel": )" + number + R"(, "TimeSpan": )" + number + "}");
        EXPECT_EQ(fade.m_minCumRel, 0.0f) << text;
        EXPECT_EQ(fade.m_maxCumRel, 0.0f) << text;
        EXPECT_EQ(fade.m_timeSpan, 0.0f) << text;
        const auto story = parseOne(R"({"Type": "StoryBoard", "targetName": "a", "TimeSpan": )" + number + "}");
        EXPECT_EQ(story.m_timeSpan, 1500.0f) << text << ": a storyboard's own default";
    }
}

TEST(TriggersTest, FiringFollowsTheWindowAndTheDraw) {
    struct Case {
        float x;
        int random;
        bool fires;
        const char* why;
    };
    // Window 2..4: at 3 the trigger is half way, so it fires when the draw is below 0.5.
    const Case cases[] = {
        {3.0f, 499, true, "p 0.5 > r 0.499"},
        {3.0f, 500, false, "p 0.5 is not above r 0.5"},
        {3.0f, 1499, true, "the draw is taken mod 1000"},
        {2.0f, 0, false, "exactly at the bottom never fires"},
        {1.0f, 0, false, "below the window"},
        {4.0f, 999, true, "at the top it always fires"},
        {7.5f, 999, true, "above the top it always fires"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so the source is put back at the end of every pass. The
        // trigger is new each time too, as a fired flag would otherwise carry into the next case.
        FixedRandom random(c.random);
        auto trigger = parseOne(R"({"Type": "AnimateToOne", "ElementName": "none", "MinCumRel": "2", "MaxCumRel": "4",
                                    "TimeSpan": "100"})");
        trigger.CheckTrigger(c.x, nullptr);
        EXPECT_EQ(trigger.m_fired, c.fires) << c.why << " (a missing target still fires)";
    }
}

TEST(TriggersTest, FiringFadesTheTargetsDirectChildren) {
    FixedRandom random(0);
    engine::RefPtr<JsonObject> root(JsonObject::create());
    JsonObject* target = JsonObject::create();
    target->m_name = "leaves";
    root->addChild(target);
    engine::Node* image = engine::Node::create();
    engine::Node* grandchild = engine::Node::create();
    image->setOpacity(0);
    grandchild->setOpacity(0);
    image->addChild(grandchild);
    target->addChild(image);

    ZidederirurTriggerList list;
    rapidjson::Document document;
    document.Parse(R"([{"Type": "AnimateToOne", "ElementName": "leaves", "MinCumRel": "1", "MaxCumRel": "2",
                        "TimeSpan": "1000"}])");
    list.ParseAllJSONTriggers(document);
    // 5 is above the window's top of 2, so the trigger is certain to fire. Nothing steps the
    // action manager here: the fades are only counted, not run.
    list.processUpdate(5.0f, root.get());
    ASSERT_TRUE(list.triggers().at(0).m_fired);
    EXPECT_EQ(image->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(grandchild->getNumberOfRunningActions(), 0u) << "only the direct children fade";
}

// The fade is stepped as the game steps it: its length is the time span in milliseconds, and its
// end is the kind's opacity.
TEST(TriggersTest, TheFadeReachesTheKindsOpacityOverTheTimeSpan) {
    FixedRandom random(0);
    struct Case {
        const char* type;
        uint8_t from;
        uint8_t halfway;
        uint8_t to;
    };
    // Half of 255 is 127.5, which may be rounded either way, so the halfway check allows a
    // difference of 1.
    const Case cases[] = {{"AnimateToOne", 0, 127, 255}, {"AnimateToZero", 255, 128, 0}};
    auto* actions = engine::Director::getInstance()->getActionManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        engine::RefPtr<JsonObject> root(JsonObject::create());
        JsonObject* target = JsonObject::create();
        target->m_name = "leaves";
        root->addChild(target);
        engine::Node* image = engine::Node::create();
        image->setOpacity(c.from);
        target->addChild(image);
        // The root belongs to no scene, so the test enters it by hand before the fade starts, and
        // leaves it again once the fade is done.
        root->onEnter();

        auto trigger = parseOne(std::string(R"({"Type": ")") + c.type +
                                R"(", "ElementName": "leaves", "MinCumRel": "1", "MaxCumRel": "2", "TimeSpan": "2000"})");
        trigger.CheckTrigger(5.0f, root.get());
        ASSERT_TRUE(trigger.m_fired);
        actions->update(0.0f);  // the frame the fade starts in
        actions->update(1.0f);
        EXPECT_NEAR(image->getOpacity(), c.halfway, 1) << "half of 2000 ms";
        // At 1.9 s of 2 s a fade in stands near 242 and a fade out near 13, far enough from the
        // end value for the inequality to hold after rounding.
        actions->update(0.9f);
        EXPECT_NE(image->getOpacity(), c.to) << "not there before 2000 ms";
        actions->update(0.1f);
        EXPECT_EQ(image->getOpacity(), c.to);
        EXPECT_EQ(image->getNumberOfRunningActions(), 0u);
        root->onExit();
    }
}

TEST(TriggersTest, StartingOpacities) {
    // An object starts at the opposite of where its trigger ends: opaque if it will fade out,
    // transparent if it will fade in. The snow has both kinds, so the order in the list matters.
    // The "Other" child of the group has no known kind and so does not answer for the leaves; the
    // next child does.
    ZidederirurTriggerList list;
    rapidjson::Document document;
    document.Parse(R"([
        {"Type": "AnimateToZero", "ElementName": "snow", "MinCumRel": "1", "MaxCumRel": "2", "TimeSpan": "1"},
        {"Type": "AnimateToOne", "ElementName": "snow", "MinCumRel": "3", "MaxCumRel": "4", "TimeSpan": "1"},
        {"Type": "Sequential", "MinCumRel": "0", "MaxCumRel": "9", "Children": [
            {"Type": "Other", "ElementName": "leaves"},
            {"Type": "AnimateToOne", "ElementName": "leaves", "TimeSpan": "1"}]},
        {"Type": "StoryBoard", "targetName": "Sun"}])");
    // This call takes the array of triggers itself, while a file read by LoadTriggers wraps the
    // array in a "Triggers" member.
    list.ParseAllJSONTriggers(document);
    struct Case {
        const char* name;
        int opacity;
        const char* why;
    };
    const Case cases[] = {
        {"snow", 255, "the first trigger in the list decides"},
        {"leaves", 0, "a group answers its first child that names the object"},
        {"Sun", 0, "a storyboard fades in, so it starts transparent"},
        {"sun", 255, "names are case-sensitive"},
        {"river", 255, "an object no trigger names starts opaque"},
    };
    for (const auto& c : cases) EXPECT_EQ(list.GetElementStartingOpacity(c.name), c.opacity) << c.why;
}

TEST(TriggersTest, LoadingFilesThatAreMissingOrMalformedAddsNothing) {
    namespace fs = std::filesystem;
    const TempDir dir("triggers");
    // Each text fails at a later stage: it does not parse, the root is not an object, the member
    // is not an array, and the entries are not objects.
    const std::pair<const char*, const char*> files[] = {
        {"bad.json", "{ not json"}, {"array.json", "[]"}, {"member.json", R"({"Triggers": {}})"},
        {"entries.json", R"({"Triggers": [1, "two", null]})"}};
    for (const auto& [name, text] : files) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the list reads the file.
        std::ofstream(dir / name) << text;
        ZidederirurTriggerList list;
        list.LoadTriggers((dir / name).string());
        EXPECT_TRUE(list.triggers().empty()) << name;
    }
    ZidederirurTriggerList list;
    list.LoadTriggers((dir / "absent.json").string());
    EXPECT_TRUE(list.triggers().empty());
    std::ofstream(dir / "good.json") << R"({"Triggers": [{"Type": "AnimateToOne", "ElementName": "a", "TimeSpan": "1"}]})";
    // The same list has just failed to load an absent file, so this also shows that a failed load
    // leaves it usable.
    list.LoadTriggers((dir / "good.json").string());
    EXPECT_EQ(list.triggers().size(), 1u);
}

}  // namespace
