// The painting tools' groups and tools as rows: brushes, erasers, fills, the toning,
// retouching and repair brushes and the warp. None is built yet.
#pragma once

#include "QuorvinImageKit/Tools/ToolKind.hpp"

namespace qik {

[[nodiscard]] ToolFamily paintingToolFamily();

} // namespace qik
