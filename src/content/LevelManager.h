// LevelManager: the catalogue of Zidederirurs (built-in and downloadable), with their installed flags.
//
//   LevelManager::getInstance()->init();                     // at start-up
//   for (auto* level : LevelManager::getInstance()->m_levels) show(level->itemName);
//   LevelManager::getInstance()->setLevelDownload("mountain", true);
#pragma once

#include "storage/ILevelMigration.h"

#include <string>
#include <vector>

class LevelManager : public ILevelMigration {
public:
    // One catalogue item.
    struct Level {
        std::string itemName;
        std::string itemDescription;
        std::string itemUniqueId;
        std::string thumbnailname;
        float size = 0.0f;  // megabytes: the catalogue's bytes x 2^-20
        int shipsinapp = 0;
        int available = 0;
        bool downloaded = false;
    };

    static LevelManager* getInstance();
    static void releaseInstance();

    // The stored catalogue, else the one that ships with the app.
    void init();
    // Replaces the catalogue by the one in `text`; a text that is not a catalogue changes nothing.
    // Returns whether the catalogue was replaced.
    bool parseItemList(const std::string& text);
    void saveLevelsToDB();
    void setLevelDownload(const std::string& id, bool downloaded) override;
    bool isLevelDownloaded(const std::string& id) const;
    std::vector<std::string> getAllLevelIDs() const;
    void clearLevelList();
    void migrateOldLevels() override;

    // Catalogue ids and thumbnail names become file names: only plain names are accepted.
    static bool isSafeName(const std::string& name);

    // Owned, in display order.
    std::vector<Level*> m_levels;
    int m_updateTime = 0;

private:
    LevelManager() = default;
    ~LevelManager() override;
};
