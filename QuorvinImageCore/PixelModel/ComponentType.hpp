// The three component types in which pixel levels are stored (unsigned 8-bit, unsigned
// 16-bit, 32-bit float) and the level conversions between them.
//
// Two conversion rules live side by side:
// - the component types' own 8 <-> 16-bit conversions shift by a byte (8-bit 255 becomes
//   65280, 16-bit 128 becomes 8-bit 0); channel codecs rely on this;
// - the pixel-level rules (PixelLevels below, used by the pixel accessors) go through float,
//   so 8-bit 255 becomes 65535 and an 8 -> 16 -> 8 round trip keeps every level.
//
// Float to integer levels clamp to 0...1, multiply in single precision and round halves
// away from zero; NaN gives 0. Everything here is a plain value function, usable from any
// thread.
#pragma once

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Numeric/BigEndian.hpp"

#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace qic {

inline constexpr std::string_view floatWrappingAdditionMessage =
    "Float32 componentes do not support overflowing addition.";
inline constexpr std::string_view floatWrappingSubtractionMessage =
    "Float32 componentes do not support overflowing subtraction.";

namespace detail {

// Rounds a non-negative product below 2^24 halves away from zero. The fraction p − ⌊p⌋ is
// exact in single precision there, so no tie is lost to a second rounding.
[[nodiscard]] constexpr std::uint32_t roundNonNegative(float p) {
    const auto whole = static_cast<std::uint32_t>(p);
    return whole + ((p - static_cast<float>(whole)) >= 0.5f ? 1u : 0u);
}

} // namespace detail

// Float level → 8-bit level: below 0 (and NaN) gives 0, above 1 gives 255, else v·255
// rounded halves away from zero.
[[nodiscard]] constexpr std::uint8_t floatTo8BitLevel(float v) {
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 1.0f) {
        return 255;
    }
    return static_cast<std::uint8_t>(detail::roundNonNegative(v * 255.0f));
}

// Float level → 16-bit level, the same rule with 65535.
[[nodiscard]] constexpr std::uint16_t floatTo16BitLevel(float v) {
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 1.0f) {
        return 65535;
    }
    return static_cast<std::uint16_t>(detail::roundNonNegative(v * 65535.0f));
}

template <typename T>
struct ComponentTraits;

template <>
struct ComponentTraits<std::uint8_t> {
    using Type = std::uint8_t;
    static constexpr int bitDepth = 8;
    static constexpr Type whiteValue = 255;

    [[nodiscard]] static constexpr Type from8BitLevel(std::uint8_t x) { return x; }
    [[nodiscard]] static constexpr Type from16BitLevel(std::uint16_t x) { return static_cast<Type>(x >> 8); }
    [[nodiscard]] static constexpr Type fromFloatValue(float x) { return floatTo8BitLevel(x); }
    [[nodiscard]] static constexpr std::uint8_t as8BitLevel(Type v) { return v; }
    [[nodiscard]] static constexpr std::uint16_t as16BitLevel(Type v) { return static_cast<std::uint16_t>(v << 8); }
    [[nodiscard]] static constexpr float floatValue(Type v) { return static_cast<float>(v) / 255.0f; }
    [[nodiscard]] static constexpr Type wrappingAdd(Type a, Type b) { return static_cast<Type>(a + b); }
    [[nodiscard]] static constexpr Type wrappingSubtract(Type a, Type b) { return static_cast<Type>(a - b); }
    // A zero divisor gives 0 rather than undefined behaviour; callers never pass one.
    [[nodiscard]] static constexpr Type divide(Type a, Type b) { return b == 0 ? Type{0} : static_cast<Type>(a / b); }
};

template <>
struct ComponentTraits<std::uint16_t> {
    using Type = std::uint16_t;
    static constexpr int bitDepth = 16;
    static constexpr Type whiteValue = 65535;

    [[nodiscard]] static constexpr Type from8BitLevel(std::uint8_t x) { return static_cast<Type>(x << 8); }
    [[nodiscard]] static constexpr Type from16BitLevel(std::uint16_t x) { return x; }
    [[nodiscard]] static constexpr Type fromFloatValue(float x) { return floatTo16BitLevel(x); }
    [[nodiscard]] static constexpr std::uint8_t as8BitLevel(Type v) { return static_cast<std::uint8_t>(v >> 8); }
    [[nodiscard]] static constexpr std::uint16_t as16BitLevel(Type v) { return v; }
    [[nodiscard]] static constexpr float floatValue(Type v) { return static_cast<float>(v) / 65535.0f; }
    [[nodiscard]] static constexpr Type wrappingAdd(Type a, Type b) { return static_cast<Type>(a + b); }
    [[nodiscard]] static constexpr Type wrappingSubtract(Type a, Type b) { return static_cast<Type>(a - b); }
    [[nodiscard]] static constexpr Type divide(Type a, Type b) { return b == 0 ? Type{0} : static_cast<Type>(a / b); }
};

template <>
struct ComponentTraits<float> {
    using Type = float;
    static constexpr int bitDepth = 32;
    static constexpr Type whiteValue = 1.0f;

    [[nodiscard]] static constexpr Type from8BitLevel(std::uint8_t x) { return static_cast<float>(x) / 255.0f; }
    [[nodiscard]] static constexpr Type from16BitLevel(std::uint16_t x) { return static_cast<float>(x) / 65535.0f; }
    [[nodiscard]] static constexpr Type fromFloatValue(float x) { return x; }
    [[nodiscard]] static constexpr std::uint8_t as8BitLevel(Type v) { return floatTo8BitLevel(v); }
    [[nodiscard]] static constexpr std::uint16_t as16BitLevel(Type v) { return floatTo16BitLevel(v); }
    [[nodiscard]] static constexpr float floatValue(Type v) { return v; }
    // Wrapping arithmetic has no meaning for floats; generic codecs instantiate these but
    // never reach them with float samples.
    [[noreturn]] static Type wrappingAdd(Type, Type) { QTK_FATAL(floatWrappingAdditionMessage); }
    [[noreturn]] static Type wrappingSubtract(Type, Type) { QTK_FATAL(floatWrappingSubtractionMessage); }
    [[nodiscard]] static constexpr Type divide(Type a, Type b) { return a / b; }
};

// The three component types: ordered, arithmetic, with a big-endian form and the level
// conversions of ComponentTraits.
template <typename T>
concept OneOfTheComponentTypes =
    std::same_as<T, std::uint8_t> || std::same_as<T, std::uint16_t> || std::same_as<T, float>;

template <typename T>
concept ComponentTypeProtocol = OneOfTheComponentTypes<T> && qtk::BigEndianConvertible<T> && std::totally_ordered<T>;

// The larger argument minus the smaller: never negative, never wrapping.
template <ComponentTypeProtocol T>
[[nodiscard]] constexpr T absDifference(T a, T b) {
    return a > b ? static_cast<T>(a - b) : static_cast<T>(b - a);
}

// The pixel-level conversions of the accessors (red8, red16, red, gray8 …): 8 <-> 16 bits go
// through float (v·257 up, the nearest integer to v / 257 down), integer levels become float
// by dividing by 255 or 65535, float levels become integers by the rounding rule above.
template <ComponentTypeProtocol T>
struct PixelLevels;

template <>
struct PixelLevels<std::uint8_t> {
    [[nodiscard]] static constexpr std::uint8_t to8(std::uint8_t v) { return v; }
    [[nodiscard]] static constexpr std::uint16_t to16(std::uint8_t v) { return static_cast<std::uint16_t>(v * 257u); }
    [[nodiscard]] static constexpr float toFloat(std::uint8_t v) { return static_cast<float>(v) / 255.0f; }
    [[nodiscard]] static constexpr std::uint8_t from8(std::uint8_t x) { return x; }
    [[nodiscard]] static constexpr std::uint8_t from16(std::uint16_t x) {
        return static_cast<std::uint8_t>((x + 128u) / 257u);
    }
    [[nodiscard]] static constexpr std::uint8_t fromFloat(float x) { return floatTo8BitLevel(x); }
};

template <>
struct PixelLevels<std::uint16_t> {
    [[nodiscard]] static constexpr std::uint8_t to8(std::uint16_t v) {
        return static_cast<std::uint8_t>((v + 128u) / 257u);
    }
    [[nodiscard]] static constexpr std::uint16_t to16(std::uint16_t v) { return v; }
    [[nodiscard]] static constexpr float toFloat(std::uint16_t v) { return static_cast<float>(v) / 65535.0f; }
    [[nodiscard]] static constexpr std::uint16_t from8(std::uint8_t x) { return static_cast<std::uint16_t>(x * 257u); }
    [[nodiscard]] static constexpr std::uint16_t from16(std::uint16_t x) { return x; }
    [[nodiscard]] static constexpr std::uint16_t fromFloat(float x) { return floatTo16BitLevel(x); }
};

template <>
struct PixelLevels<float> {
    [[nodiscard]] static constexpr std::uint8_t to8(float v) { return floatTo8BitLevel(v); }
    [[nodiscard]] static constexpr std::uint16_t to16(float v) { return floatTo16BitLevel(v); }
    [[nodiscard]] static constexpr float toFloat(float v) { return v; }
    [[nodiscard]] static constexpr float from8(std::uint8_t x) { return static_cast<float>(x) / 255.0f; }
    [[nodiscard]] static constexpr float from16(std::uint16_t x) { return static_cast<float>(x) / 65535.0f; }
    [[nodiscard]] static constexpr float fromFloat(float x) { return x; }
};

} // namespace qic
