// Every image, sheet, font, sound and text file the program asks for by name is in the built data,
// found the way the program finds it.
#include "BuiltData.h"

#include <engine/base/FileUtils.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/Texture.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace datacheck;

namespace {

// Checks the names the program uses against the built data, taking them from three places: the
// hand-kept lists here, the JSON files that name flags and guide pictures, and the string literals
// scanned out of the sources. useBuiltData runs once before the first test and releaseBuiltData
// after the last, so the tests share one FileUtils and one SpriteFrameCache. The later tests go
// past existence and measure frames against their textures, the widest window and the dial's
// geometry.
class Names : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useBuiltData(); }
    static void TearDownTestSuite() { releaseBuiltData(); }
};

// Names the Parts give without saying which sheet or folder holds them; the program looks each
// up as a frame first, then as a file.
const char* const kImages[] = {
    // game screens
    "arrow-left-top-bar.png", "arrow-right-top-bar.png", "axis_percent.png", "bar_template.png",
    "bar_template_selected.png", "battery-icon.png", "battery-range.png", "blurred-back.png",
    "blurred-background-homepage.png", "bottom-bar.png", "corvane.png", "delete-rename-btn.png",
    "delete-rename-btn-tapped.png", "divider.png", "dot-active.png", "graph_callout.png",
    "graph_callout_flip.png", "graph_line.png", "graph_point.png", "hand-hold-kiv-paused-game.png",
    "menu-icon-paused-game.png", "music-off-paused-game.png", "music-on-paused-game.png",
    "restart-icon-paused-game.png", "indicator_inner.png", "indicator_outer.png", "info-icon.png",
    "info-icon-tapped.png", "kivcloud-icon.png", "mykiv-icon.png", "new-session-btn.png",
    "new-session-btn-tapped.png", "newUser-active.png", "pie_result_holder.png",
    "pie_result_holder_back.png", "score-inner.png", "score-wedge.png", "stopwatch.png", "wedge.png",
    "rounded-button.png", "rounded-button-tapped.png", "settings-icon.png",
    "settings-icon-tapped.png", "statistics-icon.png", "spinner.png", "splash.png",
    "stats_background.png", "thezindle-logotext.png", "toggle-inactive-left.png",
    "toggle-inactive-right.png", "top-bar.png", "white.png", "zindle_black.png",
    "zindle_button_exit_down.png", "zindle_button_exit_up.png", "zindle_icon_connecting_kiv.png",
    "zindle_icon_kiv_connect_failed.png", "zindle_popup-background-ok.png",
    "zindle_button_view_session_down.png", "zindle_button_view_session_up.png",
    "zindle_outline_button_down.png", "zindle_outline_button_up.png",
    "zindle_solid_button_down.png", "zindle_solid_button_up.png", "zindle_textbox.png",
    "blue-user.png", "blue-user-f.png",
    // sensor connection
    "kiv-assign-kiv-active.png", "kiv_light_amber.png", "kiv_light_blue.png",
    "kiv_light_green.png", "kiv_light_red.png", "kivcon_button_exit_down.png",
    "kivcon_button_exit_up.png", "kivcon_button_green_down.png", "kivcon_button_green_up.png",
    "kivcon_button_rounded_blue_down.png", "kivcon_button_rounded_blue_up.png",
    "kivcon_button_rounded_green_down.png", "kivcon_button_rounded_green_up.png",
    "kivcon_button_rounded_red_down.png", "kivcon_button_rounded_red_up.png",
    "kivcon_connecting_kiv_icon.png", "kivcon_kiv.png", "kivcon_light_green.png",
    "kivcon_multiple_kivs.png", "kivcon_no_kiv_selected.png", "kivcon_selected_kiv.png",
    "kivcon_success_icon.png", "kivcon_unselected_kiv.png",
    // account screens
    "ma_busy_indicator.png", "ma_button_bk_blue_down.png", "ma_button_bk_blue_up.png",
    "ma_button_bk_blue_outline_down.png", "ma_button_bk_blue_outline_up.png",
    "ma_button_bk_disabled.png", "ma_button_bk_lilac_down.png", "ma_button_bk_lilac_up.png",
    "ma_button_bk_lilac_outline_down.png", "ma_button_bk_lilac_outline_up.png",
    "ma_button_reveal_password_down.png", "ma_button_reveal_password_up.png",
    "ma_checkbox_bk.png", "ma_checkbox_cross.png", "ma_greypanel.png", "ma_kiv_device.png",
    "ma_kivlogotext.png", "ma_listview_separator.png", "ma_messagebox_bk.png",
    "ma_messagebox_button_bk_down.png", "ma_messagebox_button_bk_up.png",
    "ma_mobile_prefix_button_down.png", "ma_mobile_prefix_button_up.png",
    "ma_password_strength_bk.png", "ma_password_strength_meter.png", "ma_picker_bk.png",
    "ma_picker_selection.png", "ma_radiobutton_bk_down.png", "ma_radiobutton_bk_up.png",
    "ma_textfield_bk.png", "ma_textfield_bk_pressed.png", "ma_transparent_bkgnd.png",
    "ma_white_bk.png", "dummy_flag.png",
    // language picker
    "lm_messagebox_bk.png", "lm_messagebox_button_bk_down.png", "lm_messagebox_button_bk_up.png",
    "lm_picker_bk.png", "lm_picker_selection.png", "lm_white_bk.png", "en_GB.png", "fr_FR.png",
    "de_DE.png",
    // play screens
    "Summer/summerSky.png", "Autumn/autumnSky.png", "Winter/winterSky.png",
    "ProgressBar/progressBlue.png", "ProgressBar/progressGreen.png",
};

// Files the program opens by name.
const char* const kFiles[] = {
    "HelveticaNeueLt.ttf", "HelveticaNeueMed.ttf", "HelveticaNeueThn.ttf", "arial.ttf",
    "kivConnection/fonts/Calibre-Regular.ttf", "kivConnection/fonts/Calibre-Light.ttf",
    "lm_MuseoSlab500.ttf", "fonts/ma_MuseoSlab500.ttf", "fonts/ma_arial.ttf",
    "1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3", "6.mp3",
    "NLAssetsList.json", "NLTriggerList.json", "ItemListLocal.json",
    "appStrings.json", "kivConnectionStrings.json", "localisationManagerStrings.json",
    "langCodesTranslations.json", "medable/res/medableStrings.json", "medable/res/countries.json",
    "medable/res/Terms.html", "medable/res/Privacy.html",
    "zindle_0_0.plist", "zindle_0_1.plist", "kivconnection0.plist", "LocalisationUI.plist",
    "medable/res/medable_ui.plist", "medable/res/country_flags.plist", "vov_ozaz_0.plist",
    "vov_ozaz_1.plist",
};

// EXPECT rather than ASSERT keeps the loop going, so one run lists each missing image instead of
// stopping at the first.
TEST_F(Names, EveryImageTheScreensShowIsAFrameOrAFile) {
    for (const char* name : kImages) EXPECT_TRUE(imageExists(name)) << name;
}

TEST_F(Names, EveryFileTheProgramOpensIsFound) {
    for (const char* name : kFiles) EXPECT_TRUE(fileExists(name)) << name;
}

// Picks the .ttf entries out of kFiles, so a font added to that list is checked here without
// another edit.
TEST_F(Names, FontsAreTrueTypeFiles) {
    for (const char* name : kFiles) {
        std::string n = name;
        // The size test must come first: on a name shorter than four characters, size() - 4 wraps
        // round to a huge value and substr throws.
        if (n.size() < 4 || n.substr(n.size() - 4) != ".ttf") continue;
        auto bytes = engine::FileUtils::getInstance().getDataFromFile(n);
        // Stops before the four bytes below are indexed, which would read past the end of a
        // shorter file.
        ASSERT_GE(bytes.size(), 4u) << n;
        // A TrueType font opens with version 1.0 as the big-endian bytes 00 01 00 00. An OpenType
        // font with CFF outlines opens with "OTTO" and fails here, even if its name ends in .ttf.
        EXPECT_TRUE(bytes[0] == 0 && bytes[1] == 1 && bytes[2] == 0 && bytes[3] == 0) << n;
    }
}

TEST_F(Names, AnimationSeriesHaveEveryFrameTheirScreensPlay) {
    // The connection screens play frames 1 .. count-1 of each series, named "%s%04d.png".
    struct Series { const char* stem; int count; };
    const Series series[] = {{"KivOnAnimation/KivOn", 82},
                             {"DiscoveringAnimation/Discovering", 54},
                             {"ConnectionAnimation/Connection", 74},
                             {"PairingAnimation/Pairing", 258},
                             {"HoldReleaseAnimation/HoldRelease", 71}};
    for (const Series& s : series) {
        // Starting at 0 makes frame 0000 required as well as the played ones: KivOn with a count
        // of 82 needs KivOn0000.png to KivOn0081.png.
        for (int i = 0; i < s.count; ++i) {
            char name[128];
            // Frame 7 of the first series becomes KivOnAnimation/KivOn0007.png. The longest stem
            // has 32 characters and gives a name of 40, well inside the buffer; snprintf would cut
            // off a longer one, not overrun.
            std::snprintf(name, sizeof name, "%s%04d.png", s.stem, i);
            EXPECT_TRUE(frameExists(name)) << name;
        }
    }
}

TEST_F(Names, EveryCountryOfTheCountryListHasAFlag) {
    rapidjson::Document doc = readJson("medable/res/countries.json");
    // HasMember comes before the index because RapidJSON's operator[] asserts on an absent member.
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("countries") && doc["countries"].IsArray());
    int checked = 0;
    for (const auto& c : doc["countries"].GetArray()) {
        // An entry without a text code gives no flag name to look up, so it is passed over and not
        // counted.
        if (!c.IsObject() || !c.HasMember("userCode") || !c["userCode"].IsString()) continue;
        // A row with this name is a divider in the list, not a country, so it needs no flag even
        // if it carries a code.
        if (c.HasMember("name") && c["name"].IsString() &&
            std::string(c["name"].GetString()) == "_SEPARATOR_") continue;
        std::string code = c["userCode"].GetString();
        // Flag frames are looked up in lower case: a code "GB" becomes "gb.png". The cast to
        // unsigned char matters because tolower is undefined for the negative values a plain char
        // can hold.
        for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(frameExists(code + ".png")) << code;
        ++checked;
    }
    // Without this, a list whose rows were all skipped would pass with nothing checked.
    EXPECT_GT(checked, 0);
}

TEST_F(Names, EveryGuidePagePictureExists) {
    int checked = 0;
    for (const char* lang : {"en_GB", "fr_FR", "de_DE"}) {
        rapidjson::Document doc = readJson(std::string("guide_") + lang + ".json");
        ASSERT_TRUE(doc.IsObject() && doc.HasMember("pages") && doc["pages"].IsArray()) << lang;
        for (const auto& page : doc["pages"].GetArray()) {
            // A page without a picture is allowed and adds nothing to the count.
            if (!page.IsObject() || !page.HasMember("image") || !page["image"].IsString()) continue;
            std::string image = page["image"].GetString();
            // Ends the test at the first missing picture, unlike the flag check above, which
            // carries on.
            ASSERT_TRUE(imageExists(image)) << image;
            // The guide puts its picture left of the centre; a wider one starts off screen.
            if (auto* frame = engine::SpriteFrameCache::getInstance().getSpriteFrameByName(image)) {
                // The limit applies to pictures the cache holds as frames; one found only as a
                // loose file is not measured.
                EXPECT_LE(frame->getOriginalSize().width, 190) << image;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// Literals in the program's sources that name data but are not looked up through the search
// paths as they stand, each with the reason.
const std::map<std::string, std::string> kNotSearched = {
    {"ItemList.json", "downloaded into the writable directory; the CDN copy is checked below"},
    {"config.json", "the user's configuration file, not app data"},
    {"zindle/config.json", "the user's configuration file, not app data"},
    {"/config/zindle.json", "the development configuration, kept in the source tree"},
    {"Triggers.json", "joined to a pack's name; the packs are checked by the pack tests"},
    {"_1.png", "joined to a packed stem; the packs are checked by the pack tests"},
    {"_001.png", "joined to a compound stem; the packs are checked by the pack tests"},
    {"index.html", "the page the script player writes beside its screenshots"},
};

TEST_F(Names, EveryDataNameInTheProgramSourcesExists) {
    // Matches a whole quoted literal made only of path characters and ending in a listed
    // extension; group 1 is the name without its quotes. A format such as "%s%04d.png" holds a %
    // and does not match. The re delimiter is needed because the pattern itself contains )", which
    // would end a plain raw string.
    const std::regex literal(R"re("([A-Za-z0-9_./-]+\.(png|plist|ttf|mp3|json|html))")re");
    std::set<std::string> seen;
    for (const char* dir : {"src", "platform"}) {
        std::filesystem::path root = std::filesystem::path(ZINDLE_SOURCE_DIR) / dir;
        // recursive_directory_iterator throws on a folder that does not exist, so a source tree
        // without one of the two is skipped first.
        if (!std::filesystem::exists(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // The regex iterator keeps positions inside this string, so it must be a named
            // variable that outlives the loop.
            std::string body = text.str();
            for (std::sregex_iterator it(body.begin(), body.end(), literal), end; it != end; ++it) {
                std::string name = (*it)[1];
                // rfind(prefix, 0) == 0 is a starts-with test, because the match may only begin at
                // position 0. front() has a character to read, since the pattern needs at least
                // one before the dot.
                if (name.front() == '/' && name.rfind("/usr/", 0) == 0) continue;  // system files
                // insert returns false in second for a name already met, so a name is checked once
                // and a failure reports the first source file it turned up in.
                if (kNotSearched.count(name) || !seen.insert(name).second) continue;
                // "TheZindle/" is 10 characters long, so substr(10) drops it: TheZindle/a/b.json
                // is looked for as a/b.json under the CDN folder.
                if (name.rfind("TheZindle/", 0) == 0) {
                    EXPECT_TRUE(std::filesystem::exists(cdnDir() + "/" + name.substr(10))) << name;
                } else if (name.rfind("itemList/", 0) == 0 || name.rfind("zips/", 0) == 0) {
                    // These prefixes are folders of the CDN copy itself, so the name is kept
                    // whole.
                    EXPECT_TRUE(std::filesystem::exists(cdnDir() + "/" + name)) << name;
                } else if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
                    // Images get the wider lookup because one may be packed into a sheet and have
                    // no file of its own.
                    EXPECT_TRUE(imageExists(name)) << name << " in " << entry.path();
                } else {
                    EXPECT_TRUE(fileExists(name)) << name << " in " << entry.path();
                }
            }
        }
    }
}

TEST_F(Names, EveryFrameLiesInsideItsTexture) {
    // A frame that reaches past its sheet's image shows garbage or nothing; the packer must not.
    for (const auto& sheet : std::filesystem::recursive_directory_iterator(builtDataDir())) {
        if (sheet.path().extension() != ".plist") continue;
        std::string text = engine::FileUtils::getInstance().getStringFromFile(sheet.path().string());
        // A .png key followed by a dict is a frame's entry. Keys whose value is a string, such as
        // a texture's file name, do not match.
        std::regex key(R"(<key>([^<]+\.png)</key>\s*<dict>)");
        int frames = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it) {
            // The lookup goes by name alone, so it measures whichever frame the cache holds under
            // that name. The texture below is taken from the same frame, which keeps rectangle and
            // image together.
            auto* frame = engine::SpriteFrameCache::getInstance().getSpriteFrameByName((*it)[1]);
            if (!frame) continue;  // a name that an earlier sheet owns
            const auto& r = frame->getRectInPixels();
            ASSERT_NE(frame->getTexture(), nullptr) << (*it)[1];
            EXPECT_GE(r.origin.x, 0) << (*it)[1];
            EXPECT_GE(r.origin.y, 0) << (*it)[1];
            // Touching the edge is allowed: in a texture 1024 pixels wide, a frame at x 1000 may
            // be 24 wide but not 25.
            EXPECT_LE(r.origin.x + r.size.width, frame->getTexture()->getPixelsWide()) << (*it)[1];
            EXPECT_LE(r.origin.y + r.size.height, frame->getTexture()->getPixelsHigh()) << (*it)[1];
            ++frames;
        }
        // Shows that the pattern and the lookups still find something. Other sheets have no
        // minimum, since a name absent from the cache is not counted.
        if (sheet.path().filename() == "zindle_0_0.plist") { EXPECT_GT(frames, 50); }
    }
}

TEST_F(Names, FullScreenImagesCoverTheWidestWindow) {
    // Backgrounds and bars are drawn unscaled and centred; the widest allowed window is 1792 wide.
    for (const char* name : {"blurred-back.png", "blurred-background-homepage.png", "splash.png",
                             "top-bar.png", "bottom-bar.png"}) {
        auto* frame = engine::SpriteFrameCache::getInstance().getSpriteFrameByName(name);
        // These names must be frames in the cache; a loose file would not do here, though it
        // satisfies the image check above.
        ASSERT_NE(frame, nullptr) << name;
        // The original size is the one before trimming, so transparent margins the packer cut off
        // still count towards the width.
        EXPECT_GE(frame->getOriginalSize().width, 1792) << name;
    }
    auto* white = engine::SpriteFrameCache::getInstance().getSpriteFrameByName("white.png");
    ASSERT_NE(white, nullptr);
    // At a scale of 100, a width of 64 covers 6400, well over the widest window of 1792.
    EXPECT_GE(white->getOriginalSize().width, 64);  // scaled 100 to dim any window
}

}  // namespace

namespace {

TEST_F(Names, DialWedgesAreSmallSliversPointingUpFromTheDialCentre) {
    // The charts turn these frames about their untrimmed centre; a wrong offset sign would put
    // the sliver below the centre, and an untrimmed frame would draw hundreds of full-dial quads.
    for (const char* name : {"score-wedge.png", "wedge.png"}) {
        auto* frame = engine::SpriteFrameCache::getInstance().getSpriteFrameByName(name);
        ASSERT_NE(frame, nullptr) << name;
        const auto& full = frame->getOriginalSize();
        const auto& cut = frame->getTrimmedSize();
        const auto& at = frame->getTrimmedOrigin();
        // The trimmed area must be under a twentieth of the full one. In a 200 by 200 frame that
        // means less than 2000 of 40000, so a sliver of 10 by 100 passes.
        EXPECT_LT(cut.width * cut.height * 20, full.width * full.height) << name;
        // The sliver's middle must lie within one unit of the vertical centre line, or it would
        // sit beside its angle when turned.
        EXPECT_NEAR(at.x + cut.width / 2, full.width / 2, 1) << name;
        // y grows upward from the frame's bottom edge, so the sliver must start at the centre or
        // above, with 1 of slack. In a frame 200 high, at.y must be at least 99.
        EXPECT_GE(at.y, full.height / 2 - 1) << name;
        EXPECT_NEAR(at.y + cut.height, full.height, 6) << name;  // reaches the rim
    }
}

}  // namespace
