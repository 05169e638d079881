// Pixel formats of render destinations, bitmap images and processor-kernel buffers, and the
// conversion of one row between a format and the working representation: premultiplied
// float RGBA, four floats per pixel, unclamped.
//
// Reading: one-channel L formats give (v, v, v, 1), Rf gives (v, 0, 0, 1). Writing: one-
// channel formats take red. Integer formats are clamped to their range and rounded with
// halves away from zero; a NaN component is written as 0. Float formats are written as
// they are (+infinity survives). 16-bit components are in host (little-endian) order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ci {

enum class Format { L8, L16, Lf, Rf, ARGB8, BGRA8, RGBA8, RGBA16, RGBAh, RGBAf };

[[nodiscard]] constexpr std::size_t bytesPerPixel(Format f) {
    switch (f) {
    case Format::L8:
        return 1;
    case Format::L16:
        return 2;
    case Format::Lf:
    case Format::Rf:
    case Format::ARGB8:
    case Format::BGRA8:
    case Format::RGBA8:
        return 4;
    case Format::RGBA16:
    case Format::RGBAh:
        return 8;
    case Format::RGBAf:
        return 16;
    }
    return 0;
}

[[nodiscard]] std::string_view formatName(Format f);

// Converts `count` pixels of `src` (in format f) into working values at `dst`.
void loadRow(Format f, const void* src, float* dst, std::size_t count);
// Converts `count` working values into pixels of format f.
void storeRow(Format f, const float* src, void* dst, std::size_t count);
// The working value of each 8-bit level, level / 255.0f: what loadRow makes of it, for code
// that reads a few levels where they lie.
[[nodiscard]] const std::array<float, 256>& levelFloats();
// Which of a pixel's four bytes holds red, green, blue and alpha in the 8-bit orders, for code
// that reads levels where they lie; any other format answers RGBA's order.
[[nodiscard]] constexpr std::array<std::size_t, 4> levelPositions(Format f) {
    switch (f) {
    case Format::BGRA8:
        return {2, 1, 0, 3};
    case Format::ARGB8:
        return {1, 2, 3, 0};
    default:
        return {0, 1, 2, 3};
    }
}

[[nodiscard]] std::uint16_t floatToHalf(float value);
[[nodiscard]] float halfToFloat(std::uint16_t value);

} // namespace ci
