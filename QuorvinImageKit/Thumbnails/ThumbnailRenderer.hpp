// The framework's thumbnail conversion: renders an image's whole extent into an 8-bit
// picture in Display P3 with one shared render context, synchronously on the serial queue
// "com.quorvin-it.QuorvinImageKit.thumbnail". Any thread may call it (not that queue).
#pragma once

#include "Platform/cg/Image.hpp"
#include "Platform/ci/Image.hpp"

namespace qik {

inline constexpr const char* kThumbnailQueueLabel = "com.quorvin-it.QuorvinImageKit.thumbnail";

// A blank image of `fallbackSize` when nothing can be rendered.
[[nodiscard]] cg::Image thumbnailImage(const ci::Image& image, cg::Size fallbackSize);
// A fully transparent picture of the size (at least 1 × 1).
[[nodiscard]] cg::Image blankImage(cg::Size size);

} // namespace qik
