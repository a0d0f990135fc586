/*
 * Runs the language manager on small JSON files written for each test and checks which languages
 * it supports, which one it chooses and which text or file name it returns for a key. The manager
 * is a singleton that reads its files once, at initialisation. Files, saved choice and device
 * locale must therefore be in place before it starts, and a second run within a test needs a
 * release first. The settings store, file paths, log sink and locale are shared by the process, so
 * set-up redirects them and tear-down puts them back or clears them.
 */
#include "localisation/LanguageManager.h"
#include "support/TempDir.h"

#include <engine/base/Device.h>
#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Names = std::map<std::string, std::string>;
using Codes = std::vector<std::string>;

namespace {

// A fresh manager over string files written into a temporary data root, with a settings store of
// its own and the device locale under the test's control.
class LanguageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An instance or an open store left by an earlier test would bring its languages and its
        // saved choice along, so both go before anything is set up.
        LanguageManager::ReleaseInstance();
        engine::LocalStorage::close();
        fs::create_directories(root / "localisation");
        auto& files = engine::FileUtils::getInstance();
        // Read before the two setters below replace them; tear-down needs the old values.
        savedRoot = files.getDefaultResourceRootPath();
        savedPaths = files.getSearchPaths();
        files.setDefaultResourceRootPath(root.path());
        files.setSearchPaths({"localisation"});
        ASSERT_TRUE(engine::LocalStorage::init((root / "settings.db").string()));
        // The C locale names no language, so a test that sets no other device starts in English
        // unless a choice is saved.
        device("C");
        // The sink captures the fixture, so it must not stay installed longer than the fixture
        // lives.
        engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
        writeNames(R"({"langStrings": {"en_GB": "English", "fr_FR": "Français", "de_DE": "Deutsch"}})");
    }

    void TearDown() override {
        // Removed first, so that nothing logged during the rest of the tear-down reaches the
        // fixture.
        engine::setLogSink({});
        LanguageManager::ReleaseInstance();
        // The database file lies in the temporary directory, which goes when the members are
        // destroyed after this method. The store is closed while the file still exists.
        engine::LocalStorage::close();
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(savedRoot);
        files.setSearchPaths(savedPaths);
        engine::Device::setLanguageOverride("");
    }

    void write(const std::string& name, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read at once. An existing file of that name is overwritten.
        std::ofstream(root / "localisation" / name) << text;
    }
    static void device(const std::string& locale) { engine::Device::setLanguageOverride(locale); }
    void writeNames(const std::string& text) { write(LanguageManager::ms_languageCodeTranslationsFilename, text); }

    // A string file covering `codes`, each text "<key>:<code>" unless `texts` says otherwise.
    static std::string stringFile(const Codes& codes, const std::map<std::string, Names>& texts) {
        // The pieces are joined without escaping, so codes, keys and texts must contain no quotes
        // or backslashes. Two codes and no texts give {"supportedLang": ["en_GB", "fr_FR"],
        // "langStrings": []}.
        std::string out = R"({"supportedLang": [)";
        for (size_t i = 0; i < codes.size(); ++i) out += (i ? ", \"" : "\"") + codes[i] + "\"";
        out += R"(], "langStrings": [)";
        bool first = true;
        // Entries come out in the order of their keys. A language left out of an inner map is left
        // out of the file as well, which is how the tests make gaps.
        for (const auto& [key, byCode] : texts) {
            out += std::string(first ? "" : ", ") + R"({"Identifier": ")" + key + R"(", "StringList": {)";
            bool firstText = true;
            for (const auto& [code, text] : byCode) {
                out += std::string(firstText ? "" : ", ") + "\"" + code + "\": \"" + text + "\"";
                firstText = false;
            }
            out += "}}";
            first = false;
        }
        return out + "]}";
    }

    // Registers the given files (the manager adds its own last) and initialises.
    LanguageManager* start(const Codes& files) {
        LanguageManager* manager = LanguageManager::GetInstance();
        // Registration has to come before initialisation, since a file added later is not read.
        for (const auto& name : files) manager->addLanguageFile(name);
        manager->initLanguageManager();
        return manager;
    }
    // The three files of the game, all covering the same languages, plus the manager's own.
    LanguageManager* startWithAll(const Codes& codes) {
        // One text is enough to see which language is in use. The other two files have no texts
        // but must still list the codes, because a language missing from one of them would not be
        // supported.
        write("a.json", stringFile(codes, {{"APP_OK", {{"en_GB", "OK"}, {"fr_FR", "D'accord"}, {"de_DE", "Okay"}}}}));
        write("b.json", stringFile(codes, {}));
        write("localisationManagerStrings.json", stringFile(codes, {}));
        return start({"a.json", "b.json"});
    }

    static std::string saved() {
        // The marker keeps "nothing saved" apart from a saved empty string, which is a case of its
        // own in the tests.
        std::string value;
        return engine::LocalStorage::getItem(LanguageManager::ms_languageDbID, &value) ? value : "<absent>";
    }

    TempDir root{"language"};
    std::string savedRoot;
    std::vector<std::string> savedPaths;
    std::vector<std::string> logLines;
};

TEST_F(LanguageManagerTest, SupportedLanguagesAreThoseEveryReadableFileLists) {
    struct Case {
        const char* why;
        std::vector<std::optional<Codes>> files;  // nullopt: the file is missing
        Codes expected;
    };
    const std::vector<Case> cases = {
        {"a later file narrows, order inside a file does not matter",
         {Codes{"en_GB", "fr_FR", "de_DE"}, Codes{"en_GB", "fr_FR"}, Codes{"de_DE", "en_GB", "fr_FR"}},
         {"en_GB", "fr_FR"}},
        {"a missing later file is skipped, not counted as empty",
         {Codes{"en_GB", "fr_FR", "de_DE"}, std::nullopt, Codes{"de_DE", "en_GB", "fr_FR"}},
         {"de_DE", "en_GB", "fr_FR"}},
        {"an unreadable first file leaves nothing to intersect with",
         {std::nullopt, Codes{"en_GB", "fr_FR"}, Codes{"en_GB", "fr_FR"}},
         {}},
        {"a readable file without supportedLang counts as empty", {Codes{"en_GB"}, Codes{}, Codes{"en_GB"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case needs a new manager, because an instance that has started does not read files
        // again.
        LanguageManager::ReleaseInstance();
        Codes names;
        for (size_t i = 0; i < c.files.size(); ++i) {
            // The last entry of a case stands for the manager's own file. It gets the fixed name
            // and is not registered below, as the manager adds it itself.
            const std::string name = i + 1 == c.files.size() ? "localisationManagerStrings.json"
                                                             : "file" + std::to_string(i) + ".json";
            // An earlier case may have written a file of this name. Without the removal a case
            // that wants it missing would read the old one. Removing a file that does not exist is
            // no error.
            fs::remove(root / "localisation" / name);
            // An empty list still writes a readable file, with an empty `supportedLang`, and so
            // empties the intersection. A nullopt writes nothing, and the file is passed over.
            if (c.files[i]) write(name, stringFile(*c.files[i], {}));
            if (i + 1 < c.files.size()) names.push_back(name);
        }
        LanguageManager* manager = start(names);
        // The expected lists are in alphabetical order, whatever the order in the files: de_DE
        // leads in the second case although the first file names it last.
        EXPECT_EQ(manager->getSupportedLanguages(), c.expected);
        if (c.expected.empty()) {
            // English is current even when no language is supported, so the code is not empty.
            EXPECT_EQ(manager->getCurrentLanguageCode(), "en_GB");
        }
    }
}

TEST_F(LanguageManagerTest, MalformedOrMissingFilesAreSkippedWithoutACrash) {
    write("good.json", stringFile({"en_GB", "fr_FR"}, {{"APP_OK", {{"en_GB", "OK"}, {"fr_FR", "D'accord"}}}}));
    // Valid JSON, but its root is no object; the next file breaks off inside its list. Neither may
    // count as read.
    write("array.json", R"(["not", "an", "object"])");
    write("broken.json", R"({"supportedLang": ["en_GB", )");
    // Every member of the wrong type: none may be read as a text.
    write("wrongTypes.json", R"({"supportedLang": ["en_GB", 7, "fr_FR", null],
        "langStrings": [5, {"Identifier": 3, "StringList": {"en_GB": "x"}},
                        {"Identifier": "APP_BAD_LIST", "StringList": ["en_GB"]},
                        {"Identifier": "APP_MIXED", "StringList": {"en_GB": "Mixed", "fr_FR": 12}}],
        "fileStrings": {"Identifier": "APP_HELP_FILE"}})");
    write("localisationManagerStrings.json", stringFile({"fr_FR", "en_GB"}, {}));
    LanguageManager* manager = start({"good.json", "array.json", "broken.json", "missing.json", "wrongTypes.json"});

    // A file with members of the wrong type still counts as read, and its usable parts are kept.
    // The three that are left out also do not narrow the languages, or the list below would be
    // empty.
    EXPECT_EQ(manager->getReadFiles(), (Codes{"good.json", "wrongTypes.json", "localisationManagerStrings.json"}));
    EXPECT_EQ(manager->getSupportedLanguages(), (Codes{"en_GB", "fr_FR"}));
    EXPECT_EQ(manager->getStringForKey("APP_OK"), "OK");
    // The list stands where a map from code to text belongs, so the key has no text in any
    // language.
    EXPECT_EQ(manager->getStringForKey("APP_BAD_LIST"), "");
    manager->setCurrentLanguage("fr_FR");
    EXPECT_EQ(manager->getStringForKey("APP_MIXED"), "Mixed") << "a number is no French text";
    // The member is an object instead of an array, so no name is known for the key and only the
    // ending is left.
    EXPECT_EQ(manager->getFilenameForKey("APP_HELP_FILE"), "_fr_FR.json");
}

TEST_F(LanguageManagerTest, LanguageChoiceTakesSavedThenDeviceThenBritishEnglish) {
    struct Case {
        const char* why;
        Codes supported;
        const char* saved;  // nullptr: nothing saved
        const char* locale;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a supported saved choice wins over the device", {"de_DE", "en_GB", "fr_FR"}, "de_DE", "fr_FR.UTF-8", "de_DE"},
        {"an unsupported saved choice is ignored, and so is a German device", {"en_GB", "fr_FR"}, "de_DE",
         "de_DE.UTF-8", "en_GB"},
        {"an empty saved choice is ignored", {"de_DE", "en_GB", "fr_FR"}, "", "de_CH.UTF-8", "de_DE"},
        {"the region of the device does not matter", {"de_DE", "en_GB", "fr_FR"}, nullptr, "fr_CA", "fr_FR"},
        {"any other language plays in English", {"de_DE", "en_GB", "fr_FR"}, nullptr, "es_ES.UTF-8", "en_GB"},
        {"the plain C locale names no language", {"de_DE", "en_GB", "fr_FR"}, nullptr, "C", "en_GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        LanguageManager::ReleaseInstance();
        // The store stays open across the cases, so the choice saved by the case before has to go.
        engine::LocalStorage::removeItem(LanguageManager::ms_languageDbID);
        if (c.saved) engine::LocalStorage::setItem(LanguageManager::ms_languageDbID, c.saved);
        // Saved choice and locale are both in place before the start, which is when the language
        // is chosen.
        device(c.locale);
        LanguageManager* manager = startWithAll(c.supported);
        EXPECT_EQ(manager->getCurrentLanguageCode(), c.expected);
        // Compares the store with what the case put there: a language taken from the device or the
        // default must leave it untouched.
        EXPECT_EQ(saved(), c.saved ? c.saved : "<absent>") << "the choice at start is not saved";
    }
}

TEST_F(LanguageManagerTest, LookupFallsBackToBritishEnglishThenEmpty) {
    write("app.json", stringFile({"en_GB", "fr_FR"}, {
        {"APP_BACK", {{"en_GB", "Back"}, {"fr_FR", "Retour"}}},
        {"APP_EMPTY_FR", {{"en_GB", "Settings"}, {"fr_FR", ""}}},
        {"APP_NO_FR", {{"en_GB", "Music"}}},
        {"APP_ONLY_FR", {{"fr_FR", "Seulement"}}},
    }));
    write("localisationManagerStrings.json", stringFile({"en_GB", "fr_FR"}, {}));
    device("fr_FR.UTF-8");
    LanguageManager* manager = start({"app.json"});
    // Every row below assumes French, so the test stops here if the start chose anything else.
    ASSERT_EQ(manager->getCurrentLanguageCode(), "fr_FR");
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"APP_BACK", "Retour"},
        {"APP_EMPTY_FR", "Settings"},  // an empty French text shows the English one
        {"APP_NO_FR", "Music"},
        {"APP_ONLY_FR", "Seulement"},
        {"APP_UNKNOWN", ""},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(manager->getStringForKey(key), expected) << key;

    manager->setCurrentLanguage("en_GB");
    // The French text exists but is not used: the lookup tries the current language and English,
    // and no others.
    EXPECT_EQ(manager->getStringForKey("APP_ONLY_FR"), "") << "no English text to fall back to";
}

TEST_F(LanguageManagerTest, ALaterFileReplacesTheWholeLanguageMap) {
    const Codes all = {"de_DE", "en_GB", "fr_FR"};
    write("app.json", stringFile(all, {{"LM_DONE", {{"en_GB", "Finished"}, {"fr_FR", "Fini"}, {"de_DE", "Fertig"}}}}));
    // This file is read after app.json. Its map for the key has no German, and the German text of
    // the earlier file must not show through.
    write("localisationManagerStrings.json", stringFile(all, {{"LM_DONE", {{"en_GB", "Done"}, {"fr_FR", "OK"}}}}));
    device("de_DE.UTF-8");
    LanguageManager* manager = start({"app.json"});
    // Merging goes by key and not by language, so "Fertig" is gone and the lookup falls back to
    // English. It finds "Done" and not "Finished", because the English text was replaced too.
    EXPECT_EQ(manager->getStringForKey("LM_DONE"), "Done") << "the later file's map has no German";
    manager->setCurrentLanguage("fr_FR");
    EXPECT_EQ(manager->getStringForKey("LM_DONE"), "OK");
}

TEST_F(LanguageManagerTest, SetCurrentLanguageChangesAndSavesOnlySupportedNewCodes) {
    LanguageManager* manager = startWithAll({"en_GB", "fr_FR"});
    ASSERT_EQ(manager->getCurrentLanguageCode(), "en_GB");

    manager->setCurrentLanguage("en_GB");
    EXPECT_EQ(saved(), "<absent>") << "the current code is not saved again";
    manager->setCurrentLanguage("de_DE");
    EXPECT_EQ(manager->getCurrentLanguageCode(), "en_GB") << "German is not supported";
    EXPECT_EQ(saved(), "<absent>");

    manager->setCurrentLanguage("fr_FR");
    EXPECT_EQ(manager->getCurrentLanguageCode(), "fr_FR");
    EXPECT_EQ(saved(), "fr_FR");
    EXPECT_EQ(manager->getStringForKey("APP_OK"), "D'accord") << "lookups switch at once";
    EXPECT_EQ(manager->getCurrentLanguage(), "Français");

    // Reading back "fr_FR" could not show whether it had been written again. A foreign value in
    // the store can: any write would replace it.
    engine::LocalStorage::setItem(LanguageManager::ms_languageDbID, "sentinel");
    manager->setCurrentLanguage("fr_FR");
    EXPECT_EQ(saved(), "sentinel") << "choosing the current language again writes nothing";

    LanguageManager::ReleaseInstance();
    // Takes the place of the sentinel, which is no supported code and would be ignored. The device
    // is still on the C locale, so French can come only from the store.
    engine::LocalStorage::setItem(LanguageManager::ms_languageDbID, "fr_FR");
    EXPECT_EQ(startWithAll({"en_GB", "fr_FR"})->getCurrentLanguageCode(), "fr_FR") << "the saved choice comes back";
}

TEST_F(LanguageManagerTest, FileNamesCarryTheCurrentCode) {
    const Codes all = {"de_DE", "en_GB", "fr_FR"};
    write("app.json", R"({"supportedLang": ["en_GB", "fr_FR", "de_DE"],
        "fileStrings": [{"Identifier": "APP_HELP_FILE", "StringList": {"filename": "old"}},
                        {"Identifier": "APP_HELP_FILE", "StringList": {"filename": "help"}},
                        {"Identifier": "APP_NO_NAME", "StringList": {}}]})");
    write("localisationManagerStrings.json", stringFile(all, {}));
    device("fr_FR.UTF-8");
    LanguageManager* manager = start({"app.json"});
    // The name is joined with an underscore, the current code and ".json": "help" becomes
    // "help_fr_FR.json". The same key appears twice in the file, and "old" is lost.
    EXPECT_EQ(manager->getFilenameForKey("APP_HELP_FILE"), "help_fr_FR.json") << "the later element wins";
    EXPECT_EQ(manager->getFilenameForKey("APP_NO_NAME"), "_fr_FR.json");
    // The ending is added even when no name is known, so the result for an unknown key is not
    // empty.
    EXPECT_EQ(manager->getFilenameForKey("APP_UNKNOWN"), "_fr_FR.json");
    EXPECT_EQ(manager->getStringForKey("APP_HELP_FILE"), "") << "file keys are not texts";
}

TEST_F(LanguageManagerTest, DisplayNamesCoverTheSupportedLanguagesOnly) {
    // Replaces the names written by set-up. German is supported but its name is a number, and
    // Italian has a name but is not supported, so both drop out.
    writeNames(R"({"langStrings": {"en_GB": "English", "fr_FR": "Français", "de_DE": 4, "it_IT": "Italiano"}})");
    LanguageManager* manager = startWithAll({"de_DE", "en_GB", "fr_FR"});
    EXPECT_EQ(manager->getDisplayLanguageNames(), (Names{{"en_GB", "English"}, {"fr_FR", "Français"}}));
    EXPECT_EQ(manager->getCurrentLanguage(), "English");

    // In turn: an empty file, a root that is no object, a list in place of the map, and text that
    // breaks off.
    for (const char* broken : {"", "[1, 2]", R"({"langStrings": ["English"]})", "{\"langStrings\": "}) {
        SCOPED_TRACE(broken);
        // The names are read by a new manager, so the old one goes and the broken file is written
        // before the next start.
        LanguageManager::ReleaseInstance();
        writeNames(broken);
        manager = startWithAll({"de_DE", "en_GB", "fr_FR"});
        EXPECT_TRUE(manager->getDisplayLanguageNames().empty());
        EXPECT_EQ(manager->getCurrentLanguage(), "");
        EXPECT_EQ(manager->getStringForKey("APP_OK"), "OK") << "strings still load";
    }
}

TEST_F(LanguageManagerTest, MissingTextsAreReportedOncePerKeyAndLanguage) {
    const Codes all = {"de_DE", "en_GB", "fr_FR"};
    // The first file lacks a French text that the second supplies: no report for it.
    write("a.json", stringFile(all, {{"APP_LATER", {{"en_GB", "x"}}},
                                     {"APP_GAPS", {{"en_GB", "Gaps"}, {"fr_FR", ""}}}}));
    write("b.json", stringFile(all, {{"APP_LATER", {{"en_GB", "x"}, {"fr_FR", "x"}, {"de_DE", "x"}}}}));
    write("localisationManagerStrings.json", stringFile(all, {}));
    // Gaps are looked for after all files are merged, which is why APP_LATER is not reported: the
    // second file completes it.
    LanguageManager* manager = start({"a.json", "b.json"});
    // German is absent and French is empty, and both count as missing. The comparison is exact,
    // including the order of the codes and the space at the end of each line.
    EXPECT_EQ(logLines, (Codes{"Missing String: APP_GAPS, For Language: de_DE ",
                               "Missing String: APP_GAPS, For Language: fr_FR "}));

    // Strings merged later (the catalogue's) are checked as they arrive, old gaps not repeated.
    rapidjson::Document catalogue;
    // The root is an array of elements shaped like those under `langStrings` in a file.
    catalogue.Parse(R"([{"Identifier": "APP_PACK_NAME", "StringList": {"en_GB": "Pack", "fr_FR": "Pack"}}])");
    // Emptied so that the next comparison sees only what the merge reports; a repeated APP_GAPS
    // line would make it fail.
    logLines.clear();
    manager->addStringsToManager(catalogue);
    EXPECT_EQ(logLines, (Codes{"Missing String: APP_PACK_NAME, For Language: de_DE "}));
    EXPECT_EQ(manager->getStringForKey("APP_PACK_NAME"), "Pack");
}

TEST_F(LanguageManagerTest, StringsMergedBeforeStartAreReplacedByTheFiles) {
    rapidjson::Document catalogue;
    catalogue.Parse(R"([{"Identifier": "APP_OK", "StringList": {"en_GB": "From the catalogue"}},
                        {"Identifier": "APP_VOV_OZAZ_NAME", "StringList": {"en_GB": "Vov Ozaz"}}])");
    // Creates the manager without starting it. `startWithAll` gets this same instance, as nothing
    // releases it in between, so the merged strings are still there when the files are read.
    LanguageManager::GetInstance()->addStringsToManager(catalogue);
    EXPECT_TRUE(logLines.empty()) << "nothing is supported yet, so nothing is missing";
    LanguageManager* manager = startWithAll({"de_DE", "en_GB", "fr_FR"});
    EXPECT_EQ(manager->getStringForKey("APP_OK"), "OK");
    // No file has this key, so the start must keep the text merged before it.
    EXPECT_EQ(manager->getStringForKey("APP_VOV_OZAZ_NAME"), "Vov Ozaz");
}

TEST_F(LanguageManagerTest, FilesRegisteredAfterStartAreIgnoredAndStartRunsOnce) {
    LanguageManager* manager = startWithAll({"de_DE", "en_GB", "fr_FR"});
    // Lists English alone: if it were read, the supported languages would shrink to one, which the
    // last check would show.
    write("late.json", stringFile({"en_GB"}, {{"APP_LATE", {{"en_GB", "Late"}}}}));
    manager->addLanguageFile("late.json");
    // A second call must change nothing. Reading again would add to the list of read files, which
    // still has to name each of the three once.
    manager->initLanguageManager();
    EXPECT_EQ(manager->getStringForKey("APP_LATE"), "");
    EXPECT_EQ(manager->getReadFiles(), (Codes{"a.json", "b.json", "localisationManagerStrings.json"}));
    EXPECT_EQ(manager->getSupportedLanguages(), (Codes{"de_DE", "en_GB", "fr_FR"}));
}

}  // namespace
