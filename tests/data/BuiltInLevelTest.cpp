// The built-in landscape: its object tree, its triggers and its pictures fit together the way the
// built-in play scene reads them.
#include "BuiltData.h"

#include <engine/render/SpriteFrameCache.h>
#include <engine/render/TextureCache.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

using namespace datacheck;

namespace {

// One drawable node of the layout: its picture name and its box, with 0 for a side that is not
// given.
struct Piece {
    std::string source;
    float w = 0, h = 0;
};

// A missing key or a value that is not a text gives 0, and so does text that does not start with a
// number.
float number(const rapidjson::Value& obj, const char* key) {
    if (!obj.HasMember(key) || !obj[key].IsString()) return 0;  // numbers are JSON texts
    return std::strtof(obj[key].GetString(), nullptr);
}

// Walks the tree from the top down. A node with a non-empty Source becomes a piece under its name,
// any other node counts as a group, and both kinds can have children. Results are added to what
// the caller passes in, so it starts with an empty map and a zero count. A failed ASSERT leaves
// only the current call; the walk goes on with the node's siblings.
void collect(const rapidjson::Value& obj, std::map<std::string, Piece>& pieces, int& groups) {
    ASSERT_TRUE(obj.IsObject());
    // number() reads a real JSON number as 0, so a value of the wrong kind has to be caught here.
    for (const char* key : {"x", "y", "w", "h", "anchorX", "anchorY", "rotateAngle"}) {
        if (obj.HasMember(key)) { EXPECT_TRUE(obj[key].IsString()) << key << " must be a JSON text"; }
    }
    std::string name = obj.HasMember("Name") ? obj["Name"].GetString() : "";
    if (obj.HasMember("Source") && obj["Source"].IsString() && obj["Source"].GetStringLength()) {
        // Triggers refer to pieces by name, so a name used twice would be ambiguous; the later
        // piece replaces the earlier in the map. Pieces without a name share the empty one and are
        // reported here as well.
        EXPECT_FALSE(pieces.count(name)) << "two pieces named " << name;
        pieces[name] = {obj["Source"].GetString(), number(obj, "w"), number(obj, "h")};
    } else {
        ++groups;
    }
    if (obj.HasMember("Children")) {
        for (const auto& child : obj["Children"].GetArray()) collect(child, pieces, groups);
    }
}

// Trigger kinds by the object they name, first trigger first, with sequential groups opened.
void targets(const rapidjson::Value& list, std::multimap<std::string, std::string>& out,
             std::vector<std::string>& order, int& sequential) {
    for (const auto& t : list.GetArray()) {
        std::string type = t["Type"].GetString();
        if (type == "Sequential") {
            ++sequential;
            // The children are added at the place of their group, so `order` keeps the sequence of
            // the file however deep the groups are nested.
            targets(t["Children"], out, order, sequential);
            continue;
        }
        // Storyboards name their object under a different key from the other kinds, and they alone
        // may come without a TimeSpan.
        const char* key = type == "StoryBoard" ? "targetName" : "ElementName";
        ASSERT_TRUE(t.HasMember(key)) << type;
        for (const char* num : {"MinCumRel", "MaxCumRel"}) {
            ASSERT_TRUE(t.HasMember(num) && t[num].IsString()) << type << " " << num;
        }
        if (type != "StoryBoard") { ASSERT_TRUE(t.HasMember("TimeSpan") && t["TimeSpan"].IsString()); }
        out.emplace(t[key].GetString(), type);
        order.push_back(t[key].GetString());
    }
}

class BuiltInLevel : public ::testing::Test {
protected:
    // Loaded once for the whole suite, since the tests only read the shared caches.
    static void SetUpTestSuite() { useBuiltData(); }
    static void TearDownTestSuite() { releaseBuiltData(); }
};

TEST_F(BuiltInLevel, EveryPieceHasItsPictureDrawnAtHalfItsBox) {
    rapidjson::Document doc = readJson("NLAssetsList.json");
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("Layout"));
    std::map<std::string, Piece> pieces;
    int groups = 0;
    collect(doc["Layout"], pieces, groups);
    // Counted in the order winter, autumn, summer. An icicle whose path also names a season counts
    // for both.
    int seasons[3] = {0, 0, 0}, icicles = 0;
    for (const auto& [name, piece] : pieces) {
        if (piece.source.find("Winter") != std::string::npos) ++seasons[0];
        if (piece.source.find("Autumn") != std::string::npos) ++seasons[1];
        if (piece.source.find("Summer") != std::string::npos) ++seasons[2];
        if (piece.source.find("icicle") != std::string::npos) {
            ++icicles;  // never given a sprite
            continue;
        }
        auto* frame = engine::SpriteFrameCache::getInstance().getSpriteFrameByName(piece.source);
        ASSERT_NE(frame, nullptr) << piece.source;
        // Shown at scale 2 from the box's lower-left corner, so the picture fills the box.
        EXPECT_NEAR(frame->getOriginalSize().width * 2, piece.w, 2) << piece.source;
        // The limit of 2 leaves room for rounding: a picture 150 high is drawn at 300 and fits a
        // box of 298 to 302.
        EXPECT_NEAR(frame->getOriginalSize().height * 2, piece.h, 2) << piece.source;
    }
    // These lower bounds keep the loop from passing on an empty or renamed set of pictures.
    EXPECT_GT(seasons[0], 3);
    EXPECT_GT(seasons[1], 3);
    EXPECT_GT(seasons[2], 3);
    EXPECT_GT(icicles, 0);
    EXPECT_GT(groups, 1);
}

TEST_F(BuiltInLevel, TriggersNamePiecesAndStartEachSeasonRight) {
    std::map<std::string, Piece> pieces;
    int groups = 0;
    // The document is a temporary that lives until collect() returns; the map holds copies of its
    // texts, so nothing points into it afterwards.
    collect(readJson("NLAssetsList.json")["Layout"], pieces, groups);
    rapidjson::Document doc = readJson("NLTriggerList.json");
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("Triggers"));
    std::multimap<std::string, std::string> kinds;
    std::vector<std::string> order;
    int sequential = 0;
    targets(doc["Triggers"], kinds, order, sequential);
    EXPECT_GT(sequential, 0);
    std::map<std::string, std::string> first;
    for (const auto& name : order) {
        if (!first.count(name)) first[name] = kinds.find(name)->second;
        // Groups are not in `pieces`, so a trigger that names a group fails here too.
        EXPECT_TRUE(pieces.count(name)) << "trigger names no piece: " << name;
    }
    // A piece no trigger names starts opaque: winter must be faded out, the later seasons in.
    for (const auto& [name, piece] : pieces) {
        // Icicles get no sprite, so they have no starting opacity to check.
        if (piece.source.find("icicle") != std::string::npos) continue;
        bool winter = piece.source.find("Winter") != std::string::npos;
        bool later = piece.source.find("Autumn") != std::string::npos ||
                     piece.source.find("Summer") != std::string::npos;
        // For a piece that no trigger names, first[name] is an empty text, which matches none of
        // the kinds, so the missing trigger is reported.
        if (winter) { EXPECT_EQ(first[name], "AnimateToZero") << name; }
        if (later) {
            EXPECT_TRUE(first[name] == "AnimateToOne" || first[name] == "StoryBoard") << name;
        }
    }
}

TEST_F(BuiltInLevel, SkiesCoverTheWidestWindowAtScaleTwo) {
    for (const char* sky : {"Summer/summerSky.png", "Autumn/autumnSky.png", "Winter/winterSky.png"}) {
        // The skies are loaded as whole image files through the search paths, not as frames of a
        // sheet.
        auto* texture = engine::TextureCache::getInstance().addImage(sky);
        ASSERT_NE(texture, nullptr) << sky;
        // At scale 2 a sky needs at least 896 by 384 pixels to cover 1792 by 768.
        EXPECT_GE(texture->getPixelsWide() * 2, 1792) << sky;
        EXPECT_GE(texture->getPixelsHigh() * 2, 768) << sky;
    }
}

}  // namespace
