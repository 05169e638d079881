// Operations of the graph's Image value that go through the core framework's own filters and
// blend modes, each with a rule for the intent of its result; the colour mappings are in
// Gradients/ImageMapping.hpp, the distances and stroke masks in DistanceMaps/ImageDistance.hpp.
// Like every Image operation they build recipes only, never render, and may be used on any
// thread.
//
// Unless said otherwise the result keeps the receiver's intent. Wiring errors the graph must
// never make (a data image asked for a mask, a mask masked by a mask) stop the program.
#pragma once

#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/ImageGraph/Image.hpp"

namespace qic {

inline constexpr std::string_view kNoMaskOfDataMessage = "Cannot create mask from data.";

// Black and white at the level (see qic::threshold).
[[nodiscard]] Image threshold(const Image& image, double level);
// The Sobel edges of the image.
[[nodiscard]] Image sobel(const Image& image);
// The image where the mask is white, other where it is black. The mask's intent must be
// mask and other's intent the receiver's (fatal otherwise).
[[nodiscard]] Image mixed(const Image& image, const Image& other, const Image& mask);
// The image shown through the mask. The mask's intent must be mask and the image's must not
// be (fatal otherwise).
[[nodiscard]] Image masked(const Image& image, const Image& mask);
// The image dissolved over the background, `fraction` of its pixels shown.
[[nodiscard]] Image dissolved(const Image& image, const Image& background, double fraction);
// The image blended over the background; the result has the background's intent.
[[nodiscard]] Image composited(const Image& image, const Image& background, BlendMode mode, double opacity);
// The image (blended with the mode unless it is normal, then faded by the opacity) shown
// only where the background has coverage. The intent is the background's for a mode other
// than normal, the receiver's for normal.
[[nodiscard]] Image compositedAtop(const Image& image, const Image& background, BlendMode mode, double opacity);

// The image as a mask: a colour image's alpha as coverage; a mask itself. Fatal for data.
[[nodiscard]] Image maskRepresentation(const Image& image);
[[nodiscard]] inline Image knockoutMask(const Image& image) { return maskRepresentation(image); }

} // namespace qic
