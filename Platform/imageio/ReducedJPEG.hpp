// A JPEG decoded at a fraction of its size through the DCT's own reduction (1/2, 1/4 or
// 1/8), for thumbnails: only the coefficients the smaller image needs are worked through.
#pragma once

#include "Platform/imageio/Bytes.hpp"
#include "Platform/imageio/Image.hpp"

#include <cstdint>

namespace imageio {

// The smallest reduction whose longer side is still at least `longSide` (the full size when
// the image is no larger). Samples as createImage gives them (8-bit grey, RGB or CMYK).
// Throws ImageIOError as ImageSource does for a JPEG.
[[nodiscard]] Image decodeReducedJPEG(const Bytes& data, std::uint32_t longSide,
                                      std::uint64_t maxPixelBytes = std::uint64_t(16) << 30);

} // namespace imageio
