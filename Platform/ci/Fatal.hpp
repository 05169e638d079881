// Programming errors (a missing kernel, a broken precondition) stop the process with a
// message that names the source file and line; they are never reported as errors. The one
// implementation of the program's fatal-error path: the frameworks call it as
// qtk::fatalError (QuorvinToolKit/Diagnostics/FatalError.hpp).
#pragma once

#include <string_view>

namespace ci {

[[noreturn]] void fatalError(std::string_view file, int line, std::string_view message);

} // namespace ci

#define CI_FATAL(message) ::ci::fatalError(__FILE__, __LINE__, (message))
