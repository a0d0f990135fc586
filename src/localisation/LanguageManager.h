// LanguageManager: every user-visible text of the game, looked up by key in the player's language.
//
//   LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
//   LanguageManager::GetInstance()->initLanguageManager();
//   std::string title = LanguageManager::GetInstance()->getStringForKey("APP_OPTIONS");
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <engine/base/Device.h>
#include <rapidjson/document.h>

// Loads the string files once at start-up, keeps only the languages that all of them cover, picks
// the language (saved choice, else the device's, else British English) and answers lookups with a
// fallback to British English. Main thread only.
class LanguageManager {
public:
    static LanguageManager* GetInstance();
    static void ReleaseInstance();

    // Appends a string file to load; only files registered before initLanguageManager count.
    void addLanguageFile(const std::string& name);
    // Reads every registered file and chooses the language; runs once, after the settings store
    // is open.
    void initLanguageManager();

    // The text in the current language, else the British English one, else empty.
    std::string getStringForKey(const std::string& key) const;
    // The key's localised file name: base + "_" + current code + ".json".
    std::string getFilenameForKey(const std::string& key) const;

    std::string getCurrentLanguageCode() const { return m_currentLanguage; }
    // The current language's own name ("Français"), empty when the names file lacks it.
    std::string getCurrentLanguage() const;
    std::map<std::string, std::string> getDisplayLanguageNames() const { return m_languageNames; }
    // Makes a supported code other than the current one current and saves it; else does nothing.
    void setCurrentLanguage(const std::string& code);
    bool checkSupportedLanguage(const std::string& code) const;
    // The languages every readable string file covers, sorted.
    const std::vector<std::string>& getSupportedLanguages() const { return m_supportedLanguages; }
    // The string files that parsed as JSON objects, in load order.
    const std::vector<std::string>& getReadFiles() const { return m_readFiles; }

    // Merges a "langStrings" array: each element's "Identifier" gets its whole "StringList" map
    // (language code to text), replacing what was stored for that identifier before. The
    // catalogue hands its own strings in through here as well.
    void addStringsToManager(const rapidjson::Value& langStrings);

    // French gives "fr_FR", German "de_DE", every other language "en_GB".
    static std::string convertLangTypeToLangCode(engine::Device::LanguageType type);

    static const char* const ms_defaultLanguage;
    static const char* const ms_languageDbID;
    static const char* const ms_languageCodeTranslationsFilename;

private:
    LanguageManager() = default;

    std::string returnLanguageCode() const;
    std::string getSavedLanguageFromDb() const;
    void saveLanguageToDB(const std::string& code) const;
    void loadLanguageFiles();
    void loadAppStringFile(const std::string& name, size_t index);
    void addSupportedLanguage(const rapidjson::Document& document, size_t index);
    void loadLanguageNamesToMap();
    void loadLanguage();
    void loadFileStrings(const rapidjson::Value& fileStrings);
    static bool getJsonObjectFromFile(const std::string& name, rapidjson::Document& document);
    void checkAllValidStringsForSupportedLangs();

    static LanguageManager* ms_pInstance;

    std::string m_defaultLanguage = ms_defaultLanguage;
    std::string m_currentLanguage;
    std::vector<std::string> m_readFiles;
    std::vector<std::string> m_supportedLanguages;
    std::map<std::string, std::map<std::string, std::string>> m_strings;
    std::map<std::string, std::string> m_fileNames;
    std::map<std::string, std::string> m_languageNames;
    std::vector<std::string> m_filesToLoad;

    bool m_initialised = false;
    // While the files load, a key one file lacks may come from the next; only the check after the
    // last file reports.
    bool m_loadingFiles = false;
    // Each missing text is reported once, however often the check runs.
    std::set<std::pair<std::string, std::string>> m_reportedMissing;
};
