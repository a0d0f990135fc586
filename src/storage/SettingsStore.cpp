/*
 * Keeps settings as text under fixed keys in the engine's key-value store and turns them into
 * numbers and flags on reading. The getters and setters of single settings go through
 * getLocalSetting and setLocalSetting. At start-up initSettingsDB sets the order: openStore checks
 * the file and opens the store, the old tables are carried over, then defaults fill the gaps. Two
 * things live elsewhere: the level to load stays in memory, and getUser reads the session
 * database.
 */
#include "storage/SettingsStore.h"

#include "storage/DBaseManager.h"
#include "storage/LocalStorageUpgrade.h"
#include "storage/SqlConnection.h"

#include <engine/base/FileUtils.h>
#include <engine/base/Clock.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>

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
    // Where long has 64 bits, "3000000000" arrives here whole and becomes INT_MAX; where it has
    // 32, strtol has already clamped it.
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

// Held in memory only, so it is empty again after a restart.
std::string SettingsStore::m_levelToLoad;

// A missing key and a stored empty text both read as "", so callers cannot tell them apart.
std::string SettingsStore::getLocalSetting(const std::string& key) {
    std::string value;
    if (!engine::LocalStorage::getItem(key, &value)) return {};
    return value;
}

void SettingsStore::setLocalSetting(const std::string& key, const std::string& value) {
    engine::LocalStorage::setItem(key, value);
}

void SettingsStore::removeLocalSetting(const std::string& key) { engine::LocalStorage::removeItem(key); }

// formatInt returns a std::string, so this calls the text overload and not itself.
void SettingsStore::setLocalSetting(const std::string& key, int value) { setLocalSetting(key, formatInt(value)); }

void SettingsStore::setDifficultyLevel(int level) { setLocalSetting("DifficultyLevel", level); }

int SettingsStore::getDifficultyLevel() { return parseInt(getLocalSetting("DifficultyLevel")); }

void SettingsStore::setThumbnailUpdateTime(int time) { setLocalSetting("ThumbnailUpdateTime", time); }

int SettingsStore::getThumbnailUpdateTime() { return parseInt(getLocalSetting("ThumbnailUpdateTime")); }

// Any difference counts, not just a later time: with 50 stored, both 40 and 60 ask for an update.
bool SettingsStore::isThumbnailUpdateRequired(int time) { return time != getThumbnailUpdateTime(); }

// Once initSettingsDB has filled a missing name with its default, this reads "0" rather than an
// empty text.
std::string SettingsStore::username() { return getLocalSetting("medableUsername"); }

void SettingsStore::setUsername(const std::string& name) { setLocalSetting("medableUsername", name); }

bool SettingsStore::prevLoggedIn() { return getLocalSetting("HasPrevLoggedIn") == "true"; }

// Not the opposite of prevLoggedIn: with the key missing, as after removeAccountKeys, both are
// false until something writes it again.
bool SettingsStore::firstLaunchOnDevice() { return getLocalSetting("HasPrevLoggedIn") == "false"; }

void SettingsStore::setPrevLoggedIn(const std::string& text) { setLocalSetting("HasPrevLoggedIn", text); }

std::string SettingsStore::cookie() { return getLocalSetting("cookie"); }

void SettingsStore::setCookie(const std::string& text) { setLocalSetting("cookie", text); }

void SettingsStore::removeCookie() { engine::LocalStorage::removeItem("cookie"); }

std::string SettingsStore::fingerprint() { return getLocalSetting("fingerprint"); }

void SettingsStore::setFingerprint(const std::string& value) { setLocalSetting("fingerprint", value); }

namespace {
// Folds ASCII capitals so that "Anna" and "anna" share one key, "verifiedFingerprint:anna". Bytes
// outside A to Z, such as those of UTF-8 letters, stay as they are.
std::string keptFingerprintKey(const std::string& user) {
    std::string lower = user;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return "verifiedFingerprint:" + lower;
}
}  // namespace

std::string SettingsStore::keptFingerprint(const std::string& user) {
    return getLocalSetting(keptFingerprintKey(user));
}

void SettingsStore::setKeptFingerprint(const std::string& user, const std::string& value) {
    setLocalSetting(keptFingerprintKey(user), value);
}

int SettingsStore::savedKivId() { return parseInt(getLocalSetting("kivid")); }

void SettingsStore::setSavedKivId(int kivId) { setLocalSetting("kivid", kivId); }

std::string SettingsStore::offlineLoginAttempts() { return getLocalSetting("offlineLoginAttempts"); }

void SettingsStore::setOfflineLoginAttempts(const std::string& text) { setLocalSetting("offlineLoginAttempts", text); }

void SettingsStore::setPasswordSavePrompt(const std::string& text) { setLocalSetting("passwordSavePrompt", text); }

std::string SettingsStore::lastLoginUsedSharedCreds() { return getLocalSetting("LastLoginUsedSharedCreds"); }

void SettingsStore::setLastLoginUsedSharedCreds(const std::string& text) {
    setLocalSetting("LastLoginUsedSharedCreds", text);
}

std::string SettingsStore::catalogue() { return getLocalSetting("levels"); }

void SettingsStore::setCatalogue(const std::string& text) { setLocalSetting("levels", text); }

// Differs from audioToggleOn when the key is missing or holds other text: this one then says on,
// the toggle says off.
bool SettingsStore::audioEnabled() { return getLocalSetting("AudioEnabled") != "0"; }

bool SettingsStore::audioToggleOn() { return getLocalSetting("AudioEnabled") == "1"; }

void SettingsStore::setAudioEnabled(bool on) { setLocalSetting("AudioEnabled", on ? "1" : "0"); }

bool SettingsStore::infoGuideEnabled() { return getLocalSetting("InfoGuideEnabled") == "1"; }

void SettingsStore::setInfoGuideEnabled(bool enabled) { setLocalSetting("InfoGuideEnabled", enabled ? "1" : "0"); }

bool SettingsStore::kivHubPromptPending() { return getLocalSetting("displayKivHubPrompt") == "1"; }

void SettingsStore::setKivHubPromptShown() { setLocalSetting("displayKivHubPrompt", "0"); }

// Any text but an empty one counts as copied here, while upgradeDone accepts exactly "1".
bool SettingsStore::levelsCopied() { return !getLocalSetting("LevelsCopied").empty(); }

void SettingsStore::setLevelsCopied() { setLocalSetting("LevelsCopied", "1"); }

// The key has to match LocalStorageUpgrade::UPGRADED_KEY, which spells the same name; doUpgrade
// relies on this flag to copy the old values only once.
bool SettingsStore::upgradeDone() { return getLocalSetting("LocalStorageUpgraded") == "1"; }

void SettingsStore::setUpgradeDone() { setLocalSetting("LocalStorageUpgraded", "1"); }

std::string SettingsStore::languageCode() { return getLocalSetting("langCode"); }

void SettingsStore::setLanguageCode(const std::string& code) { setLocalSetting("langCode", code); }

// The fingerprints kept per user are not in this list, so keptFingerprint still finds them after
// the account keys are gone.
void SettingsStore::removeAccountKeys() {
    for (const char* key : {"medableUsername", "firstName", "lastName", "HasPrevLoggedIn", "cookie", "fingerprint"})
        engine::LocalStorage::removeItem(key);
}

// Writes only when the key is absent, so running the defaults again at each start does not undo a
// user's choice.
void SettingsStore::addItemToDB(const std::string& key, const std::string& value) {
    if (!engine::LocalStorage::getItem(key, nullptr)) engine::LocalStorage::setItem(key, value);
}

// The store has to be open before the upgrade, because the upgrade writes the old values through
// setLocalSetting.
void SettingsStore::initSettingsDB(ILevelMigration& levels) {
    openStore(engine::FileUtils::getInstance().getWritablePath() + Medable::DBaseManager::ms_dbSettingsFile);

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

// Does nothing when the store is already open. Otherwise the file is checked, and moved away if
// damaged, before the engine opens it.
void SettingsStore::openStore(const std::string& path) {
    if (engine::LocalStorage::isOpen()) return;
    auto& files = engine::FileUtils::getInstance();
    if (files.isFileExist(path)) {
        // Only a file SQLite calls damaged or no database at all: a busy one is left alone.
        constexpr int kCorrupt = 11, kNotADatabase = 26;
        // Stays true when the file cannot be opened for the check, so that failure alone does not
        // get it moved away.
        bool sound = true;
        {
            // The inner block ends the life of this connection before the file may be renamed
            // below.
            SqlConnection check;
            if (check.open(path, SqlConnection::OpenMode::ReadOnly)) {
                const std::string verdict = check.scalarText("PRAGMA quick_check;");
                const int code = check.lastErrorCode();
                // quick_check answers "ok" for a sound file and a description of the problem for a
                // damaged one. An empty answer means the query gave nothing, and the error code
                // decides: 26 marks the file as damaged, while 5, SQLite's busy code, leaves it in
                // place.
                sound = verdict == "ok" || (verdict.empty() && code != kCorrupt && code != kNotADatabase);
                if (!verdict.empty() && verdict != "ok") sound = false;
            }
        }
        if (!sound) {
            // The time in milliseconds gives each damaged file its own name, so a later one does
            // not replace an earlier one.
            const std::string aside = path + ".damaged-" + std::to_string(engine::Clock::nowMs());
            if (files.renameFile(path, aside)) {
                for (const char* journal : {"-journal", "-wal", "-shm"}) {
                    // SQLite finds these files by the database's name. They move along under the
                    // new name, as in "….damaged-1700-wal", since one left behind could be taken
                    // for the new store's own.
                    if (files.isFileExist(path + journal)) files.renameFile(path + journal, aside + journal);
                }
                engine::log("settings store: %s is damaged; kept aside as %s, and a new store is made",
                            path.c_str(), aside.c_str());
            } else {
                engine::log("settings store: %s is damaged and could not be kept aside", path.c_str());
            }
        }
    }
    // The store keeps the cookie and the fingerprint: the owner alone may read the file.
    SqlConnection::createPrivateFile(path);
    // Comes last, when the file has passed the check or been moved, and after createPrivateFile,
    // so the engine does not get to create it first.
    engine::LocalStorage::init(path);
}

void SettingsStore::setLevelToLoad(const std::string& name) { m_levelToLoad = name; }

std::string SettingsStore::getLevelToLoad() { return m_levelToLoad; }

// Builds the user from the session database's own settings table, not from the key-value store the
// other getters read.
User SettingsStore::getUser() {
    auto* db = Medable::DBaseManager::getInstance();
    User user;
    user.firstName = db->retrieveSetting("firstName");
    // ASCII letters only: upper-casing one byte of a UTF-8 name would corrupt it.
    if (!user.firstName.empty()) {
        // "anna" becomes "Anna", as 97 - 97 + 65 = 65; a name starting with a multi-byte letter is
        // left alone. The cast to unsigned keeps such bytes above 127 instead of negative.
        const unsigned char first = static_cast<unsigned char>(user.firstName[0]);
        if (first >= 'a' && first <= 'z') user.firstName[0] = static_cast<char>(first - 'a' + 'A');
    }
    user.color = User::UserIconBlue;
    // Any value but "f", a missing one included, gives the male icon.
    user.gender = db->retrieveSetting("gender") == "f" ? User::UserIconFemale : User::UserIconMale;
    return user;
}
