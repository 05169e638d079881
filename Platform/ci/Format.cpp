#include "Platform/ci/Format.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace ci {

namespace {

struct Table8 {
    float v[256];
    constexpr Table8() : v() {
        for (int i = 0; i < 256; ++i) {
            v[i] = static_cast<float>(i) / 255.0f;
        }
    }
};
constexpr Table8 kTable8;

// Clamped to 0 ... scale and rounded with halves away from zero. The arithmetic is in double
// precision so that x.5 boundaries of the float input are decided exactly; NaN gives 0.
template <typename T, int Scale>
inline T quantize(float value) {
    double x = static_cast<double>(value) * Scale;
    x = x > 0 ? (x < Scale ? x : Scale) : 0;
    return static_cast<T>(x + 0.5);
}

inline std::uint16_t load16(const unsigned char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

std::string_view formatName(Format f) {
    switch (f) {
    case Format::L8:
        return "L8";
    case Format::L16:
        return "L16";
    case Format::Lf:
        return "Lf";
    case Format::Rf:
        return "Rf";
    case Format::ARGB8:
        return "ARGB8";
    case Format::BGRA8:
        return "BGRA8";
    case Format::RGBA8:
        return "RGBA8";
    case Format::RGBA16:
        return "RGBA16";
    case Format::RGBAh:
        return "RGBAh";
    case Format::RGBAf:
        return "RGBAf";
    }
    return "?";
}

std::uint16_t floatToHalf(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const std::uint32_t absBits = bits & 0x7FFFFFFFu;
    if (absBits >= 0x7F800000u) { // infinity or NaN
        return static_cast<std::uint16_t>(sign | 0x7C00u | (absBits > 0x7F800000u ? 0x200u : 0u));
    }
    if (absBits >= 0x477FF000u) { // rounds to a value above the largest half
        return static_cast<std::uint16_t>(sign | 0x7C00u);
    }
    if (absBits < 0x38800000u) { // subnormal half (or zero)
        // Scale into the subnormal range and let the float unit round to nearest even.
        const float scaled = std::bit_cast<float>(absBits) * 16777216.0f; // 2^24
        return static_cast<std::uint16_t>(sign | static_cast<std::uint32_t>(std::nearbyint(scaled)));
    }
    std::uint32_t mant = absBits & 0x007FFFFFu;
    std::uint32_t exp = (absBits >> 23) - 112;
    std::uint32_t half = (exp << 10) | (mant >> 13);
    const std::uint32_t rest = mant & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) {
        ++half; // a carry into the exponent is the correct rounding
    }
    return static_cast<std::uint16_t>(sign | half);
}

float halfToFloat(std::uint16_t value) {
    const std::uint32_t sign = static_cast<std::uint32_t>(value & 0x8000u) << 16;
    const std::uint32_t exp = (value >> 10) & 0x1Fu;
    const std::uint32_t mant = value & 0x3FFu;
    if (exp == 0) {
        const float f = static_cast<float>(mant) / 16777216.0f;
        return sign ? -f : f;
    }
    if (exp == 31) {
        return std::bit_cast<float>(sign | 0x7F800000u | (mant << 13));
    }
    return std::bit_cast<float>(sign | ((exp + 112) << 23) | (mant << 13));
}

void loadRow(Format f, const void* source, float* d, std::size_t n) {
    const auto* s = static_cast<const unsigned char*>(source);
    switch (f) {
    case Format::L8:
        for (std::size_t i = 0; i < n; ++i) {
            const float v = kTable8.v[s[i]];
            d[4 * i] = v, d[4 * i + 1] = v, d[4 * i + 2] = v, d[4 * i + 3] = 1;
        }
        return;
    case Format::L16:
        for (std::size_t i = 0; i < n; ++i) {
            const float v = static_cast<float>(load16(s + 2 * i)) / 65535.0f;
            d[4 * i] = v, d[4 * i + 1] = v, d[4 * i + 2] = v, d[4 * i + 3] = 1;
        }
        return;
    case Format::Lf:
    case Format::Rf: {
        const bool grey = f == Format::Lf;
        for (std::size_t i = 0; i < n; ++i) {
            float v;
            std::memcpy(&v, s + 4 * i, 4);
            d[4 * i] = v, d[4 * i + 1] = grey ? v : 0, d[4 * i + 2] = grey ? v : 0, d[4 * i + 3] = 1;
        }
        return;
    }
    case Format::ARGB8:
        for (std::size_t i = 0; i < n; ++i) {
            d[4 * i] = kTable8.v[s[4 * i + 1]];
            d[4 * i + 1] = kTable8.v[s[4 * i + 2]];
            d[4 * i + 2] = kTable8.v[s[4 * i + 3]];
            d[4 * i + 3] = kTable8.v[s[4 * i]];
        }
        return;
    case Format::BGRA8:
        for (std::size_t i = 0; i < n; ++i) {
            d[4 * i] = kTable8.v[s[4 * i + 2]];
            d[4 * i + 1] = kTable8.v[s[4 * i + 1]];
            d[4 * i + 2] = kTable8.v[s[4 * i]];
            d[4 * i + 3] = kTable8.v[s[4 * i + 3]];
        }
        return;
    case Format::RGBA8:
        for (std::size_t i = 0; i < 4 * n; ++i) {
            d[i] = kTable8.v[s[i]];
        }
        return;
    case Format::RGBA16:
        for (std::size_t i = 0; i < 4 * n; ++i) {
            d[i] = static_cast<float>(load16(s + 2 * i)) / 65535.0f;
        }
        return;
    case Format::RGBAh:
        for (std::size_t i = 0; i < 4 * n; ++i) {
            d[i] = halfToFloat(load16(s + 2 * i));
        }
        return;
    case Format::RGBAf:
        std::memcpy(d, s, 16 * n);
        return;
    }
}

void storeRow(Format f, const float* s, void* destination, std::size_t n) {
    auto* d = static_cast<unsigned char*>(destination);
    switch (f) {
    case Format::L8:
        for (std::size_t i = 0; i < n; ++i) {
            d[i] = quantize<std::uint8_t, 255>(s[4 * i]);
        }
        return;
    case Format::L16:
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t v = quantize<std::uint16_t, 65535>(s[4 * i]);
            std::memcpy(d + 2 * i, &v, 2);
        }
        return;
    case Format::Lf:
    case Format::Rf:
        for (std::size_t i = 0; i < n; ++i) {
            std::memcpy(d + 4 * i, s + 4 * i, 4);
        }
        return;
    case Format::ARGB8:
        for (std::size_t i = 0; i < n; ++i) {
            d[4 * i] = quantize<std::uint8_t, 255>(s[4 * i + 3]);
            d[4 * i + 1] = quantize<std::uint8_t, 255>(s[4 * i]);
            d[4 * i + 2] = quantize<std::uint8_t, 255>(s[4 * i + 1]);
            d[4 * i + 3] = quantize<std::uint8_t, 255>(s[4 * i + 2]);
        }
        return;
    case Format::BGRA8:
        for (std::size_t i = 0; i < n; ++i) {
            d[4 * i] = quantize<std::uint8_t, 255>(s[4 * i + 2]);
            d[4 * i + 1] = quantize<std::uint8_t, 255>(s[4 * i + 1]);
            d[4 * i + 2] = quantize<std::uint8_t, 255>(s[4 * i]);
            d[4 * i + 3] = quantize<std::uint8_t, 255>(s[4 * i + 3]);
        }
        return;
    case Format::RGBA8:
        for (std::size_t i = 0; i < 4 * n; ++i) {
            d[i] = quantize<std::uint8_t, 255>(s[i]);
        }
        return;
    case Format::RGBA16:
        for (std::size_t i = 0; i < 4 * n; ++i) {
            const std::uint16_t v = quantize<std::uint16_t, 65535>(s[i]);
            std::memcpy(d + 2 * i, &v, 2);
        }
        return;
    case Format::RGBAh:
        for (std::size_t i = 0; i < 4 * n; ++i) {
            const std::uint16_t v = floatToHalf(s[i]);
            std::memcpy(d + 2 * i, &v, 2);
        }
        return;
    case Format::RGBAf:
        std::memcpy(d, s, 16 * n);
        return;
    }
}

} // namespace ci
