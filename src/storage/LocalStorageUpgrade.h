// LocalStorageUpgrade: carries the settings and installed Zidederirurs of the intermediate
// generation (its own "settings" and "levels" tables inside "cacheSettings.db") over, once.
//
//   LocalStorageUpgrade::GetInstance()->doUpgrade(levelManager);
#pragma once

#include "storage/ILevelMigration.h"
#include "storage/SqlConnection.h"

#include <string>

class LocalStorageUpgrade {
public:
    // Set in the settings store once the old values were copied: a copy never runs twice, even
    // when dropping the old tables failed and they are still there.
    static constexpr const char* UPGRADED_KEY = "LocalStorageUpgraded";

    static LocalStorageUpgrade* GetInstance();
    static void ReleaseInstance();

    // Start-up, after the catalogue is loaded and before the defaults are written.
    void doUpgrade(ILevelMigration& levels);

    bool isUpgradeRequired();
    void copyAllSettings();
    // Replaces the store's value with the old one; a key missing there is stored as "".
    void copySetting(const std::string& key);
    std::string getSettingFromOldTable(const std::string& key);
    void copyAllLevels(ILevelMigration& levels);
    void removeOldTables();

    // The upgrade's connection, so that tests can see its errors.
    const SqlConnection& connection() const { return m_db; }

private:
    LocalStorageUpgrade() = default;

    static LocalStorageUpgrade* ms_instance;
    SqlConnection m_db;  // open only during doUpgrade
};
