// The media stack behind the help movies (GLib, PulseAudio) keeps process-wide allocations
// until exit; the leak checker of sanitizer builds is told so here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\nleak:libpulse.so\n"; }
