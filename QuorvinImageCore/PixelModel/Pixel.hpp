// The interfaces generic raster code is written against: `Pixel` (every pixel type),
// `RGBAPixel` (four components), `GrayPixel` (one component) and the markers `Pixel8`,
// `Pixel16`, `Pixel32` by component type.
//
// Pixel types are plain, trivially copyable values whose memory layout is binding: rasters
// reinterpret their bitmap memory as arrays of them. They never premultiply or
// unpremultiply; a pixel holds whatever its raster or caller put in it.
#pragma once

#include "QuorvinImageCore/PixelModel/ComponentType.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qic {

// Where a pixel keeps its alpha in memory.
enum class PixelAlphaInfo { first, last, none };

template <typename P>
concept Pixel = requires {
    typename P::ComponentType;
}
&&ComponentTypeProtocol<typename P::ComponentType>&& std::is_trivially_copyable_v<P>&&
    std::equality_comparable<P>&& requires(const P& p, P& m, std::string_view text) {
    { P::bitDepth } -> std::convertible_to<int>;
    { P::componentCount } -> std::convertible_to<int>;
    { P::alphaInfo } -> std::convertible_to<PixelAlphaInfo>;
    { P::bitmapInfo } -> std::convertible_to<std::uint32_t>;
    { P::whiteValue } -> std::convertible_to<typename P::ComponentType>;
    { P::componentValue(0.5f) } -> std::same_as<typename P::ComponentType>;
    { p.trimComponent() } -> std::same_as<typename P::ComponentType>;
    { p.distance(p) } -> std::same_as<typename P::ComponentType>;
    { p.squaredEuclidianDistance(p) } -> std::same_as<float>;
    { p.inverted() } -> std::same_as<P>;
    m.invert();
    { p.stringRepresentation() } -> std::same_as<std::string>;
    { P::fromStringRepresentation(text) } -> std::same_as<std::optional<P>>;
    { p.persistedComponents() } -> std::same_as<std::vector<float>>;
};

template <typename P>
concept RGBAPixel = Pixel<P> &&(P::componentCount == 4) && requires(const P& p) {
    { p.red() } -> std::same_as<float>;
    { p.green() } -> std::same_as<float>;
    { p.blue() } -> std::same_as<float>;
    { p.alpha() } -> std::same_as<float>;
};

template <typename P>
concept GrayPixel = Pixel<P> &&(P::componentCount == 1) && requires(const P& p) {
    { p.gray() } -> std::same_as<float>;
};

template <typename P>
concept Pixel8 = Pixel<P> && std::same_as<typename P::ComponentType, std::uint8_t>;
template <typename P>
concept Pixel16 = Pixel<P> && std::same_as<typename P::ComponentType, std::uint16_t>;
template <typename P>
concept Pixel32 = Pixel<P> && std::same_as<typename P::ComponentType, float>;

// Bitmap descriptions as numbers: alpha kind in the low bits, float flag 0x100, byte order
// in 0x1000 (16-bit little-endian) and 0x2000 (32-bit little-endian).
namespace bitmap_info {
inline constexpr std::uint32_t alphaNone = 0;
inline constexpr std::uint32_t alphaPremultipliedLast = 1;
inline constexpr std::uint32_t alphaPremultipliedFirst = 2;
inline constexpr std::uint32_t floatComponents = 0x100;
inline constexpr std::uint32_t byteOrder16Little = 0x1000;
inline constexpr std::uint32_t byteOrder32Little = 0x2000;
} // namespace bitmap_info

} // namespace qic
