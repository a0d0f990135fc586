// Fuzzes the pack installer with arbitrary archive bytes: it must never write outside its folder,
// and a refused archive leaves nothing.
#include "shell/ui/AppUtils.h"

#include <engine/base/FileUtils.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path top = fs::temp_directory_path() / ("fuzz-installer-" + std::to_string(::getpid()));
    // The run's folder goes when the run ends (libFuzzer ends it through exit()).
    static const bool removedAtExit = [] {
        return std::atexit([] {
            std::error_code ignored;
            fs::remove_all(top, ignored);
        }) == 0;
    }();
    (void)removedAtExit;
    fs::remove_all(top);
    fs::create_directories(top / "writable/downloads");
    engine::FileUtils::getInstance().setWritablePath((top / "writable").string());
    {
        std::ofstream out(top / "writable/downloads/forest.zip", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const bool installed = AppUtils::uncompressFile("downloads/forest.zip");
    // An install is whole, with its level file, or leaves nothing of itself.
    if (installed != fs::is_regular_file(top / "writable/Zidederirurs/forest/forestTriggers.json")) std::abort();
    if (fs::exists(top / "writable/Zidederirurs/.installing-forest")) std::abort();
    // Only the pack's own folder may gain anything: not another pack, not the writable directory.
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const std::string path = fs::relative(entry.path(), top).string();
        const bool allowed = path == "writable" || path == "writable/Zidederirurs" ||
                             path == "writable/Zidederirurs/forest" || path.rfind("writable/downloads", 0) == 0 ||
                             path.rfind("writable/Zidederirurs/forest/", 0) == 0;
        if (!allowed) std::abort();
    }
    return 0;
}
