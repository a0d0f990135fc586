/*
 * Keeps two process-wide strings: a version text handed out by reference without a lock, and a log
 * tag that is set and copied out under a mutex.
 */
#include <engine/base/AppInfo.h>

#include <mutex>

namespace engine {

namespace {
std::string& version() {
    static std::string text;
    return text;
}

// The log runs on any thread.
std::mutex& tagMutex() {
    static std::mutex mutex;
    return mutex;
}
std::string& tag() {
    static std::string text;
    return text;
}
}  // namespace

void setVersionText(const std::string& text) { version() = text; }

const std::string& versionText() { return version(); }

void setLogTag(const std::string& text) {
    std::lock_guard<std::mutex> lock(tagMutex());
    tag() = text;
}

std::string logTag() {
    std::lock_guard<std::mutex> lock(tagMutex());
    return tag();
}

}  // namespace engine
