// Checks the string files, text files, countries and legal pages that ship in data/ against what the
// program looks up.
#include "localisation/LanguageManager.h"
#include "support/TempDir.h"

#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Texts = std::map<std::string, std::string>;  // language code -> text

namespace {

// The root of the source tree, not just of the data, because collectSourceKeys also scans the src
// directory below it.
const fs::path kSource = ZINDLE_SOURCE_DIR;
const fs::path kData = kSource / "data";
// The sorted order of the set matters: the manager's list of supported languages is compared with
// it element by element. A new language has to be added here, and also to the comparisons at the
// end of GuidePagesShowTheSameImagesInEveryLanguage, which name their codes.
const std::set<std::string> kLanguages = {"de_DE", "en_GB", "fr_FR"};
// The string files in the order the program registers them; the manager adds its own last.
const std::vector<std::string> kStringFiles = {"medable/res/medableStrings.json", "appStrings.json",
                                               "kivConnectionStrings.json", "localisationManagerStrings.json"};
// Has to match an entry of kStringFiles exactly, since the catalogue test finds the parsed file by
// this name and uses the result directly.
const char* const kAppStrings = "appStrings.json";
// The one key whose text may contain a percent sign.
const char* const kAttemptsRemaining = "MEDABLE_PROMPT_OFFLINE_ATTEMPTS_REMAINING";

// Keys whose value names a localised text file rather than a text.
const std::set<std::string> kFileKeys = {"APP_HELP_FILE", "APP_MY_KIV_FILE", "APP_PAIRING_FILE",
                                         "APP_QUICK_START_GUIDE_FILE", "APP_STATS_INFO"};

// Every key the screens look up, including those chosen at run time (error table, months,
// session lengths, offline attempts) that no literal call shows.
const char* const kScreenKeys[] = {
    "APP_ADD_NEW_KIV_DESC", "APP_ADD_NOTE", "APP_BACK", "APP_CALCULATING", "APP_CANCEL", "APP_CANT_DOWN_OFFLINE",
    "APP_CHANGE_NAME_POWER_OFF", "APP_CONNECT", "APP_CONNECTING_PLEASE_WAIT", "APP_CONNECTION_FAILED",
    "APP_CONTINUE", "APP_DELETE", "APP_DELETE_KIV", "APP_DELETE_THIS_ZINDLE", "APP_DEVICES", "APP_DISCONNECT",
    "APP_DOWNLOAD", "APP_DOWNLOADING_WAIT", "APP_DURATION", "APP_ENABLE_BLUETOOTH", "APP_EVENTS", "APP_EXIT",
    "APP_GAME_PAUSED", "APP_GET", "APP_GUIDE", "APP_HELP", "APP_HELP_FILE", "APP_HOLD_KIV_TO_TEST",
    "APP_HOW_TO_PLAY", "APP_INSTALLING_DOWNLOAD", "APP_KIV_NAME", "APP_KIV_NAME_EMPTY", "APP_KIV_NOT_CONNECTED",
    "APP_KIV_SCORE", "APP_KIV_SCORES", "APP_LEVEL_DOWNLOAD_ERROR", "APP_LOADING_DOTS", "APP_LONG", "APP_MEDIUM",
    "APP_MENU", "APP_MESSAGEBOX_KIVHUB_INSTALLED", "APP_MORE_THAN_ONE_HOUR", "APP_MUSIC", "APP_MY_KIV",
    "APP_MY_KIV_FILE", "APP_NEW_KIV", "APP_NEW_SESSION", "APP_NOTES_CAPS", "APP_NOTE_PLACEHOLDER",
    "APP_NOTE_RETRIEVE_FAIL_RETRY_OFFLINE", "APP_NOT_UPDATE_KIV_NAME", "APP_NO_INTER_MY_KIV", "APP_NO_NOTE_OFFLINE",
    "APP_NO_SESSIONS", "APP_NO_SESSION_FOR_USER", "APP_OFF", "APP_OK", "APP_ON", "APP_OPTIONS", "APP_PAIRING",
    "APP_PAIRING_FILE", "APP_PAUSE_HOLD_KIV", "APP_PERMISSION_MESSAGE", "APP_PERMISSION_MESSAGE_DENIED",
    "APP_PERMISSION_MESSAGE_NEVER_ASK", "APP_POWER_OFF", "APP_PROGRESS", "APP_QUICK_START_GUIDE_FILE",
    "APP_QUICK_START_SKIP", "APP_RECONNECTING_KIV", "APP_RELAX", "APP_RELAX_EVENTS", "APP_REMAINING_TIME",
    "APP_RENAME", "APP_RESTART", "APP_RETRY", "APP_SCORE", "APP_SCORE_BREAKDOWN", "APP_SELECT_LANGUAGE",
    "APP_SELECT_ZIDEDERIRUR", "APP_SESSION", "APP_SESSION_LENGTH", "APP_SESSION_RESULTS", "APP_SHORT",
    "APP_SIGNED_INTO_MY_KIV_AS", "APP_SIGN_OUT", "APP_SIGN_OUT_PROMPT", "APP_SIGN_OUT_PROMPT_OFFLINE", "APP_SKIP",
    "APP_SKIP_LOWER", "APP_SPEED", "APP_STATISTICS", "APP_STATS_INFO", "APP_STATS_INFORMATION", "APP_STEADY",
    "APP_STEADY_EVENTS", "APP_STRESS", "APP_STRESS_EVENTS", "APP_SWIPE_FOR_NOTES", "APP_SWIPE_FOR_RESULTS",
    "APP_SWIPE_LEFT_DETAILS", "APP_SWIPE_MORE_SESSION_TAP_DETAILS", "APP_TAP_SESSION_FOR_DETAILS", "APP_TIME",
    "APP_TIMES", "APP_TOTAL_TIME", "APP_TYPE", "APP_UNEXPECTED_KIV_DISCON", "APP_VERSION", "APP_VIEW_SESSION",
    "APP_VOV_OZAZ_DESC",
    "KIV_CONN_BTN_RECHECK", "KIV_CONN_BTN_SEARCH_AGAIN", "KIV_CONN_CANCEL", "KIV_CONN_COMPLETE_TEXT",
    "KIV_CONN_CONNECT", "KIV_CONN_CONNECTING", "KIV_CONN_CONNECTION", "KIV_CONN_DISCOVERING",
    "KIV_CONN_DISC_GOES_CLEAR", "KIV_CONN_ERROR", "KIV_CONN_ERROR_MSG_FIRST", "KIV_CONN_FAILED",
    "KIV_CONN_FAILED_DESC", "KIV_CONN_FIND_YOUR_KIV", "KIV_CONN_HEADER", "KIV_CONN_HOLD_AND_RELEASE",
    "KIV_CONN_IS_IN_PAIRING", "KIV_CONN_KIV_CONNECTED", "KIV_CONN_KIV_SELECTION", "KIV_CONN_LETS_SET",
    "KIV_CONN_MULTIPLE_KIVS", "KIV_CONN_MULTIPLE_KIVS_DESC", "KIV_CONN_NEXT", "KIV_CONN_NO",
    "KIV_CONN_NONE_SELECTED_DESC", "KIV_CONN_NO_KIV", "KIV_CONN_NO_KIVS", "KIV_CONN_NO_KIVS_FOUND_DESC",
    "KIV_CONN_OF", "KIV_CONN_OK", "KIV_CONN_PAIRING", "KIV_CONN_PAIRING_GUIDE", "KIV_CONN_PLEASE_WAIT",
    "KIV_CONN_RETRY", "KIV_CONN_RE_PAIR_DESC", "KIV_CONN_SELECTED", "KIV_CONN_SET_UP", "KIV_CONN_SHOWING_KIV",
    "KIV_CONN_START", "KIV_CONN_SUCCESS", "KIV_CONN_TRY_AGAIN_HEADER", "KIV_CONN_UP_YOUR_KIV",
    "KIV_CONN_WELCOME_TEXT", "KIV_CONN_WERE_FOUND", "KIV_CONN_YES",
    "MEDABLE_APRIL", "MEDABLE_AUGUST", "MEDABLE_BUSY_CONNECTING_TO_MYKIV", "MEDABLE_BUSY_POSTING_NOTE",
    "MEDABLE_BUSY_RESETTING_PASSWORD", "MEDABLE_BUSY_RETRIEVING_SESSIONS", "MEDABLE_BUSY_SAVING_CREDENTIALS",
    "MEDABLE_BUSY_SIGNING_IN", "MEDABLE_BUSY_SIGNING_OUT", "MEDABLE_BUSY_UPLOADING_SESSION", "MEDABLE_BUTTON_BACK",
    "MEDABLE_BUTTON_CANCEL", "MEDABLE_BUTTON_DONE", "MEDABLE_BUTTON_NO", "MEDABLE_BUTTON_OFFLINE",
    "MEDABLE_BUTTON_OK", "MEDABLE_BUTTON_RETRY", "MEDABLE_BUTTON_YES", "MEDABLE_DECEMBER",
    "MEDABLE_ERR_ACCESS_DENIED", "MEDABLE_ERR_ACCOUNT_DISABLED", "MEDABLE_ERR_ACCOUNT_LOCKED",
    "MEDABLE_ERR_EMAIL_TAKEN", "MEDABLE_ERR_INVALID_NOTE", "MEDABLE_ERR_INVALID_PHONE_NUM",
    "MEDABLE_ERR_INVALID_USERNAME_PASSWORD", "MEDABLE_ERR_INVALID_VERIFY_TOKEN", "MEDABLE_ERR_LOGIN_REQUIRED",
    "MEDABLE_ERR_LOGOUT_CLEAR_CREDENTIALS", "MEDABLE_ERR_NEEDS_LOCATION_VERIFY", "MEDABLE_ERR_NO_ENCRYPTED_DB",
    "MEDABLE_ERR_NO_INTERNET_CONNECTION", "MEDABLE_ERR_PASSWORD_TOO_WEAK",
    "MEDABLE_ERR_REQUEST_TIMEOUT_RETRY_OFFLINE", "MEDABLE_ERR_RESOURCE_NOT_FOUND", "MEDABLE_ERR_SAVE_CREDS",
    "MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE", "MEDABLE_ERR_UNHANDLED_ACCOUNT_ACCESS", "MEDABLE_ERR_UNKOWN_ERROR",
    "MEDABLE_ERR_VALIDATION", "MEDABLE_ERR_VERIFICATION_TOKEN_EXPIRED", "MEDABLE_FEBUARY", "MEDABLE_JANUARY",
    "MEDABLE_JULY", "MEDABLE_JUNE", "MEDABLE_MARCH", "MEDABLE_MAY", "MEDABLE_NOVEMBER", "MEDABLE_OCTOBER",
    "MEDABLE_PROFILE_BUTTON_SKIP", "MEDABLE_PROFILE_BUTTON_SUBMIT", "MEDABLE_PROFILE_DOB",
    "MEDABLE_PROFILE_GENDER_FEMALE", "MEDABLE_PROFILE_GENDER_MALE", "MEDABLE_PROFILE_GENDER_PROMPT",
    "MEDABLE_PROFILE_HEADING", "MEDABLE_PROFILE_INSTRUCTIONS_PT1", "MEDABLE_PROFILE_INSTRUCTIONS_PT2",
    "MEDABLE_PROFILE_LOCATION", "MEDABLE_PROFILE_SUBHEADING", "MEDABLE_PROMPT_AUTO_LOGIN_OFFLINE",
    "MEDABLE_PROMPT_CREDENTIALS_CHANGED", "MEDABLE_PROMPT_INTERNET_REQUIRED_TO_POST_NOTE",
    "MEDABLE_PROMPT_INVALID_STORED_CREDENTIALS", "MEDABLE_PROMPT_NOTE_POSTED",
    "MEDABLE_PROMPT_NO_MORE_OFFLINE_ATTEMPTS", "MEDABLE_PROMPT_OFFLINE_ATTEMPTS_REMAINING",
    "MEDABLE_PROMPT_OFFLINE_BAD_PASSWORD", "MEDABLE_PROMPT_OFFLINE_ONE_ATTEMPT_REMAINING",
    "MEDABLE_PROMPT_SAVE_LOCAL_CREDS", "MEDABLE_PROMPT_SAVE_SHARED_CREDS", "MEDABLE_PROMPT_WEBVIEW_LOAD_FAILED",
    "MEDABLE_REQ_CREATE_ACCOUNT", "MEDABLE_RESETPASS_EMAIL", "MEDABLE_RESETPASS_EMAIL_SENT",
    "MEDABLE_RESETPASS_INSTRUCTIONS_POST", "MEDABLE_RESETPASS_INSTRUCTIONS_PRE", "MEDABLE_RESETPASS_OK",
    "MEDABLE_RESETPASS_RESET", "MEDABLE_RESETPASS_TITLE", "MEDABLE_RESP_ACCOUNT_CREATE_SUCCESS",
    "MEDABLE_SEPTEMBER", "MEDABLE_SESSION_UPLOAD_OFFLINE", "MEDABLE_SIGNIN_EMAIL", "MEDABLE_SIGNIN_FORGOT_PASSWORD",
    "MEDABLE_SIGNIN_PASSWORD", "MEDABLE_SIGNIN_PROMPT_SIGN_UP", "MEDABLE_SIGNIN_SIGN_IN", "MEDABLE_SIGNIN_SIGN_UP",
    "MEDABLE_SIGNUP_CONTINUE", "MEDABLE_SIGNUP_EMAIL", "MEDABLE_SIGNUP_FIRSTNAME", "MEDABLE_SIGNUP_LINK_PRIVACY",
    "MEDABLE_SIGNUP_LINK_TERMS", "MEDABLE_SIGNUP_MOBILE_NO", "MEDABLE_SIGNUP_MOBILE_USE",
    "MEDABLE_SIGNUP_MOBILE_USE_LINK", "MEDABLE_SIGNUP_MSG_DISCARD_CHANGES", "MEDABLE_SIGNUP_PASSWORD",
    "MEDABLE_SIGNUP_PASSWORD_CONFIRM", "MEDABLE_SIGNUP_PREFIX", "MEDABLE_SIGNUP_PROMPT_ACCEPT",
    "MEDABLE_SIGNUP_PROMPT_LEGALS", "MEDABLE_SIGNUP_TFA_EXPLAINER", "MEDABLE_TEXT_REMOTE_SIGNOUT",
    "MEDABLE_TITLE_REMOTE_SIGNOUT", "MEDABLE_VERIFY_CODE", "MEDABLE_VERIFY_CONFIRM", "MEDABLE_VERIFY_DIDNT_RECEIVE",
    "MEDABLE_VERIFY_INSTRUCTIONS", "MEDABLE_VERIFY_PROMPT_CODE_RESENT", "MEDABLE_VERIFY_RESEND",
    "MED_LOGIN_REQUIRED", "LM_CANCEL", "LM_DONE",
};

// Reads in binary mode so that the bytes arrive unchanged. A file that can't be opened gives an
// empty string, the same as an empty file; for the JSON callers both then end as a parse error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Takes the length from the value instead of searching for a terminator, so a text with an
// embedded zero character is not cut short. The value must already be known to be a string.
std::string str(const rapidjson::Value& value) { return std::string(value.GetString(), value.GetStringLength()); }

// The source without its comment lines: a usage example in a header comment looks nothing up.
std::string withoutCommentLines(const std::string& text) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
        // A blank line gives npos, and the test for it has to come before compare, which throws
        // when the start position lies beyond the end. Only lines that begin with // are dropped;
        // a comment after code on the same line stays in the text.
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 2, "//") == 0) continue;
        out += line;
        // getline removes the line end, so it is put back. The lookup patterns accept white space
        // around the key, so a call broken over several lines is still found.
        out += '\n';
    }
    return out;
}

// One string file as shipped, read member by member with every type checked.
struct StringFile {
    std::string name;
    std::set<std::string> languages;
    // A vector rather than a map, because a map would swallow the repeated identifiers that
    // NoIdentifierIsDefinedTwice looks for.
    std::vector<std::pair<std::string, Texts>> strings;  // in file order, duplicates kept
    // Identifier to base name. The language code and the extension are added at lookup: "help"
    // becomes "help_de_DE.json".
    std::map<std::string, std::string> fileNames;
    // Faults in the data are collected rather than asserted, so reading goes on past a bad element
    // and EveryFileIsWellFormedAndCoversTheSameLanguages reports the whole list at once.
    std::vector<std::string> problems;
};

// Resolves the name through the search paths, so useShippedData() must have run before. The three
// sections are read independently: a fault in one is noted in problems and the others are still
// read.
StringFile readStringFile(const std::string& name) {
    StringFile file{name, {}, {}, {}, {}};
    const std::string path = engine::FileUtils::getInstance().fullPathForFilename(name);
    rapidjson::Document document;
    // An unresolved name is parsed as empty text, which is a parse error, so the check below
    // covers it without a separate path.
    const std::string text = path.empty() ? std::string() : readFile(path);
    document.Parse(text.c_str(), text.size());
    if (path.empty() || document.HasParseError() || !document.IsObject()) {
        file.problems.push_back("not found through the search paths, or not a JSON object");
        return file;
    }
    // This section is required, while langStrings and fileStrings may be missing; those two are
    // faulted only when present with the wrong type.
    if (!document.HasMember("supportedLang") || !document["supportedLang"].IsArray()) {
        file.problems.push_back("no supportedLang array");
    } else {
        for (const auto& code : document["supportedLang"].GetArray()) {
            if (code.IsString()) {
                file.languages.insert(str(code));
            } else {
                file.problems.push_back("a supportedLang entry that is not a text");
            }
        }
    }
    if (document.HasMember("langStrings") && !document["langStrings"].IsArray()) {
        file.problems.push_back("langStrings is not an array");
    } else if (document.HasMember("langStrings")) {
        for (const auto& element : document["langStrings"].GetArray()) {
            // The order of these conditions matters: rapidjson asserts when a member is asked of
            // something that is not an object or when a missing member is indexed, so each step
            // has to establish what the next one uses.
            if (!element.IsObject() || !element.HasMember("Identifier") || !element["Identifier"].IsString() ||
                !element.HasMember("StringList") || !element["StringList"].IsObject()) {
                file.problems.push_back("a langStrings element without a text Identifier and an object StringList");
                continue;
            }
            Texts texts;
            for (const auto& member : element["StringList"].GetObject()) {
                if (member.value.IsString()) {
                    texts[str(member.name)] = str(member.value);
                } else {
                    file.problems.push_back(str(element["Identifier"]) + ": a text that is not a JSON string");
                }
            }
            // The element is kept even if one of its texts was not a string. The problem is
            // already noted, and the language left out then also shows up as a missing text.
            file.strings.emplace_back(str(element["Identifier"]), texts);
        }
    }
    if (document.HasMember("fileStrings") && !document["fileStrings"].IsArray()) {
        file.problems.push_back("fileStrings is not an array");
    } else if (document.HasMember("fileStrings")) {
        for (const auto& element : document["fileStrings"].GetArray()) {
            // Unlike langStrings, the StringList here holds a single filename shared by the
            // languages, not one text per language code.
            if (!element.IsObject() || !element.HasMember("Identifier") || !element["Identifier"].IsString() ||
                !element.HasMember("StringList") || !element["StringList"].IsObject() ||
                !element["StringList"].HasMember("filename") || !element["StringList"]["filename"].IsString()) {
                file.problems.push_back("a fileStrings element without Identifier and StringList.filename texts");
                continue;
            }
            file.fileNames[str(element["Identifier"])] = str(element["StringList"]["filename"]);
        }
    }
    return file;
}

// The program's own search paths over the source data.
class ShippedTextsTest : public ::testing::Test {
protected:
    // Runs once for the suite, so the string files are parsed a single time. The search paths must
    // be set before the loop, because readStringFile resolves the names through them.
    static void SetUpTestSuite() {
        useShippedData();
        for (const auto& name : kStringFiles) shipped().push_back(readStringFile(name));
    }
    // FileUtils is one shared instance, so the paths are set again before every test instead of
    // relying on the state left by whatever ran before.
    void SetUp() override { useShippedData(); }
    static void useShippedData() {
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(kData.string());
        files.setSearchPaths({"medable", "kivConnection", "spritesheets", "fonts", "res", "localisation",
                              "appLocalisation", "appLocalisation/textFiles"});
    }
    // Holds the parsed files for the whole suite, in the order of kStringFiles. merged() depends
    // on that order, since a later file wins there.
    static std::vector<StringFile>& shipped() {
        static std::vector<StringFile> files;
        return files;
    }

    // Identifier -> texts as the manager ends up holding them (a later file replaces the whole map).
    static std::map<std::string, Texts> merged() {
        std::map<std::string, Texts> all;
        for (const auto& file : shipped()) {
            // Plain assignment is deliberate: it drops the earlier map as a whole. If one file had
            // a key in three languages and a later one had it only in en_GB, just en_GB would
            // remain.
            for (const auto& [key, texts] : file.strings) all[key] = texts;
        }
        return all;
    }
    static std::map<std::string, std::string> fileNames() {
        std::map<std::string, std::string> all;
        // insert leaves an existing entry alone, so for a key named in two files the first file
        // counts here, whereas in merged() the last one does.
        for (const auto& file : shipped()) all.insert(file.fileNames.begin(), file.fileNames.end());
        return all;
    }

    // Keys the sources look up: literal lookups, and key-like literals in tables.
    static void collectSourceKeys(std::set<std::string>& textKeys, std::set<std::string>& fileKeys) {
        // The first two patterns catch direct calls whatever the key looks like. The third catches
        // any quoted upper-case literal with one of the known prefixes, which finds keys held in
        // tables and passed on later; it needs the closing quote right after the key.
        const std::regex lookup(R"re(getStringForKey\(\s*"([^"]+)"\s*\))re");
        const std::regex fileLookup(R"re(getFilenameForKey\(\s*"([^"]+)"\s*\))re");
        const std::regex keyLike(R"re("((?:APP|KIV_CONN|MEDABLE|MED|LM)_[A-Z0-9_]+)")re");
        for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            // Kept in a named variable because the regex iterators below point into this string
            // and must not outlive it.
            const std::string text = withoutCommentLines(readFile(entry.path()));
            for (std::sregex_iterator it(text.begin(), text.end(), fileLookup), end; it != end; ++it) {
                fileKeys.insert((*it)[1]);
            }
            for (const auto* pattern : {&lookup, &keyLike}) {
                for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it) {
                    textKeys.insert((*it)[1]);
                }
            }
        }
        // A literal file lookup such as getFilenameForKey("APP_HELP_FILE") also matches the broad
        // pattern and so lands in both sets. It is taken out of the text keys here, as it has a
        // file name and no text.
        for (const auto& key : fileKeys) textKeys.erase(key);
        for (const auto& key : kFileKeys) {
            // Catches file keys that appear in the sources only as table entries, which no direct
            // file lookup has revealed. erase returns the number removed, so a key is moved only
            // if the sources mention it.
            if (textKeys.erase(key) > 0) fileKeys.insert(key);
        }
    }

    // The document is returned in any case, so callers have to test ok before they touch a member.
    // Parse copies the strings into the document, which therefore stays valid after the local text
    // is gone.
    static rapidjson::Document parseData(const std::string& name, bool* ok) {
        rapidjson::Document document;
        const std::string path = engine::FileUtils::getInstance().fullPathForFilename(name);
        const std::string text = path.empty() ? std::string() : readFile(path);
        document.Parse(text.c_str(), text.size());
        *ok = !path.empty() && !document.HasParseError() && document.IsObject();
        return document;
    }
};

TEST_F(ShippedTextsTest, EveryFileIsWellFormedAndCoversTheSameLanguages) {
    for (const auto& file : shipped()) {
        SCOPED_TRACE(file.name);
        EXPECT_TRUE(file.problems.empty()) << ::testing::PrintToString(file.problems);
        // Compares the sets as a whole, so an extra language in one file fails just as a missing
        // one does.
        EXPECT_EQ(file.languages, kLanguages) << "a language missing from one file disappears from the game";
        for (const auto& [key, texts] : file.strings) {
            for (const auto& [code, text] : texts) {
                // A mistyped code would otherwise be a text that no supported language ever shows.
                EXPECT_TRUE(kLanguages.count(code)) << key << " has a text for the unknown code " << code;
            }
        }
    }

    bool ok = false;
    // In this file langStrings is an object from language code to display name, not an array of
    // elements as in the string files, so readStringFile can't be used for it.
    const auto names = parseData(LanguageManager::ms_languageCodeTranslationsFilename, &ok);
    ASSERT_TRUE(ok && names.HasMember("langStrings") && names["langStrings"].IsObject());
    for (const auto& code : kLanguages) {
        EXPECT_TRUE(names["langStrings"].HasMember(code.c_str()) && names["langStrings"][code.c_str()].IsString() &&
                    names["langStrings"][code.c_str()].GetStringLength() > 0)
            << "no display name for " << code;
    }
}

TEST_F(ShippedTextsTest, TheManagerReadsTheShippedFilesThroughTheSearchPaths) {
    // The manager gets an empty store of its own, so no language saved earlier can influence the
    // run. Any store still open has to be closed before init.
    engine::LocalStorage::close();
    const TempDir dir("shipped-texts");
    const fs::path store = dir / "settings.db";
    ASSERT_TRUE(engine::LocalStorage::init(store.string()));
    std::vector<std::string> log;
    // The sink holds a reference to the local log, so it must be taken off again before this
    // function ends. Between here and that point there is no assertion that could return early.
    engine::setLogSink([&log](const std::string& line) { log.push_back(line); });
    LanguageManager::ReleaseInstance();
    LanguageManager* manager = LanguageManager::GetInstance();
    // Stops one short of the end: the first three names are registered and the fourth is left to
    // the manager. getReadFiles must then report four names in the same order.
    for (size_t i = 0; i + 1 < kStringFiles.size(); ++i) manager->addLanguageFile(kStringFiles[i]);
    manager->initLanguageManager();
    engine::setLogSink({});

    EXPECT_EQ(manager->getReadFiles(), kStringFiles);
    EXPECT_EQ(manager->getSupportedLanguages(), (std::vector<std::string>(kLanguages.begin(), kLanguages.end())));
    EXPECT_EQ(manager->getDisplayLanguageNames().size(), kLanguages.size());
    // The manager's own log is used as a check here: a line written while the files were loaded
    // fails the test.
    EXPECT_TRUE(log.empty()) << "missing texts: " << ::testing::PrintToString(log);
    for (const auto& code : kLanguages) {
        manager->setCurrentLanguage(code);
        EXPECT_FALSE(manager->getCurrentLanguage().empty()) << code;
        EXPECT_EQ(manager->getFilenameForKey("APP_HELP_FILE"), "help_" + code + ".json");
    }
    // The manager goes first, then the store is closed, and only then is its file removed.
    LanguageManager::ReleaseInstance();
    engine::LocalStorage::close();
    fs::remove(store);
}

TEST_F(ShippedTextsTest, EveryKeyTheProgramLooksUpHasATextInEveryLanguage) {
    std::set<std::string> textKeys;
    std::set<std::string> fileKeys;
    // The scan of the sources comes first, and the fixed list is then added to it. Neither is
    // enough alone: a scan can't see a key put together at run time, and the list would miss a
    // newly written lookup.
    collectSourceKeys(textKeys, fileKeys);
    for (const char* key : kScreenKeys) {
        (kFileKeys.count(key) ? fileKeys : textKeys).insert(key);
    }

    // Uses the merged view, so a translation lost because a later file replaced the identifier
    // counts as missing, even though it is present in one of the files.
    const auto strings = merged();
    std::vector<std::string> missing;
    for (const auto& key : textKeys) {
        const auto entry = strings.find(key);
        for (const auto& code : kLanguages) {
            // The missing entry is tested first, because the other two conditions dereference it;
            // at() is reached only when the code is there. An empty text counts as missing.
            // Failures are gathered as "key (code)" so that one run lists them together.
            if (entry == strings.end() || entry->second.count(code) == 0 || entry->second.at(code).empty()) {
                missing.push_back(key + " (" + code + ")");
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);

    const auto files = fileNames();
    for (const auto& key : fileKeys) {
        EXPECT_TRUE(files.count(key) && !files.at(key).empty()) << key << " names no text file";
    }
}

TEST_F(ShippedTextsTest, CatalogueTextsAreInTheAppStrings) {
    // The stored catalogue drops its own strings, so later launches rely on the app's file.
    std::set<std::string> keys;
    const fs::path catalogues = kData / "catalogue";
    // Without a catalogue directory the test still runs and checks the one key added below.
    if (fs::is_directory(catalogues)) {
        for (const auto& entry : fs::directory_iterator(catalogues)) {
            if (entry.path().extension() != ".json") continue;
            rapidjson::Document document;
            const std::string text = readFile(entry.path());
            document.Parse(text.c_str(), text.size());
            ASSERT_FALSE(document.HasParseError()) << entry.path();
            // A JSON file without an items array is passed over, as it has no item names to check;
            // one that does not parse fails the test above.
            if (!document.IsObject() || !document.HasMember("items") || !document["items"].IsArray()) continue;
            for (const auto& item : document["items"].GetArray()) {
                for (const char* member : {"itemName", "itemDescription"}) {
                    if (item.IsObject() && item.HasMember(member) && item[member].IsString()) {
                        // The values of itemName and itemDescription are themselves identifiers,
                        // so the value is collected and not the member name.
                        keys.insert(str(item[member]));
                    }
                }
            }
        }
    }
    keys.insert("APP_VOV_OZAZ_DESC");
    // Only the app's own file is searched, not merged(): a text that exists in another string file
    // must not satisfy this test.
    const auto& app = *std::find_if(shipped().begin(), shipped().end(),
                                    [](const StringFile& f) { return f.name == kAppStrings; });
    std::map<std::string, Texts> appTexts(app.strings.begin(), app.strings.end());
    for (const auto& key : keys) {
        for (const auto& code : kLanguages) {
            // The count comes first because operator[] would add a missing key. For a known key
            // without the code, operator[] yields an empty text, which fails as intended.
            EXPECT_TRUE(appTexts.count(key) && !appTexts[key][code].empty()) << key << " (" << code << ")";
        }
    }
}

TEST_F(ShippedTextsTest, NoIdentifierIsDefinedTwice) {
    // A repeated identifier replaces the whole earlier map, so its other translations are lost.
    std::map<std::string, std::string> firstFile;
    for (const auto& file : shipped()) {
        for (const auto& [key, texts] : file.strings) {
            // emplace changes nothing when the key is known and then returns the earlier entry, so
            // the message can name the first file. Since the vector keeps repeats, a key given
            // twice within one file is caught too, with the same file named twice.
            const auto [it, inserted] = firstFile.emplace(key, file.name);
            EXPECT_TRUE(inserted) << key << " in " << file.name << " and in " << it->second;
        }
    }
}

TEST_F(ShippedTextsTest, OnlyTheAttemptsTextHoldsAPlaceholder) {
    // The sign-in replaces the first "%d" of the attempts text; every other text is shown as it is,
    // and no text ever reaches a printf format.
    for (const auto& [key, texts] : merged()) {
        for (const auto& [code, text] : texts) {
            // Counts every percent sign, not just "%d". One sign in total together with a "%d"
            // means that this sign is the placeholder; a text such as "50% of %d" would have two
            // and fail.
            const auto percents = std::count(text.begin(), text.end(), '%');
            if (key == kAttemptsRemaining) {
                EXPECT_TRUE(percents == 1 && text.find("%d") != std::string::npos) << code << ": " << text;
            } else {
                EXPECT_EQ(percents, 0) << key << " (" << code << "): " << text;
            }
        }
    }
}

TEST_F(ShippedTextsTest, TextsHaveNoSurroundingSpaces) {
    // Code joins fragments with a space of its own ("No Kiv" + " " + "selected").
    for (const auto& [key, texts] : merged()) {
        for (const auto& [code, text] : texts) {
            // An empty text is tested first because front() and back() need at least one
            // character. The casts matter for accented letters: their UTF-8 bytes can be negative
            // as char, and isspace is undefined for such values.
            const bool padded = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                                                  std::isspace(static_cast<unsigned char>(text.back())));
            EXPECT_FALSE(padded) << key << " (" << code << "): '" << text << "'";
        }
    }
}

TEST_F(ShippedTextsTest, AccountErrorsStayDistinctInEveryLanguage) {
    // The sign-in routes by comparing the shown message with these texts.
    const auto strings = merged();
    for (const auto& code : kLanguages) {
        // Maps the shown text back to its key, the direction in which the sign-in has to tell
        // errors apart. Two keys with one text would collide here.
        std::map<std::string, std::string> byText;
        for (const auto& [key, texts] : strings) {
            // rfind with position 0 tests for a prefix. A text missing in this language is
            // skipped, since EveryKeyTheProgramLooksUpHasATextInEveryLanguage deals with missing
            // ones.
            if (key.rfind("MEDABLE_ERR_", 0) != 0 || !texts.count(code)) continue;
            const auto [it, inserted] = byText.emplace(texts.at(code), key);
            EXPECT_TRUE(inserted) << code << ": " << key << " reads the same as " << it->second;
        }
        std::set<std::string> keys;
        for (const auto& entry : byText) keys.insert(entry.second);
        // byText keeps only the first key for a text, in key order. A routed key is therefore
        // absent from the set either when it has no text in this language or when an earlier key
        // already took the same text.
        for (const char* routed : {"MEDABLE_ERR_VERIFICATION_TOKEN_EXPIRED", "MEDABLE_ERR_INVALID_VERIFY_TOKEN",
                                   "MEDABLE_ERR_ACCESS_DENIED", "MEDABLE_ERR_INVALID_USERNAME_PASSWORD"}) {
            EXPECT_TRUE(keys.count(routed)) << code << ": " << routed;
        }
    }
}

TEST_F(ShippedTextsTest, LocalisedTextFilesExistInEveryLanguage) {
    const auto names = fileNames();
    for (const auto& key : kFileKeys) {
        ASSERT_TRUE(names.count(key)) << key;
        for (const auto& code : kLanguages) {
            // Builds the name by the same rule the manager is tested for above, for example
            // "help_fr_FR.json" from the base name "help".
            const std::string name = names.at(key) + "_" + code + ".json";
            SCOPED_TRACE(name);
            bool ok = false;
            const auto document = parseData(name, &ok);
            // Has to stop the test here, because the members of a document that failed to parse
            // must not be read.
            ASSERT_TRUE(ok);
            // The guide is the one file made of pages with a title, a text and an image. The
            // others hold a strings array of paragraphs, so this branch ends with continue and
            // never reaches those checks.
            if (key == "APP_QUICK_START_GUIDE_FILE") {
                ASSERT_TRUE(document.HasMember("pages") && document["pages"].IsArray());
                EXPECT_GT(document["pages"].Size(), 1u);
                for (const auto& page : document["pages"].GetArray()) {
                    for (const char* member : {"title", "text", "image"}) {
                        EXPECT_TRUE(page.IsObject() && page.HasMember(member) && page[member].IsString() &&
                                    page[member].GetStringLength() > 0)
                            << member;
                    }
                }
                continue;
            }
            ASSERT_TRUE(document.HasMember("strings") && document["strings"].IsArray());
            const auto& paragraphs = document["strings"];
            // The statistics information shows exactly one paragraph per graph.
            if (key == "APP_STATS_INFO") {
                // If the number of graphs changes, this count and the text files for the three
                // languages have to change with it.
                EXPECT_EQ(paragraphs.Size(), 3u);
            }
            EXPECT_FALSE(paragraphs.Empty());
            for (const auto& paragraph : paragraphs.GetArray()) {
                EXPECT_TRUE(paragraph.IsObject() && paragraph.HasMember("string") && paragraph["string"].IsString() &&
                            paragraph["string"].GetStringLength() > 0);
            }
        }
    }
}

TEST_F(ShippedTextsTest, GuidePagesShowTheSameImagesInEveryLanguage) {
    const auto names = fileNames();
    // Lists rather than sets, so the same images in a different page order also fail.
    std::map<std::string, std::vector<std::string>> images;
    for (const auto& code : kLanguages) {
        bool ok = false;
        const auto document = parseData(names.at("APP_QUICK_START_GUIDE_FILE") + "_" + code + ".json", &ok);
        ASSERT_TRUE(ok && document.HasMember("pages") && document["pages"].IsArray());
        for (const auto& page : document["pages"].GetArray()) {
            // A page without an image is left out here without a failure of its own;
            // LocalisedTextFilesExistInEveryLanguage is where that is reported.
            if (page.IsObject() && page.HasMember("image") && page["image"].IsString()) {
                images[code].push_back(str(page["image"]));
            }
        }
    }
    // en_GB is the reference for both comparisons.
    EXPECT_EQ(images["fr_FR"], images["en_GB"]);
    EXPECT_EQ(images["de_DE"], images["en_GB"]);
}

TEST_F(ShippedTextsTest, CountriesAreWellFormed) {
    bool ok = false;
    const auto document = parseData("medable/res/countries.json", &ok);
    ASSERT_TRUE(ok && document.HasMember("countries") && document["countries"].IsArray());
    // A plus sign and one to four digits, the first not zero: "+44" passes, while "0044", "+044"
    // and "+1 684" do not, because regex_match needs the whole text to fit.
    const std::regex prefix(R"(\+[1-9][0-9]{0,3})");
    const std::regex countryCode("[A-Z]{2}");
    std::set<std::string> codes;
    int separators = 0;
    for (const auto& country : document["countries"].GetArray()) {
        ASSERT_TRUE(country.IsObject());
        // Checked before the separator is recognised, so a separator entry must carry these three
        // members as well, even though its codes are not looked at further.
        for (const char* member : {"name", "code", "userCode"}) {
            ASSERT_TRUE(country.HasMember(member) && country[member].IsString()) << member;
        }
        const std::string name = str(country["name"]);
        if (name == "_SEPARATOR_") {
            ++separators;
            // Separators are left out of the format and duplicate checks, and do not count towards
            // the number of countries at the end.
            continue;
        }
        SCOPED_TRACE(name);
        // The sign-up sends the prefix as typed, so it carries its "+".
        EXPECT_TRUE(std::regex_match(str(country["code"]), prefix)) << str(country["code"]);
        EXPECT_TRUE(std::regex_match(str(country["userCode"]), countryCode));
        // insert reports whether the code was new. Only userCode has to be unique; several
        // countries may share a dialling prefix.
        EXPECT_TRUE(codes.insert(str(country["userCode"])).second) << "listed twice";
    }
    // Preselection by code counts at most one separator before the entry.
    EXPECT_LE(separators, 1);
    // Guards against a list that is well formed but nearly empty; codes holds one entry per
    // distinct country.
    EXPECT_GE(codes.size(), 3u);
}

TEST_F(ShippedTextsTest, LegalPagesOfferTheWayBack) {
    for (const char* page : {"medable/res/Terms.html", "medable/res/Privacy.html"}) {
        SCOPED_TRACE(page);
        const std::string path = engine::FileUtils::getInstance().fullPathForFilename(page);
        // Must stop here: readFile would turn an unresolved path into an empty page, and the
        // checks below would then report misleading failures.
        ASSERT_FALSE(path.empty());
        const std::string html = readFile(path);
        // The page is closed only by a link into the app's own scheme.
        EXPECT_NE(html.find("href=\"corvane:"), std::string::npos);
        // One HTML file serves the three languages, so each page has to contain a marked section
        // for each of them, unlike the JSON texts, which have one file per language.
        for (const char* language : {"lang=\"en\"", "lang=\"fr\"", "lang=\"de\""}) {
            EXPECT_NE(html.find(language), std::string::npos) << language;
        }
    }
}

}  // namespace
