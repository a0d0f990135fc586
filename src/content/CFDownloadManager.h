// CFDownloadManager: downloads CDN files through signed URLs, one transfer per local file, and
// tells its listeners of progress, success and failure.
//
//   m_files = CFDownloadManager::GetInstance()->subscribe(this);
//   CFDownloadManager::GetInstance()->downloadFile("itemList/V1/ItemList.json", "ItemList.json", "0");
#pragma once

#include "core/Subscription.h"

#include "content/CFSignedURLs.h"
#include "content/ICFDownloadInterfaceListener.h"

#include <engine/network/Downloader.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFDownloadManager {
public:
    static CFDownloadManager* GetInstance();
    static void ReleaseInstance();

    void setCloudFrontUrl(const std::string& baseUrl);
    void setAppName(const std::string& name);
    // `localFile` is relative to the writable directory; a file already downloading is not asked for again.
    // A `maxBytes` above 0 bounds the file (a larger one fails with Downloader::kErrorTooLarge).
    void downloadFile(const std::string& remotePath, const std::string& localFile, const std::string& identifier,
                      int64_t maxBytes = 0);
    // Stops every transfer and removes their partial files: none of their callbacks arrives afterwards.
    void cancelDownload();

    // The listener is told until the subscription goes.
    [[nodiscard]] Subscription subscribe(ICFDownloadInterfaceListener* listener) { return m_listeners.subscribe(listener); }

    void onProgressChange(const engine::DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                          int64_t totalBytesExpected);
    void onFileDownloaded(const engine::DownloadTask& task);
    void onFileDownloadError(const engine::DownloadTask& task, int errorCode, int errorCodeInternal,
                             const std::string& errorText);

    bool isDownloading(const std::string& localPath) const;
    size_t getTaskCount() const { return m_tasks.size(); }

private:
    CFDownloadManager();
    void forget(const std::string& storagePath);

    CFSignedURLs m_signedUrls;
    std::unique_ptr<engine::Downloader> m_downloader;
    ListenerRegistry<ICFDownloadInterfaceListener> m_listeners;
    std::vector<std::string> m_downloadingPaths;
    std::vector<std::shared_ptr<const engine::DownloadTask>> m_tasks;
    std::string m_appName;
};
