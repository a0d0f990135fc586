// PackInstaller::uncompressFile and installPack: unpack a downloaded Zidederirur pack.
//
// A pack comes from the network, so every entry name is checked before it becomes a path: it must
// stay inside the pack's own folder ("Zidederirurs/<pack>/"), may not be a link, and directories on
// the way are never links either, so nothing can be written outside that folder. The whole
// archive is checked before the first byte is written, and counted again while it unpacks, as the
// sizes an archive declares may lie.
#include "scapes/PackInstaller.h"

#include <engine/base/FileUtils.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <filesystem>
#include <system_error>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <vector>

namespace {

constexpr size_t kMaxNameBytes = 512;
constexpr size_t kChunkBytes = 8192;
constexpr size_t kMaxDepth = 64;

// Closes the archive on every way out.
struct Archive {
    unzFile handle = nullptr;
    ~Archive() {
        if (handle) unzClose(handle);
    }
};

std::string packNameOf(const std::string& zipPath) {
    std::string name = zipPath.substr(zipPath.find_last_of('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) name.resize(name.size() - 4);
    return name;
}

// The entry's path segments when the name is safe to place under "Zidederirurs/": relative, no
// empty, "." or ".." segment, no backslash, and its first segment the pack's own folder.
bool splitSafeName(std::string_view name, const std::string& packName, std::vector<std::string>* segments) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
    segments->clear();
    size_t start = 0;
    while (start < name.size()) {
        const size_t slash = name.find('/', start);
        const size_t end = slash == std::string_view::npos ? name.size() : slash;
        const std::string_view segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        segments->emplace_back(segment);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return !segments->empty() && segments->size() <= kMaxDepth && segments->front() == packName;
}

// Creates `path` as a directory, or accepts one that is there; a link or a file in its place fails.
bool ensureRealDirectory(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    if (errno != ENOENT) return false;
    if (mkdir(path.c_str(), 0755) == 0) return true;
    return errno == EEXIST && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isLinkEntry(const unz_file_info64& info) {
    const unsigned madeBy = static_cast<unsigned>(info.version >> 8);
    constexpr unsigned kUnix = 3;
    return madeBy == kUnix && S_ISLNK(static_cast<mode_t>(info.external_fa >> 16));
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

struct Budget {
    uint64_t limit = 0;
    uint64_t declared = 0;  // what the entries say they hold, for the progress
    uint64_t written = 0;
    const std::function<void(int)>* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    int lastPercent = -1;

    // False once the limit is passed or the install was cancelled.
    bool add(uint64_t bytes) {
        written += bytes;
        if (written > limit) return false;
        if (cancel && cancel->load(std::memory_order_relaxed)) return false;
        report();
        return true;
    }
    void report() {
        if (!progress || !*progress) return;
        const int percent = declared == 0 ? 100 : static_cast<int>(std::min<uint64_t>(100, written * 100 / declared));
        if (percent != lastPercent) {
            lastPercent = percent;
            (*progress)(percent);
        }
    }
};

// Copies the current entry into a new file at `target`; false on any read, CRC or write failure,
// or once the budget is spent.
bool extractCurrentEntry(unzFile archive, const std::string& target, Budget* budget) {
    if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        unzCloseCurrentFile(archive);
        return false;
    }
    char buffer[kChunkBytes];
    bool ok = true;
    for (;;) {
        const int read = unzReadCurrentFile(archive, buffer, sizeof buffer);
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0) break;
        if (!budget->add(static_cast<uint64_t>(read)) || !writeAll(fd, buffer, static_cast<size_t>(read))) {
            ok = false;
            break;
        }
    }
    // The CRC is checked when the entry is closed; a mismatch is a corrupt pack, not a success.
    if (unzCloseCurrentFile(archive) != UNZ_OK) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok;
}

// The entry under the cursor, checked: its name's segments and whether it is a directory.
bool readEntry(unzFile archive, const std::string& packName, unz_file_info64* info, std::vector<std::string>* segments,
               bool* isDirectory) {
    char name[kMaxNameBytes + 1];
    if (unzGetCurrentFileInfo64(archive, info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // A name that does not fit, or that holds a NUL, would land under another name.
    if (info->size_filename == 0 || info->size_filename > kMaxNameBytes || std::strlen(name) != info->size_filename) {
        return false;
    }
    const std::string_view entryName(name, info->size_filename);
    *isDirectory = entryName.back() == '/';
    if (!splitSafeName(entryName, packName, segments) || isLinkEntry(*info)) return false;
    // A file must lie inside the pack's folder: a file named like the pack would take the folder's place.
    return *isDirectory || segments->size() >= 2;
}

std::string joined(const std::vector<std::string>& segments) {
    std::string path;
    for (const auto& segment : segments) {
        if (!path.empty()) path += '/';
        path += segment;
    }
    return path;
}

// Walks the archive's directory without unpacking: every name checked, the entries counted and
// their declared sizes added up; the level file must be among them.
bool checkArchive(unzFile archive, const std::string& packName, const PackInstallLimits& limits, uint64_t limit,
                  uint64_t* declared) {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) return false;
    if (global.number_entry == 0 || global.number_entry > limits.maxEntries) return false;
    if (unzGoToFirstFile(archive) != UNZ_OK) return false;
    const std::string levelFile = packName + "/" + packName + "Triggers.json";
    bool hasLevelFile = false;
    size_t entries = 0;
    *declared = 0;
    std::vector<std::string> segments;
    for (;;) {
        // The count in the header may lie too.
        if (++entries > limits.maxEntries) return false;
        unz_file_info64 info{};
        bool isDirectory = false;
        if (!readEntry(archive, packName, &info, &segments, &isDirectory)) return false;
        if (!isDirectory) {
            *declared += info.uncompressed_size;
            if (info.uncompressed_size > limit || *declared > limit) return false;
            if (joined(segments) == levelFile) hasLevelFile = true;
        }
        const int next = unzGoToNextFile(archive);
        if (next == UNZ_END_OF_LIST_OF_FILE) break;
        if (next != UNZ_OK) return false;
    }
    return hasLevelFile;
}

// Unpacks every entry below `staging` (which stands for the packs folder).
bool unpackInto(unzFile archive, const std::string& staging, const std::string& packName, Budget* budget) {
    if (unzGoToFirstFile(archive) != UNZ_OK) return false;
    std::vector<std::string> segments;
    for (;;) {
        unz_file_info64 info{};
        bool isDirectory = false;
        if (!readEntry(archive, packName, &info, &segments, &isDirectory)) return false;
        // Every directory on the way, left to right; the last segment too when the entry is one.
        std::string path = staging;
        const size_t directories = isDirectory ? segments.size() : segments.size() - 1;
        for (size_t i = 0; i < directories; ++i) {
            path += segments[i];
            if (!ensureRealDirectory(path)) return false;
            path += '/';
        }
        if (!isDirectory && !extractCurrentEntry(archive, staging + joined(segments), budget)) return false;
        const int next = unzGoToNextFile(archive);
        if (next == UNZ_END_OF_LIST_OF_FILE) return true;
        if (next != UNZ_OK) return false;
    }
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string packStagingFolderName(const std::string& packName) { return ".installing-" + packName; }

bool installPack(const std::string& archivePath, const std::string& packsFolder, const std::string& packName,
                 const PackInstallLimits& limits, const std::function<void(int percent)>& progress,
                 const std::atomic<bool>* cancel) {
    namespace fs = std::filesystem;
    if (packName.empty() || packName.front() == '.' || packName.find('/') != std::string::npos) return false;
    if (!ensureRealDirectory(packsFolder)) return false;
    struct stat archiveInfo {};
    if (stat(archivePath.c_str(), &archiveInfo) != 0 || !S_ISREG(archiveInfo.st_mode)) return false;
    const uint64_t archiveBytes = static_cast<uint64_t>(archiveInfo.st_size);
    const uint64_t byRatio = archiveBytes > UINT64_MAX / std::max<uint64_t>(limits.maxRatio, 1)
                                 ? UINT64_MAX
                                 : archiveBytes * std::max<uint64_t>(limits.maxRatio, 1);

    Archive archive;
    archive.handle = unzOpen64(archivePath.c_str());
    if (!archive.handle) return false;
    Budget budget;
    budget.limit = std::min(limits.maxTotalBytes, byRatio);
    budget.progress = &progress;
    budget.cancel = cancel;
    if (!checkArchive(archive.handle, packName, limits, budget.limit, &budget.declared)) return false;

    const std::string staging = packsFolder + packStagingFolderName(packName) + "/";
    std::error_code error;
    fs::remove_all(staging, error);
    if (!ensureRealDirectory(staging)) return false;
    budget.report();
    const bool unpacked = unpackInto(archive.handle, staging, packName, &budget) &&
                          isRegularFile(staging + packName + "/" + packName + "Triggers.json");
    unzClose(archive.handle);
    archive.handle = nullptr;

    bool installed = false;
    if (unpacked) {
        // The whole new pack takes the old one's place; whatever was there (a folder, or a file of
        // a broken install) goes, links removed as links.
        const std::string target = packsFolder + packName;
        fs::remove_all(target, error);
        installed = !error && std::rename((staging + packName).c_str(), target.c_str()) == 0;
    }
    fs::remove_all(staging, error);
    if (!installed) return false;
    ::unlink(archivePath.c_str());
    return true;
}

bool PackInstaller::uncompressFile(const std::string& zipPath) {
    const std::string writable = engine::FileUtils::getInstance().getWritablePath();
    return installPack(writable + zipPath, writable + "Zidederirurs/", packNameOf(zipPath), PackInstallLimits());
}
