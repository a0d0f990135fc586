// Keeps ThreadSanitizer quiet about GLib's own insides, in every program that runs a GLib main loop
// or GDBus (the Bluetooth bridge, the stand-in BlueZ, the credential stores).
//
// Debian ships GLib compiled without ThreadSanitizer: its slice allocator and its locks, built on
// futexes and atomics the sanitizer cannot see, hand memory from one thread to another in ways it
// reports as races. The match is on GLib's own files, so races in our code are still reported.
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
    return "race:libglib-2.0.so\nrace:libgio-2.0.so\nrace:libgobject-2.0.so\nrace:libsecret-1.so\n";
}
#endif
