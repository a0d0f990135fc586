/*
 * Checks the level readers from JSON text to finished nodes. One group of tests parses a text,
 * hands its element list or settings to AppUtils and compares the resulting fields with literals.
 * The ObjectTreeTest fixture loads whole object trees under a prepared root and checks placement,
 * name lookup, number reading and refusal of extreme nesting. Both groups go through parse(), and
 * the fixture keeps its document and root as members, so a test that reads twice clears the root
 * in between.
 */
#include "scapes/JsonElement.h"
#include "scapes/JsonObject.h"
#include "scapes/NumberText.h"
#include "shell/ui/AppUtils.h"
#include "support/TempDir.h"

#include <engine/base/Ref.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>
#include <rapidjson/document.h>

namespace {

// The status of the parse is not looked at: malformed text has to come back as a usable empty
// document, which the settings test relies on.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    AppUtils::parseLevelDocument(text, &document);
    return document;
}

// The root every level reads into; kept alive by the test as the scene would.
engine::RefPtr<engine::Node> readElements(const std::string& text) {
    engine::RefPtr<engine::Node> root(engine::Node::create());
    const auto document = parse(text);
    // FindMember needs an object at the root of the document, so texts given to readElements must
    // be JSON objects. Without an Elements member the root simply stays childless.
    const auto elements = document.FindMember("Elements");
    if (elements != document.MemberEnd()) AppUtils::loadJsonZidederirur(elements->value, root.get());
    return root;
}

// The cast gives null if the child is of another type, and the index must be within the children,
// so a test should know the count before it asks.
JsonElement* elementAt(engine::Node* root, size_t index) {
    return dynamic_cast<JsonElement*>(root->getChildren().at(index));
}

TEST(LevelReadersTest, ElementDefaultsAndMembers) {
    auto root = readElements(R"({"Elements": [
        {},
        {"FileName": "tree", "Type": "animsprite", "PositionX": 0.25, "PositionY": 300, "Rotation": -12.5,
         "AnchorPointX": 0.2, "AnchorPointY": 0, "StartingOpacity": 1, "StartingScale": 0.35,
         "NumberOfFrames": 24, "AnimationSpeed": 0.05, "IsAnimPacked": "true", "Flip": "true"},
        {"Flip": "true", "AnchorPointX": 0.2},
        {"AnchorPointX": 0.2, "Flip": "true"},
        {"Flip": true, "IsAnimPacked": "TRUE", "AnimationSpeed": null, "NumberOfFrames": 2.5,
         "PositionX": "12", "FileName": 7}
    ]})");
    ASSERT_EQ(root->getChildren().size(), 5u);

    // An empty object still yields an element, and it keeps its place in the list, so indices here
    // match those in the JSON array.
    const JsonElement* empty = elementAt(root.get(), 0);
    EXPECT_EQ(empty->m_fileName, "");
    EXPECT_FLOAT_EQ(empty->m_anchorX, 0.5f);
    EXPECT_FLOAT_EQ(empty->m_anchorY, 0.5f);
    EXPECT_FLOAT_EQ(empty->m_startingOpacity, 0.0f) << "a piece without a starting opacity starts invisible";
    EXPECT_FLOAT_EQ(empty->m_startingScale, 1.0f);
    EXPECT_TRUE(empty->m_actions.empty());

    const JsonElement* full = elementAt(root.get(), 1);
    EXPECT_EQ(full->m_fileName, "tree");
    EXPECT_EQ(full->m_type, "animsprite");
    EXPECT_FLOAT_EQ(full->m_positionX, 0.25f);
    EXPECT_FLOAT_EQ(full->m_positionY, 300.0f);
    EXPECT_FLOAT_EQ(full->m_rotation, -12.5f);
    // The file says 0.2 and the element is flipped, so the stored anchor is 1 - 0.2 = 0.8. The
    // vertical anchor is left as written.
    EXPECT_FLOAT_EQ(full->m_anchorX, 0.8f) << "a flip mirrors the anchor";
    EXPECT_FLOAT_EQ(full->m_anchorY, 0.0f);
    EXPECT_EQ(full->m_numberOfFrames, 24);
    EXPECT_FLOAT_EQ(full->m_animationSpeed, 0.05f);
    EXPECT_TRUE(full->m_isAnimPacked);
    EXPECT_TRUE(full->m_flip);

    // The two elements differ only in the order of their members. A reader that mirrored the
    // anchor as soon as it met Flip would get one of them wrong.
    EXPECT_FLOAT_EQ(elementAt(root.get(), 2)->m_anchorX, 0.8f) << "flip before the anchor member";
    EXPECT_FLOAT_EQ(elementAt(root.get(), 3)->m_anchorX, 0.8f) << "flip after the anchor member";

    const JsonElement* wrong = elementAt(root.get(), 4);
    EXPECT_FALSE(wrong->m_flip) << "a JSON true is not the text \"true\"";
    EXPECT_FALSE(wrong->m_isAnimPacked) << "only the exact text counts";
    // The default 0.5 mirrors onto itself (1 - 0.5), so this value cannot tell whether a flip took
    // place; the m_flip check above does that.
    EXPECT_FLOAT_EQ(wrong->m_anchorX, 0.5f);
    EXPECT_FLOAT_EQ(wrong->m_animationSpeed, 0.0f) << "null reads as 0";
    // 2.5 is not cut down to 2: a fractional number counts as a wrong type here and gives 0.
    EXPECT_EQ(wrong->m_numberOfFrames, 0) << "counts are integers";
    EXPECT_FLOAT_EQ(wrong->m_positionX, 0.0f) << "a text where a number belongs takes the default";
    EXPECT_EQ(wrong->m_fileName, "");
}

TEST(LevelReadersTest, ActionsAndCompoundActions) {
    auto root = readElements(R"({"Elements": [{"Type": "compoundanimsprite", "Actions": [
        {"Type": "move", "TimeStart": 1, "TimeStop": 2.5, "Duration": 3, "EndPositionX": 0.5, "EndPositionY": 0.75},
        "not an action",
        {"Type": "compound", "Looping": "true", "DelayBetween": 0.5, "NumberOfLoops": 3,
         "StartPositionX": 0.1, "StartPositionY": 0.2, "StartScale": 0.5, "EndScale": 2,
         "CompoundActions": [
            {"Name": "bird_fly", "NumberOfFrames": 12, "NumberOfLoops": 2, "AnimationSpeed": null, "Forward": "true"},
            {"Name": "bird_land", "NumberOfFrames": 6, "AnimationSpeed": 0.1, "Forward": true}]},
        {}
    ]}]})");
    const JsonElement* element = elementAt(root.get(), 0);
    // Four entries go in and the bare string is dropped, so the later ones move up: the compound
    // action is at index 1 and the empty object at index 2. The assertion stops the test before
    // those indices are dereferenced.
    ASSERT_EQ(element->m_actions.size(), 3u) << "entries that are not objects are skipped";
    const auto& move = *element->m_actions[0];
    EXPECT_EQ(move.m_type, "move");
    EXPECT_FLOAT_EQ(move.m_timeStart, 1.0f);
    EXPECT_FLOAT_EQ(move.m_timeStop, 2.5f);
    EXPECT_FLOAT_EQ(move.m_duration, 3.0f);
    EXPECT_FLOAT_EQ(move.m_endPositionX, 0.5f);
    EXPECT_FLOAT_EQ(move.m_endPositionY, 0.75f);
    EXPECT_FALSE(move.m_looping);
    EXPECT_FALSE(move.m_started);

    const auto& compound = *element->m_actions[1];
    EXPECT_TRUE(compound.m_looping);
    EXPECT_FLOAT_EQ(compound.m_delayBetween, 0.5f);
    EXPECT_EQ(compound.m_numberOfLoops, 3);
    EXPECT_FLOAT_EQ(compound.m_startPositionX, 0.1f);
    EXPECT_FLOAT_EQ(compound.m_startPositionY, 0.2f);
    EXPECT_FLOAT_EQ(compound.m_startScale, 0.5f);
    EXPECT_FLOAT_EQ(compound.m_endScale, 2.0f);
    // Must hold before the two entries are indexed below, hence an assertion that ends the test
    // rather than an expectation.
    ASSERT_EQ(compound.m_compoundActions.size(), 2u);
    EXPECT_EQ(compound.m_compoundActions[0]->m_name, "bird_fly");
    EXPECT_EQ(compound.m_compoundActions[0]->m_numberOfFrames, 12);
    EXPECT_EQ(compound.m_compoundActions[0]->m_numberOfLoops, 2);
    EXPECT_FLOAT_EQ(compound.m_compoundActions[0]->m_animationSpeed, 0.0f);
    EXPECT_TRUE(compound.m_compoundActions[0]->m_forward);
    EXPECT_FALSE(compound.m_compoundActions[1]->m_forward) << "a JSON true plays reversed";

    const auto& bare = *element->m_actions[2];
    EXPECT_EQ(bare.m_type, "");
    EXPECT_FLOAT_EQ(bare.m_duration, 0.0f);
    EXPECT_TRUE(bare.m_compoundActions.empty());
}

TEST(LevelReadersTest, SettingsSheetsAndMusic) {
    struct Case {
        const char* text;
        LevelSettings expected;
        const char* why;
    };
    // The expected settings are filled by position: scale, width, height, progress elements.
    // Reordering the fields of LevelSettings would silently change what these rows mean.
    const Case cases[] = {
        {"{}", {1.0f, 1024, 768, 0}, "no settings: the defaults"},
        {"not json at all", {1.0f, 1024, 768, 0}, "a malformed file reads as an empty document"},
        {R"({"Settings": {"Scale": 0.5, "Width": 2048, "Height": 1536, "ProgressElements": 8}})", {0.5f, 2048, 1536, 8},
         "every member"},
        {R"({"Settings": {"Width": 1600.5, "Height": "1200"}})", {1.0f, 1024, 768, 0}, "wrong types keep defaults"},
        {R"({"Settings": []})", {1.0f, 1024, 768, 0}, "settings that are not an object"},
    };
    for (const auto& c : cases) {
        // The parsed document is a temporary that is gone after this statement, so the settings
        // must stand on their own when they are compared.
        const auto settings = AppUtils::ParseLevelSettings(parse(c.text));
        EXPECT_FLOAT_EQ(settings.m_scale, c.expected.m_scale) << c.why;
        EXPECT_EQ(settings.m_width, c.expected.m_width) << c.why;
        EXPECT_EQ(settings.m_height, c.expected.m_height) << c.why;
        EXPECT_EQ(settings.m_progressElements, c.expected.m_progressElements) << c.why;
    }

    const auto document = parse(R"({"Spritesheets": [{"Name": "mountain_0"}, {"name": "lower case"}, {"Name": 3},
        "text", {"Name": "mountain_1"}], "Music": [{"Name": "a.mp3", "Time": 3}, {"Name": "b.mp3", "Time": 6.5},
        {"Name": "c.mp3"}]})");
    // Only entries that are objects with a text under the exact key Name survive, in file order.
    // The lower-case key, the number and the bare string are left out without ending the list.
    EXPECT_EQ(AppUtils::ParseLevelSpritesheets(document), (std::vector<std::string>{"mountain_0", "mountain_1"}));
    const auto music = AppUtils::ParseLevelMusic(document);
    // The third track has no Time and is still kept, unlike a sheet without a usable name.
    ASSERT_EQ(music.size(), 3u);
    EXPECT_EQ(music[0].m_name, "a.mp3");
    EXPECT_FLOAT_EQ(music[0].m_time, 3.0f);
    EXPECT_FLOAT_EQ(music[1].m_time, 6.5f);
    EXPECT_EQ(music[2].m_name, "c.mp3");
    // Here the root itself is an array, so the reader has to check the root's type before looking
    // up a member. The next line does the same for a Music member of the wrong type.
    EXPECT_TRUE(AppUtils::ParseLevelSpritesheets(parse("[]")).empty());
    EXPECT_TRUE(AppUtils::ParseLevelMusic(parse("{\"Music\": {}}")).empty());
}

// Loads object trees under a root that stands in for the scene's box. The root's size and anchor
// are set before reading because children are placed relative to their parent's box.
class ObjectTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = JsonObject::create();
        root->m_h = 1200;
        root->m_w = 1600;
        root->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    }
    // A test that calls this twice removes the root's children first, since child() and the depth
    // check look only at the first child of the root.
    void read(const std::string& text) {
        document = parse(text);
        AppUtils::loadJsonLevel(document, root.get());
    }
    // Counts from the children of the tree's top object, not of the root: child(0) is the first
    // entry in the top object's Children array. Null if that node is not a JsonObject.
    JsonObject* child(size_t i) const { return dynamic_cast<JsonObject*>(root->getChildren().at(0)->getChildren().at(i)); }

    engine::RefPtr<JsonObject> root;
    rapidjson::Document document;
};

TEST_F(ObjectTreeTest, TopDownBoxesArePlacedBottomUp) {
    read(R"({"Name": "Layout", "x": "0", "y": "0", "w": "1600", "h": "1200", "Children": [
        {"Name": "image", "Source": "Summer/tree.png", "x": "10", "y": "20", "w": "100", "h": "50",
         "anchorX": "0.9", "rotateAngle": "-5000"},
        {"Name": "group", "x": "10", "y": "20", "w": "100", "h": "50", "anchorX": "0.5", "anchorY": "0.25",
         "rotateAngle": "-4999"},
        {"Name": "spaced", "x": "  12.5abc", "y": "", "w": "1e1", "h": "x", "rotateAngle": "30"}
    ]})");
    ASSERT_EQ(root->getChildren().size(), 1u);
    auto* layout = dynamic_cast<JsonObject*>(root->getChildren().at(0));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getTag(), JsonObject::TAG_GROUP);
    ASSERT_EQ(layout->getChildren().size(), 3u);

    const JsonObject* image = child(0);
    EXPECT_EQ(image->getTag(), JsonObject::TAG_IMAGE);
    EXPECT_EQ(image->m_source, "Summer/tree.png");
    EXPECT_FLOAT_EQ(image->getPosition().x, 10.0f);
    // The file measures y downwards from the parent's top, the node upwards from its bottom: 1200
    // - 20 - 50 = 1130. The image's own anchorX of 0.9 plays no part.
    EXPECT_FLOAT_EQ(image->getPosition().y, 1130.0f);
    EXPECT_FLOAT_EQ(image->getAnchorPoint().x, layout->getAnchorPoint().x) << "an image takes its parent's anchor";
    EXPECT_FLOAT_EQ(image->getRotation(), 0.0f) << "-5000 means no rotation";
    EXPECT_EQ(image->getContentSize().width, 0.0f) << "the box is for placement only";

    const JsonObject* group = child(1);
    EXPECT_EQ(group->getTag(), JsonObject::TAG_GROUP);
    // A group's position is that of its anchor point, so the anchor's share of the box is added: x
    // is 10 + 50 = 60 and y is 1130 + 12.5 = 1142.5.
    EXPECT_FLOAT_EQ(group->getPosition().x, 10.0f + 0.5f * 100.0f);
    EXPECT_FLOAT_EQ(group->getPosition().y, 1130.0f + 0.25f * 50.0f);
    EXPECT_FLOAT_EQ(group->getAnchorPoint().y, 0.25f);
    EXPECT_FLOAT_EQ(group->getRotation(), -4999.0f) << "only the exact -5000 leaves a node unrotated";

    const JsonObject* spaced = child(2);
    EXPECT_FLOAT_EQ(spaced->m_x, 12.5f) << "leading spaces and trailing junk are ignored";
    EXPECT_FLOAT_EQ(spaced->m_y, 0.0f) << "an empty text reads 0";
    // The text is "1e1", so exponents are understood, while "x" for the height has no number at
    // its start and reads 0.
    EXPECT_FLOAT_EQ(spaced->m_w, 10.0f);
    EXPECT_FLOAT_EQ(spaced->m_h, 0.0f);
    EXPECT_FLOAT_EQ(spaced->getRotation(), 30.0f);
}

// A desktop locale that writes decimals with a comma. Machines without German locales installed
// get one built into a private directory, so the test always runs under a comma locale.
class CommaLocale {
public:
    // Tries the installed locale first and builds one only if that fails. LOCPATH has to be set
    // before the second attempt, because that is where the C library then looks for the locale.
    CommaLocale() {
        if (activate()) return;
        m_dir.emplace("locale");
        const std::string build = "localedef -i de_DE -f UTF-8 '" + (*m_dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // Only a failure to start a command at all is caught here. Whether localedef produced
        // something usable is settled by the second activate().
        if (std::system(build.c_str()) == -1) return;
        ::setenv("LOCPATH", m_dir->path().c_str(), 1);
        activate();
    }
    // The body runs before the members are destroyed, so the process is back on the C locale
    // before the private directory goes away. The locale is process-wide, and later tests would
    // otherwise inherit it.
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        if (m_dir) ::unsetenv("LOCPATH");
    }
    bool active() const { return m_active; }

private:
    bool activate() {
        // A failed setlocale returns null and leaves the locale as it was, so the separator is
        // read only after success. Checking for the comma proves the locale has the property the
        // test needs, not just the name.
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && *std::localeconv()->decimal_point == ',';
        return m_active;
    }
    // Only when the system has no German locale to lend.
    std::optional<TempDir> m_dir;
    bool m_active = false;
};

TEST_F(ObjectTreeTest, NumbersReadTheSameUnderAGermanLocale) {
    // Has to live until the end of the test, since its destructor restores the C locale.
    const CommaLocale german;
    if (!german.active()) GTEST_SKIP() << "no German locale and no localedef to build one";
    // Guards the test itself: if strtod read 12.5 here, the checks below would pass even for a
    // reader that depends on the locale.
    ASSERT_DOUBLE_EQ(std::strtod("12.5", nullptr), 12.0) << "the locale's own reading stops at the point";
    read(R"({"Name": "a", "x": "12.5", "h": "100", "rotateAngle": "-5000.0", "Children": [
        {"Name": "b", "w": "0.75", "anchorX": "0.5"}]})");
    auto* a = dynamic_cast<JsonObject*>(root->getChildren().at(0));
    EXPECT_FLOAT_EQ(a->m_x, 12.5f);
    // "-5000.0" is written differently from "-5000" yet still means no rotation, so the marker is
    // compared as a number and not as text.
    EXPECT_FLOAT_EQ(a->getRotation(), 0.0f);
    // b has no x, so its position is the anchor's share of its width alone: 0.5 * 0.75 = 0.375.
    // Losing the decimals of either number would give 0.
    EXPECT_FLOAT_EQ(child(0)->getPosition().x, 0.375f);
    EXPECT_FLOAT_EQ(static_cast<float>(parseNumberText("2.75")), 2.75f);
}

TEST_F(ObjectTreeTest, LookupIsDepthFirstParentFirstAndSkipsImages) {
    read(R"({"Name": "Layout", "Children": [
        {"Name": "winter", "Children": [{"Name": "twin", "Source": "a.png"}]},
        {"Name": "twin"},
        {"Name": "autumn"}]})");
    auto* layout = dynamic_cast<JsonObject*>(root->getChildren().at(0));
    auto* winter = dynamic_cast<JsonObject*>(layout->getChildren().at(0));
    // Fetched before the sprite is added to the same parent with a lower z-order, so the pointer
    // does not depend on how the children are sorted afterwards.
    engine::Node* nestedTwin = winter->getChildren().at(0);
    // A plain image node under a box (as the built-in level hangs its sprites) is not a box.
    engine::Node* sprite = engine::Node::create();
    // Placed below winter, this box comes before the real autumn in depth-first order, so a search
    // that entered the sprite would return it instead.
    JsonObject* hidden = JsonObject::create();
    hidden->m_name = "autumn";
    sprite->addChild(hidden);
    winter->addChild(sprite, -1);

    // The nested twin wins over the later sibling, which is nearer the root. It also has a Source,
    // so boxes that show an image can still be found by name.
    EXPECT_EQ(AppUtils::getObjectByName("twin", root.get()), nestedTwin)
        << "the first match depth first";
    EXPECT_EQ(AppUtils::getObjectByName("autumn", root.get()), layout->getChildren().at(2))
        << "boxes under an image node are not visited";
    EXPECT_EQ(AppUtils::getObjectByName("Layout", root.get()), layout);
    EXPECT_EQ(AppUtils::getObjectByName("absent", root.get()), nullptr);
    EXPECT_EQ(AppUtils::getObjectByName("twin", nullptr), nullptr);
}

TEST_F(ObjectTreeTest, DeepNestingIsRefusedNotACrash) {
    // Builds a chain in which each object is the sole child of the one before; the innermost has
    // an empty Children array.
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += R"({"Name": "n", "Children": [)";
        for (int i = 0; i < levels; ++i) text += "]}";
        return text;
    };
    // Follows first children in a loop instead of recursing, so measuring a very deep tree cannot
    // itself exhaust the stack. The root is not counted: a single object below it gives 1.
    auto depthOf = [&] {
        int depth = 0;
        for (engine::Node* node = root.get(); !node->getChildren().empty(); node = node->getChildren().at(0)) ++depth;
        return depth;
    };
    // A tree as deep as a landscape's is read whole.
    read(nested(40));
    EXPECT_GE(depthOf(), 40);
    // Far deeper than any landscape: the file is damaged, and nothing of it is built.
    root->removeAllChildren();
    // The tree from the first read has to be gone by now, or its 40 levels would be measured
    // again.
    read(nested(100000));
    EXPECT_LE(depthOf(), 1);
}

}  // namespace

namespace {

// Numbers no float holds, as texts in object trees and as JSON numbers in level files, take the
// default instead of turning into infinities or an undefined conversion.
TEST_F(ObjectTreeTest, NumbersThatAreNotFiniteReadAsTheDefault) {
    // The texts fail in different ways: nan and the infinities are words a number parser may
    // accept, 1e999 is too large even for a double, and 4e38 fits a double but exceeds the float
    // limit of about 3.4e38.
    for (const char* text : {"nan", "inf", "-inf", "1e999", "4e38"}) {
        SCOPED_TRACE(text);
        root->removeAllChildren();
        const std::string n = std::string("\"") + text + "\"";
        read(R"({"Name": "Layout", "w": "100", "h": "100", "Children": [{"Name": "g", "x": )" + n + R"(, "y": )" + n +
             R"(, "w": )" + n + R"(, "h": )" + n + R"(, "anchorX": )" + n + R"(, "rotateAngle": )" + n + "}]}");
        const JsonObject* group = child(0);
        EXPECT_EQ(group->m_x, 0.0f);
        EXPECT_EQ(group->m_w, 0.0f);
        EXPECT_EQ(group->getAnchorPoint().x, 0.0f);
        // With x, y, width and height all 0, the flip leaves the parent's full height: 100 - 0 - 0
        // = 100.
        EXPECT_EQ(group->getPosition(), engine::Vec2(0.0f, 100.0f));
        EXPECT_EQ(group->getRotation(), 0.0f);
    }
    // 1e300 and -1e39 are valid doubles, so the range has to be checked before narrowing to float.
    // 3e38 lies just inside the limit and must not be caught by that check.
    const auto elements = readElements(R"({"Elements": [{"PositionX": 1e300, "Rotation": -1e39, "StartingScale": 3e38}]})");
    const JsonElement* element = elementAt(elements.get(), 0);
    EXPECT_EQ(element->m_positionX, 0.0f);
    EXPECT_EQ(element->m_rotation, 0.0f);
    EXPECT_EQ(element->m_startingScale, 3e38f) << "a large number a float holds is kept";
}

}  // namespace
