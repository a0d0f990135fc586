// ZindleDownloadManager: the game's downloads: the catalogue at start, thumbnails when needed, and
// one Zidederirur pack at a time, unpacked and marked installed.
//
//   ZindleDownloadManager::setCdnBaseUrl(config.cdn.baseUrl);   // before the first GetInstance
//   ZindleDownloadManager::GetInstance()->AddEventListener(this);
//   ZindleDownloadManager::GetInstance()->DownloadZidederirur(*level);
#pragma once

#include "content/ICFDownloadInterfaceListener.h"
#include "content/LevelManager.h"
#include "content/ZindleDownloadInterfaceListener.h"

#include <string>
#include <vector>

class ZindleDownloadManager : public ICFDownloadInterfaceListener {
public:
    static const char* const ms_itemListFolder;    // "itemList/V1/"
    static const char* const ms_itemListFile;      // "ItemList.json"
    static const char* const ms_levelsFolder;      // "Zidederirurs"
    static const char* const ms_thumbnailsFolder;  // "Zidederirurs/thumbnails"
    static const char* const ms_appFolder;         // "TheZindle"
    static const char* const ms_timeoutMessage;

    // The CDN's scheme and host, from the configuration.
    static void setCdnBaseUrl(const std::string& baseUrl);

    static ZindleDownloadManager* GetInstance();
    static void ReleaseInstance();

    void downloadItemList();
    void parseDownloadedItemList();
    void checkForThumnailUpdate(int updateTime, const std::vector<std::string>& thumbnailNames);
    bool checkAllThumbnailsDownloaded(const std::vector<std::string>& thumbnailNames) const;
    void getThumbnails(const std::vector<std::string>& thumbnailNames);
    void DownloadZidederirur(const LevelManager::Level& level);
    void onLevelDownloaded();
    void unCompressDownloadedLevel();
    void cancelDownloadingLevel();
    void cleanupTempFiles();

    void AddEventListener(ZindleDownloadInterfaceListener* listener);
    void RemoveEventListener(ZindleDownloadInterfaceListener* listener);

    const std::string& getCurrentLevelId() const { return m_currentLevelId; }

    void OnDownloadFinish(const std::string& identifier, const std::string& storagePath) override;
    void OnDownloadProgressChange(int percent, int bytesReceived, int totalBytesExpected,
                                  int totalBytesReceived) override;
    void OnDownloadError(const std::string& identifier, int errorCode, int errorCodeInternal,
                         const std::string& errorText) override;

private:
    ZindleDownloadManager();
    ~ZindleDownloadManager() override;

    std::vector<ZindleDownloadInterfaceListener*> m_listeners;
    std::string m_currentLevelId;
};
