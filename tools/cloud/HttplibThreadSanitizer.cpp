// Keeps ThreadSanitizer quiet about cpp-httplib's own insides, in every program that serves with it.
//
// Debian ships cpp-httplib compiled without ThreadSanitizer. The library keeps regular expressions
// (the one for Range headers, for example) in statics that the first worker thread to need them
// makes; the other workers find them made through the compiler's inline guard check, which the
// sanitizer cannot see in uninstrumented code, so their reads are reported as races with the
// construction. The match is on the library's file, so races in our own code are still reported.
#if defined(__SANITIZE_THREAD__)
#define ZINDLE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZINDLE_THREAD_SANITIZER 1
#endif
#endif

#ifdef ZINDLE_THREAD_SANITIZER
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
#endif
