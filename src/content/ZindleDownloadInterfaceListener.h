// What the level selection hears of catalogue, thumbnail and pack downloads.
#pragma once

#include <string>

class ZindleDownloadInterfaceListener {
public:
    virtual ~ZindleDownloadInterfaceListener() = default;
    // A pack was downloaded and installed; `zip` is "Zidederirurs/" + id + ".zip".
    virtual void OnDownloadFinish(const std::string& zip) = 0;
    virtual void OnDownloadProgressChange(int percent, int bytesReceived, int totalBytesExpected,
                                          int totalBytesReceived) = 0;
    virtual void OnDownloadError(const std::string& message) = 0;
    // A pack finished downloading: call ZindleDownloadManager::unCompressDownloadedLevel when ready.
    virtual void OnUncompressStart() = 0;
    virtual void OnUncompressFailed(const std::string& id) = 0;
};
