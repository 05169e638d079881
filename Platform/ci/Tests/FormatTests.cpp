#include "Platform/ci/Format_p.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using ci::Format;

TEST(Format, IntegerStoresClampAndRoundHalvesAwayFromZero) {
    struct Case {
        float value;
        std::uint8_t expected8;
        std::uint16_t expected16;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 0, 0},
        {-0.5f, 0, 0},
        {1.0f, 255, 65535},
        {2.0f, 255, 65535},
        {inf, 255, 65535},
        {-inf, 0, 0},
        {std::nanf(""), 0, 0},
        {0.5f, 128, 32768},                      // 127.5 and 32767.5: halves round up
        {0.5f - 1.0f / 16777216.0f, 127, 32767}, // just below the halves
        {0.25f, 64, 16384},                      // 63.75 and 16383.75
        {0.375f, 96, 24576},                     // 95.625 and 24575.625
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const float px[4] = {c.value, c.value, c.value, c.value};
        std::uint8_t rgba8[4];
        ci::storeRow(Format::RGBA8, px, rgba8, 1);
        EXPECT_EQ(rgba8[0], c.expected8);
        std::uint16_t rgba16[4];
        ci::storeRow(Format::RGBA16, px, rgba16, 1);
        EXPECT_EQ(rgba16[3], c.expected16);
        std::uint8_t l8;
        ci::storeRow(Format::L8, px, &l8, 1);
        EXPECT_EQ(l8, c.expected8);
    }
}

TEST(Format, EightBitRoundTripThroughFloatIsExact) {
    for (Format f : {Format::ARGB8, Format::BGRA8, Format::RGBA8}) {
        std::vector<std::uint8_t> bytes(256 * 4), back(256 * 4);
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 4; ++c) {
                bytes[static_cast<std::size_t>(4 * i + c)] = static_cast<std::uint8_t>((i + 37 * c) & 255);
            }
        }
        std::vector<float> work(256 * 4);
        ci::loadRow(f, bytes.data(), work.data(), 256);
        ci::storeRow(f, work.data(), back.data(), 256);
        EXPECT_EQ(bytes, back) << ci::formatName(f);
    }
    std::vector<std::uint16_t> words(65536), back16(65536);
    for (int i = 0; i < 65536; ++i) {
        words[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    }
    std::vector<float> work(65536 * 4);
    ci::loadRow(Format::L16, words.data(), work.data(), 65536);
    ci::storeRow(Format::L16, work.data(), back16.data(), 65536);
    EXPECT_EQ(words, back16);
}

TEST(Format, ChannelOrderAndOneChannelReads) {
    const std::uint8_t argb[4] = {255, 10, 20, 30};
    float px[4];
    ci::loadRow(Format::ARGB8, argb, px, 1);
    EXPECT_FLOAT_EQ(px[0], 10 / 255.0f);
    EXPECT_FLOAT_EQ(px[2], 30 / 255.0f);
    EXPECT_FLOAT_EQ(px[3], 1.0f);
    const std::uint8_t bgra[4] = {30, 20, 10, 255};
    float px2[4];
    ci::loadRow(Format::BGRA8, bgra, px2, 1);
    EXPECT_EQ(std::memcmp(px, px2, sizeof px), 0);

    const std::uint8_t l = 51;
    ci::loadRow(Format::L8, &l, px, 1);
    EXPECT_FLOAT_EQ(px[0], 0.2f);
    EXPECT_FLOAT_EQ(px[1], 0.2f);
    EXPECT_FLOAT_EQ(px[2], 0.2f);
    EXPECT_FLOAT_EQ(px[3], 1.0f);
    const float r = 7.5f;
    ci::loadRow(Format::Rf, &r, px, 1);
    EXPECT_EQ(px[0], 7.5f);
    EXPECT_EQ(px[1], 0.0f);
    EXPECT_EQ(px[2], 0.0f);
    EXPECT_EQ(px[3], 1.0f);
    // One-channel destinations take red.
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1};
    float lf;
    ci::storeRow(Format::Lf, colour, &lf, 1);
    EXPECT_EQ(lf, 0.25f);
}

// Code that reads 8-bit levels where they lie finds each component where a load reads it; the
// positions of every format are the ones such code has always used.
TEST(Format, LevelPositionsAreWhereLoadsReadEachComponent) {
    using Positions = std::array<std::size_t, 4>;
    const std::pair<Format, Positions> cases[] = {
        {Format::L8, {0, 1, 2, 3}},    {Format::L16, {0, 1, 2, 3}},    {Format::Lf, {0, 1, 2, 3}},
        {Format::Rf, {0, 1, 2, 3}},    {Format::ARGB8, {1, 2, 3, 0}},  {Format::BGRA8, {2, 1, 0, 3}},
        {Format::RGBA8, {0, 1, 2, 3}}, {Format::RGBA16, {0, 1, 2, 3}}, {Format::RGBAh, {0, 1, 2, 3}},
        {Format::RGBAf, {0, 1, 2, 3}},
    };
    for (const auto& [format, expected] : cases) {
        SCOPED_TRACE(ci::formatName(format));
        EXPECT_EQ(ci::levelPositions(format), expected);
    }
    static_assert(ci::levelPositions(Format::BGRA8)[0] == 2, "usable where the positions must be known when compiling");
    for (Format f : {Format::ARGB8, Format::BGRA8, Format::RGBA8}) {
        SCOPED_TRACE(ci::formatName(f));
        const std::uint8_t pixel[4] = {40, 90, 160, 230};
        float loaded[4];
        ci::loadRow(f, pixel, loaded, 1);
        const Positions at = ci::levelPositions(f);
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(loaded[c], ci::levelFloats()[pixel[at[c]]]) << "component " << c;
        }
    }
}

TEST(Format, HalfFloats) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        std::uint16_t bits;
    };
    const Case cases[] = {
        {0.0f, 0x0000},          {1.0f, 0x3C00}, {-2.0f, 0xC000},          {65504.0f, 0x7BFF},       {inf, 0x7C00},
        {1e6f, 0x7C00},          {0.5f, 0x3800}, {5.9604645e-08f, 0x0001}, {1.00048828125f, 0x3C00}, // tie to even
        {1.00146484375f, 0x3C02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ci::floatToHalf(c.value), c.bits);
    }
    for (std::uint32_t bits = 0; bits < 0x7C00; ++bits) {
        ASSERT_EQ(ci::floatToHalf(ci::halfToFloat(static_cast<std::uint16_t>(bits))), bits);
    }
    EXPECT_TRUE(std::isnan(ci::halfToFloat(ci::floatToHalf(std::nanf("")))));
}

// The eight-lane conversions give the plain loops' bytes and floats: every level of every
// integer format read, and stores of every level, the rounding boundaries a hair either side,
// and the values out of range.
TEST(Format, EveryWidthConvertsAlike) {
    if (ci::lanes::widest() != ci::lanes::Width::eight) {
        GTEST_SKIP() << "this processor has one width only";
    }
    const ci::lanes::Width plain = ci::lanes::Width::four, wide = ci::lanes::Width::eight;
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values{0, -0.0f, 1, -1, 2, inf, -inf, std::nanf(""), 1e-40f, 0.9999999f, 1.0000001f};
    for (const double scale : {255.0, 65535.0}) {
        for (int k = 0; k <= 255; ++k) {
            const double level = k * (scale / 255);
            for (const double at : {level, level + 0.5}) {
                const auto v = static_cast<float>(at / scale);
                values.insert(values.end(), {v, std::nextafter(v, 2.0f), std::nextafter(v, -1.0f)});
            }
        }
    }
    values.resize(values.size() / 4 * 4 + 3); // a rest after the whole vectors
    const std::size_t pixels = values.size() / 4;
    for (const Format f : {Format::L8, Format::L16, Format::Lf, Format::Rf, Format::ARGB8, Format::BGRA8, Format::RGBA8,
                           Format::RGBA16, Format::RGBAh, Format::RGBAf}) {
        SCOPED_TRACE(std::string(ci::formatName(f)));
        const std::size_t bytes = ci::bytesPerPixel(f) * pixels;
        std::vector<unsigned char> a(bytes), b(bytes);
        ci::detail::storeRow(plain, f, values.data(), a.data(), pixels);
        ci::detail::storeRow(wide, f, values.data(), b.data(), pixels);
        EXPECT_EQ(a, b);
        // Every byte value (every 16-bit value for the 16-bit formats) in every place.
        std::vector<unsigned char> source(ci::bytesPerPixel(f) * 65537);
        for (std::size_t i = 0; i < source.size(); ++i) {
            source[i] = static_cast<unsigned char>(ci::bytesPerPixel(f) >= 8 ? (i % 2 ? i / 512 : i / 2) : i);
        }
        const std::size_t count = source.size() / ci::bytesPerPixel(f);
        std::vector<float> x(4 * count), y(4 * count);
        ci::detail::loadRow(plain, f, source.data(), x.data(), count);
        ci::detail::loadRow(wide, f, source.data(), y.data(), count);
        EXPECT_EQ(0, std::memcmp(x.data(), y.data(), x.size() * sizeof(float)));
    }
}

// The eight-lane 8-bit stores round v·255 + ½ once in single precision and mend the sums that
// round up to an integer: they give the plain loops' bytes for the floats whose product with
// 255 lies within a few units of every rounding half (where the rounded sum alone is wrong),
// and for floats across every sign, exponent and the NaNs, taken at a stride through all bit
// patterns.
TEST(Format, EightBitStoresRoundTheExactProductAtEveryWidth) {
    if (ci::lanes::widest() != ci::lanes::Width::eight) {
        GTEST_SKIP() << "this processor has one width only";
    }
    std::vector<float> nearHalves;
    for (int k = 0; k <= 255; ++k) {
        float v = static_cast<float>((k + 0.5) / 255);
        for (int step = 0; step < 64; ++step) {
            v = std::nextafter(v, -1.0f);
        }
        for (int step = 0; step < 128; ++step, v = std::nextafter(v, 2.0f)) {
            nearHalves.push_back(v);
        }
    }
    std::vector<float> everywhere;
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) {
        everywhere.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    }
    for (const std::vector<float>* values : {&nearHalves, &everywhere}) {
        const std::size_t pixels = values->size() / 4;
        for (const Format f : {Format::RGBA8, Format::BGRA8, Format::ARGB8}) {
            SCOPED_TRACE(std::string(ci::formatName(f)) + (values == &nearHalves ? " near halves" : " everywhere"));
            std::vector<unsigned char> a(4 * pixels), b(4 * pixels);
            ci::detail::storeRow(ci::lanes::Width::four, f, values->data(), a.data(), pixels);
            ci::detail::storeRow(ci::lanes::Width::eight, f, values->data(), b.data(), pixels);
            EXPECT_EQ(a, b);
        }
    }
}

// The eight-lane 16-bit stores round v·65535 + ½ in single precision the same way: they give the
// plain loops' (double precision) levels for every float from 0 to 1, the values the stroke's
// and the picture's rows hold, and for floats across every sign, exponent and the NaNs, taken
// at a stride through all bit patterns. Rows of every length modulo four, so every lane width
// of the store takes its share.
TEST(Format, SixteenBitStoresRoundTheExactProductForEveryUnitFloat) {
    if (ci::lanes::widest() != ci::lanes::Width::eight) {
        GTEST_SKIP() << "this processor has one width only";
    }
    constexpr std::uint32_t kOne = 0x3F800000u; // the bits of 1.0f
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    std::vector<float> values(kChunk + 12);
    std::vector<unsigned char> a(2 * values.size()), b(2 * values.size());
    const auto compare = [&](std::size_t count, std::uint32_t firstBits) {
        const std::size_t pixels = count / 4;
        ci::detail::storeRow(ci::lanes::Width::four, Format::RGBA16, values.data(), a.data(), pixels);
        ci::detail::storeRow(ci::lanes::Width::eight, Format::RGBA16, values.data(), b.data(), pixels);
        if (std::memcmp(a.data(), b.data(), 8 * pixels) != 0) {
            for (std::size_t i = 0; i < 4 * pixels; ++i) {
                if (std::memcmp(a.data() + 2 * i, b.data() + 2 * i, 2) != 0) {
                    ADD_FAILURE() << "float bits 0x" << std::hex << std::bit_cast<std::uint32_t>(values[i])
                                  << " (chunk from 0x" << firstBits << ")";
                    return false;
                }
            }
        }
        return true;
    };
    // Every float of 0 … 1, in rows of 2^18 + 0 … 3 pixels.
    std::size_t row = 0;
    for (std::uint64_t bits = 0; bits <= kOne; ++row) {
        const std::size_t count = std::min<std::uint64_t>(kChunk + 4 * (row % 4), kOne + 1 - bits);
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = std::bit_cast<float>(static_cast<std::uint32_t>(bits + i));
        }
        // A row's last pixel takes what is left, padded by 1s.
        const std::size_t padded = (count + 3) / 4 * 4;
        std::fill(values.begin() + static_cast<std::ptrdiff_t>(count),
                  values.begin() + static_cast<std::ptrdiff_t>(padded), 1.0f);
        if (!compare(padded, static_cast<std::uint32_t>(bits))) {
            return;
        }
        bits += count;
    }
    // Every sign and exponent, infinities and NaNs.
    std::size_t count = 0;
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) {
        values[count++] = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (count == kChunk + 4) {
            if (!compare(count, 0)) {
                return;
            }
            count = 0;
        }
    }
    for (const float special : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::nanf(""), -std::nanf(""), -0.0f, 1.0000001f}) {
        values[count++] = special;
    }
    for (; count % 4 != 0; ++count) {
        values[count] = 0.5f;
    }
    compare(count, 0);
}

} // namespace
