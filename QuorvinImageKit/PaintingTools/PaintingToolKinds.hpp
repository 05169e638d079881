// The painting tools' groups and tools as rows: brushes, erasers, fills, the toning,
// retouching and repair brushes and the warp. The brush, erase, adjust and retouch groups
// are built; the others are still stand-ins.
#pragma once

#include "QuorvinImageKit/Tools/ToolKind.hpp"

namespace qik {

[[nodiscard]] ToolFamily paintingToolFamily();

} // namespace qik
