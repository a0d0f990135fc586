// Unpacking a downloaded Zidederirur pack, with the bounds a hostile archive meets.
//
//   PackInstallLimits limits;
//   limits.maxTotalBytes = 64u << 20;
//   bool ok = installPack(writable + "Zidederirurs/forest.zip", writable + "Zidederirurs/", "forest", limits);
//
// Thread-safe: it touches only the files it is given (no engine state), so the download manager
// runs it on a worker thread while the installing screen is shown.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct PackInstallLimits {
    // Bytes all entries may unpack to together.
    uint64_t maxTotalBytes = 2ull << 30;
    // Unpacked bytes per byte of archive; real packs of images and sounds stay near 1.
    uint64_t maxRatio = 100;
    size_t maxEntries = 10000;
};

// Unpacks `archivePath` into `packsFolder` (ending in "/") as the folder `packName`. Every entry
// must lie inside "packName/"; links, "..", absolute names and names that do not fit are refused,
// as are archives over the limits and archives without the pack's level file (the pack's name and
// Triggers.json, in its folder). The pack is unpacked beside the installed one and takes its
// place only when whole, so a refused or failed install leaves nothing it wrote and the previous
// install untouched. On success the archive is deleted. `progress` hears 0..100 now and then;
// `cancel`, when set, stops the install as a failure.
bool installPack(const std::string& archivePath, const std::string& packsFolder, const std::string& packName,
                 const PackInstallLimits& limits, const std::function<void(int percent)>& progress = {},
                 const std::atomic<bool>* cancel = nullptr);

// The folder an install of `packName` works in, inside the packs folder; left behind only by a
// crash, and then removed by the next install or clean-up.
std::string packStagingFolderName(const std::string& packName);

// The installer as the download manager calls it.
class PackInstaller {
public:
    // Installs the downloaded pack at writable directory + `zipPath` into "Zidederirurs/" and
    // deletes the zip. False when the archive cannot be read, an entry would leave the pack's own
    // folder, the pack's level file is missing, the archive passes the installer's bounds, or any
    // file fails to be written whole; nothing it wrote then stays.
    static bool uncompressFile(const std::string& zipPath);
};
