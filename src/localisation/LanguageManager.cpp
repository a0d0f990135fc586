/*
 * Merges translated texts and per-language file names from a list of JSON files into maps keyed by
 * identifier, and answers lookups for the current language. Callers queue file names first;
 * initialisation then closes the queue and reads the files twice, once to find the languages they
 * share and once to collect their texts. The language is chosen between the saved one, the
 * device's and the default. Texts of all languages stay in memory, so switching only changes the
 * current code and saves it.
 */
#include "localisation/LanguageManager.h"

#include <algorithm>
#include <iterator>

#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>

#include <engine/base/JsonText.h>
#include "storage/SettingsStore.h"

const char* const LanguageManager::ms_defaultLanguage = "en_GB";
const char* const LanguageManager::ms_languageDbID = "langCode";
const char* const LanguageManager::ms_languageCodeTranslationsFilename = "langCodesTranslations.json";

LanguageManager* LanguageManager::ms_pInstance = nullptr;

namespace {

const char* const kLocalisationManagerStrings = "localisationManagerStrings.json";

// Checks for an object first because rapidjson's FindMember may only be called on one, so callers
// can chain lookups through input of the wrong shape. The pointer leads into the document and must
// not outlive it.
const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

}  // namespace

LanguageManager* LanguageManager::GetInstance() {
    if (ms_pInstance == nullptr) ms_pInstance = new LanguageManager();
    return ms_pInstance;
}

// Pointers obtained from GetInstance earlier dangle after this; the next GetInstance builds a new
// manager, which has to be given its files and initialised again.
void LanguageManager::ReleaseInstance() {
    delete ms_pInstance;
    ms_pInstance = nullptr;
}

// Position in the queue matters: the file at index 0 starts the list of supported languages, and
// later ones can only shorten it. Names added after initialisation are ignored.
void LanguageManager::addLanguageFile(const std::string& name) {
    if (m_initialised) return;
    m_filesToLoad.push_back(name);
}

// The manager's own strings are queued before the flag is set, since addLanguageFile refuses names
// afterwards. The supported languages must be known before the display names are loaded and the
// language is chosen, as both steps consult them. The current language is assigned directly, so a
// choice taken from the device is not saved as if the player had made it.
void LanguageManager::initLanguageManager() {
    if (m_initialised) return;
    addLanguageFile(kLocalisationManagerStrings);
    m_initialised = true;
    loadLanguageFiles();
    loadLanguageNamesToMap();
    m_currentLanguage = returnLanguageCode();
    loadLanguage();
    checkAllValidStringsForSupportedLangs();
}

// An empty translation counts as missing and falls back to the default language's text; an unknown
// key gives an empty string.
std::string LanguageManager::getStringForKey(const std::string& key) const {
    const auto entry = m_strings.find(key);
    if (entry == m_strings.end()) return "";
    const auto& texts = entry->second;
    const auto current = texts.find(m_currentLanguage);
    if (current != texts.end() && !current->second.empty()) return current->second;
    const auto fallback = texts.find(m_defaultLanguage);
    return fallback == texts.end() ? std::string() : fallback->second;
}

// A base name "help" with the current language "fr_FR" gives "help_fr_FR.json". There is no
// fallback to the default language here.
std::string LanguageManager::getFilenameForKey(const std::string& key) const {
    const auto entry = m_fileNames.find(key);
    const std::string base = entry == m_fileNames.end() ? std::string() : entry->second;
    return base + "_" + m_currentLanguage + ".json";
}

// Returns the display name, not the code; empty when the names file had none for this language.
std::string LanguageManager::getCurrentLanguage() const {
    const auto name = m_languageNames.find(m_currentLanguage);
    return name == m_languageNames.end() ? std::string() : name->second;
}

void LanguageManager::setCurrentLanguage(const std::string& code) {
    if (!checkSupportedLanguage(code) || code == m_currentLanguage) return;
    m_currentLanguage = code;
    saveLanguageToDB(code);
}

bool LanguageManager::checkSupportedLanguage(const std::string& code) const {
    // Relies on the list being sorted, which loadAppStringFile restores after each file.
    return std::binary_search(m_supportedLanguages.begin(), m_supportedLanguages.end(), code);
}

std::string LanguageManager::convertLangTypeToLangCode(engine::Device::LanguageType type) {
    switch (type) {
        case engine::Device::LanguageType::FRENCH: return "fr_FR";
        case engine::Device::LanguageType::GERMAN: return "de_DE";
        case engine::Device::LanguageType::ENGLISH:
        case engine::Device::LanguageType::OTHER: break;
    }
    return ms_defaultLanguage;
}

// A saved code counts only while the loaded files still support it. The final default is returned
// without that check.
std::string LanguageManager::returnLanguageCode() const {
    const std::string saved = getSavedLanguageFromDb();
    if (!saved.empty() && checkSupportedLanguage(saved)) return saved;
    const std::string device = convertLangTypeToLangCode(engine::Device::getCurrentLanguage());
    if (checkSupportedLanguage(device)) return device;
    return m_defaultLanguage;
}

std::string LanguageManager::getSavedLanguageFromDb() const { return SettingsStore::languageCode(); }

void LanguageManager::saveLanguageToDB(const std::string& code) const {
    SettingsStore::setLanguageCode(code);
}

void LanguageManager::loadLanguageFiles() {
    for (size_t index = 0; index < m_filesToLoad.size(); ++index) {
        loadAppStringFile(m_filesToLoad[index], index);
    }
}

// A file that cannot be read is left out of m_readFiles, so it neither narrows the languages nor
// is tried again for its texts.
void LanguageManager::loadAppStringFile(const std::string& name, size_t index) {
    rapidjson::Document document;
    if (!getJsonObjectFromFile(name, document)) return;
    m_readFiles.push_back(name);
    addSupportedLanguage(document, index);
    std::sort(m_supportedLanguages.begin(), m_supportedLanguages.end());
}

void LanguageManager::addSupportedLanguage(const rapidjson::Document& document, size_t index) {
    std::vector<std::string> codes;
    const rapidjson::Value* list = member(document, "supportedLang");
    if (list != nullptr && list->IsArray()) {
        for (const auto& code : list->GetArray()) {
            if (code.IsString()) codes.emplace_back(code.GetString(), code.GetStringLength());
        }
    }
    // Later files keep only the codes already present: en_GB, fr_FR, de_DE followed by a file with
    // fr_FR, en_GB leaves en_GB, fr_FR. A later file without a usable "supportedLang" array
    // therefore empties the list.
    if (index == 0) {
        m_supportedLanguages.insert(m_supportedLanguages.end(), codes.begin(), codes.end());
        return;
    }
    // set_intersection needs both ranges sorted, and its output stays sorted.
    std::sort(codes.begin(), codes.end());
    std::sort(m_supportedLanguages.begin(), m_supportedLanguages.end());
    std::vector<std::string> common;
    std::set_intersection(m_supportedLanguages.begin(), m_supportedLanguages.end(), codes.begin(),
                          codes.end(), std::back_inserter(common));
    m_supportedLanguages = std::move(common);
}

void LanguageManager::loadLanguageNamesToMap() {
    rapidjson::Document document;
    if (!getJsonObjectFromFile(ms_languageCodeTranslationsFilename, document)) return;
    const rapidjson::Value* names = member(document, "langStrings");
    if (names == nullptr || !names->IsObject()) return;
    for (const std::string& code : m_supportedLanguages) {
        const rapidjson::Value* name = member(*names, code.c_str());
        if (name != nullptr && name->IsString()) {
            m_languageNames[code] = std::string(name->GetString(), name->GetStringLength());
        }
    }
}

void LanguageManager::loadLanguage() {
    // Holds back the check in addStringsToManager, which would otherwise report texts while files
    // are still being merged; initLanguageManager runs it once at the end.
    m_loadingFiles = true;
    for (const std::string& name : m_readFiles) {
        rapidjson::Document document;
        if (!getJsonObjectFromFile(name, document)) continue;
        if (const rapidjson::Value* strings = member(document, "langStrings")) addStringsToManager(*strings);
        if (const rapidjson::Value* files = member(document, "fileStrings")) loadFileStrings(*files);
    }
    m_loadingFiles = false;
}

void LanguageManager::addStringsToManager(const rapidjson::Value& langStrings) {
    if (langStrings.IsArray()) {
        for (const auto& element : langStrings.GetArray()) {
            const rapidjson::Value* identifier = member(element, "Identifier");
            const rapidjson::Value* list = member(element, "StringList");
            if (identifier == nullptr || !identifier->IsString() || list == nullptr || !list->IsObject()) continue;
            std::map<std::string, std::string> texts;
            for (const auto& text : list->GetObject()) {
                if (!text.value.IsString()) continue;
                texts[std::string(text.name.GetString(), text.name.GetStringLength())] =
                    std::string(text.value.GetString(), text.value.GetStringLength());
            }
            // Replaces the whole entry, so when two files share an identifier the later one wins
            // for all languages, even those it does not list.
            m_strings[std::string(identifier->GetString(), identifier->GetStringLength())] = std::move(texts);
        }
    }
    if (!m_loadingFiles) checkAllValidStringsForSupportedLangs();
}

void LanguageManager::loadFileStrings(const rapidjson::Value& fileStrings) {
    if (!fileStrings.IsArray()) return;
    for (const auto& element : fileStrings.GetArray()) {
        const rapidjson::Value* identifier = member(element, "Identifier");
        const rapidjson::Value* list = member(element, "StringList");
        if (identifier == nullptr || !identifier->IsString() || list == nullptr) continue;
        const rapidjson::Value* filename = member(*list, "filename");
        if (filename == nullptr || !filename->IsString()) continue;
        m_fileNames[std::string(identifier->GetString(), identifier->GetStringLength())] =
            std::string(filename->GetString(), filename->GetStringLength());
    }
}

bool LanguageManager::getJsonObjectFromFile(const std::string& name, rapidjson::Document& document) {
    const std::string text = engine::FileUtils::getInstance().getStringFromFile(name);
    if (text.empty()) return false;
    return parseJsonText(text, &document) && document.IsObject();
}

void LanguageManager::checkAllValidStringsForSupportedLangs() {
    for (const std::string& code : m_supportedLanguages) {
        for (const auto& [identifier, texts] : m_strings) {
            const auto text = texts.find(code);
            if (text != texts.end() && !text->second.empty()) continue;
            // The insertion succeeds only the first time a pair is seen, so repeated checks log
            // each missing text once.
            if (!m_reportedMissing.emplace(identifier, code).second) continue;
            engine::log("Missing String: %s, For Language: %s ", identifier.c_str(), code.c_str());
        }
    }
}
