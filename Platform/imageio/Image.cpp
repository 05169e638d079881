#include "Platform/imageio/Image.hpp"

#include "Platform/imageio/ImageIOError.hpp"

#include <limits>
#include <new>

namespace imageio {

int colorComponentCount(ColorModel model) {
    switch (model) {
    case ColorModel::monochrome:
        return 1;
    case ColorModel::rgb:
        return 3;
    case ColorModel::cmyk:
        return 4;
    case ColorModel::lab:
        return 3;
    case ColorModel::indexed:
        return 1;
    case ColorModel::xyz:
        return 3;
    default:
        return 0;
    }
}

std::optional<std::size_t> packedRowBytes(std::uint64_t width, std::uint32_t bitsPerPixel) {
    if (bitsPerPixel == 0 || width > std::numeric_limits<std::uint64_t>::max() / bitsPerPixel) {
        return std::nullopt;
    }
    const std::uint64_t bytes = (width * bitsPerPixel + 7) / 8;
    if (bytes > std::numeric_limits<std::size_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(bytes);
}

void Image::validate() const {
    const int colour = colorComponentCount(colorModel);
    const bool bitsOk = bitsPerComponent == 1 || bitsPerComponent == 2 || bitsPerComponent == 4 ||
                        bitsPerComponent == 8 || bitsPerComponent == 16 || bitsPerComponent == 32;
    if (width == 0 || height == 0 || colour == 0 || !bitsOk) {
        fail(ImageIOErrorCode::invalidArgument, "image: empty size, unknown model or unsupported bit depth");
    }
    if (componentsPerPixel != std::uint32_t(colour) + (hasAlpha() ? 1u : 0u)) {
        fail(ImageIOErrorCode::invalidArgument, "image: component count disagrees with model and alpha");
    }
    if (sampleFormat == SampleFormat::floatingPoint && bitsPerComponent != 32) {
        fail(ImageIOErrorCode::invalidArgument, "image: floating-point samples must be 32 bits");
    }
    if (colorModel == ColorModel::indexed &&
        (colorTable.empty() || colorTable.size() % 4 != 0 || colorTable.size() > 4 * 256)) {
        fail(ImageIOErrorCode::invalidArgument, "image: indexed image without a valid colour table");
    }
    const auto minRow = packedRowBytes(width, bitsPerPixel());
    if (!minRow || bytesPerRow < *minRow) {
        fail(ImageIOErrorCode::invalidArgument, "image: row length too short");
    }
    if (pixels.size() / bytesPerRow < height) {
        fail(ImageIOErrorCode::invalidArgument, "image: pixel buffer too short");
    }
}

std::size_t checkedPixelRowBytes(std::uint64_t width, std::uint64_t height, std::uint32_t bitsPerPixel,
                                 std::uint64_t maxBytes) {
    const auto row = packedRowBytes(width, bitsPerPixel);
    if (width == 0 || height == 0) {
        fail(ImageIOErrorCode::corruptData, "image has no pixels");
    }
    if (!row || *row > maxBytes || height > maxBytes / *row) {
        fail(ImageIOErrorCode::tooLarge, "image of " + std::to_string(width) + " x " + std::to_string(height) +
                                             " pixels exceeds the pixel memory limit");
    }
    return *row;
}

ByteVector allocatePixels(std::uint64_t width, std::uint64_t height, std::uint32_t bitsPerPixel, std::uint64_t maxBytes,
                          std::size_t& bytesPerRow) {
    bytesPerRow = checkedPixelRowBytes(width, height, bitsPerPixel, maxBytes);
    try {
        return ByteVector(static_cast<std::size_t>(bytesPerRow * height));
    } catch (const std::bad_alloc&) {
        fail(ImageIOErrorCode::outOfMemory, "cannot allocate the pixel memory of the image");
    } catch (const std::length_error&) {
        fail(ImageIOErrorCode::outOfMemory, "cannot allocate the pixel memory of the image");
    }
}

} // namespace imageio
