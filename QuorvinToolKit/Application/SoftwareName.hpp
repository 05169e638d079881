// The creating software written into exported files (image metadata, PSD files, alpha
// channel files).
#pragma once

#include <string>

namespace qtk {

// "<display name> <short version>", the name alone without a version string, and the empty
// text without a name.
[[nodiscard]] std::string softwareNameAndVersion();

} // namespace qtk
