// The options every program of an AddressSanitizer build starts with; ASAN_OPTIONS adds to
// them and overrides them. Added to each executable by the top-level CMakeLists.txt.
//
// intercept_tls_get_addr=0: this toolchain's runtime (GCC 12's) records where each thread's
// dynamic thread-local blocks (those of libraries opened at run time, such as Qt's plugins)
// lie by a guess meant for C libraries before 2.25: a block that starts 16 bytes into a page
// is taken to carry a header, and the two words before it are read as its start and size.
// Here those blocks are ordinary heap chunks, so the two words are the allocator's own chunk
// header, and the leak check at exit scans the made-up range and crashes ("Tracer caught
// signal 11", "LeakSanitizer has encountered a fatal error") whenever a live thread holds
// such a block: by chance, more often the more threads are alive. Without the interception
// the leak check still sees what those blocks point to, as it treats every chunk the dynamic
// loader allocated as reachable. cmake/sanitizer-exit/ holds the program that shows it.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
