// Rectangles inside descriptors: the text class "classFloatRect" (not a four-character
// code) with the plain doubles "Top ", "Left", "Btom", "Rght" in document pixels. Pure
// functions, any thread.
#pragma once

#include <memory>

#include "QuorvinImageIOKit/PSD/PSDMacRect.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

namespace qio {

// Coordinates are truncated toward zero. Throws PSDError: readUnsupportedContentType for
// another class, readCorruptFile for a coordinate that is missing, not a plain double, not
// finite or outside the 64-bit range.
[[nodiscard]] PSDMacRect macRectFromPSDDescriptor(const PSDDescriptor& descriptor);
// A new "classFloatRect" descriptor of the four sides.
[[nodiscard]] std::shared_ptr<PSDDescriptor> psdDescriptor(const PSDMacRect& rect);

} // namespace qio
