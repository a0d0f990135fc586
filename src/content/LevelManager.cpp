#include "content/LevelManager.h"

#include "content/ZindleDownloadManager.h"
#include "localisation/LanguageManager.h"
#include "storage/DBUpgrade.h"
#include "storage/DBaseManager.h"
#include "storage/SettingsStore.h"

#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>

#include <cmath>
#include <limits>
#include <memory>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

LevelManager* g_instance = nullptr;
constexpr double kBytesPerMegabyte = 1048576.0;

std::string textMember(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
}

int intMember(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : 0;
}

double numberMember(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : 0.0;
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

bool LevelManager::isSafeName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

void LevelManager::init() {
    const std::string stored = SettingsStore::getLocalSetting("levels");
    if (!stored.empty() && parseItemList(stored)) return;
    const std::string shipped = engine::FileUtils::getInstance().getStringFromFile("ItemListLocal.json");
    parseItemList(shipped);
}

bool LevelManager::parseItemList(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    const rapidjson::Value* items = nullptr;
    if (!document.HasParseError() && document.IsObject()) {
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
        auto level = std::make_unique<Level>();
        level->itemName = textMember(item, "itemName");
        level->itemDescription = textMember(item, "itemDescription");
        level->itemUniqueId = textMember(item, "itemUniqueId");
        level->thumbnailname = textMember(item, "thumbnailname");
        if (!isSafeName(level->itemUniqueId) || !isSafeName(level->thumbnailname)) {
            engine::log("catalogue: skipping an item whose id or thumbnail is not a plain file name");
            continue;
        }
        level->shipsinapp = intMember(item, "shipsinapp");
        level->available = intMember(item, "available");
        // A size the item cannot hold would be stored as no number at all, and the stored
        // catalogue would no longer read: such a size counts as unknown.
        const double megabytes = numberMember(item, "size") / kBytesPerMegabyte;
        level->size = std::fabs(megabytes) <= std::numeric_limits<float>::max() ? static_cast<float>(megabytes) : 0.0f;
        const auto downloaded = item.FindMember("downloaded");
        if (level->shipsinapp != 0) {
            level->downloaded = true;
        } else if (downloaded != item.MemberEnd()) {
            level->downloaded = downloaded->value.IsTrue();
        } else {
            level->downloaded = isLevelDownloaded(level->itemUniqueId);
        }
        thumbnails.push_back(level->thumbnailname);
        levels.push_back(level.release());
    }

    ZindleDownloadManager::GetInstance()->checkForThumnailUpdate(updateTime, thumbnails);

    clearLevelList();
    m_levels = std::move(levels);
    m_updateTime = updateTime;
    if (Medable::DBaseManager::migrateNeccesary()) {
        migrateOldLevels();
        Medable::DBaseManager::deletePreMedableDB();
    }
    saveLevelsToDB();
    return true;
}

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
        writer.Double(static_cast<double>(level->size) * kBytesPerMegabyte);
        writer.Key("downloaded");
        writer.Bool(level->downloaded);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    SettingsStore::setLocalSetting("levels", std::string(buffer.GetString(), buffer.GetSize()));
}

void LevelManager::setLevelDownload(const std::string& id, bool downloaded) {
    for (Level* level : m_levels) {
        if (level->itemUniqueId == id) level->downloaded = downloaded;
    }
    saveLevelsToDB();
}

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

void LevelManager::clearLevelList() {
    for (Level* level : m_levels) delete level;
    m_levels.clear();
}

void LevelManager::migrateOldLevels() {
    for (const std::string& id : DBUpgrade::GetInstance()->getDownloadedLevels()) setLevelDownload(id, true);
}
