/*
 * Keeps the catalogue of level packs: the items, whether each one is installed, and the stored
 * copy. init() reads the stored catalogue or else the shipped one through parseItemList(), which
 * checks the text, builds a complete new list, swaps it in, saves it and tells the listeners
 * before it frees the old items. The manager owns the Level objects in m_levels through plain
 * pointers, so the order of swap, notice and deletion matters. Later changes to an installed flag
 * go through setLevelDownload(), which writes the whole catalogue back.
 */
#include "content/LevelManager.h"

#include "localisation/LanguageManager.h"
#include "storage/DBUpgrade.h"
#include "storage/DBaseManager.h"
#include "storage/SettingsStore.h"

#include <engine/base/FileUtils.h>
#include <engine/base/JsonText.h>
#include <engine/base/Log.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

LevelManager* g_instance = nullptr;
constexpr double kBytesPerMegabyte = 1048576.0;
// Whole numbers up to here are exact in a double.
constexpr double kLargestExactBytes = 9007199254740992.0;

// A missing member, or one of another type, reads as empty, so a malformed item costs a field and
// not the whole catalogue.
std::string textMember(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
}

// A number with a fraction or beyond the int range also reads as 0.
int intMember(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : 0;
}

double numberMember(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : 0.0;
}

// The item's "sha256" as 64 lower-case hex digits; anything else is no digest.
std::string digestMember(const rapidjson::Value& object) {
    std::string digest = textMember(object, "sha256");
    if (digest.size() != 64) return {};
    for (char& c : digest) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    }
    return digest;
}

}  // namespace

LevelManager* LevelManager::getInstance() {
    if (!g_instance) g_instance = new LevelManager();
    return g_instance;
}

void LevelManager::releaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

LevelManager::~LevelManager() { clearLevelList(); }

// Lets through ASCII letters, digits, dot, underscore and hyphen: "trees-2.png" passes and "a/b"
// fails, so an accepted name stays a single step in a path.
bool LevelManager::isSafeName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

bool LevelManager::isSafePackId(const std::string& id) {
    // isSafeName() has to run first: it refuses an empty id, on which front() would be undefined.
    return isSafeName(id) && id.front() != '.' && id != "thumbnails";
}

// The trigger file is the mark of an installed pack: id "abc" needs
// Zidederirurs/abc/abcTriggers.json. A folder without it does not count.
bool LevelManager::isPackOnDisk(const std::string& id) {
    if (!isSafePackId(id)) return false;
    auto& files = engine::FileUtils::getInstance();
    return files.isFileExist(files.getWritablePath() + "Zidederirurs/" + id + "/" + id + "Triggers.json");
}

bool LevelManager::deleteInstalledLevel(const std::string& id) {
    // Checked again here, whatever the catalogue said: an id like ".." would take the data with it.
    if (!isSafePackId(id)) return false;
    // Packs that ship with the app are refused. An id that is not in the list goes on, so the
    // folder of a pack the catalogue has since dropped can still be removed.
    for (const Level* level : m_levels) {
        if (level->itemUniqueId == id && level->shipsinapp != 0) return false;
    }
    auto& files = engine::FileUtils::getInstance();
    const std::string folder = files.getWritablePath() + "Zidederirurs/" + id;
    if (files.isDirectoryExist(folder + "/")) files.removeDirectory(folder + "/");
    if (files.isFileExist(folder + ".zip")) files.removeFile(folder + ".zip");
    // The disk decides, not the result of the removal: a folder that was missing from the start
    // counts as gone, and one that is still there keeps its installed flag.
    const bool gone = !files.isDirectoryExist(folder + "/");
    if (gone) setLevelDownload(id, false);
    return gone;
}



void LevelManager::init() {
    // A stored text that does not parse falls through to the shipped list, and parsing that list
    // also saves it as the new stored catalogue.
    const std::string stored = SettingsStore::catalogue();
    if (!stored.empty() && parseItemList(stored)) return;
    const std::string shipped = engine::FileUtils::getInstance().getStringFromFile("ItemListLocal.json");
    parseItemList(shipped);
}

// Returns true only once the new list is in place; on false the items and the update time are as
// before.
bool LevelManager::parseItemList(const std::string& text) {
    rapidjson::Document document;
    const rapidjson::Value* items = nullptr;
    if (parseJsonText(text, &document) && document.IsObject()) {
        const auto it = document.FindMember("items");
        if (it != document.MemberEnd() && it->value.IsArray()) items = &it->value;
    }
    // Only a whole catalogue replaces the one we have: a broken download must not empty it.
    if (!items || !document.HasMember("updatetime") || !document["updatetime"].IsInt()) {
        engine::log("catalogue: ignoring a text that is not a catalogue");
        return false;
    }
    const int updateTime = document["updatetime"].GetInt();

    const auto strings = document.FindMember("langStrings");
    if (strings != document.MemberEnd() && strings->value.IsArray()) {
        LanguageManager::GetInstance()->addStringsToManager(strings->value);
    }

    // The new list is built before the old one goes: items without a flag take the old one's.
    std::vector<Level*> levels;
    std::vector<std::string> thumbnails;
    for (const auto& item : items->GetArray()) {
        if (!item.IsObject()) continue;
        // Owned here until release() hands it to the list, so the `continue` below frees it.
        auto level = std::make_unique<Level>();
        level->itemName = textMember(item, "itemName");
        level->itemDescription = textMember(item, "itemDescription");
        level->itemUniqueId = textMember(item, "itemUniqueId");
        level->thumbnailname = textMember(item, "thumbnailname");
        if (!isSafePackId(level->itemUniqueId) || !isSafeName(level->thumbnailname)) {
            engine::log("catalogue: skipping an item whose id or thumbnail is not a plain file name");
            continue;
        }
        level->shipsinapp = intMember(item, "shipsinapp");
        level->available = intMember(item, "available");
        // A size the item cannot hold would be stored as no number at all, and the stored
        // catalogue would no longer read: such a size counts as unknown.
        const double sizeBytes = numberMember(item, "size");
        const double megabytes = sizeBytes / kBytesPerMegabyte;
        level->size = std::fabs(megabytes) <= std::numeric_limits<float>::max() ? static_cast<float>(megabytes) : 0.0f;
        // Only a whole count from 1 to 2^53 is kept as the exact length: 1048576.5 still gives a
        // size in megabytes, but no byte count.
        if (sizeBytes >= 1.0 && sizeBytes <= kLargestExactBytes && std::floor(sizeBytes) == sizeBytes) {
            level->bytes = static_cast<int64_t>(sizeBytes);
        }
        level->sha256 = digestMember(item);
        const auto downloaded = item.FindMember("downloaded");
        // The cases go in order: a shipped item is installed whatever its flag says; a flag in the
        // text counts only when it is `true`; without one, isLevelDownloaded() answers from the
        // old list, as m_levels has not been replaced yet. An id new to the list then starts as
        // not installed.
        if (level->shipsinapp != 0) {
            level->downloaded = true;
        } else if (downloaded != item.MemberEnd()) {
            level->downloaded = downloaded->value.IsTrue();
        } else {
            level->downloaded = isLevelDownloaded(level->itemUniqueId);
        }
        // A pack unpacked on this device is installed, whatever a catalogue forgot.
        if (!level->downloaded) level->downloaded = isPackOnDisk(level->itemUniqueId);
        thumbnails.push_back(level->thumbnailname);
        levels.push_back(level.release());
    }

    // A catalogue without one usable item would take the built-in landscape and every installed
    // flag with it: keep the one we have.
    if (levels.empty()) {
        engine::log("catalogue: ignoring a catalogue without items");
        return false;
    }

    // The old items live until every listener has heard of the new list.
    std::vector<Level*> previous = std::move(m_levels);
    // The swap has to come before the migration, because setLevelDownload() looks for its items in
    // m_levels. The old database is deleted only after its flags have been taken over.
    m_levels = std::move(levels);
    m_updateTime = updateTime;
    if (Medable::DBaseManager::migrateNeccesary()) {
        migrateOldLevels();
        Medable::DBaseManager::deletePreMedableDB();
    }
    // Saved before the notice, so the stored copy already matches the list the listeners read.
    saveLevelsToDB();
    m_listeners.tell([](ILevelManagerListener& told) { ILevelManagerListener* listener = &told; listener->OnLevelListChanged(); });
    for (Level* level : previous) delete level;
    return true;
}

std::vector<std::string> LevelManager::thumbnailNames() const {
    std::vector<std::string> names;
    for (const Level* level : m_levels) names.push_back(level->thumbnailname);
    return names;
}

// Writes the item members that parseItemList() reads, so that init() can load the text again. The
// "langStrings" of a catalogue are not kept, and "updatetime" has to be an int or the reader
// refuses the whole text.
void LevelManager::saveLevelsToDB() {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("updatetime");
    writer.Int(m_updateTime);
    writer.Key("items");
    writer.StartArray();
    for (const Level* level : m_levels) {
        writer.StartObject();
        writer.Key("itemName");
        writer.String(level->itemName.c_str(), static_cast<rapidjson::SizeType>(level->itemName.size()));
        writer.Key("itemDescription");
        writer.String(level->itemDescription.c_str(), static_cast<rapidjson::SizeType>(level->itemDescription.size()));
        writer.Key("itemUniqueId");
        writer.String(level->itemUniqueId.c_str(), static_cast<rapidjson::SizeType>(level->itemUniqueId.size()));
        writer.Key("shipsinapp");
        writer.Int(level->shipsinapp);
        writer.Key("thumbnailname");
        writer.String(level->thumbnailname.c_str(), static_cast<rapidjson::SizeType>(level->thumbnailname.size()));
        writer.Key("available");
        writer.Int(level->available);
        writer.Key("size");
        // The exact length when known: megabytes in a float lose bytes beyond 8 MB.
        writer.Double(level->bytes > 0 ? static_cast<double>(level->bytes)
                                       : static_cast<double>(level->size) * kBytesPerMegabyte);
        writer.Key("downloaded");
        writer.Bool(level->downloaded);
        // Left out when unknown; digestMember() reads a missing member as no digest.
        if (!level->sha256.empty()) {
            writer.Key("sha256");
            writer.String(level->sha256.c_str(), static_cast<rapidjson::SizeType>(level->sha256.size()));
        }
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    SettingsStore::setCatalogue(std::string(buffer.GetString(), buffer.GetSize()));
}

// Sets the flag on each item with this id, then writes the whole catalogue even when none matched.
void LevelManager::setLevelDownload(const std::string& id, bool downloaded) {
    for (Level* level : m_levels) {
        if (level->itemUniqueId == id) level->downloaded = downloaded;
    }
    saveLevelsToDB();
}

// The first match decides; an id outside the list counts as not installed, whatever the disk
// holds.
bool LevelManager::isLevelDownloaded(const std::string& id) const {
    for (const Level* level : m_levels) {
        if (level->itemUniqueId == id) return level->downloaded;
    }
    return false;
}

std::vector<std::string> LevelManager::getAllLevelIDs() const {
    std::vector<std::string> ids;
    ids.reserve(m_levels.size());
    for (const Level* level : m_levels) ids.push_back(level->itemUniqueId);
    return ids;
}

// Frees the items without telling the listeners, so pointers taken from m_levels are dead
// afterwards.
void LevelManager::clearLevelList() {
    for (Level* level : m_levels) delete level;
    m_levels.clear();
}

// Ids the new list does not hold change no flag. Each call saves the catalogue, so the flags are
// handed to the store before parseItemList() deletes the old database.
void LevelManager::migrateOldLevels() {
    for (const std::string& id : DBUpgrade::GetInstance()->getDownloadedLevels()) setLevelDownload(id, true);
}
