/*
 * Answers questions about the user's language, keeps the screen awake on request and opens URLs in
 * an external program. The language comes from an override or the locale variables and is cut down
 * to its bare code. Screen requests are counted, and applyScreenSaver passes the resulting state
 * to SDL.
 */
#include <engine/base/Device.h>

#include <engine/base/Log.h>
#include <engine/base/ThreadCheck.h>

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace engine {

namespace {

std::string g_languageOverride;
int g_keepScreenOn = 0;
std::string g_urlOpener;

std::string localeText() {
    if (!g_languageOverride.empty()) return g_languageOverride;
    // The first variable that is set and not empty wins, in the order POSIX gives for messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "";
}

}  // namespace

std::string Device::getCurrentLanguageCode() {
    std::string code;
    for (char c : localeText()) {
        // Stops at the first separator, so "fr_CA.UTF-8" gives "fr" and "EN-us" gives "en".
        if (c == '_' || c == '.' || c == '@' || c == '-') break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // "C" and "POSIX" name no language.
    if (code == "c" || code == "posix") return "";
    return code;
}

Device::LanguageType Device::getCurrentLanguage() {
    const std::string code = getCurrentLanguageCode();
    if (code == "en") return LanguageType::ENGLISH;
    if (code == "fr") return LanguageType::FRENCH;
    if (code == "de") return LanguageType::GERMAN;
    return LanguageType::OTHER;
}

void Device::setLanguageOverride(std::string locale) { g_languageOverride = std::move(locale); }

void Device::setKeepScreenOn(bool on) {
    ENGINE_ASSERT_MAIN_THREAD("Device::setKeepScreenOn");
    if (on) {
        // Requests nest: after two calls with true, one with false still leaves the screen on. A
        // surplus false is ignored, so the count stays at zero or above.
        ++g_keepScreenOn;
    } else if (g_keepScreenOn > 0) {
        --g_keepScreenOn;
    }
    applyScreenSaver();
}

int Device::getKeepScreenOnCount() { return g_keepScreenOn; }

void Device::applyScreenSaver() {
    // Without SDL video nothing is applied, but the count is kept for a later call.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (g_keepScreenOn > 0) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

bool Device::openURL(const std::string& url) {
    // The opener would read a leading '-' as an option.
    if (url.empty() || url[0] == '-') {
        log("not opening a URL that is empty or starts with '-'");
        return false;
    }
    std::string program = g_urlOpener.empty() ? "xdg-open" : g_urlOpener;
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // Starts the program directly, found through PATH, with the URL as a single argument; no shell
    // parses it.
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        log("cannot start %s", program.c_str());
        return false;
    }
    // The opener may outlive the browser launch by a while; reap it without blocking the frame.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

void Device::setUrlOpener(std::string program) { g_urlOpener = std::move(program); }

}  // namespace engine
