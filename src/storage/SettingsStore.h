// SettingsStore: the program's small persistent preferences and flags, as text values by key in the
// engine's key-value store, plus the Zidederirur the play scene opens next (kept in memory only).
//
//   SettingsStore::initSettingsDB(levelManager);          // once, at start-up
//   SettingsStore::setLocalSetting("AudioEnabled", 0);
//   const bool audio = SettingsStore::getLocalSetting("AudioEnabled") == "1";
#pragma once

#include "storage/User.h"

#include <string>

class ILevelMigration;

class SettingsStore {
public:
    // An absent key reads as the empty text. Integers are stored as decimal text and read by their
    // leading digits.
    static std::string getLocalSetting(const std::string& key);
    static void setLocalSetting(const std::string& key, const std::string& value);
    static void setLocalSetting(const std::string& key, int value);
    static void setDifficultyLevel(int level);
    static int getDifficultyLevel();
    static void setThumbnailUpdateTime(int time);
    static int getThumbnailUpdateTime();
    static bool isThumbnailUpdateRequired(int time);
    // Writes `value` only when `key` is absent; a key holding the empty text is left alone.
    static void addItemToDB(const std::string& key, const std::string& value);
    // Start-up, after the catalogue is loaded: opens the store, carries an older install's settings
    // and installed Zidederirurs over (into `levels`), then writes the defaults still absent.
    static void initSettingsDB(ILevelMigration& levels);

    // The Zidederirur the play scene opens next (its folder name); kept in memory only.
    static void setLevelToLoad(const std::string& name);
    static std::string getLevelToLoad();
    static std::string m_levelToLoad;

    // The signed-in account's first name and user icon, from the session database.
    static User getUser();
};
