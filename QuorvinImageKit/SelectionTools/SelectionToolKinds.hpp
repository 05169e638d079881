// The selection tools' groups and tools as rows: the rectangle and ellipse tools, the
// lassos, and the tools that select by content. None is built yet.
#pragma once

#include "QuorvinImageKit/Tools/ToolKind.hpp"

namespace qik {

[[nodiscard]] ToolFamily selectionToolFamily();

} // namespace qik
