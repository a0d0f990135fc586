// PackInstaller::uncompressFile: unpacks a downloaded Zidederirur pack into the writable directory.
//
// A pack comes from the network, so every entry name is checked before it becomes a path: it must
// stay inside the pack's own folder ("Zidederirurs/<pack>/"), may not be a link, and directories on
// the way are never links either, so nothing can be written outside that folder.
#include "scapes/PackInstaller.h"

#include <engine/base/FileUtils.h>

#include <cerrno>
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
// No pack of ours comes near this; it stops an archive that inflates to fill the disk.
constexpr uint64_t kMaxTotalBytes = 4ull << 30;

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

// Copies the current entry into a new file at `target`; false on any read, CRC or write failure.
bool extractCurrentEntry(unzFile archive, const std::string& target, uint64_t* totalBytes) {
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
        *totalBytes += static_cast<uint64_t>(read);
        if (*totalBytes > kMaxTotalBytes || !writeAll(fd, buffer, static_cast<size_t>(read))) {
            ok = false;
            break;
        }
    }
    // The CRC is checked when the entry is closed; a mismatch is a corrupt pack, not a success.
    if (unzCloseCurrentFile(archive) != UNZ_OK) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

bool PackInstaller::uncompressFile(const std::string& zipPath) {
    auto& files = engine::FileUtils::getInstance();
    const std::string writable = files.getWritablePath();
    const std::string archivePath = writable + zipPath;
    const std::string packName = packNameOf(zipPath);
    const std::string root = writable + "Zidederirurs/";
    if (packName.empty() || !ensureRealDirectory(root)) return false;

    Archive archive;
    archive.handle = unzOpen64(archivePath.c_str());
    if (!archive.handle) return false;
    if (unzGoToFirstFile(archive.handle) != UNZ_OK) return false;

    uint64_t totalBytes = 0;
    size_t filesWritten = 0;
    std::vector<std::string> segments;
    for (;;) {
        unz_file_info64 info{};
        char name[kMaxNameBytes + 1];
        if (unzGetCurrentFileInfo64(archive.handle, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return false;
        }
        // A name that does not fit, or that holds a NUL, would land under another name.
        if (info.size_filename == 0 || info.size_filename > kMaxNameBytes || std::strlen(name) != info.size_filename) {
            return false;
        }
        const std::string_view entryName(name, info.size_filename);
        const bool isDirectory = entryName.back() == '/';
        if (!splitSafeName(entryName, packName, &segments) || isLinkEntry(info)) return false;

        // Every directory on the way, left to right; the last segment too when the entry is one.
        std::string path = root;
        const size_t directories = isDirectory ? segments.size() : segments.size() - 1;
        for (size_t i = 0; i < directories; ++i) {
            path += segments[i];
            if (!ensureRealDirectory(path)) return false;
            path += '/';
        }
        if (!isDirectory) {
            if (!extractCurrentEntry(archive.handle, root + std::string(entryName), &totalBytes)) return false;
            ++filesWritten;
        }

        const int next = unzGoToNextFile(archive.handle);
        if (next == UNZ_END_OF_LIST_OF_FILE) break;
        if (next != UNZ_OK) return false;
    }
    unzClose(archive.handle);
    archive.handle = nullptr;
    // An archive that installs no file is not a pack.
    if (filesWritten == 0) return false;
    files.removeFile(archivePath);
    return true;
}
