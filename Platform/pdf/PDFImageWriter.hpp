// PDF output of rasters: each image becomes one page of exactly its size at its
// resolution (points = pixels x 72 / dpi), drawn through Qt's PDF writer. Used by the
// image destination for "com.adobe.pdf". Any thread; no state is shared between calls.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdf {

class PDFError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RasterLayout { gray8, gray16, rgb8, rgba8, rgb16, rgba16 };

// One page's pixels: rows top to bottom, 16-bit samples in host order, alpha straight.
struct RasterPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t bytesPerRow = 0;
    RasterLayout layout = RasterLayout::rgb8;
    std::span<const std::uint8_t> pixels;
    double dpi = 72;
    std::span<const std::uint8_t> iccProfile; // may be empty
};

// The PDF file of the pages in order; throws PDFError when a page is malformed or the
// writer fails.
[[nodiscard]] std::vector<std::uint8_t> writeImagesAsPDF(std::span<const RasterPage> pages);

} // namespace pdf
