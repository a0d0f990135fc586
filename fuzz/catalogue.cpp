// Fuzzes the catalogue reader with what a CDN could serve. A text that is not a catalogue changes
// nothing; one that is leaves only plain file names as ids and thumbnails, and its stored copy
// reads back as the same catalogue, as the next launch reads it.
#include "content/CFDownloadManager.h"
#include "content/LevelManager.h"
#include "content/ZindleDownloadManager.h"
#include "shell/ui/AppUtils.h"

#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

using Item = std::tuple<std::string, std::string, std::string, std::string, float, int, int, bool>;

std::vector<Item> snapshot() {
    std::vector<Item> items;
    for (const auto* level : LevelManager::getInstance()->m_levels) {
        items.emplace_back(level->itemName, level->itemDescription, level->itemUniqueId, level->thumbnailname,
                           level->size, level->shipsinapp, level->available, level->downloaded);
    }
    return items;
}

// A private writable directory and settings store; no CDN to reach, so transfers fail at once.
void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    static char dir[] = "/tmp/zindle-fuzz-catalogue-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    // Without the engine's singletons: they may be gone by then.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
    engine::FileUtils::getInstance().setWritablePath(dir);
    engine::LocalStorage::init(std::string(dir) + "/cacheSettings.db");
    engine::setLogSink([](const std::string&) {});
    ZindleDownloadManager::setCdnBaseUrl("https://127.0.0.1:9");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* levels = LevelManager::getInstance();
    const auto before = snapshot();
    const std::string storedBefore = AppUtils::getLocalSetting("levels");

    if (!levels->parseItemList(text)) {
        // The built-in item and every installed flag survive whatever was served.
        check(snapshot() == before);
        check(AppUtils::getLocalSetting("levels") == storedBefore);
    } else {
        for (const auto* level : levels->m_levels) {
            check(LevelManager::isSafePackId(level->itemUniqueId) && LevelManager::isSafeName(level->thumbnailname));
        }
        const auto parsed = snapshot();
        const std::string stored = AppUtils::getLocalSetting("levels");
        check(!levels->m_levels.empty());
        check(levels->parseItemList(stored));
        check(snapshot() == parsed);
        check(AppUtils::getLocalSetting("levels") == stored);
    }
    // Failed thumbnail transfers report on the main thread and clean up after themselves.
    engine::MainThreadQueue::getInstance().drain();
    return 0;
}
