#include "storage/LocalStorageUpgrade.h"

#include "storage/DBaseManager.h"
#include "storage/SettingsStore.h"

#include <engine/base/FileUtils.h>

#include <vector>

namespace {

// Long enough to outwait the key-value store's own brief writes to the same file.
constexpr int BUSY_TIMEOUT_MS = 5000;

}  // namespace

LocalStorageUpgrade* LocalStorageUpgrade::ms_instance = nullptr;

LocalStorageUpgrade* LocalStorageUpgrade::GetInstance() {
    if (!ms_instance) ms_instance = new LocalStorageUpgrade();
    return ms_instance;
}

void LocalStorageUpgrade::ReleaseInstance() {
    delete ms_instance;
    ms_instance = nullptr;
}

void LocalStorageUpgrade::doUpgrade(ILevelMigration& levels) {
    auto& files = engine::FileUtils::getInstance();
    const std::string path = files.getWritablePath() + Medable::DBaseManager::ms_dbSettingsFile;
    if (!files.isFileExist(path)) return;
    if (!m_db.open(path, SqlConnection::OpenMode::ReadWrite)) return;
    m_db.setBusyTimeout(BUSY_TIMEOUT_MS);

    if (isUpgradeRequired()) {
        copyAllSettings();
        copyAllLevels(levels);
        SettingsStore::setUpgradeDone();
    }
    // Also retried on a later start when an earlier drop failed; the marker keeps the copy from
    // overwriting newer values again.
    if (m_db.tableExists("settings") || m_db.tableExists("levels")) removeOldTables();
    m_db.close();
}

bool LocalStorageUpgrade::isUpgradeRequired() {
    SqlConnection::Statement table = m_db.query("SELECT name FROM sqlite_master WHERE type='table' AND name='settings';");
    return table.step() && !SettingsStore::upgradeDone();
}

void LocalStorageUpgrade::copyAllSettings() {
    for (const char* key : {"DifficultyLevel", "AudioEnabled", "FlurryKIVConnected", "InfoGuideEnabled",
                            "HasPrevLoggedIn", "medableUsername", "offlineLoginAttempts", "passwordSavePrompt",
                            "kivid", "cookie"})
        copySetting(key);
}

void LocalStorageUpgrade::copySetting(const std::string& key) {
    SettingsStore::setLocalSetting(key, getSettingFromOldTable(key));
}

std::string LocalStorageUpgrade::getSettingFromOldTable(const std::string& key) {
    SqlConnection::Statement row = m_db.query("SELECT value FROM settings WHERE key=?;");
    row.bindText(1, key);
    if (!row.step()) return {};
    return row.columnText(0);
}

void LocalStorageUpgrade::copyAllLevels(ILevelMigration& levels) {
    // Read every id before telling the catalogue: it saves itself into the same file, which an
    // open read here would keep locked.
    std::vector<std::string> ids;
    {
        SqlConnection::Statement rows = m_db.query("SELECT uniquename FROM levels WHERE downloaded=1");
        while (rows.step()) ids.push_back(rows.columnText(0));
    }
    for (const std::string& id : ids) levels.setLevelDownload(id, true);
}

void LocalStorageUpgrade::removeOldTables() {
    m_db.execute("DROP TABLE settings;");
    m_db.execute("DROP TABLE levels;");
}
