/*
 * Keeps small preferences as text in the engine's key-value store, turning integers into decimal
 * text on the way in and parsing them on the way out. initSettingsDB has to run before the other
 * store calls, because it opens the store; it then lets the upgrade write old values before the
 * defaults fill the gaps. The level to load stays in a static string, and getUser reads the
 * session database instead of this store.
 */
#include "storage/SettingsStore.h"

#include "storage/DBaseManager.h"
#include "storage/LocalStorageUpgrade.h"

#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace {

// The C library's reading of a decimal: leading digits, 0 for none; clamped rather than overflowing.
int parseInt(const std::string& text) {
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // strtol saturates at the range of long, and these tests narrow that to int: where long has 64
    // bits, "3000000000" gives 2147483647 instead of being cut down by the cast.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Always "1000", never a user locale's "1.000".
std::string formatInt(int value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

}  // namespace

std::string SettingsStore::m_levelToLoad;

std::string SettingsStore::getLocalSetting(const std::string& key) {
    std::string value;
    if (!engine::LocalStorage::getItem(key, &value)) return {};
    return value;
}

void SettingsStore::setLocalSetting(const std::string& key, const std::string& value) {
    engine::LocalStorage::setItem(key, value);
}

void SettingsStore::setLocalSetting(const std::string& key, int value) { setLocalSetting(key, formatInt(value)); }

void SettingsStore::setDifficultyLevel(int level) { setLocalSetting("DifficultyLevel", level); }

// An absent key reads as empty text, which parses to 0, the same level as the default.
int SettingsStore::getDifficultyLevel() { return parseInt(getLocalSetting("DifficultyLevel")); }

void SettingsStore::setThumbnailUpdateTime(int time) { setLocalSetting("ThumbnailUpdateTime", time); }

int SettingsStore::getThumbnailUpdateTime() { return parseInt(getLocalSetting("ThumbnailUpdateTime")); }

// Any difference counts, so a time earlier than the stored one asks for an update too.
bool SettingsStore::isThumbnailUpdateRequired(int time) { return time != getThumbnailUpdateTime(); }

void SettingsStore::addItemToDB(const std::string& key, const std::string& value) {
    if (!engine::LocalStorage::getItem(key, nullptr)) engine::LocalStorage::setItem(key, value);
}

void SettingsStore::initSettingsDB(ILevelMigration& levels) {
    const std::string path =
        engine::FileUtils::getInstance().getWritablePath() + Medable::DBaseManager::ms_dbSettingsFile;
    // Comes before init so that a missing file is made here with owner-only access rather than by
    // the engine.
    SqlConnection::createPrivateFile(path);
    // The upgrade writes through setLocalSetting, so the store must be open before it runs.
    engine::LocalStorage::init(path);

    // Carried-over values first, so that the defaults below only fill what is still missing.
    LocalStorageUpgrade::GetInstance()->doUpgrade(levels);

    // clang-format off
    static const char* const defaults[][2] = {
        {"FlurryKIVConnected", "0"}, {"InfoGuideEnabled", "1"},    {"HasPrevLoggedIn", "false"},
        {"medableUsername", "0"},    {"offlineLoginAttempts", "3"}, {"passwordSavePrompt", "1"},
        {"DifficultyLevel", "0"},    {"AudioEnabled", "1"},         {"ThumbnailUpdateTime", "0"},
        {"kivid", "0"},              {"levels", ""},                {"displayKivHubPrompt", "1"},
    };
    // clang-format on
    for (const auto& entry : defaults) addItemToDB(entry[0], entry[1]);
}

void SettingsStore::setLevelToLoad(const std::string& name) { m_levelToLoad = name; }

std::string SettingsStore::getLevelToLoad() { return m_levelToLoad; }

User SettingsStore::getUser() {
    auto* db = Medable::DBaseManager::getInstance();
    User user;
    user.firstName = db->retrieveSetting("firstName");
    // ASCII letters only: upper-casing one byte of a UTF-8 name would corrupt it.
    if (!user.firstName.empty()) {
        const unsigned char first = static_cast<unsigned char>(user.firstName[0]);
        // "anna" becomes "Anna", while a name starting with a byte such as 0xC3 falls outside the
        // range and stays as it is.
        if (first >= 'a' && first <= 'z') user.firstName[0] = static_cast<char>(first - 'a' + 'A');
    }
    user.color = User::UserIconBlue;
    // Just the exact text "f" selects the female icon; any other value gets the male one.
    user.gender = db->retrieveSetting("gender") == "f" ? User::UserIconFemale : User::UserIconMale;
    return user;
}
