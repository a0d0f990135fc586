// The downloadable Zidederirurs and the catalogues: what the CDN serves installs into a pack whose
// level file finds every sheet, frame, particle file and track it names.
#include "BuiltData.h"
#include "support/TempDir.h"

#include <engine/render/PlistReader.h>
#include <engine/render/SpriteFrameCache.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

using namespace datacheck;
namespace fs = std::filesystem;

namespace {

// Installs each downloadable pack of the CDN catalogue into a temporary folder and follows its
// level file to the sheets, music, frames and particle files it names. install must run before
// checkPack, which loads the pack's sheets into the shared SpriteFrameCache, looks frames up
// there, and removes the sheets again so that the next pack cannot pass on this one's frames. The
// two sets here are compared for equality with the types a pack uses, so a new type must be added
// to them. A second test checks the catalogue shipped with the app.
const std::set<std::string> kElementTypes = {"sprite", "scrollingSprite", "animsprite",
                                             "compoundanimsprite", "loopingFadeSprite", "Particle"};
const std::set<std::string> kActionTypes = {
    "fadein", "fadeout", "move", "animate", "animateForwardBackward", "compound", "loopFadeStart",
    "loopFadeStop", "particleStart", "particleStop", "moveSlow", "scaleSlow", "scroll"};

// Stem "leaf" and i 3 give "leaf_003.png" when padded and "leaf_3.png" when not. The two forms are
// different frame names, so the caller must choose the one its element type uses.
std::string series(const std::string& stem, int i, bool padded) {
    char name[256];
    std::snprintf(name, sizeof name, padded ? "%s_%03d.png" : "%s_%d.png", stem.c_str(), i);
    return name;
}

// The whole id must match, so an empty one or one with a slash fails. "." and ".." fit the pattern
// but name existing folders, hence the separate tests.
bool safeId(const std::string& id) {
    static const std::regex rule("[A-Za-z0-9._-]+");
    return std::regex_match(id, rule) && id != "." && id != ".." && id != "thumbnails";
}

class Packs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useBuiltData(); }
    static void TearDownTestSuite() { releaseBuiltData(); }

    // Writes the archive under the temporary folder as the installer would; the pack's folder.
    std::string install(const std::string& id, const ZipContents& zip) {
        for (const auto& [name, bytes] : zip.files) {
            fs::path target = fs::path(m_dir) / name;
            // An entry ending in a slash is a folder and has no bytes to write.
            if (name.back() == '/') { fs::create_directories(target); continue; }
            // An archive need not list its folders, and ofstream does not create them.
            fs::create_directories(target.parent_path());
            // The temporary stream closes at the end of the statement, so the bytes are on disk
            // before checkPack reads them.
            std::ofstream(target, std::ios::binary) << bytes;
        }
        // The trailing slash is part of the contract: checkPack appends file names directly to
        // this string.
        return m_dir + "/" + id + "/";
    }

    // A failed ASSERT in here returns from this method only, so the caller goes on to the next
    // pack.
    void checkPack(const std::string& id, const std::string& folder) {
        rapidjson::Document doc = readJson(folder + id + "Triggers.json");
        ASSERT_TRUE(doc.IsObject()) << id << ": level file missing or malformed";
        auto& frames = engine::SpriteFrameCache::getInstance();
        std::vector<std::string> sheets;
        for (const auto& s : doc["Spritesheets"].GetArray()) {
            std::string path = folder + s["Name"].GetString() + ".plist";
            // Sheets go into the cache before the elements are walked, because the frame lookups
            // below depend on them.
            EXPECT_GT(loadSheet(path), 0) << path;
            sheets.push_back(path);
        }
        for (const auto& m : doc["Music"].GetArray()) {
            EXPECT_TRUE(fs::exists(folder + m["Name"].GetString())) << m["Name"].GetString();
            EXPECT_TRUE(m.HasMember("Time") && m["Time"].IsNumber()) << m["Name"].GetString();
        }
        std::set<std::string> elementTypes, actionTypes;
        for (const auto& e : doc["Elements"].GetArray()) {
            std::string type = e["Type"].GetString(), file = e["FileName"].GetString();
            // A missing count becomes 0: the numbered loops then check nothing, while
            // loopingFadeSprite fails its minimum.
            int count = e.HasMember("NumberOfFrames") ? e["NumberOfFrames"].GetInt() : 0;
            // The flag is stored as the text "true", not as a JSON boolean.
            bool packed = e.HasMember("IsAnimPacked") && std::string(e["IsAnimPacked"].GetString()) == "true";
            elementTypes.insert(type);
            // A packed element brings its own sheet, named after its file, which must be loaded
            // before the type checks look for its frames.
            if (packed) {
                std::string path = folder + file + ".plist";
                EXPECT_GT(loadSheet(path), 0) << path;
                sheets.push_back(path);
                EXPECT_TRUE(frames.getSpriteFrameByName(file + "_1.png")) << file;
            }
            if (type == "sprite" || type == "scrollingSprite") {
                EXPECT_TRUE(frames.getSpriteFrameByName(file)) << file;
            } else if (type == "animsprite" || type == "compoundanimsprite") {
                // Numbering starts at 1 and includes count: 3 frames means _001, _002 and _003.
                for (int i = 1; i <= count; ++i) EXPECT_TRUE(frames.getSpriteFrameByName(series(file, i, true))) << file << " " << i;
                // Asked for even when the count is 0, since the frames of a compound element may
                // be listed only under its actions.
                if (type == "compoundanimsprite") { EXPECT_TRUE(frames.getSpriteFrameByName(file + "_001.png")); }
            } else if (type == "loopingFadeSprite") {
                // A fade needs at least two frames to pass between; its names are unpadded.
                EXPECT_GT(count, 1) << file;
                for (int i = 1; i <= count; ++i) EXPECT_TRUE(frames.getSpriteFrameByName(series(file, i, false))) << file << " " << i;
            } else if (type == "Particle") {
                std::ifstream in(folder + file);
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                auto plist = engine::PlistReader::parse(text);
                ASSERT_TRUE(plist && plist->isDictionary()) << file;
                std::string texture = plist->stringAt("textureFileName");
                EXPECT_TRUE(fs::exists(folder + texture)) << file << " names " << texture;
                EXPECT_GT(plist->numberAt("maxParticles"), 0) << file;
            }
            if (!e.HasMember("Actions")) continue;
            for (const auto& a : e["Actions"].GetArray()) {
                actionTypes.insert(a["Type"].GetString());
                if (!a.HasMember("CompoundActions")) continue;
                for (const auto& c : a["CompoundActions"].GetArray()) {
                    std::string stem = c["Name"].GetString();
                    // Compound actions name their own stems, which may differ from the element's
                    // file, so their frames are checked separately.
                    for (int i = 1; i <= c["NumberOfFrames"].GetInt(); ++i) {
                        EXPECT_TRUE(frames.getSpriteFrameByName(series(stem, i, true))) << stem << " " << i;
                    }
                }
            }
        }
        // Each pack shows every kind of piece and every kind of action the format has.
        EXPECT_EQ(elementTypes, kElementTypes) << id;
        EXPECT_EQ(actionTypes, kActionTypes) << id;
        for (const auto& sheet : sheets) frames.removeSpriteFramesFromFile(sheet);
    }

    // Must stay declared before m_dir, which refers to its path; members are initialised in
    // declaration order.
    TempDir m_temp{"data"};
    const std::string& m_dir = m_temp.path();
};

TEST_F(Packs, EveryCataloguedPackInstallsWithAllItsPieces) {
    rapidjson::Document list;
    {
        std::ifstream in(cdnDir() + "/itemList/V1/ItemList.json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        list.Parse(text.c_str());
    }
    ASSERT_TRUE(list.IsObject() && list["items"].IsArray());
    std::set<std::string> ids;
    for (const auto& item : list["items"].GetArray()) {
        std::string id = item["itemUniqueId"].GetString();
        EXPECT_TRUE(fs::exists(cdnDir() + "/" + item["thumbnailname"].GetString())) << id;
        // An item that ships in the app has no archive to install, but its thumbnail has been
        // checked above.
        if (item["shipsinapp"].GetInt() != 0) continue;
        ids.insert(id);
        std::string zipPath = cdnDir() + "/zips/v1/" + id + ".zip";
        ZipContents zip = readZip(zipPath);
        ASSERT_TRUE(zip.ok) << zipPath;
        // The catalogue's size must equal the archive's length in bytes, so rebuilding a zip means
        // updating its entry.
        EXPECT_EQ(static_cast<double>(fs::file_size(zipPath)), item["size"].GetDouble()) << id;
        // Each entry must lie under the pack's own folder, which is where checkPack looks and what
        // keeps packs apart in the shared temporary folder.
        for (const auto& name : zip.order) EXPECT_EQ(name.rfind(id + "/", 0), 0u) << name;
        EXPECT_TRUE(zip.files.count(id + "/" + id + "Triggers.json")) << id;
        checkPack(id, install(id, zip));
    }
    // Guards against a catalogue with nothing to download, for which the loop would pass without
    // checking a pack.
    EXPECT_TRUE(ids.count("mountain"));
    EXPECT_GE(ids.size(), 2u);
}

TEST_F(Packs, CataloguesListTheBuiltInLevelFirstWithSafeNames) {
    rapidjson::Document local = readJson("ItemListLocal.json");
    ASSERT_TRUE(local.IsObject() && local["items"].IsArray() && !local["items"].Empty());
    const auto& first = local["items"][0];
    EXPECT_EQ(first["shipsinapp"].GetInt(), 1);
    EXPECT_STREQ(first["itemDescription"].GetString(), "APP_VOV_OZAZ_DESC");
    // The built-in item's name key reads "Vov Ozaz" in every language, from the catalogue itself.
    std::string nameKey = first["itemName"].GetString();
    bool named = false;
    for (const auto& s : local["langStrings"].GetArray()) {
        // Skips strings with other identifiers; named stays false if none matches, and the check
        // after the loop then fails.
        if (nameKey != s["Identifier"].GetString()) continue;
        for (const char* lang : {"en_GB", "fr_FR", "de_DE"}) {
            EXPECT_STREQ(s["StringList"][lang].GetString(), "Vov Ozaz") << lang;
        }
        named = true;
    }
    EXPECT_TRUE(named);
    for (const auto& item : local["items"].GetArray()) {
        EXPECT_TRUE(safeId(item["itemUniqueId"].GetString())) << item["itemUniqueId"].GetString();
        EXPECT_TRUE(safeId(item["thumbnailname"].GetString())) << item["thumbnailname"].GetString();
        EXPECT_TRUE(fs::exists(cdnDir() + "/" + item["thumbnailname"].GetString()));
    }
}

}  // namespace
