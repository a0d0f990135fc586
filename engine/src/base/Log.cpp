/*
 * Formats printf-style arguments into one line and gives it to the installed sink, or to stderr
 * when there is none, with one mutex covering both the use and the replacement of the sink.
 */
#include <engine/base/Log.h>

#include <engine/base/AppInfo.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> s;
    return s;
}
}  // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its va_list, so it works on a copy and args stays valid for the
    // second pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        line.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(args);

    const std::string tag = logTag();
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (sink()) {
        // Runs with the mutex held, and std::mutex is not recursive, so a sink must not call log
        // or setLogSink itself.
        sink()(line);
    } else if (tag.empty()) {
        std::fprintf(stderr, "%s\n", line.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", tag.c_str(), line.c_str());
    }
}

void setLogSink(std::function<void(const std::string&)> newSink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink() = std::move(newSink);
}

}  // namespace engine
