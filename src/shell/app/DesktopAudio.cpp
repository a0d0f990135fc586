#include "shell/app/DesktopAudio.h"

#include <engine/base/Log.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

bool DesktopAudio::deviceLikely(const std::function<std::string(const char*)>& get,
                                const std::function<bool(const std::string&)>& exists) {
    const auto env = get ? get : [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    const auto there = exists ? exists : [](const std::string& path) {
        std::error_code ec;
        return fs::exists(path, ec);
    };
    if (!env("SDL_AUDIODRIVER").empty() || !env("PULSE_SERVER").empty()) return true;
    const std::string runtime = env("XDG_RUNTIME_DIR");
    if (!runtime.empty() && (there(runtime + "/pulse/native") || there(runtime + "/pipewire-0"))) return true;
    // A card's playback device: /dev/snd/pcmC0D0p and the like.
    if (exists) return false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/snd", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p') return true;
    }
    return false;
}

void DesktopAudio::silenceWhenNoDevice() {
    if (deviceLikely()) return;
    engine::log("no sound device or sound server on this machine: the music stays silent");
    // Over an empty SDL_AUDIODRIVER in the environment too, which would otherwise try every driver.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
}
