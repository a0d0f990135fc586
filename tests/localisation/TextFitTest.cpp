// Measures the shipped help, guide and statistics texts with the game's fonts in the fixed spaces
// the scenes give them, at the narrowest window (1024 wide), where lines wrap soonest.
#include <engine/base/AppInfo.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Ref.h>
#include <engine/render/FontCache.h>
#include <engine/render/TextLayout.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(ZINDLE_SOURCE_DIR) / "data";
// These codes serve both as the ending of a text file's name (help_fr_FR.json) and as the key of a
// translation in the string files, so a new language needs both.
const char* const kLanguages[] = {"en_GB", "fr_FR", "de_DE"};
constexpr float kWidth = 1024;
constexpr float kHeight = 768;

// A file that cannot be opened gives an empty string rather than an error; the parsed result is
// what shows the problem.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// RapidJSON leaves the document null when the text is empty or malformed, so callers test
// IsObject() before reading members. Parse copies the strings it keeps, which lets the document
// outlive the local text.
rapidjson::Document parse(const fs::path& path) {
    rapidjson::Document document;
    const std::string text = readFile(path);
    document.Parse(text.c_str(), text.size());
    return document;
}

// The search goes on behind the inserted text, so a replacement that contains the searched words
// is not replaced again. The searched text must not be empty, since an empty string is found at
// every position and the loop would not end.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

class TextFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(kData.string());
        files.setSearchPaths(
            {"medable", "kivConnection", "localisation", "appLocalisation", "appLocalisation/textFiles"});
    }

    // The fonts' glyph pages are handed to the autorelease pool, which no frame drains here.
    void TearDown() override {
        // The cache goes first and the pool last, so whatever the cache hands to the pool while it
        // is cleared is released too.
        engine::FontCache::getInstance().clear();
        engine::AutoreleasePool::getInstance().clear();
    }

    // Key -> language -> text, from every string file.
    static std::map<std::string, std::map<std::string, std::string>> texts() {
        std::map<std::string, std::map<std::string, std::string>> all;
        for (const char* name : {"medable/res/medableStrings.json", "appStrings.json", "kivConnectionStrings.json",
                                 "localisationManagerStrings.json"}) {
            const auto document = parse(engine::FileUtils::getInstance().fullPathForFilename(name));
            if (!document.IsObject() || !document.HasMember("langStrings") || !document["langStrings"].IsArray()) {
                // A bad file is recorded as a failure, but the others are still read; a test that
                // later needs one of its keys ends in an exception from at().
                ADD_FAILURE() << name << " has no strings";
                continue;
            }
            for (const auto& element : document["langStrings"].GetArray()) {
                // Files are merged per key and language: when two files define the same pair, the
                // later one in the list wins, while languages found only in the earlier one stay.
                auto& entry = all[element["Identifier"].GetString()];
                for (const auto& text : element["StringList"].GetObject()) {
                    entry[text.name.GetString()] = text.value.GetString();
                }
            }
        }
        return all;
    }

    // The font the game opens under `name`: the system face the data build copies there.
    static std::shared_ptr<engine::Font> font(const std::string& name, float size) {
        std::string path = name;
        const auto fonts = parse(kData / "art" / "fonts.json");
        if (fonts.IsObject() && fonts.HasMember("fonts") && fonts["fonts"].IsObject() &&
            fonts["fonts"].HasMember(name.c_str()) && fonts["fonts"][name.c_str()].IsString()) {
            path = fonts["fonts"][name.c_str()].GetString();
        }
        auto face = engine::FontCache::getInstance().get(path, size);
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is only
        // noted here and the callers stop on a null face themselves.
        EXPECT_NE(face, nullptr) << name;
        return face;
    }

    // The tests pass a wrap width of 0 to get the full width of a text on one line, and a positive
    // width to get the height after wrapping.
    static engine::Size measure(const std::shared_ptr<engine::Font>& face, const std::string& text, float wrap) {
        return engine::TextLayout::layout({{face, text, engine::Color4B()}}, wrap, engine::TextHAlignment::LEFT).size;
    }

    static std::vector<std::string> paragraphs(const std::string& file) {
        std::vector<std::string> out;
        const auto document = parse(engine::FileUtils::getInstance().fullPathForFilename(file));
        if (!document.IsObject() || !document.HasMember("strings") || !document["strings"].IsArray()) {
            // The empty list makes the caller's loop check nothing, so this failure is what turns
            // the test red.
            ADD_FAILURE() << file << " has no paragraphs";
            return out;
        }
        for (const auto& paragraph : document["strings"].GetArray()) out.push_back(paragraph["string"].GetString());
        return out;
    }
};

TEST_F(TextFitTest, HelpPagesEndInsideTheirScrollViews) {
    // The help views have fixed inner heights; a paragraph below 0 can never be scrolled into view.
    struct Page {
        const char* base;
        float innerHeight;
    };
    const Page pages[] = {{"help", 3000}, {"mykiv", 1700}, {"pairing", 1000}};
    const auto face = font("fonts/HelveticaNeueThn.ttf", 28);
    ASSERT_NE(face, nullptr);
    for (const auto& page : pages) {
        for (const char* code : kLanguages) {
            const std::string file = std::string(page.base) + "_" + code + ".json";
            SCOPED_TRACE(file);
            float top = page.innerHeight;
            float bottom = top;
            for (std::string text : paragraphs(file)) {
                // Markers are replaced before measuring, because their own letters would change
                // where the lines wrap.
                replaceAll(text, "<version>", ZINDLE_VERSION_TEXT);
                replaceAll(text, "<center>", "");
                const float height = measure(face, text, 0.8f * kWidth - 10).height;
                // The bottom is taken without the gap, and the next top includes it. From 1000, a
                // paragraph 300.5 high ends at 699.5 and the next begins at 1000 - floor(320.5) =
                // 680; with 500 more, the page ends at 180.
                bottom = top - height;
                top -= std::floor(height + 20);
            }
            EXPECT_GE(bottom, 0) << "the last paragraph ends " << -bottom << " below the view";
        }
    }
}

TEST_F(TextFitTest, StatisticsInformationFitsItsViews) {
    const auto face = font("fonts/HelveticaNeueLt.ttf", 28);
    ASSERT_NE(face, nullptr);
    for (const char* code : kLanguages) {
        const std::string file = std::string("statsinfo_") + code + ".json";
        SCOPED_TRACE(file);
        for (const auto& text : paragraphs(file)) {
            // Each paragraph is checked by itself against the height of 700, not added up as on
            // the help pages; the wrap width is 0.85 * 1024 = 870.4.
            EXPECT_LE(measure(face, text, 0.85f * kWidth).height, 700) << text;
        }
    }
}

TEST_F(TextFitTest, GuidePagesStayOnScreen) {
    const auto titleFace = font("fonts/HelveticaNeueMed.ttf", 34);
    const auto textFace = font("fonts/HelveticaNeueLt.ttf", 28);
    ASSERT_TRUE(titleFace && textFace);
    const float left = 0.42f * kWidth;
    for (const char* code : kLanguages) {
        const std::string file = std::string("guide_") + code + ".json";
        SCOPED_TRACE(file);
        const auto document = parse(engine::FileUtils::getInstance().fullPathForFilename(file));
        ASSERT_TRUE(document.IsObject() && document.HasMember("pages") && document["pages"].IsArray());
        for (const auto& page : document["pages"].GetArray()) {
            const std::string title = page["title"].GetString();
            // The title wraps at 0.7 of the width but starts at 0.42 of it, so only one that fits on
            // one short line keeps clear of the right edge.
            const engine::Size titleSize = measure(titleFace, title, 0.7f * kWidth);
            // The title starts at 430.08, so it may be at most 1004 - 430.08 = 573.92 wide, well
            // under the 716.8 at which it would wrap.
            EXPECT_LE(left + measure(titleFace, title, 0).width, kWidth - 20) << title;
            // y counts upwards from the bottom. A title 40 high puts the top of the text at 552.96
            // - 32 = 520.96, which leaves 460.96 for the text before it reaches 60.
            const float textTop = 0.72f * kHeight - 0.8f * titleSize.height;
            const float textBottom = textTop - measure(textFace, page["text"].GetString(), 0.5f * kWidth).height;
            // The page dots sit along the bottom edge.
            EXPECT_GE(textBottom, 60) << page["text"].GetString();
        }
    }
}

TEST_F(TextFitTest, ButtonLabelsFitTheirImages) {
    // These buttons are a fixed 220-wide image with the label centred on it.
    struct Button {
        const char* key;
        float size;
    };
    const Button buttons[] = {{"APP_DOWNLOAD", 30}, {"APP_DELETE", 30}, {"APP_CANCEL", 30}, {"APP_EVENTS", 28},
                              {"APP_KIV_SCORE", 28}, {"APP_TIME", 28}, {"APP_SHORT", 30}, {"APP_MEDIUM", 30},
                              {"APP_LONG", 30}};
    const auto all = texts();
    for (const auto& button : buttons) {
        const auto face = font("fonts/HelveticaNeueLt.ttf", button.size);
        ASSERT_NE(face, nullptr);
        for (const char* code : kLanguages) {
            // at() throws for an absent key or language, so a missing translation fails the test
            // instead of being measured as an empty text that fits.
            const std::string text = all.at(button.key).at(code);
            // 200 out of 220 leaves 10 free on each side of the centred label.
            EXPECT_LE(measure(face, text, 0).width, 200) << button.key << " (" << code << "): " << text;
        }
    }
}

TEST_F(TextFitTest, PopupMessagesFitTheirPanel) {
    // The popup centres its message 90 above the middle of a 420-high panel, between the panel's
    // top and its buttons.
    const char* const messages[] = {
        "APP_ENABLE_BLUETOOTH", "APP_CONNECTION_FAILED", "APP_DELETE_KIV", "APP_CHANGE_NAME_POWER_OFF",
        "APP_NOT_UPDATE_KIV_NAME", "APP_KIV_NAME_EMPTY", "APP_CANT_DOWN_OFFLINE", "APP_DELETE_THIS_ZINDLE",
        "APP_LEVEL_DOWNLOAD_ERROR", "APP_NO_INTER_MY_KIV", "APP_NO_SESSIONS", "APP_SIGN_OUT_PROMPT",
        "APP_SIGN_OUT_PROMPT_OFFLINE", "APP_QUICK_START_SKIP", "MEDABLE_PROMPT_INTERNET_REQUIRED_TO_POST_NOTE",
        "MEDABLE_ERR_INVALID_NOTE",
    };
    const auto face = font("fonts/HelveticaNeueMed.ttf", 40);
    ASSERT_NE(face, nullptr);
    const auto all = texts();
    for (const char* key : messages) {
        for (const char* code : kLanguages) {
            const std::string text = all.at(key).at(code);
            // The middle of the panel is at 210 and the message centre at 300, which leaves 120 up
            // to the top edge. A centred text can therefore be 240 high, from 180 to 420.
            EXPECT_LE(measure(face, text, 0.7f * kWidth).height, 240) << key << " (" << code << "): " << text;
        }
    }
}

TEST_F(TextFitTest, HelpTabsShareOneLine) {
    const auto face = font("fonts/HelveticaNeueMed.ttf", 34);
    ASSERT_NE(face, nullptr);
    const auto all = texts();
    for (const char* code : kLanguages) {
        // The four labels are measured unwrapped and added up per language. Of the 921.6
        // available, 120 goes to the gaps, so the labels may take 801.6 together.
        float labels = 0;
        for (const char* key : {"APP_HOW_TO_PLAY", "APP_MY_KIV", "APP_PAIRING", "APP_GUIDE"}) {
            labels += measure(face, all.at(key).at(code), 0).width;
        }
        // Margins of 0.05 of the width on both sides, and three gaps a tap can tell apart.
        EXPECT_LE(labels + 3 * 40, 0.9f * kWidth) << code;
    }
}

}  // namespace
