// ImagePalette: a picture the user picks colours from in the chooser's image page: its
// name, its identifier (a UUID string, which names its file) and its 8-bit ARGB bitmap.
// Two palettes are equal when all three are.
//
// The stored form is keyed "Name" (missing reads as the empty name), "Identifier" (required,
// not empty) and "Bitmap" (the persisted pixel-buffer record, which must hold 8-bit ARGB);
// a palette that breaks either of the last two is a corrupt file (CocoaError 259).
//
// The built-in Spectrum palette has no file: spectrumPaletteBuffer() makes its bitmap.
#pragma once

#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fnd {
class Decoder;
class Encoder;
} // namespace fnd

namespace qik {

struct ImagePalette {
    static constexpr std::string_view nameKey = "Name";
    static constexpr std::string_view identifierKey = "Identifier";
    static constexpr std::string_view bitmapKey = "Bitmap";

    std::string name;
    std::string identifier;
    // Always 8-bit RGB (PixelARGB8 samples).
    qic::AnyPixelBuffer buffer;

    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static ImagePalette decode(const fnd::Decoder& decoder);

    friend bool operator==(const ImagePalette& a, const ImagePalette& b);
};

// The first palette with the identifier.
[[nodiscard]] std::optional<std::size_t> indexOfPalette(std::span<const ImagePalette> palettes,
                                                        std::string_view identifier);

// The side of the Spectrum bitmap.
inline constexpr std::int64_t spectrumPaletteSide = 512;
// The Spectrum: the core framework's colour spectrum over (0, 0, 512, 512) in an 8-bit ARGB
// buffer. A failure to make it is an internal inconsistency and ends the program.
[[nodiscard]] qic::AnyPixelBuffer spectrumPaletteBuffer();

// The pixel (x, y) of a palette bitmap, counted from the bottom-left, as float levels (each
// 8-bit component divided by 255); none outside the bitmap or for a bitmap of another type.
[[nodiscard]] std::optional<qic::PixelRGBA32> paletteColor(const qic::AnyPixelBuffer& buffer, std::int64_t x,
                                                           std::int64_t y);

} // namespace qik
