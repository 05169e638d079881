// The framework's thumbnail conversion: renders an image's whole extent into an 8-bit
// picture in Display P3 with one shared render context, synchronously on the serial queue
// "com.quorvin-it.QuorvinImageKit.thumbnail". Any thread may call it (not that queue).
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Image.hpp"
#include "Platform/ci/Image.hpp"

#include <optional>

namespace qik {

inline constexpr const char* kThumbnailQueueLabel = "com.quorvin-it.QuorvinImageKit.thumbnail";

// A blank image of `fallbackSize` when nothing can be rendered.
[[nodiscard]] cg::Image thumbnailImage(const ci::Image& image, cg::Size fallbackSize);
// The image scaled down to fit `maxSize` (never up), its colours taken from `colorSpace`
// into the working space when one is given, rendered as above: a small image keeps its own
// pixel size; a blank picture of `maxSize` when nothing can be rendered.
[[nodiscard]] cg::Image qik_thumbnailImage(const ci::Image& image, cg::Size maxSize,
                                           const std::optional<cg::ColorSpace>& colorSpace = std::nullopt);
// A fully transparent picture of the size (at least 1 × 1).
[[nodiscard]] cg::Image blankImage(cg::Size size);

} // namespace qik
