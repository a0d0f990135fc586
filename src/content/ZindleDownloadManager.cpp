#include "content/ZindleDownloadManager.h"

#include "content/CFDownloadManager.h"
#include "content/ListenerFanOut.h"
#include "scapes/PackInstaller.h"
#include "storage/SettingsStore.h"

#include <engine/base/FileUtils.h>
#include <engine/network/Downloader.h>

#include <algorithm>

const char* const ZindleDownloadManager::ms_itemListFolder = "itemList/V1/";
const char* const ZindleDownloadManager::ms_itemListFile = "ItemList.json";
const char* const ZindleDownloadManager::ms_levelsFolder = "Zidederirurs";
const char* const ZindleDownloadManager::ms_thumbnailsFolder = "Zidederirurs/thumbnails";
const char* const ZindleDownloadManager::ms_appFolder = "TheZindle";
const char* const ZindleDownloadManager::ms_timeoutMessage = "Sorry your connection timed out please try again later";

namespace {

ZindleDownloadManager* g_instance = nullptr;

std::string& cdnBaseUrl() {
    static std::string url;
    return url;
}

// Download identifiers.
constexpr int kItemList = 0;
constexpr int kLevel = 3;
const char* const kItemListId = "0";
const char* const kThumbnailId = "1";
const char* const kLevelId = "3";

}  // namespace

void ZindleDownloadManager::setCdnBaseUrl(const std::string& baseUrl) { cdnBaseUrl() = baseUrl; }

ZindleDownloadManager* ZindleDownloadManager::GetInstance() {
    if (!g_instance) {
        g_instance = new ZindleDownloadManager();
        // Asked for after construction, so that a catalogue parsed on the way finds the instance.
        g_instance->downloadItemList();
    }
    return g_instance;
}

void ZindleDownloadManager::ReleaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

ZindleDownloadManager::ZindleDownloadManager() {
    auto* downloads = CFDownloadManager::GetInstance();
    downloads->AddEventListener(this);
    downloads->setCloudFrontUrl(cdnBaseUrl());
    downloads->setAppName(ms_appFolder);
    auto& files = engine::FileUtils::getInstance();
    const std::string writable = files.getWritablePath();
    files.createDirectory(writable + ms_levelsFolder);
    files.createDirectory(writable + ms_thumbnailsFolder);
}

ZindleDownloadManager::~ZindleDownloadManager() { CFDownloadManager::GetInstance()->RemoveEventListener(this); }

void ZindleDownloadManager::downloadItemList() {
    CFDownloadManager::GetInstance()->downloadFile(std::string(ms_itemListFolder) + ms_itemListFile, ms_itemListFile,
                                                   kItemListId);
}

void ZindleDownloadManager::parseDownloadedItemList() {
    auto& files = engine::FileUtils::getInstance();
    const std::string downloaded = files.getWritablePath() + ms_itemListFile;
    const std::string text = files.isFileExist(downloaded) ? files.getStringFromFile(downloaded)
                                                           : files.getStringFromFile("ItemListLocal.json");
    LevelManager::getInstance()->parseItemList(text);
}

void ZindleDownloadManager::checkForThumnailUpdate(int updateTime, const std::vector<std::string>& thumbnailNames) {
    if (!SettingsStore::isThumbnailUpdateRequired(updateTime)) return;
    if (checkAllThumbnailsDownloaded(thumbnailNames)) return;
    getThumbnails(thumbnailNames);
}

bool ZindleDownloadManager::checkAllThumbnailsDownloaded(const std::vector<std::string>& thumbnailNames) const {
    auto& files = engine::FileUtils::getInstance();
    const std::string folder = files.getWritablePath() + ms_thumbnailsFolder + "/";
    return std::all_of(thumbnailNames.begin(), thumbnailNames.end(),
                       [&](const std::string& name) { return files.isFileExist(folder + name); });
}

void ZindleDownloadManager::getThumbnails(const std::vector<std::string>& thumbnailNames) {
    for (const auto& name : thumbnailNames) {
        if (!LevelManager::isSafeName(name)) continue;
        CFDownloadManager::GetInstance()->downloadFile(name, std::string(ms_thumbnailsFolder) + "/" + name,
                                                       kThumbnailId);
    }
}

void ZindleDownloadManager::DownloadZidederirur(const LevelManager::Level& level) {
    if (!LevelManager::isSafeName(level.itemUniqueId)) return;
    cleanupTempFiles();
    m_currentLevelId = level.itemUniqueId;
    CFDownloadManager::GetInstance()->downloadFile("zips/v1/" + m_currentLevelId + ".zip",
                                                   std::string(ms_levelsFolder) + "/" + m_currentLevelId + ".zip",
                                                   kLevelId);
}

void ZindleDownloadManager::onLevelDownloaded() {
    tellStillRegistered(m_listeners, [](ZindleDownloadInterfaceListener* listener) { listener->OnUncompressStart(); });
}

void ZindleDownloadManager::unCompressDownloadedLevel() {
    const std::string id = m_currentLevelId;
    if (id.empty()) return;
    const std::string zip = std::string(ms_levelsFolder) + "/" + id + ".zip";
    if (PackInstaller::uncompressFile(zip)) {
        LevelManager::getInstance()->setLevelDownload(id, true);
        tellStillRegistered(m_listeners, [&](ZindleDownloadInterfaceListener* listener) { listener->OnDownloadFinish(zip); });
        m_currentLevelId.clear();
    } else {
        tellStillRegistered(m_listeners, [&](ZindleDownloadInterfaceListener* listener) { listener->OnUncompressFailed(id); });
    }
}

void ZindleDownloadManager::cancelDownloadingLevel() {
    CFDownloadManager::GetInstance()->cancelDownload();
    m_currentLevelId.clear();
    cleanupTempFiles();
}

void ZindleDownloadManager::cleanupTempFiles() {
    auto& files = engine::FileUtils::getInstance();
    const std::string writable = files.getWritablePath();
    for (const auto& id : LevelManager::getInstance()->getAllLevelIDs()) {
        if (id == m_currentLevelId || !LevelManager::isSafeName(id)) continue;
        const std::string partial = writable + ms_levelsFolder + "/" + id + ".zip.tmp";
        if (files.isFileExist(partial)) files.removeFile(partial);
    }
    // The download scratch folder lives inside the writable directory, never beside it.
    const std::string scratch = writable + "tmp/";
    if (files.isDirectoryExist(scratch)) {
        files.removeDirectory(scratch);
        files.createDirectory(scratch);
    }
}

void ZindleDownloadManager::AddEventListener(ZindleDownloadInterfaceListener* listener) {
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
}

void ZindleDownloadManager::RemoveEventListener(ZindleDownloadInterfaceListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void ZindleDownloadManager::OnDownloadFinish(const std::string& identifier, const std::string& /*storagePath*/) {
    const int kind = std::atoi(identifier.c_str());
    if (kind == kItemList) {
        parseDownloadedItemList();
    } else if (kind == kLevel) {
        onLevelDownloaded();
    }
}

void ZindleDownloadManager::OnDownloadProgressChange(int percent, int bytesReceived, int totalBytesExpected,
                                                     int totalBytesReceived) {
    tellStillRegistered(m_listeners, [&](ZindleDownloadInterfaceListener* listener) {
        listener->OnDownloadProgressChange(percent, bytesReceived, totalBytesExpected, totalBytesReceived);
    });
}

void ZindleDownloadManager::OnDownloadError(const std::string& identifier, int errorCode, int /*errorCodeInternal*/,
                                            const std::string& /*errorText*/) {
    // Only a failed pack ends the pack download; a failed catalogue or thumbnail leaves it running.
    if (std::atoi(identifier.c_str()) == kLevel) {
        m_currentLevelId.clear();
        cleanupTempFiles();
    }
    const std::string message = errorCode == engine::Downloader::kErrorTransfer ? ms_timeoutMessage : "";
    tellStillRegistered(m_listeners, [&](ZindleDownloadInterfaceListener* listener) { listener->OnDownloadError(message); });
}
