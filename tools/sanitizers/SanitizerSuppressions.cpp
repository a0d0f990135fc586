// What the sanitizers are told is not ours, compiled into every program and test of the tree under
// -DZINDLE_SANITIZE=thread or address (a sanitizer reads its suppressions from the program itself).
//
// Debian ships these libraries compiled without ThreadSanitizer, and each hands data between its
// threads through spin locks, futexes or compiler guards the sanitizer cannot see:
// - cpp-httplib keeps regular expressions in statics its first worker makes;
// - SDL keeps one shared pixel-format object per format behind a spin lock of its own, so a
//   surface decoded on one thread and read on another looks like a race on that object;
// - GLib, GIO and GObject (GDBus for BlueZ, libsecret for the keyring) hand memory between their
//   own threads through their slice allocator and futex-based locks.
// The match is on the libraries' files, so races in our own code are still reported.
#if defined(__SANITIZE_THREAD__)
#define ZINDLE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZINDLE_THREAD_SANITIZER 1
#endif
#endif

#ifdef ZINDLE_THREAD_SANITIZER
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libcpp-httplib.so\n"
           "race:libSDL2-2.0.so\n"
           "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libsecret-1.so\n";
}
#endif

// LeakSanitizer: fontconfig keeps its configuration, loaded on the first fallback look-up, in
// blocks it reaches only through pointers the leak checker cannot follow, and gives them back only
// to FcFini, which a program that may still draw text cannot call. The match is on fontconfig's own
// file, so a leak in our code is still reported.
#if defined(__SANITIZE_ADDRESS__)
#define ZINDLE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZINDLE_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef ZINDLE_ADDRESS_SANITIZER
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
