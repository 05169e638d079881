// Programming errors that cannot be recovered from end the program with a message that
// names the source file and line. There is one fatal-error path for the whole program: the
// platform's (Platform/ci/Fatal.hpp), which the frameworks reach under this name.
#pragma once

#include "Platform/ci/Fatal.hpp"

namespace qtk {

using ci::fatalError;

} // namespace qtk

#define QTK_FATAL(message) ::qtk::fatalError(__FILE__, __LINE__, (message))
