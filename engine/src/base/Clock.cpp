/*
 * Returns wall-clock milliseconds since the epoch, or the result of a source installed in its
 * place.
 */
#include <engine/base/Clock.h>

#include <chrono>
#include <mutex>

namespace engine {
namespace {
std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}
std::function<int64_t()>& source() {
    static std::function<int64_t()> s;
    return s;
}
}  // namespace

int64_t Clock::nowMs() {
    {
        std::lock_guard<std::mutex> lock(sourceMutex());
        // The source runs with the mutex held, so it must not call back into nowMs or setSource.
        if (source()) return source()();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void Clock::setSource(std::function<int64_t()> newSource) {
    std::lock_guard<std::mutex> lock(sourceMutex());
    source() = std::move(newSource);
}

}  // namespace engine
