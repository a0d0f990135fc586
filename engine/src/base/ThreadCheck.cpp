#include <engine/base/ThreadCheck.h>

#include <engine/base/Log.h>

#include <cstdlib>
#include <thread>

namespace engine {

namespace {
// Static initialisation runs on the thread that starts the program, before any other exists.
const std::thread::id g_mainThread = std::this_thread::get_id();
}  // namespace

bool isMainThread() {
    return std::this_thread::get_id() == g_mainThread;
}

void failMainThreadCheck(const char* function) {
    log("%s: called from a thread other than the main thread", function);
    std::abort();
}

}  // namespace engine
