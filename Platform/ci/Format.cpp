#include "Platform/ci/Format_p.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ci {

namespace {

// An 8-bit level as a working value: v/255, correctly rounded (vectorises, unlike a table).
[[gnu::always_inline]] inline float unit8(unsigned char v) { return static_cast<float>(v) / 255.0f; }

// Clamped to 0 ... scale and rounded with halves away from zero. The arithmetic is in double
// precision so that x.5 boundaries of the float input are decided exactly; NaN gives 0.
template <typename T, int Scale>
[[gnu::always_inline]] inline T quantize(float value) {
    double x = static_cast<double>(value) * Scale;
    x = x > 0 ? x : 0; // NaN too
    x = x < Scale ? x : Scale;
    return static_cast<T>(static_cast<std::int32_t>(x + 0.5));
}

[[gnu::always_inline]] inline std::uint16_t load16(const unsigned char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

const std::array<float, 256>& levelFloats() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i] = static_cast<float>(i) / 255.0f;
        }
        return t;
    }();
    return table;
}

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

namespace {

// The conversions, built once for the baseline processor and once for AVX2.
[[gnu::always_inline]] inline void loadPixels(Format f, const unsigned char* __restrict s, float* __restrict d,
                                              std::size_t n) {
    switch (f) {
    case Format::L8:
        for (std::size_t i = 0; i < n; ++i) {
            const float v = unit8(s[i]);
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
            d[4 * i] = unit8(s[4 * i + 1]);
            d[4 * i + 1] = unit8(s[4 * i + 2]);
            d[4 * i + 2] = unit8(s[4 * i + 3]);
            d[4 * i + 3] = unit8(s[4 * i]);
        }
        return;
    case Format::BGRA8:
        for (std::size_t i = 0; i < n; ++i) {
            d[4 * i] = unit8(s[4 * i + 2]);
            d[4 * i + 1] = unit8(s[4 * i + 1]);
            d[4 * i + 2] = unit8(s[4 * i]);
            d[4 * i + 3] = unit8(s[4 * i + 3]);
        }
        return;
    case Format::RGBA8:
        for (std::size_t i = 0; i < 4 * n; ++i) {
            d[i] = unit8(s[i]);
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

[[gnu::always_inline]] inline void storePixels(Format f, const float* __restrict s, unsigned char* __restrict d,
                                               std::size_t n) {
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

#if defined(__x86_64__)
// Eight components at a time, for the formats of four integer components a pixel; the others
// and a row's rest go through the plain loops. The same results: levels rounded from the exact
// product (max and min give NaN as 0, as the comparisons do), levels divided by their scale.

// Eight levels of 0 … Scale (255 or 65535) as 32-bit integers, in single precision. v is clamped
// first (max takes its zero for NaN), which clamps v·Scale exactly. t = v·Scale + ½ rounded once
// (a fused multiply-add; below 2^17) has the floor f of the exact sum, except where the sum lies
// a hair below an integer and rounds up to it: the exact v·Scale + ½ − f, rounded, keeps its sign
// and tells. The plain loops' double sum is exact wherever it reaches ½, so it rounds the same
// exact product.
template <int Scale>
[[gnu::target("avx2,fma")]] inline __m256i levelsOf(__m256 v) {
    const __m256 scale = _mm256_set1_ps(Scale), half = _mm256_set1_ps(0.5f);
    const __m256 c = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1));
    const __m256 f = _mm256_floor_ps(_mm256_fmadd_ps(c, scale, half));
    const __m256 rest = _mm256_fmadd_ps(c, scale, _mm256_sub_ps(half, f));
    // The mask is −1 where the rest is negative.
    return _mm256_add_epi32(_mm256_cvttps_epi32(f),
                            _mm256_castps_si256(_mm256_cmp_ps(rest, _mm256_setzero_ps(), _CMP_LT_OQ)));
}

// Byte orders of one pixel inside eight bytes: where the source's component k comes from.
[[gnu::target("avx2")]] inline __m128i order(Format f, bool storing) {
    switch (f) {
    case Format::BGRA8:
        return _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    case Format::ARGB8:
        return storing ? _mm_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15)
                       : _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 8, 9, 10, 11, 12, 13, 14, 15);
    default:
        return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
}

// Eight levels as v/scale, correctly rounded: the product with the reciprocal in double
// precision rounds to the float quotient for every 8-bit and 16-bit level (the format tests
// compare every level with the plain division), and costs far less than dividing.
[[gnu::target("avx2")]] inline __m256 units(__m256i levels, __m256d reciprocal) {
    const __m128 low = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(levels)), reciprocal));
    const __m128 high =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(levels, 1)), reciprocal));
    return _mm256_set_m128(high, low);
}

// Eight 8-bit levels as v/255, correctly rounded, in single precision: the product with the
// reciprocal, mended by the rounding error of that product times 255 (no fused steps; the
// format tests compare every level with the plain division). Cheaper than the trip through
// double precision.
[[gnu::target("avx2")]] inline __m256 units255(__m256i levels) {
    const __m256 v = _mm256_cvtepi32_ps(levels), reciprocal = _mm256_set1_ps(1.0f / 255);
    const __m256 q = _mm256_mul_ps(v, reciprocal);
    return _mm256_add_ps(q, _mm256_mul_ps(_mm256_sub_ps(v, _mm256_mul_ps(q, _mm256_set1_ps(255))), reciprocal));
}

// Eight 16-bit levels as v/65535, correctly rounded, the same way as units255 (the format
// tests compare every level with the plain division).
[[gnu::target("avx2")]] inline __m256 units65535(__m256i levels) {
    const __m256 v = _mm256_cvtepi32_ps(levels), reciprocal = _mm256_set1_ps(1.0f / 65535);
    const __m256 q = _mm256_mul_ps(v, reciprocal);
    return _mm256_add_ps(q, _mm256_mul_ps(_mm256_sub_ps(v, _mm256_mul_ps(q, _mm256_set1_ps(65535))), reciprocal));
}

[[gnu::target("avx2")]] void loadWide(Format f, const unsigned char* s, float* d, std::size_t n) {
    std::size_t i = 0; // pixels done
    if (f == Format::RGBA8 || f == Format::BGRA8 || f == Format::ARGB8) {
        const __m128i shuffle = order(f, false);
        const __m128i shuffle4 = _mm_unpacklo_epi64(shuffle, _mm_add_epi8(shuffle, _mm_set1_epi8(8)));
        for (; i + 4 <= n; i += 4) {
            const __m128i bytes =
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i)), shuffle4);
            _mm256_storeu_ps(d + 4 * i, units255(_mm256_cvtepu8_epi32(bytes)));
            _mm256_storeu_ps(d + 4 * i + 8, units255(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8))));
        }
        const __m256d reciprocal = _mm256_set1_pd(1 / 255.0);
        for (; i + 2 <= n; i += 2) {
            const __m128i bytes =
                _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * i)), shuffle);
            _mm256_storeu_ps(d + 4 * i, units(_mm256_cvtepu8_epi32(bytes), reciprocal));
        }
    } else if (f == Format::RGBA16) {
        for (; i + 2 <= n; i += 2) {
            const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * i));
            _mm256_storeu_ps(d + 4 * i, units65535(_mm256_cvtepu16_epi32(words)));
        }
    }
    loadPixels(f, s + bytesPerPixel(f) * i, d + 4 * i, n - i);
}

[[gnu::target("avx2,fma")]] void storeWide(Format f, const float* s, unsigned char* d, std::size_t n) {
    std::size_t i = 0;
    if (f == Format::RGBA8 || f == Format::BGRA8 || f == Format::ARGB8) {
        const __m128i shuffle = order(f, true);
        const __m128i shuffle4 = _mm_unpacklo_epi64(shuffle, _mm_add_epi8(shuffle, _mm_set1_epi8(8)));
        for (; i + 4 <= n; i += 4) {
            // Four pixels a step: packing 32 → 16 bits interleaves the halves, the lanes' order mends it.
            const __m256i words =
                _mm256_permute4x64_epi64(_mm256_packus_epi32(levelsOf<255>(_mm256_loadu_ps(s + 4 * i)),
                                                             levelsOf<255>(_mm256_loadu_ps(s + 4 * i + 8))),
                                         0xD8);
            const __m128i bytes = _mm_shuffle_epi8(
                _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)), shuffle4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), bytes);
        }
    } else if (f == Format::RGBA16) {
        for (; i + 4 <= n; i += 4) {
            // Packing 32 → 16 bits interleaves the halves, the lanes' order mends it.
            const __m256i words =
                _mm256_permute4x64_epi64(_mm256_packus_epi32(levelsOf<65535>(_mm256_loadu_ps(s + 4 * i)),
                                                             levelsOf<65535>(_mm256_loadu_ps(s + 4 * i + 8))),
                                         0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 8 * i), words);
        }
        for (; i + 2 <= n; i += 2) {
            const __m256i levels = levelsOf<65535>(_mm256_loadu_ps(s + 4 * i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8 * i),
                             _mm_packus_epi32(_mm256_castsi256_si128(levels), _mm256_extracti128_si256(levels, 1)));
        }
    }
    storePixels(f, s + 4 * i, d + bytesPerPixel(f) * i, n - i);
}
#endif

} // namespace

namespace detail {

void loadRow(lanes::Width width, Format f, const void* src, float* dst, std::size_t count) {
    const auto* s = static_cast<const unsigned char*>(src);
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return loadWide(f, s, dst, count);
    }
#endif
    (void)width;
    loadPixels(f, s, dst, count);
}

void storeRow(lanes::Width width, Format f, const float* src, void* dst, std::size_t count) {
    auto* d = static_cast<unsigned char*>(dst);
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return storeWide(f, src, d, count);
    }
#endif
    (void)width;
    storePixels(f, src, d, count);
}

} // namespace detail

void loadRow(Format f, const void* src, float* dst, std::size_t count) {
    detail::loadRow(lanes::widest(), f, src, dst, count);
}

void storeRow(Format f, const float* src, void* dst, std::size_t count) {
    detail::storeRow(lanes::widest(), f, src, dst, count);
}

} // namespace ci
