// The interfaces generic raster code is written against: `Pixel` (every pixel type),
// `RGBAPixel` (four components), `GrayPixel` (one component) and the markers `Pixel8`,
// `Pixel16`, `Pixel32` by component type.
//
// Pixel types are plain, trivially copyable values whose memory layout is binding: rasters
// reinterpret their bitmap memory as arrays of them. They never premultiply or
// unpremultiply; a pixel holds whatever its raster or caller put in it.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/PixelFormat.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/Values.hpp"
#include "QuorvinImageCore/PixelModel/ColorForms.hpp"
#include "QuorvinImageCore/PixelModel/ComponentType.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace fnd {
class Encoder;
class Decoder;
} // namespace fnd

namespace qic {

// Where a pixel keeps its alpha in memory.
enum class PixelAlphaInfo { first, last, none };

// clang-format off
template <typename P>
concept HasComponentType = requires { typename P::ComponentType; } && ComponentTypeProtocol<typename P::ComponentType>;

template <typename P>
concept Pixel = HasComponentType<P> && std::is_trivially_copyable_v<P> && std::equality_comparable<P> &&
    requires(const P& p, P& m, std::string_view text) {
        { P::bitDepth } -> std::convertible_to<int>;
        { P::componentCount } -> std::convertible_to<int>;
        { P::alphaInfo } -> std::convertible_to<PixelAlphaInfo>;
        { P::bitmapInfo } -> std::convertible_to<std::uint32_t>;
        { P::pixelFormat } -> std::convertible_to<cg::PixelFormat>;
        { P::model } -> std::convertible_to<cg::ColorSpaceModel>;
        { P::deviceColorSpace() } -> std::same_as<cg::ColorSpace>;
        { P::ciFormat } -> std::convertible_to<ci::Format>;
        { P::whiteValue } -> std::convertible_to<typename P::ComponentType>;
        { P::componentValue(0.5f) } -> std::same_as<typename P::ComponentType>;
        { p.ciColor() } -> std::same_as<ci::Color>;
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
concept RGBAPixel = Pixel<P> && (P::componentCount == 4) && requires(const P& p) {
    { p.red() } -> std::same_as<float>;
    { p.green() } -> std::same_as<float>;
    { p.blue() } -> std::same_as<float>;
    { p.alpha() } -> std::same_as<float>;
};

template <typename P>
concept GrayPixel = Pixel<P> && (P::componentCount == 1) && requires(const P& p) {
    { p.gray() } -> std::same_as<float>;
};
// clang-format on

template <typename P>
concept Pixel8 = Pixel<P> && std::same_as<typename P::ComponentType, std::uint8_t>;
template <typename P>
concept Pixel16 = Pixel<P> && std::same_as<typename P::ComponentType, std::uint16_t>;
template <typename P>
concept Pixel32 = Pixel<P> && std::same_as<typename P::ComponentType, float>;

// Each pixel type is persisted as one list of 32-bit floats (its float levels). Decoding
// reads every element (errors of the coder pass through), then refuses a count other than
// 1, 3 or 4 as corrupt data (fnd::CocoaError fileReadCorruptFile, 259).
void encodePixelLevels(fnd::Encoder& encoder, std::span<const float> levels);
[[nodiscard]] LevelList decodePixelLevels(const fnd::Decoder& decoder);

} // namespace qic
