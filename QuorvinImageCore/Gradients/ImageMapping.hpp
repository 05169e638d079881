// The colour mappings of the graph's Image value (see ImageOperations/IntentOperations.hpp
// for the rules of intent): recipes only, any thread.
#pragma once

#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageCore/ImageGraph/Image.hpp"

#include <span>

namespace qic {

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

} // namespace qic
