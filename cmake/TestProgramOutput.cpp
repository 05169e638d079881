// Every test program writes its results line by line. A sanitizer that ends the process in its
// exit check (a leak report) skips the flush of standard output, so a buffered one would lose
// the test results that say what ran and what failed before the report. Added to each test
// program by qv_tests().
#include <cstdio>

namespace {

[[maybe_unused]] const int g_testProgramOutputIsLineBuffered = std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

} // namespace
