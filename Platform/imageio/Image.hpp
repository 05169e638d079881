// A raster, the stand-in for the platform's bitmap image. A decoded one holds the samples
// as the file does, save that samples below 8 bits come out a byte each (grey widened to
// the full range, palette indices as they are); none is narrowed or converted to another
// colour model. Rows run top to bottom as stored (origin top-left in memory; the importer
// flips to bottom-left). Samples of 16 and 32 bits are in host byte order; samples below 8
// bits (as the writers take them) are packed, first pixel in the most significant bits. Colour components come first
// and alpha, if any, is the last component. An indexed image holds one index per pixel and an RGBA colour table. Value
// type; pixel memory is shared and never changed once the image is made.
#pragma once

#include "Platform/cg/ColorSpaceModel.hpp"
#include "Platform/imageio/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace imageio {

// The colour model of a file's raster: the colour spaces' own type under the name the image
// file layer has always used.
using ColorModel = cg::ColorSpaceModel;

enum class AlphaInfo { none, last, premultipliedLast };
enum class SampleFormat { unsignedInteger, floatingPoint };

[[nodiscard]] int colorComponentCount(ColorModel model); // 0 for unknown models

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerComponent = 8;   // 1, 2, 4, 8, 16 or 32
    std::uint32_t componentsPerPixel = 0; // colour components plus alpha
    ColorModel colorModel = ColorModel::rgb;
    AlphaInfo alphaInfo = AlphaInfo::none;
    SampleFormat sampleFormat = SampleFormat::unsignedInteger;
    std::size_t bytesPerRow = 0;
    Bytes pixels;
    std::vector<std::uint8_t> colorTable; // indexed only: RGBA quadruples
    Bytes iccProfile;                     // empty when the file carries none

    [[nodiscard]] bool hasAlpha() const { return alphaInfo != AlphaInfo::none; }
    [[nodiscard]] std::uint32_t bitsPerPixel() const { return bitsPerComponent * componentsPerPixel; }
    [[nodiscard]] std::span<const std::uint8_t> row(std::uint32_t y) const {
        return pixels.span().subspan(std::size_t(y) * bytesPerRow, bytesPerRow);
    }
    template <typename T>
    [[nodiscard]] std::span<const T> rowAs(std::uint32_t y) const {
        auto r = row(y);
        return {reinterpret_cast<const T*>(r.data()), std::size_t(width) * componentsPerPixel};
    }

    // Checks the description (model, component count, bit depth, row length and buffer
    // size agree) and throws ImageIOError (invalidArgument) when they do not.
    void validate() const;
};

// The row length of packed rows, or nothing when the product overflows.
[[nodiscard]] std::optional<std::size_t> packedRowBytes(std::uint64_t width, std::uint32_t bitsPerPixel);

// The row length of a raster whose pixel memory fits `maxBytes`: throws ImageIOError
// corruptData for an empty raster, tooLarge when width, height or the product exceed it.
[[nodiscard]] std::size_t checkedPixelRowBytes(std::uint64_t width, std::uint64_t height, std::uint32_t bitsPerPixel,
                                               std::uint64_t maxBytes);

// Pixel memory for a raster, checked against `maxBytes` before anything is allocated:
// throws ImageIOError tooLarge when width, height or the product exceed it, outOfMemory
// when the allocation fails.
[[nodiscard]] ByteVector allocatePixels(std::uint64_t width, std::uint64_t height, std::uint32_t bitsPerPixel,
                                        std::uint64_t maxBytes, std::size_t& bytesPerRow);

} // namespace imageio
