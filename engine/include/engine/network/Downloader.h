// Downloads files in the background, each into "path.tmp", renamed over "path" once complete.
//
//   auto downloader = std::make_unique<engine::Downloader>();
//   downloader->onFileTaskSuccess = [](const engine::DownloadTask& task) { use(task.storagePath); };
//   downloader->createDownloadFileTask("https://cdn/x.zip", writable + "x.zip", "3");
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace engine {

class CurlWorker;

// What one download was asked to do; shared between the caller and the downloader.
struct DownloadTask {
    std::string identifier;
    std::string requestURL;
    std::string storagePath;
};

// Several transfers run at once. Callbacks arrive on the main thread: progress (zero or more
// times), then exactly one of success or error. Destroying the downloader stops its transfers,
// closes their ".tmp" files before returning, and cancels every callback still queued; a
// callback may destroy its own downloader.
class Downloader {
public:
    // Error codes passed to onTaskError.
    static constexpr int kErrorFile = -1;          // the ".tmp" could not be written or renamed
    static constexpr int kErrorInvalidArguments = -2;
    static constexpr int kErrorTransfer = -3;      // the transfer broke off once under way
    static constexpr int kErrorTooLarge = -4;      // the file passed the task's byte limit
    static constexpr int kErrorRefused = -5;       // the server answered a status other than 2xx
    static constexpr int kErrorNoConnection = -6;  // the server could not be reached
    static constexpr int kErrorTimedOut = -7;      // it stalled, or took longer than its size allows
    static constexpr int kErrorRedirect = -8;      // sent off https or to another host, or too often

    struct Hints {
        int connectTimeoutSeconds = 10;
        // A transfer that receives fewer than `stallBytesPerSecond` on average over this many
        // seconds has stalled and fails.
        int stallTimeoutSeconds = 30;
        int stallBytesPerSecond = 1024;
        // Once its size is known (the task's byte limit or the server's length), a transfer has
        // `timeLimitBaseSeconds` plus its size at `timeLimitBytesPerSecond` to finish.
        int timeLimitBaseSeconds = 60;
        int64_t timeLimitBytesPerSecond = 16 * 1024;
        // PEM file of the authorities to trust beside the system store; empty: the system store.
        std::string caFile;
    };

    // What a plain Downloader() uses; the program sets its CA file here once at start.
    static void setDefaultHints(Hints hints);
    static Hints defaultHints();

    Downloader();
    explicit Downloader(Hints hints);
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Starts a transfer; any old "storagePath.tmp" is overwritten, never resumed. Problems are
    // reported through onTaskError on a later frame, never inside this call. Only http and https
    // URLs are fetched; a redirect is followed only to https on the URL's own host and port.
    // A `maxBytes` above 0 bounds the file: a larger one fails with kErrorTooLarge as soon as it
    // is known (its declared length or its bytes).
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& url,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "",
                                                               int64_t maxBytes = 0);

    // Bytes received since the last report (the deltas add up to the total), total received,
    // total expected (-1 when the server did not say).
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        onTaskProgress;
    std::function<void(const DownloadTask& task)> onFileTaskSuccess;
    // errorCodeInternal is libcurl's code, the HTTP status (kErrorRefused), or errno for file errors.
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal,
                       const std::string& errorText)>
        onTaskError;

private:
    friend class DownloadTransfer;
    void reportError(const std::shared_ptr<const DownloadTask>& task, int code, int internal,
                     std::string text);
    void finish(const std::string& storagePath);

    Hints m_hints;
    // Storage paths with a transfer under way; a second transfer into the same file is refused.
    std::set<std::string> m_activePaths;
    // Set to false, on the main thread, by the destructor; every queued callback checks it.
    std::shared_ptr<bool> m_alive;
    std::unique_ptr<CurlWorker> m_worker;
};

}  // namespace engine
