// Pixel layouts of images, bitmap contexts and colour transforms, described as the platform
// describes them: bits per component, bits per pixel and a bitmap info word (alpha info in
// the low five bits, float components, byte order).
//
// Supported: grey and RGB, with or without alpha (first or last, straight or premultiplied,
// or a skipped padding channel), in 8-bit, 16-bit and 32-bit float components. 16-bit and
// float components are in little-endian (host) order; 8-bit four-channel pixels may use the
// reversed 32-bit little-endian order (premultiplied first + 32-bit little = B, G, R, A).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Platform/cg/ColorSpace.hpp"

namespace cg {

enum class AlphaInfo : std::uint32_t {
    none = 0,
    premultipliedLast = 1,
    premultipliedFirst = 2,
    last = 3,
    first = 4,
    noneSkipLast = 5,
    noneSkipFirst = 6,
    alphaOnly = 7,
};

namespace bitmapInfo {
inline constexpr std::uint32_t alphaInfoMask = 0x1F;
inline constexpr std::uint32_t floatComponents = 0x100;
inline constexpr std::uint32_t byteOrderMask = 0x7000;
inline constexpr std::uint32_t byteOrderDefault = 0;
inline constexpr std::uint32_t byteOrder16Little = 0x1000;
inline constexpr std::uint32_t byteOrder32Little = 0x2000;
inline constexpr std::uint32_t byteOrder16Big = 0x3000;
inline constexpr std::uint32_t byteOrder32Big = 0x4000;
} // namespace bitmapInfo

enum class ComponentType : std::uint8_t { uint8, uint16, float32 };

struct PixelFormat {
    ComponentType component = ComponentType::uint8;
    // 1 (grey) or 3 (RGB).
    int colorChannels = 3;
    AlphaInfo alpha = AlphaInfo::none;
    // 8-bit four-channel pixels in reversed (32-bit little-endian) order.
    bool reversed = false;

    // The layouts of the system's pixel types.
    static constexpr PixelFormat argb8() { return {ComponentType::uint8, 3, AlphaInfo::premultipliedFirst, false}; }
    static constexpr PixelFormat rgba16() { return {ComponentType::uint16, 3, AlphaInfo::premultipliedLast, false}; }
    static constexpr PixelFormat rgbaf() { return {ComponentType::float32, 3, AlphaInfo::premultipliedLast, false}; }
    static constexpr PixelFormat gray8() { return {ComponentType::uint8, 1, AlphaInfo::none, false}; }
    static constexpr PixelFormat gray16() { return {ComponentType::uint16, 1, AlphaInfo::none, false}; }
    static constexpr PixelFormat grayf() { return {ComponentType::float32, 1, AlphaInfo::none, false}; }

    // The format of a platform description; none when it is not supported or inconsistent
    // (the model must be monochrome or RGB, bits per pixel must match).
    [[nodiscard]] static std::optional<PixelFormat> make(int bitsPerComponent, int bitsPerPixel, ColorSpaceModel model,
                                                         std::uint32_t bitmapInfo);

    [[nodiscard]] int bitsPerComponent() const;
    [[nodiscard]] int bitsPerPixel() const { return bytesPerPixel() * 8; }
    [[nodiscard]] int bytesPerComponent() const;
    // Colour channels plus the alpha or padding channel.
    [[nodiscard]] int channelCount() const { return colorChannels + (hasExtraChannel() ? 1 : 0); }
    [[nodiscard]] int bytesPerPixel() const { return channelCount() * bytesPerComponent(); }
    [[nodiscard]] bool hasExtraChannel() const { return alpha != AlphaInfo::none; }
    [[nodiscard]] bool hasAlpha() const;
    [[nodiscard]] bool isPremultiplied() const;
    // Index of the alpha (or padding) channel in memory order; −1 without one.
    [[nodiscard]] int alphaIndex() const;
    // The platform's bitmap info word for this format.
    [[nodiscard]] std::uint32_t bitmapInfo() const;
    [[nodiscard]] ColorSpaceModel model() const {
        return colorChannels == 1 ? ColorSpaceModel::monochrome : ColorSpaceModel::rgb;
    }

    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

} // namespace cg
