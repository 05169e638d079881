/*
 * Prints the file's base name, line and message to stderr, then aborts.
 */
#include "Platform/ci/Fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace ci {

void fatalError(std::string_view file, int line, std::string_view message) {
    const auto slash = file.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    // A string_view need not end in a null, so lengths are passed explicitly.
    std::fprintf(stderr, "Fatal error: %.*s:%d: %.*s\n", static_cast<int>(name.size()), name.data(), line,
                 static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace ci
