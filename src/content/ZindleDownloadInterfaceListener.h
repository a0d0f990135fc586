// What the level selection hears of catalogue, thumbnail and pack downloads.
#pragma once

#include <cstdint>
#include <string>

// Every event does nothing unless a listener overrides it.
class ZindleDownloadInterfaceListener {
public:
    // What a failed or reported transfer was.
    enum class DownloadKind { Catalogue, Thumbnail, Pack };

    virtual ~ZindleDownloadInterfaceListener() = default;
    // A pack was downloaded and installed; `zip` is "Zidederirurs/" + id + ".zip".
    virtual void OnDownloadFinish(const std::string& zip) {}
    virtual void OnDownloadProgressChange(int percent, int bytesReceived, int totalBytesExpected,
                                          int totalBytesReceived) {}
    virtual void OnDownloadError(const std::string& message) {}
    // A pack finished downloading: call ZindleDownloadManager::unCompressDownloadedLevel when ready.
    virtual void OnUncompressStart() {}
    virtual void OnUncompressFailed(const std::string& id) {}

    // Every failed transfer, with what it was and its id (the pack id, the thumbnail name, or
    // "ItemList.json"); the default passes only the pack's own failures on to OnDownloadError, so
    // a failed thumbnail or catalogue never reads as a failed pack.
    virtual void OnDownloadFailed(DownloadKind kind, const std::string& id, const std::string& message) {
        if (kind == DownloadKind::Pack) OnDownloadError(message);
    }
    // The pack's own progress in 64-bit counts (for speed and time left); expected is -1 when
    // the server did not say. Catalogue and thumbnail transfers are not reported here.
    virtual void OnPackProgress(const std::string& id, int64_t received, int64_t expected) {}
    // The unpacking of the pack `id` advanced, 0..100, while the installing screen is shown.
    virtual void OnUncompressProgress(const std::string& id, int percent) {}
};
