// The tool families the application offers, in the order their groups and tools are listed:
// the window's groups and the tool commands are both made from them.
#pragma once

#include "QuorvinImageKit/Tools/ToolKind.hpp"

#include <span>

namespace corvalo {

[[nodiscard]] std::span<const qik::ToolFamily> windowToolFamilies();

} // namespace corvalo
