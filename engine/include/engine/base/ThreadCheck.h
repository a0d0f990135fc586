// The engine's tree, managers and reference counts belong to the main thread; the entry points that
// say "main thread only" check it in debug builds.
//
//   void Director::replaceScene(Scene* scene) {
//       ENGINE_ASSERT_MAIN_THREAD("Director::replaceScene");
#pragma once

namespace engine {

// Whether the caller runs on the thread that started the program.
bool isMainThread();
// Logs that `function` was called from another thread and aborts.
[[noreturn]] void failMainThreadCheck(const char* function);

}  // namespace engine

#ifdef NDEBUG
#define ENGINE_ASSERT_MAIN_THREAD(function) static_cast<void>(0)
#else
#define ENGINE_ASSERT_MAIN_THREAD(function) \
    (::engine::isMainThread() ? static_cast<void>(0) : ::engine::failMainThreadCheck(function))
#endif
