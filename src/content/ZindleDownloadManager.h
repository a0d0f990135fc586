// ZindleDownloadManager: the game's downloads: the catalogue at start, thumbnails when needed, and
// one Zidederirur pack at a time, unpacked and marked installed.
//
//   ZindleDownloadManager::setCdnBaseUrl(config.cdn.baseUrl);   // before the first GetInstance
//   m_packs = ZindleDownloadManager::GetInstance()->subscribe(this);
//   ZindleDownloadManager::GetInstance()->DownloadZidederirur(*level);
#pragma once

#include "core/Subscription.h"

#include "content/ICFDownloadInterfaceListener.h"
#include "content/LevelManager.h"
#include "content/ZindleDownloadInterfaceListener.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class ZindleDownloadManager : public ICFDownloadInterfaceListener {
public:
    static const char* const ms_itemListFolder;    // "itemList/V1/"
    static const char* const ms_itemListFile;      // "ItemList.json"
    static const char* const ms_levelsFolder;      // "Zidederirurs"
    static const char* const ms_thumbnailsFolder;  // "Zidederirurs/thumbnails"
    static const char* const ms_appFolder;         // "TheZindle"
    // A downloaded pack whose length or digest is not the catalogue's (beside the downloader's codes).
    static constexpr int kErrorDamaged = -100;

    // The language key of what the player is told about a failed download with this code.
    static const char* failureKey(int errorCode);
    // Whether the archive at `path` has the length and digest the catalogue gives for `level`
    // (each checked only when the catalogue carries it).
    static bool matchesCatalogue(const LevelManager::Level& level, const std::string& path);

    // The CDN's scheme and host, from the configuration.
    static void setCdnBaseUrl(const std::string& baseUrl);

    static ZindleDownloadManager* GetInstance();
    // Ends the manager and its unpacking thread; the program does this before it exits.
    static void ReleaseInstance();

    void downloadItemList();
    void parseDownloadedItemList();
    void checkForThumnailUpdate(int updateTime, const std::vector<std::string>& thumbnailNames);
    bool checkAllThumbnailsDownloaded(const std::vector<std::string>& thumbnailNames) const;
    void getThumbnails(const std::vector<std::string>& thumbnailNames);
    // One pack at a time: false (and nothing changes) while another pack downloads or unpacks,
    // or when the id is not a pack id; asking again for the pack under way does nothing more.
    bool DownloadZidederirur(const LevelManager::Level& level);
    void onLevelDownloaded();
    // Unpacks the downloaded pack on a worker thread; its progress (OnUncompressProgress) and its
    // outcome (OnDownloadFinish or OnUncompressFailed, always one of them) arrive on the main
    // thread. A refused or failed pack leaves nothing: its archive goes and its id is cleared.
    void unCompressDownloadedLevel();
    bool isUnpacking() const { return m_unpacking; }
    // Whether an unpacking thread is still to be joined; never once its outcome has arrived.
    bool hasUnpackThread() const { return m_unpacker.joinable(); }
    void cancelDownloadingLevel();
    // Removes the partial and whole archives of every pack but the current one, and the work
    // folders an interrupted install left.
    void cleanupTempFiles();

    // The bytes a pack's archive may have: its catalogue size with a margin, or a fixed bound
    // when the catalogue does not say.
    static int64_t maxArchiveBytes(const LevelManager::Level& level);

    // The listener is told until the subscription goes.
    [[nodiscard]] Subscription subscribe(ZindleDownloadInterfaceListener* listener) { return m_listeners.subscribe(listener); }

    const std::string& getCurrentLevelId() const { return m_currentLevelId; }

    void OnDownloadFinish(const std::string& identifier, const std::string& storagePath) override;
    void OnDownloadProgressChange(int percent, int bytesReceived, int totalBytesExpected,
                                  int totalBytesReceived) override;
    void OnDownloadError(const std::string& identifier, int errorCode, int errorCodeInternal,
                         const std::string& errorText) override;
    void OnTransferProgress(const std::string& identifier, const std::string& storagePath, int64_t received,
                            int64_t expected) override;

private:
    ZindleDownloadManager();
    ~ZindleDownloadManager() override;

    void tellFailure(ZindleDownloadInterfaceListener::DownloadKind kind, const std::string& id,
                     const std::string& message);
    void finishUnpack(const std::string& id, bool installed);
    // Tells an unpack under way to stop and waits for its thread.
    void stopUnpacking();

    ListenerRegistry<ZindleDownloadInterfaceListener> m_listeners;
    Subscription m_fileDownloads;
    std::string m_currentLevelId;
    bool m_unpacking = false;
    // The unpacking thread; joined before the next one starts and when the manager goes.
    std::thread m_unpacker;
    std::shared_ptr<std::atomic<bool>> m_cancelUnpack = std::make_shared<std::atomic<bool>>(false);
    // False once the manager is gone: results posted by the unpacker are then dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
