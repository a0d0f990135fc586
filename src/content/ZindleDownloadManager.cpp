/*
 * Fetches the catalogue, its thumbnails and one pack archive at a time through CFDownloadManager,
 * then turns a finished archive into an installed pack. Each request carries a numeric identifier,
 * which the callbacks read back to tell the three kinds apart. A pack goes from
 * DownloadZidederirur to OnDownloadFinish, which compares it with the catalogue and tells the
 * listeners; once one of them calls unCompressDownloadedLevel, a worker thread installs it and
 * posts finishUnpack to the main thread. m_currentLevelId marks the pack under way and decides
 * what cleanupTempFiles spares, so the steps that end a pack clear it before cleaning up or
 * telling listeners.
 */
#include "content/ZindleDownloadManager.h"

#include "content/CFDownloadManager.h"
#include "localisation/LanguageManager.h"
#include "scapes/PackInstaller.h"
#include "storage/SettingsStore.h"

#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/network/Downloader.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

const char* const ZindleDownloadManager::ms_itemListFolder = "itemList/V1/";
// Appended to ms_itemListFolder for the request, and used alone as the name the file is stored
// under in the writable path.
const char* const ZindleDownloadManager::ms_itemListFile = "ItemList.json";
const char* const ZindleDownloadManager::ms_levelsFolder = "Zidederirurs";
// Lies inside ms_levelsFolder, so cleanupTempFiles meets it while walking that folder; its name
// matches neither the archive endings nor the work folder prefix, so it stays.
const char* const ZindleDownloadManager::ms_thumbnailsFolder = "Zidederirurs/thumbnails";
const char* const ZindleDownloadManager::ms_appFolder = "TheZindle";

namespace {

ZindleDownloadManager* g_instance = nullptr;

// A function-local static is built on first use, so the order in which other static objects are
// built cannot matter.
std::string& cdnBaseUrl() {
    static std::string url;
    return url;
}

// Download identifiers.
constexpr int kItemList = 0;
constexpr int kLevel = 3;
// The text forms of the identifiers handed to downloadFile; the callbacks turn them back with
// atoi, so they must agree with the numbers above. atoi gives 0 for text that is not a number, and
// 0 is the catalogue.
const char* const kItemListId = "0";
const char* const kThumbnailId = "1";
const char* const kLevelId = "3";

}  // namespace

// The constructor reads this once and passes it on, so a later change has no effect on a manager
// that already exists.
void ZindleDownloadManager::setCdnBaseUrl(const std::string& baseUrl) { cdnBaseUrl() = baseUrl; }

ZindleDownloadManager* ZindleDownloadManager::GetInstance() {
    if (!g_instance) {
        g_instance = new ZindleDownloadManager();
        // The catalogue in hand first (its thumbnails), then the newest one; asked for after
        // construction, so that a catalogue parsed on the way finds the instance.
        auto* levels = LevelManager::getInstance();
        // g_instance is already set here, so a nested GetInstance returns this object instead of
        // building a second one.
        g_instance->checkForThumnailUpdate(levels->m_updateTime, levels->thumbnailNames());
        g_instance->downloadItemList();
    }
    return g_instance;
}

// Deleting a null pointer does nothing, so a second call is harmless. With g_instance null again,
// the next GetInstance builds a new manager and repeats the start-up requests.
void ZindleDownloadManager::ReleaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

ZindleDownloadManager::ZindleDownloadManager() {
    auto* downloads = CFDownloadManager::GetInstance();
    m_fileDownloads = downloads->subscribe(this);
    downloads->setCloudFrontUrl(cdnBaseUrl());
    downloads->setAppName(ms_appFolder);
    auto& files = engine::FileUtils::getInstance();
    const std::string writable = files.getWritablePath();
    // The parent folder comes first, since the thumbnails folder lies inside it.
    files.createDirectory(writable + ms_levelsFolder);
    files.createDirectory(writable + ms_thumbnailsFolder);
    // Nothing downloads or unpacks yet: whatever partial archive or work folder is here was left
    // by a program that quit or died on the way.
    cleanupTempFiles();
}

ZindleDownloadManager::~ZindleDownloadManager() {
    *m_alive = false;
    // A std::thread destroyed while still joinable ends the program, so the worker is joined
    // before the members go. Results it has already posted find m_alive false and return without
    // touching this object.
    stopUnpacking();
}

void ZindleDownloadManager::stopUnpacking() {
    // The flag is set before the join: the worker sees it through the pointer given to
    // installPack, and the join then waits for it to end.
    m_cancelUnpack->store(true);
    if (m_unpacker.joinable()) m_unpacker.join();
}

// The codes come from the engine's downloader, except kErrorDamaged, which OnDownloadFinish passes
// when the archive is not the one described. A code not listed here gets the general message.
const char* ZindleDownloadManager::failureKey(int errorCode) {
    switch (errorCode) {
        case engine::Downloader::kErrorRefused: return "APP_DOWNLOAD_REFUSED";
        case engine::Downloader::kErrorTransfer: return "APP_DOWNLOAD_BROKE_OFF";
        case engine::Downloader::kErrorNoConnection: return "APP_DOWNLOAD_NO_CONNECTION";
        case engine::Downloader::kErrorTimedOut: return "APP_DOWNLOAD_TIMED_OUT";
        case engine::Downloader::kErrorTooLarge: return "APP_DOWNLOAD_TOO_LARGE";
        case engine::Downloader::kErrorRedirect: return "APP_DOWNLOAD_REDIRECTED";
        case engine::Downloader::kErrorFile: return "APP_DOWNLOAD_NOT_SAVED";
        case kErrorDamaged: return "APP_DOWNLOAD_DAMAGED";
        default: return "APP_DOWNLOAD_FAILED";
    }
}

bool ZindleDownloadManager::matchesCatalogue(const LevelManager::Level& level, const std::string& path) {
    std::error_code error;
    const auto length = std::filesystem::file_size(path, error);
    if (error) return false;
    // The length costs no reading, so a wrong one is refused before the file is hashed. A
    // catalogue length of 0 means unknown and skips this test.
    if (level.bytes > 0 && length != static_cast<uintmax_t>(level.bytes)) return false;
    if (level.sha256.empty()) return true;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // From here each step runs only while ok holds, and failures fall through to the one place
    // that frees the context and closes the file. The context may be null there, which
    // EVP_MD_CTX_free accepts.
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    unsigned char buffer[1 << 16];
    for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        ok = EVP_DigestUpdate(context, buffer, n) == 1;
    }
    // fread returns 0 both at the end of the file and on a read error; without this test a partly
    // read file would be hashed as if it were whole.
    ok = ok && !std::ferror(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &digestLength) == 1;
    EVP_MD_CTX_free(context);
    std::fclose(file);
    if (!ok) return false;
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    // The high four bits come first: a byte of 175 (0xAF) gives 10 and 15, written "af". The
    // letters are lower case because the catalogue's digest is, and the comparison below is exact.
    for (unsigned int i = 0; i < digestLength; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex == level.sha256;
}

int64_t ZindleDownloadManager::maxArchiveBytes(const LevelManager::Level& level) {
    constexpr int64_t kUnknownSizeBound = 512ll << 20;
    constexpr double kBytesPerMegabyte = 1048576.0;
    const double bytes = static_cast<double>(level.size) * kBytesPerMegabyte;
    // Written as a negated comparison so that a NaN size also takes the fixed bound, along with
    // zero, negative and oversized values. This keeps the conversion to int64_t below within
    // range.
    if (!(bytes > 0.0) || bytes > static_cast<double>(kUnknownSizeBound)) return kUnknownSizeBound;
    // A quarter more and a mebibyte: a pack rebuilt since the catalogue was written still fits.
    return static_cast<int64_t>(bytes * 1.25) + (1ll << 20);
}

// Every failed transfer goes through OnDownloadFailed; its default in the listener class forwards
// only pack failures to OnDownloadError.
void ZindleDownloadManager::tellFailure(ZindleDownloadInterfaceListener::DownloadKind kind, const std::string& id,
                                        const std::string& message) {
    m_listeners.tell([&](ZindleDownloadInterfaceListener& told) { ZindleDownloadInterfaceListener* listener = &told;
        listener->OnDownloadFailed(kind, id, message);
    });
}

void ZindleDownloadManager::downloadItemList() {
    CFDownloadManager::GetInstance()->downloadFile(std::string(ms_itemListFolder) + ms_itemListFile, ms_itemListFile,
                                                   kItemListId);
}

void ZindleDownloadManager::parseDownloadedItemList() {
    auto& files = engine::FileUtils::getInstance();
    const std::string downloaded = files.getWritablePath() + ms_itemListFile;
    // The stored download is preferred; the list named "ItemListLocal.json" serves when there is
    // none.
    const std::string text = files.isFileExist(downloaded) ? files.getStringFromFile(downloaded)
                                                           : files.getStringFromFile("ItemListLocal.json");
    auto* levels = LevelManager::getInstance();
    // When the text is not a catalogue the old list stays, so there are no new thumbnails to look
    // for.
    if (levels->parseItemList(text)) checkForThumnailUpdate(levels->m_updateTime, levels->thumbnailNames());
}

void ZindleDownloadManager::checkForThumnailUpdate(int updateTime, const std::vector<std::string>& thumbnailNames) {
    if (!SettingsStore::isThumbnailUpdateRequired(updateTime)) return;
    // One file not on disk is enough to request the whole list. An empty list counts as complete,
    // because all_of is true for an empty range.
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
        // The name becomes part of a path on disk, so a name that is not plain is skipped and the
        // rest of the list goes on.
        if (!LevelManager::isSafeName(name)) continue;
        CFDownloadManager::GetInstance()->downloadFile(name, std::string(ms_thumbnailsFolder) + "/" + name,
                                                       kThumbnailId);
    }
}

bool ZindleDownloadManager::DownloadZidederirur(const LevelManager::Level& level) {
    if (!LevelManager::isSafePackId(level.itemUniqueId)) return false;
    // With a pack under way, the answer is true only for that same pack before its unpacking
    // starts; no second transfer is begun. Another id, or the same one while it unpacks, gives
    // false.
    if (!m_currentLevelId.empty()) return m_currentLevelId == level.itemUniqueId && !m_unpacking;
    // m_currentLevelId is still empty here, so this also removes an old archive of the very pack
    // now wanted, and the download starts afresh.
    cleanupTempFiles();
    m_currentLevelId = level.itemUniqueId;
    CFDownloadManager::GetInstance()->downloadFile("zips/v1/" + m_currentLevelId + ".zip",
                                                   std::string(ms_levelsFolder) + "/" + m_currentLevelId + ".zip",
                                                   kLevelId, maxArchiveBytes(level));
    return true;
}

void ZindleDownloadManager::onLevelDownloaded() {
    m_listeners.tell([](ZindleDownloadInterfaceListener& told) { ZindleDownloadInterfaceListener* listener = &told; listener->OnUncompressStart(); });
}

void ZindleDownloadManager::unCompressDownloadedLevel() {
    // A copy, because finishUnpack clears m_currentLevelId and still needs the id afterwards.
    const std::string id = m_currentLevelId;
    if (id.empty() || m_unpacking) return;
    auto& files = engine::FileUtils::getInstance();
    const std::string packs = files.getWritablePath() + ms_levelsFolder + "/";
    const std::string archive = packs + id + ".zip";
    if (!files.isFileExist(archive)) {
        // Goes through the ordinary failure path, so the id is cleared and the listeners get their
        // outcome although no thread was started.
        finishUnpack(id, false);
        return;
    }
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined first.
    if (m_unpacker.joinable()) m_unpacker.join();
    m_unpacking = true;
    // A new flag for each run: a cancelled run leaves its own flag set, which would stop the next
    // one at once. The worker shares ownership of the flag, so it outlives a replacement here.
    m_cancelUnpack = std::make_shared<std::atomic<bool>>(false);
    // Everything the worker needs is copied in; it reaches back only through the main-thread queue.
    m_unpacker = std::thread([id, archive, packs, cancel = m_cancelUnpack, alive = m_alive, self = this] {
        auto& queue = engine::MainThreadQueue::getInstance();
        const auto progress = [&](int percent) {
            queue.post([alive, self, id, percent] {
                // Runs on the main thread, perhaps after the manager was deleted; self may be used
                // only once alive has been found true.
                if (!*alive) return;
                self->m_listeners.tell([&](ZindleDownloadInterfaceListener& told) { ZindleDownloadInterfaceListener* listener = &told;
                    listener->OnUncompressProgress(id, percent);
                });
            });
        };
        const bool installed = installPack(archive, packs, id, PackInstallLimits(), progress, cancel.get());
        queue.post([alive, self, id, installed] {
            if (*alive) self->finishUnpack(id, installed);
        });
    });
}

void ZindleDownloadManager::finishUnpack(const std::string& id, bool installed) {
    // The worker's last act was to post this: it has ended, or is about to.
    if (m_unpacker.joinable()) m_unpacker.join();
    // Both this and the id are reset before the listeners are told, so one of them may ask for the
    // next pack from inside its callback.
    m_unpacking = false;
    if (m_currentLevelId == id) m_currentLevelId.clear();
    const std::string zip = std::string(ms_levelsFolder) + "/" + id + ".zip";
    if (installed) {
        // Marked before the listeners hear of it: the level selection copies the catalogue again
        // in its OnDownloadFinish and must find the flag set.
        LevelManager::getInstance()->setLevelDownload(id, true);
        m_listeners.tell([&](ZindleDownloadInterfaceListener& told) { ZindleDownloadInterfaceListener* listener = &told; listener->OnDownloadFinish(zip); });
        return;
    }
    // The same bytes would be refused again: the next try downloads afresh.
    auto& files = engine::FileUtils::getInstance();
    const std::string archive = files.getWritablePath() + zip;
    if (files.isFileExist(archive)) files.removeFile(archive);
    m_listeners.tell([&](ZindleDownloadInterfaceListener& told) { ZindleDownloadInterfaceListener* listener = &told; listener->OnUncompressFailed(id); });
}

void ZindleDownloadManager::cancelDownloadingLevel() {
    // An unpack under way cannot be taken back half done: it is stopped and reports its failure.
    if (m_unpacking) {
        // m_currentLevelId and m_unpacking stay as they are until finishUnpack runs, so a new pack
        // is refused until then.
        m_cancelUnpack->store(true);
        return;
    }
    CFDownloadManager::GetInstance()->cancelDownload();
    // Cleared before the cleanup, which would otherwise spare the archive of the pack just
    // cancelled.
    m_currentLevelId.clear();
    cleanupTempFiles();
}

void ZindleDownloadManager::cleanupTempFiles() {
    auto& files = engine::FileUtils::getInstance();
    const std::string writable = files.getWritablePath();
    // Any archive, whole or partial, of a pack not under way is an orphan, catalogue id or not;
    // so is an installer's work folder while nothing unpacks.
    namespace fs = std::filesystem;
    std::error_code error;
    // With an error code the iterator does not throw when it opens or advances; a folder that
    // cannot be read simply ends the loop.
    for (fs::directory_iterator it(writable + ms_levelsFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const auto endsWith = [&](const std::string& tail) {
            return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        // "mountain.zip.tmp" and "mountain.zip" both give "mountain", by cutting 8 or 4
        // characters. A bare ".zip" is no longer than the ending, so the id stays empty and the
        // entry is left alone.
        std::string id;
        if (endsWith(".zip.tmp")) id = name.substr(0, name.size() - 8);
        else if (endsWith(".zip")) id = name.substr(0, name.size() - 4);
        if (!id.empty() && id != m_currentLevelId && !it->is_directory()) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        } else if (!m_unpacking && name.rfind(".installing-", 0) == 0) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
    // The download scratch folder lives inside the writable directory, never beside it.
    const std::string scratch = writable + "tmp/";
    if (files.isDirectoryExist(scratch)) {
        files.removeDirectory(scratch);
        files.createDirectory(scratch);
    }
}



void ZindleDownloadManager::OnDownloadFinish(const std::string& identifier, const std::string& storagePath) {
    // The numeric identifier is the only thing that says what kind of file arrived; a finished
    // thumbnail matches neither branch and needs no further work.
    const int kind = std::atoi(identifier.c_str());
    if (kind == kItemList) {
        parseDownloadedItemList();
    } else if (kind == kLevel) {
        // A pack nobody waits for any more (cancelled, or not the current one) is not unpacked.
        const bool current = !m_currentLevelId.empty() &&
                             std::filesystem::path(storagePath).filename() == m_currentLevelId + ".zip";
        auto& files = engine::FileUtils::getInstance();
        if (!current) {
            if (files.isFileExist(storagePath)) files.removeFile(storagePath);
            return;
        }
        // Checked before anything of it is unpacked: bytes the catalogue does not describe are
        // not installed.
        const LevelManager::Level* level = nullptr;
        // The loop does not stop at a match, so with duplicate ids the last one counts.
        for (const LevelManager::Level* item : LevelManager::getInstance()->m_levels) {
            if (item->itemUniqueId == m_currentLevelId) level = item;
        }
        if (level && !matchesCatalogue(*level, storagePath)) {
            engine::log("downloads: %s.zip is not the archive the catalogue describes", m_currentLevelId.c_str());
            if (files.isFileExist(storagePath)) files.removeFile(storagePath);
            // Takes the same path as a failed transfer: the identifier names a pack, so the id is
            // cleared, leftovers are removed and the listeners are told.
            OnDownloadError(identifier, kErrorDamaged, 0, "damaged");
            return;
        }
        onLevelDownloaded();
    }
}

void ZindleDownloadManager::OnDownloadProgressChange(int percent, int bytesReceived, int totalBytesExpected,
                                                     int totalBytesReceived) {
    m_listeners.tell([&](ZindleDownloadInterfaceListener& told) { ZindleDownloadInterfaceListener* listener = &told;
        listener->OnDownloadProgressChange(percent, bytesReceived, totalBytesExpected, totalBytesReceived);
    });
}

void ZindleDownloadManager::OnDownloadError(const std::string& identifier, int errorCode, int errorCodeInternal,
                                            const std::string& errorText) {
    engine::log("downloads: transfer %s failed (%d, %d): %s", identifier.c_str(), errorCode, errorCodeInternal,
                errorText.c_str());
    const std::string message = LanguageManager::GetInstance()->getStringForKey(failureKey(errorCode));
    // Only a failed pack ends the pack download; a failed catalogue or thumbnail leaves it running,
    // and reaches the listeners as what it was.
    const int kind = std::atoi(identifier.c_str());
    if (kind == kLevel) {
        // Kept for the listeners, since the id must be cleared before cleanupTempFiles for this
        // pack's own leftovers to go.
        const std::string id = m_currentLevelId;
        m_currentLevelId.clear();
        cleanupTempFiles();
        tellFailure(ZindleDownloadInterfaceListener::DownloadKind::Pack, id, message);
    } else if (kind == kItemList) {
        tellFailure(ZindleDownloadInterfaceListener::DownloadKind::Catalogue, ms_itemListFile, message);
    } else {
        tellFailure(ZindleDownloadInterfaceListener::DownloadKind::Thumbnail, "", message);
    }
}

void ZindleDownloadManager::OnTransferProgress(const std::string& identifier, const std::string& /*storagePath*/,
                                               int64_t received, int64_t expected) {
    if (std::atoi(identifier.c_str()) != kLevel || m_currentLevelId.empty()) return;
    // The listeners get a reference to this copy; a listener that cancels the download clears
    // m_currentLevelId, and the others must still receive the right id.
    const std::string id = m_currentLevelId;
    m_listeners.tell([&](ZindleDownloadInterfaceListener& told) { ZindleDownloadInterfaceListener* listener = &told;
        listener->OnPackProgress(id, received, expected);
    });
}
