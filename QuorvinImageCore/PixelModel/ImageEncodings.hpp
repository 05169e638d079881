// File encodings of a cg::Image: TIFF with LZW compression and JPEG at a lossy quality,
// written through Platform/imageio. The pixels are handed over in the image's own colour
// values (alpha moved last for the writers); no colour-space conversion, metadata or
// orientation is added. Every failure gives no data rather than partial bytes. Any thread.
#pragma once

#include "Platform/cg/Image.hpp"
#include "Platform/imageio/Image.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace qic {

// The TIFF compression code of LZW.
inline constexpr int kTIFFCompressionLZW = 5;

// How the alpha of an image reaches the writers.
enum class WriterAlpha { premultiplied, straight, drop };
// The image as the writers take it: colour first, alpha last (or dropped), in the image's own
// space and with its ICC profile; none when the pixels cannot be rearranged. `eightBits` hands
// 16-bit pixels over rounded to 8 bits (v · 255 / 65535, to nearest), as a writer that keeps
// 8 bits rounds them itself: the same result without the 16-bit copy.
// The order in which the image's rows reach the writers: as stored, or last row first (pixels
// whose memory holds the picture upside down, read in place).
enum class WriterRows { asStored, reversed };
[[nodiscard]] std::optional<imageio::Image> writerImage(const cg::Image& image, WriterAlpha alpha,
                                                        bool eightBits = false, WriterRows rows = WriterRows::asStored);

[[nodiscard]] std::optional<std::vector<std::uint8_t>> tiffRepresentation(const cg::Image& image);
// The quality goes to the destination unchanged, also outside 0...1.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> jpegRepresentation(const cg::Image& image, double quality);

} // namespace qic
