// The HEVC encoder library keeps a few process-wide allocations until exit; the leak
// checker of sanitizer builds is told so here, whatever the environment says.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
