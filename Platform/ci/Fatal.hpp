// Programming errors of the image graph (a missing kernel, a broken precondition) stop the
// process with a message that names the source file; they are never reported as errors.
#pragma once

#include <string_view>

namespace ci {

[[noreturn]] void fatalError(std::string_view file, int line, std::string_view message);

} // namespace ci

#define CI_FATAL(message) ::ci::fatalError(__FILE__, __LINE__, (message))
