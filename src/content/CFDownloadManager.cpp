/*
 * Fetches files from the CDN into the writable directory and reports each transfer to the
 * subscribed listeners. A request gets a signed URL and is booked under its full local path; that
 * path stops a second transfer to the same file and finds the entries to drop at the end. The
 * downloader's callbacks lead back into the manager, which clears its books first and tells the
 * listeners afterwards. The base URL and app name go into the URL, so they must be set before the
 * first download.
 */
#include "content/CFDownloadManager.h"

#include <engine/base/FileUtils.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {
CFDownloadManager* g_instance = nullptr;
}

CFDownloadManager* CFDownloadManager::GetInstance() {
    if (!g_instance) g_instance = new CFDownloadManager();
    return g_instance;
}

// The next GetInstance() builds a fresh manager, so the base URL, app name and subscriptions have
// to be set up again.
void CFDownloadManager::ReleaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

CFDownloadManager::CFDownloadManager() : m_downloader(std::make_unique<engine::Downloader>()) {}

void CFDownloadManager::setCloudFrontUrl(const std::string& baseUrl) { m_signedUrls.setCloudFrontURL(baseUrl); }

void CFDownloadManager::setAppName(const std::string& name) { m_appName = name; }

void CFDownloadManager::downloadFile(const std::string& remotePath, const std::string& localFile,
                                     const std::string& identifier, int64_t maxBytes) {
    const std::string localPath = engine::FileUtils::getInstance().getWritablePath() + localFile;
    // A repeated request returns silently and its identifier is dropped; the listeners hear only
    // of the transfer already running.
    if (isDownloading(localPath)) return;
    const std::string url = m_signedUrls.getCloudFrontUrl(m_appName + "/" + remotePath);
    m_downloadingPaths.push_back(localPath);
    m_tasks.push_back(m_downloader->createDownloadFileTask(url, localPath, identifier, maxBytes));
    // Set on each request because cancelDownload() swaps in a new downloader that has no callbacks
    // yet.
    m_downloader->onTaskProgress = [this](const engine::DownloadTask& task, int64_t received, int64_t total,
                                          int64_t expected) { onProgressChange(task, received, total, expected); };
    m_downloader->onFileTaskSuccess = [this](const engine::DownloadTask& task) { onFileDownloaded(task); };
    m_downloader->onTaskError = [this](const engine::DownloadTask& task, int code, int internal,
                                       const std::string& text) { onFileDownloadError(task, code, internal, text); };
}

void CFDownloadManager::cancelDownload() {
    m_tasks.clear();
    // Destroying the downloader stops its transfers, closes their files and drops their queued
    // callbacks; then nothing partial is left.
    m_downloader = std::make_unique<engine::Downloader>();
    auto& files = engine::FileUtils::getInstance();
    // Partial files carry the final path plus ".tmp"; a finished file under the final path is left
    // alone.
    for (const auto& path : m_downloadingPaths) {
        if (files.isFileExist(path + ".tmp")) files.removeFile(path + ".tmp");
    }
    m_downloadingPaths.clear();
}



bool CFDownloadManager::isDownloading(const std::string& localPath) const {
    return std::find(m_downloadingPaths.begin(), m_downloadingPaths.end(), localPath) != m_downloadingPaths.end();
}

// Afterwards isDownloading() is false for this path. The callbacks pass the path from their own
// copy of the task, as the task that held the original may be destroyed here.
void CFDownloadManager::forget(const std::string& storagePath) {
    m_downloadingPaths.erase(std::remove(m_downloadingPaths.begin(), m_downloadingPaths.end(), storagePath),
                             m_downloadingPaths.end());
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(),
                                 [&](const auto& task) { return task->storagePath == storagePath; }),
                  m_tasks.end());
}

void CFDownloadManager::onProgressChange(const engine::DownloadTask& task, int64_t bytesReceived,
                                         int64_t totalBytesReceived, int64_t totalBytesExpected) {
    // A server that does not say how much is coming gives no percentage rather than a division by 0.
    // Whole numbers: in single precision a finished file of many sizes would come out at 99%. A
    // server that sends more than it announced stays at 100, and counts past 2 GiB are held at the
    // largest int rather than turning negative.
    int percent = 0;
    if (totalBytesExpected > 0 && totalBytesReceived >= totalBytesExpected) {
        percent = 100;
    } else if (totalBytesExpected > 0 && totalBytesReceived > 0) {
        // 50 of 200 bytes give 5000 / 200 = 25. Above INT64_MAX / 100 the product would overflow,
        // so the expected size is divided first; it is larger than the received count here, so
        // that divisor cannot be 0.
        const int64_t share = totalBytesReceived > INT64_MAX / 100 ? totalBytesReceived / (totalBytesExpected / 100)
                                                                   : totalBytesReceived * 100 / totalBytesExpected;
        percent = static_cast<int>(std::min<int64_t>(share, 100));
    }
    const auto clamp = [](int64_t count) {
        // -1 passes through as the mark of an unknown size; 3 GiB (3221225472) becomes 2147483647.
        return static_cast<int>(std::clamp<int64_t>(count, -1, std::numeric_limits<int>::max()));
    };
    m_listeners.tell([&](ICFDownloadInterfaceListener& told) { ICFDownloadInterfaceListener* listener = &told;
        listener->OnDownloadProgressChange(percent, clamp(bytesReceived), clamp(totalBytesExpected), clamp(totalBytesReceived));
        listener->OnTransferProgress(task.identifier, task.storagePath, totalBytesReceived, totalBytesExpected);
    });
}

void CFDownloadManager::onFileDownloaded(const engine::DownloadTask& task) {
    const engine::DownloadTask done = task;  // the kept task may go with forget()
    // Dropped before the listeners are told, so that one of them can ask for the same file again
    // from its callback.
    forget(done.storagePath);
    m_listeners.tell([&](ICFDownloadInterfaceListener& told) { ICFDownloadInterfaceListener* listener = &told; listener->OnDownloadFinish(done.identifier, done.storagePath); });
}

void CFDownloadManager::onFileDownloadError(const engine::DownloadTask& task, int errorCode, int errorCodeInternal,
                                            const std::string& errorText) {
    const engine::DownloadTask failed = task;
    forget(failed.storagePath);
    // Every failure removes its own partial file.
    auto& files = engine::FileUtils::getInstance();
    // Must come before the listeners are told: a retry started in OnDownloadError would use the
    // same ".tmp" path.
    if (files.isFileExist(failed.storagePath + ".tmp")) files.removeFile(failed.storagePath + ".tmp");
    m_listeners.tell([&](ICFDownloadInterfaceListener& told) { ICFDownloadInterfaceListener* listener = &told;
        listener->OnDownloadError(failed.identifier, errorCode, errorCodeInternal, errorText);
    });
}
