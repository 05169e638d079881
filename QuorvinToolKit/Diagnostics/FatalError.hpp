// Programming errors that cannot be recovered from end the program with a message that
// names the source file and line.
#pragma once

#include <string_view>

namespace qtk {

[[noreturn]] void fatalError(std::string_view file, int line, std::string_view message);

} // namespace qtk

#define QTK_FATAL(message) ::qtk::fatalError(__FILE__, __LINE__, (message))
