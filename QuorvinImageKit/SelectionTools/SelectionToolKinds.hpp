// The selection tools' groups and tools as rows: the marquee tools (rectangle, ellipse,
// column, row), the lassos, and the tools that select by content, of which the magic wand
// is built; the others are still stand-ins.
#pragma once

#include "QuorvinImageKit/Tools/ToolKind.hpp"

namespace qik {

[[nodiscard]] ToolFamily selectionToolFamily();

} // namespace qik
