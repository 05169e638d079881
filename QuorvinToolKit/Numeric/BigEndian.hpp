// Byte-order conversion of the pixel component types. Stored samples are big-endian
// wherever pixels are persisted; the 8-bit type is its own big-endian form.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>

namespace qtk {

[[nodiscard]] constexpr std::uint8_t toBigEndian(std::uint8_t v) { return v; }
[[nodiscard]] constexpr std::uint8_t fromBigEndian(std::uint8_t v) { return v; }

[[nodiscard]] constexpr std::uint16_t toBigEndian(std::uint16_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::uint16_t>((v >> 8) | (v << 8));
    }
    return v;
}
[[nodiscard]] constexpr std::uint16_t fromBigEndian(std::uint16_t v) { return toBigEndian(v); }

[[nodiscard]] constexpr std::uint32_t toBigEndian(std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        return __builtin_bswap32(v);
    }
    return v;
}
[[nodiscard]] constexpr std::uint32_t fromBigEndian(std::uint32_t v) { return toBigEndian(v); }

[[nodiscard]] constexpr std::uint64_t toBigEndian(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        return __builtin_bswap64(v);
    }
    return v;
}
[[nodiscard]] constexpr std::uint64_t fromBigEndian(std::uint64_t v) { return toBigEndian(v); }

// A float's big-endian form is the float whose bit pattern has the bytes reversed.
[[nodiscard]] constexpr float toBigEndian(float v) {
    return std::bit_cast<float>(toBigEndian(std::bit_cast<std::uint32_t>(v)));
}
[[nodiscard]] constexpr float fromBigEndian(float v) { return toBigEndian(v); }

[[nodiscard]] constexpr double toBigEndian(double v) {
    return std::bit_cast<double>(toBigEndian(std::bit_cast<std::uint64_t>(v)));
}
[[nodiscard]] constexpr double fromBigEndian(double v) { return toBigEndian(v); }

// Values with a big-endian form: the unsigned 8- and 16-bit integers, floats and doubles.
template <typename T>
concept BigEndianConvertible = requires(T value) {
    { toBigEndian(value) } -> std::same_as<T>;
    { fromBigEndian(value) } -> std::same_as<T>;
};

static_assert(BigEndianConvertible<std::uint8_t> && BigEndianConvertible<std::uint16_t> &&
              BigEndianConvertible<float> && BigEndianConvertible<double>);

} // namespace qtk
