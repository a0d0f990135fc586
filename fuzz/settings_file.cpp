// Fuzzes the settings file given with --config, and the sensor settings it carries under "kiv":
// any text is a configuration or a refusal with its reason, never a crash, however it nests.
#include "platform/kiv/KivBridgeFactory.h"
#include "shell/AppConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    AppConfig config;
    std::string error;
    if (!AppConfig::parse(text, "/etc/zindle", &config, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    // Paths are made absolute from the file's folder.
    for (const std::string* path : {&config.cloud.caFile, &config.cdn.privateKeyFile}) {
        if (!path->empty() && (*path)[0] != '/') std::abort();
    }
    Corvane::KivBridgeFactory::Settings settings;
    std::string kivError;
    if (!Corvane::KivBridgeFactory::parseSettings(config.kivJson, settings, kivError) && kivError.empty()) {
        std::abort();
    }
    return 0;
}
