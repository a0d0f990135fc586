// Fuzzes the language manager with a string file as it would find it among the app's files: it
// reads or skips it, never crashes, and answers lookups only in a language every file covers.
#include "localisation/LanguageManager.h"

#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string& directory() {
    static std::string dir;
    return dir;
}

void setUpOnce() {
    if (!directory().empty()) return;
    static char dir[] = "/tmp/zindle-fuzz-strings-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    directory() = dir;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(directory(), ignored);
    });
    engine::FileUtils::getInstance().setWritablePath(directory() + "/");
    engine::FileUtils::getInstance().setSearchPaths({directory() + "/"});
    engine::LocalStorage::init(directory() + "/cacheSettings.db");
    engine::setLogSink([](const std::string&) {});
    // A names file every run shares; the fuzzed text is the first string file, which decides.
    std::ofstream(directory() + "/langCodesTranslations.json") << R"({"langStrings": {"en_GB": "English"}})";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    {
        std::ofstream out(directory() + "/fuzzStrings.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto* manager = LanguageManager::GetInstance();
    manager->addLanguageFile("fuzzStrings.json");
    manager->initLanguageManager();
    const auto& supported = manager->getSupportedLanguages();
    if (!std::is_sorted(supported.begin(), supported.end())) std::abort();
    const std::string current = manager->getCurrentLanguageCode();
    if (current != "en_GB" && !manager->checkSupportedLanguage(current)) std::abort();
    (void)manager->getStringForKey("APP_BACK");
    (void)manager->getFilenameForKey("APP_HELP_FILE");
    LanguageManager::ReleaseInstance();
    return 0;
}
