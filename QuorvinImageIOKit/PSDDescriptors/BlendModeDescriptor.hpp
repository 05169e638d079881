// Blend modes inside descriptors: an enumerated value of type 'BlnM' whose value is a
// four-character code for seventeen modes and a text for ten. This is not the blend key
// of layer records ("Nrml" here, "norm" there). Pure functions, any thread.
#pragma once

#include <optional>

#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

namespace qio {

// The mode an enumerated value names, or nothing (after one diagnostic line in the
// "PSDDescriptor" log category) for another type or an unknown value. Pass-through and
// replace never come out.
[[nodiscard]] std::optional<qic::BlendMode> blendModeForPSDEnum(const PSDEnumerated& value);

// The enumerated value of a mode. Pass-through and replace have none: asking for them is a
// programming error (fatal).
[[nodiscard]] PSDEnumerated psdEnum(qic::BlendMode mode);

} // namespace qio
