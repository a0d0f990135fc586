// Builds small zip archives for tests, hostile ones included (links, odd names).
#pragma once

#include <minizip/zip.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace testzip {

struct Entry {
    std::string name;
    std::string data;
    bool link = false;  // stored as a Unix symbolic link whose target is `data`
};

// Writes `entries` in order to `path`; false when the archive could not be made.
inline bool write(const std::string& path, const std::vector<Entry>& entries, int level = 6) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        const mode_t mode = entry.link ? (S_IFLNK | 0777) : (!entry.name.empty() && entry.name.back() == '/' ? (S_IFDIR | 0755) : (S_IFREG | 0644));
        info.external_fa = static_cast<uLong>(mode) << 16;
        const uLong madeByUnix = 3u << 8 | 20;
        if (zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, level,
                                    0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeByUnix, 0,
                                    1) != ZIP_OK) {
            zipClose(zip, nullptr);
            return false;
        }
        if (!entry.data.empty() &&
            zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) != ZIP_OK) {
            zipClose(zip, nullptr);
            return false;
        }
        zipCloseFileInZip(zip);
    }
    return zipClose(zip, nullptr) == ZIP_OK;
}

}  // namespace testzip
