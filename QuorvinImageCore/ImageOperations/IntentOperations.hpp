// Operations of the graph's Image value that go through the core framework's own filters,
// kernels and distance transforms, each with a rule for the intent of its result. Like every
// Image operation they build recipes only, never render, and may be used on any thread.
//
// Unless said otherwise the result keeps the receiver's intent. Wiring errors the graph must
// never make (a data image asked for a mask, a mask masked by a mask) stop the program.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageCore/ImageGraph/Image.hpp"

#include <span>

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

// Each colour component through its channel's curve (see qic::mapped of a CIImage); the
// intent is kept. Throws ImageCoreError unknownError when the mapping gives no image.
[[nodiscard]] Image mapped(const Image& image, std::span<const double> redMap, std::span<const double> greenMap,
                           std::span<const double> blueMap);
// The same with one curve for red, green and blue.
[[nodiscard]] Image mapped(const Image& image, std::span<const double> curve);
// Each pixel's level replaced by the gradient's colour and opacity there. A gradient's
// colours are a picture whatever the receiver was, so the intent is image. Throws
// ImageCoreError unknownError when the mapping gives no image.
[[nodiscard]] Image mapped(const Image& image, const ColorGradient& gradient);

// The image as a mask: a colour image's alpha as coverage; a mask itself. Fatal for data.
[[nodiscard]] Image maskRepresentation(const Image& image);
[[nodiscard]] inline Image knockoutMask(const Image& image) { return maskRepresentation(image); }

// The Euclidean distance in pixels from every pixel of the output extent to the edge of the
// image's shape (its mask thresholded at one half), up to the search radius (+infinity
// beyond), in red, green and blue; intent data. An infinite extent throws ImageCoreError
// parameterError; an empty one gives zero data everywhere. Fatal for a data image.
[[nodiscard]] Image distance(const Image& image, const cg::Rect& outputExtent, double maxSearchRadius);
// The stroke mask of a distance map: 1 up to radius − 1, falling linearly to 0 at the radius,
// 0 beyond (a one-pixel anti-aliased edge); over the map's extent; intent mask. The map's
// intent is not looked at.
[[nodiscard]] Image strokeMaskFromDistance(const Image& distanceMap, double radius);
// The stroke mask of the image's shape at the radius, searched to radius + 1 so that the
// whole falling edge is inside the searched range. Errors as for distance().
[[nodiscard]] Image strokeMask(const Image& image, double radius, const cg::Rect& outputExtent);

} // namespace qic
