// The canvas's diagnostic lines (failures of pointer moves, overlays, kept settings) that are
// not worth an alert: silent unless QV_LOG names the category.
#pragma once

#include "Platform/foundation/Log.hpp"

namespace corvalo {

inline constexpr fnd::LogCategory canvasLog{"com.quorvin-it.Corvalo", "Canvas"};

} // namespace corvalo
