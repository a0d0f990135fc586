// LevelManager: the catalogue of Zidederirurs (built-in and downloadable), with their installed flags.
//
//   LevelManager::getInstance()->init();                     // at start-up
//   for (auto* level : LevelManager::getInstance()->m_levels) show(level->itemName);
//   LevelManager::getInstance()->setLevelDownload("mountain", true);
//   m_levels = LevelManager::getInstance()->subscribe(this);  // told when the list is replaced
#pragma once

#include "core/Subscription.h"

#include "content/ILevelManagerListener.h"
#include "storage/ILevelMigration.h"

#include <cstdint>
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
        // The archive's exact length when the catalogue gives whole bytes, else 0: a download of
        // another length is damaged.
        int64_t bytes = 0;
        // The archive's SHA-256 in lower-case hex when the catalogue carries one, else empty.
        std::string sha256;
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
    // The thumbnails of the items, in display order (the download manager fetches what is missing).
    std::vector<std::string> thumbnailNames() const;
    void saveLevelsToDB();
    void setLevelDownload(const std::string& id, bool downloaded) override;
    bool isLevelDownloaded(const std::string& id) const;
    std::vector<std::string> getAllLevelIDs() const;
    void clearLevelList();
    void migrateOldLevels() override;

    // Catalogue ids and thumbnail names become file names: only plain names are accepted.
    static bool isSafeName(const std::string& name);
    // A plain name that is also none of the program's own names under "Zidederirurs/": not
    // "thumbnails", and not starting with "." (the installer's work folders).
    static bool isSafePackId(const std::string& id);
    // Whether the pack `id` is on disk: its folder holds its level file.
    static bool isPackOnDisk(const std::string& id);

    // Deletes the installed pack `id` (its folder and any archive) and marks it not installed; the
    // built-in item and ids that are not pack ids are never deleted. Returns whether it went.
    bool deleteInstalledLevel(const std::string& id);

    // Listeners hear OnLevelListChanged after every new catalogue replaced the list.
    // The listener is told until the subscription goes.
    [[nodiscard]] Subscription subscribe(ILevelManagerListener* listener) { return m_listeners.subscribe(listener); }

    // Owned, in display order.
    std::vector<Level*> m_levels;
    int m_updateTime = 0;

private:
    LevelManager() = default;
    ~LevelManager() override;

    ListenerRegistry<ILevelManagerListener> m_listeners;
};
