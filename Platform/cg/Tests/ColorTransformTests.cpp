/*
 * Exercises the parsing of bitmap descriptions into pixel formats and the conversion of pixel rows
 * between formats and colour spaces. Tests build pixels as raw byte vectors, wrap them in row
 * views with the helpers here, make a transform for a source and destination pair, and read the
 * converted bytes back as typed values. Expected results come from arithmetic, from converting
 * single colours, or from a second transform that takes a different route. Buffers are sized
 * before a conversion, since the views carry a fixed extent and the output lands in the caller's
 * vector.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorTransform.hpp"

namespace {

using cg::AlphaInfo;
using cg::ColorSpace;
using cg::ColorSpaceModel;
using cg::ColorTransform;
using cg::ComponentType;
using cg::PixelFormat;
using cg::RenderingIntent;

TEST(PixelFormat, ReadsThePlatformDescriptionsOfTheSixPixelTypes) {
    struct Case {
        int bpc;
        int bpp;
        ColorSpaceModel model;
        std::uint32_t info;
        PixelFormat expected;
    };
    // The first six rows pair a description with a named format; the last three have no such
    // shorthand and spell out component type, colour count, alpha placement and reversal. 0x2002
    // is the first row's 2 with 0x2000 added, and its expected format differs from argb8 in being
    // reversed.
    const Case cases[] = {
        {8, 32, ColorSpaceModel::rgb, 2, PixelFormat::argb8()},
        {16, 64, ColorSpaceModel::rgb, 0x1001, PixelFormat::rgba16()},
        {32, 128, ColorSpaceModel::rgb, 0x2101, PixelFormat::rgbaf()},
        {8, 8, ColorSpaceModel::monochrome, 0, PixelFormat::gray8()},
        {16, 16, ColorSpaceModel::monochrome, 0x1000, PixelFormat::gray16()},
        {32, 32, ColorSpaceModel::monochrome, 0x2100, PixelFormat::grayf()},
        {8, 32, ColorSpaceModel::rgb, 0x2002, {ComponentType::uint8, 3, AlphaInfo::premultipliedFirst, true}},
        {8, 24, ColorSpaceModel::rgb, 0, {ComponentType::uint8, 3, AlphaInfo::none, false}},
        {8, 32, ColorSpaceModel::rgb, 5, {ComponentType::uint8, 3, AlphaInfo::noneSkipLast, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bitmap info " << c.info << " bpp " << c.bpp);
        // Goes both ways: the description must parse to the expected format, and that format must
        // give back the same info, depth and pixel size. The assertion comes before the
        // dereferences because an empty optional must not be read; it also ends the test at the
        // first description refused.
        const auto format = PixelFormat::make(c.bpc, c.bpp, c.model, c.info);
        ASSERT_TRUE(format.has_value());
        EXPECT_EQ(*format, c.expected);
        EXPECT_EQ(format->bitmapInfo(), c.info);
        EXPECT_EQ(format->bitsPerPixel(), c.bpp);
        EXPECT_EQ(format->bitsPerComponent(), c.bpc);
    }
    // The index is the position of alpha in memory order, counted in components, and -1 means the
    // pixel has none. Conversions below rely on it to find where colour begins.
    EXPECT_EQ(PixelFormat::argb8().alphaIndex(), 0);
    EXPECT_EQ(PixelFormat::rgba16().alphaIndex(), 3);
    EXPECT_EQ(PixelFormat::gray8().alphaIndex(), -1);
    // B, G, R, A: the reversed order puts alpha last.
    EXPECT_EQ(PixelFormat::make(8, 32, ColorSpaceModel::rgb, 0x2002)->alphaIndex(), 3);
}

TEST(PixelFormat, RefusesUnsupportedOrInconsistentDescriptions) {
    struct Case {
        const char* label;
        int bpc;
        int bpp;
        ColorSpaceModel model;
        std::uint32_t info;
    };
    // Most rows are plausible except for one thing. Three 8-bit colours plus alpha need 32 bits,
    // so 24 is too small with info 2, although the test above accepts 24 with info 0. The 12-bit
    // row is consistent in itself, 3 * 12 = 36, so it is the depth that gets it refused.
    const Case cases[] = {
        {"bits per pixel too small", 8, 24, ColorSpaceModel::rgb, 2},
        {"float flag on 8 bits", 8, 32, ColorSpaceModel::rgb, 0x102},
        {"32 bits without float flag", 32, 128, ColorSpaceModel::rgb, 0x2001},
        {"big-endian 16 bits", 16, 64, ColorSpaceModel::rgb, 1},
        {"big-endian float", 32, 128, ColorSpaceModel::rgb, 0x101},
        {"alpha only", 8, 8, ColorSpaceModel::monochrome, 7},
        {"CMYK", 8, 32, ColorSpaceModel::cmyk, 0},
        {"12 bits", 12, 36, ColorSpaceModel::rgb, 0},
        {"reversed three-byte pixel", 8, 24, ColorSpaceModel::rgb, 0x2000},
        {"unknown bits", 8, 32, ColorSpaceModel::rgb, 0x80002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(PixelFormat::make(c.bpc, c.bpp, c.model, c.info).has_value());
    }
}

// The stride is exactly the pixel bytes, so rows made here have no padding: 4 pixels of argb8 give
// 16 bytes per row. Tests that need padding fill in the view by hand.
cg::ConstPixelRows rows(const std::vector<std::byte>& bytes, std::size_t w, std::size_t h, const PixelFormat& f) {
    return {bytes, w, h, w * static_cast<std::size_t>(f.bytesPerPixel())};
}

// Chosen for any vector that is not const, including one passed as a source, such as the floats
// fed to the second step below; convert takes the writable view there too. The vector must already
// have its full size and outlive the view.
cg::PixelRows rows(std::vector<std::byte>& bytes, std::size_t w, std::size_t h, const PixelFormat& f) {
    return {bytes, w, h, w * static_cast<std::size_t>(f.bytesPerPixel())};
}

// Copies the values in the machine's own byte order, which is how the multi-byte formats are read
// back by valuesOf. T has to be trivially copyable for memcpy to be valid.
template <class T>
std::vector<std::byte> bytesOf(std::initializer_list<T> values) {
    std::vector<std::byte> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// Copying instead of casting the byte pointer avoids alignment and aliasing trouble. A trailing
// part smaller than T is dropped by the division.
template <class T>
std::vector<T> valuesOf(const std::vector<std::byte>& bytes) {
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// Runs a chain of 8-bit to float to 16-bit to 8-bit, each step reading the previous step's output.
// With the same space at both ends, levels should change in precision and position but not in
// colour.
TEST(ColorTransform, ChangesDepthAndLayoutWithinOneSpace) {
    const ColorSpace space = ColorSpace::deviceRGB();
    // Premultiplied A, R, G, B: half-transparent orange and a transparent pixel.
    const auto argb = bytesOf<std::uint8_t>({128, 128, 64, 0, 0, 0, 0, 0});
    auto toFloat =
        ColorTransform::make(space, PixelFormat::argb8(), space, PixelFormat::rgbaf(), RenderingIntent::defaultIntent);
    ASSERT_TRUE(toFloat.has_value());
    std::vector<std::byte> floats(2 * 16);
    ASSERT_TRUE(toFloat->convert(rows(argb, 2, 1, PixelFormat::argb8()), rows(floats, 2, 1, PixelFormat::rgbaf())));
    const auto f = valuesOf<float>(floats);
    // The float format is premultiplied as well, so red stays at 128 / 255, about 0.502; a
    // straight format would hold 1.0 here. Alpha moves from byte 0 of the source to the last
    // component.
    EXPECT_NEAR(f[0], 128 / 255.0, 1e-3);
    EXPECT_NEAR(f[1], 64 / 255.0, 1e-3);
    EXPECT_NEAR(f[2], 0, 1e-6);
    EXPECT_NEAR(f[3], 128 / 255.0, 1e-4);
    // Exact zeros are required because unpremultiplying a transparent pixel would divide by zero
    // alpha. A NaN from that would fail the comparison, as NaN equals nothing.
    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ(f[i], 0.0f);
    }

    auto to16 =
        ColorTransform::make(space, PixelFormat::rgbaf(), space, PixelFormat::rgba16(), RenderingIntent::defaultIntent);
    std::vector<std::byte> words(2 * 8);
    ASSERT_TRUE(to16->convert(rows(floats, 2, 1, PixelFormat::rgbaf()), rows(words, 2, 1, PixelFormat::rgba16())));
    const auto w = valuesOf<std::uint16_t>(words);
    // 257 is 65535 / 255, so 8-bit level 128 becomes 32896. Colour may be off by about one 8-bit
    // level, while alpha, which needs no colour matching, must be within 2.
    EXPECT_NEAR(w[0], 128 * 257, 260);
    EXPECT_NEAR(w[3], 128 * 257, 2);

    auto back =
        ColorTransform::make(space, PixelFormat::rgba16(), space, PixelFormat::argb8(), RenderingIntent::defaultIntent);
    std::vector<std::byte> again(8);
    ASSERT_TRUE(back->convert(rows(words, 2, 1, PixelFormat::rgba16()), rows(again, 2, 1, PixelFormat::argb8())));
    // Byte equality is stricter than the tolerances above: whatever error the float and 16-bit
    // steps gathered has to vanish when rounding back to 8 bits.
    EXPECT_EQ(again, argb);
}

TEST(ColorTransform, GreyToRGBSetsOpaqueAlphaAndKeepsLevels) {
    const auto grey = bytesOf<std::uint8_t>({0, 64, 128, 255});
    auto t = ColorTransform::make(ColorSpace::deviceGray(), PixelFormat::gray8(), ColorSpace::deviceRGB(),
                                  PixelFormat::argb8(), RenderingIntent::defaultIntent);
    ASSERT_TRUE(t.has_value());
    std::vector<std::byte> argb(16);
    ASSERT_TRUE(t->convert(rows(grey, 4, 1, PixelFormat::gray8()), rows(argb, 4, 1, PixelFormat::argb8())));
    const auto v = valuesOf<std::uint8_t>(argb);
    const int levels[] = {0, 64, 128, 255};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The grey source has no alpha to carry over, so the destination's must be filled in as
        // opaque. Left at the buffer's initial 0, the pixels would be transparent.
        EXPECT_EQ(v[i * 4], 255);
        for (int c = 1; c < 4; ++c) {
            EXPECT_NEAR(v[i * 4 + c], levels[i], 1);
        }
    }
    // And back to float grey.
    auto g = ColorTransform::make(ColorSpace::deviceRGB(), PixelFormat::argb8(), ColorSpace::deviceGray(),
                                  PixelFormat::grayf(), RenderingIntent::defaultIntent);
    std::vector<std::byte> floats(16);
    ASSERT_TRUE(g->convert(rows(argb, 4, 1, PixelFormat::argb8()), rows(floats, 4, 1, PixelFormat::grayf())));
    const auto f = valuesOf<float>(floats);
    for (int i = 0; i < 4; ++i) {
        // One 8-bit level is 1 / 255, about 0.0039, so this tolerance does not let the trip
        // through RGB lose a whole level.
        EXPECT_NEAR(f[i], levels[i] / 255.0, 3e-3);
    }
}

// Random straight RGBA8 pixels: every alpha level, including 0 and 255.
std::vector<std::byte> randomRGBA8(std::size_t count, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, so a failure repeats with the
    // same pixels on any platform.
    std::mt19937 rng(seed);
    std::vector<std::byte> out(count * 4);
    for (auto& b : out) {
        b = std::byte(rng() & 0xFF);
    }
    return out;
}

// Uses the single-colour conversion as the reference for the bulk one, over three rendering
// intents. The pixels are straight, so colour is compared even where alpha is 0.
TEST(ColorTransform, MatchesColourConversionBetweenICCSpaces) {
    const ColorSpace srgb = ColorSpace::sRGB();
    const ColorSpace p3 = ColorSpace::displayP3();
    const PixelFormat rgba8{ComponentType::uint8, 3, AlphaInfo::last, false};
    const std::size_t n = 500;
    const auto in = randomRGBA8(n, 1);
    for (RenderingIntent intent :
         {RenderingIntent::perceptual, RenderingIntent::relativeColorimetric, RenderingIntent::absoluteColorimetric}) {
        auto t = ColorTransform::make(srgb, rgba8, p3, rgba8, intent);
        ASSERT_TRUE(t.has_value());
        std::vector<std::byte> out(n * 4);
        ASSERT_TRUE(t->convert(rows(in, n, 1, rgba8), rows(out, n, 1, rgba8)));
        for (std::size_t i = 0; i < n; ++i) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(in.data()) + i * 4;
            const auto* q = reinterpret_cast<const std::uint8_t*>(out.data()) + i * 4;
            const auto expected =
                cg::Color::rgb(srgb, p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0).converted(p3, intent);
            for (int c = 0; c < 3; ++c) {
                // The reference can leave the 0 to 1 range where the destination cannot hold the
                // colour, whereas 8-bit output saturates, hence the clamp. 1.5 levels leaves room
                // for rounding plus a small difference in precision between the two routes.
                ASSERT_NEAR(q[c], std::clamp(expected->components()[c], 0.0, 1.0) * 255, 1.5)
                    << "pixel " << i << " channel " << c;
            }
            // Alpha is coverage, not colour, so it must pass through unchanged to the bit.
            ASSERT_EQ(q[3], p[3]);
        }
    }
}

// Transforms are handed out again for the spaces, formats and intent they were made for;
// made in turn, each pair still converts as its own, and a space made again from the same
// ICC data converts as the first.
TEST(ColorTransform, EachPairMadeInTurnConvertsAsItsOwn) {
    const ColorSpace srgb = ColorSpace::sRGB();
    const ColorSpace p3 = ColorSpace::displayP3();
    const ColorSpace adobe = ColorSpace::adobeRGB1998();
    // Holds the same profile data but is built separately, so it tells whether spaces are matched
    // by content and not just by being the same object.
    const auto srgbAgain = ColorSpace::fromICCData(*srgb.iccData());
    ASSERT_TRUE(srgbAgain.has_value());
    const PixelFormat rgba8{ComponentType::uint8, 3, AlphaInfo::last, false};
    const PixelFormat argb8{ComponentType::uint8, 3, AlphaInfo::first, false};
    struct Pair {
        const char* label;
        ColorSpace from;
        ColorSpace to;
        PixelFormat format;
        RenderingIntent intent;
    };
    // Rows differ from the first in one respect at a time: direction, destination, alpha position,
    // intent or the origin of the source space. If reuse ignored one of these, a row would get
    // another row's transform and miss its expected colours.
    const std::vector<Pair> pairs{
        {"sRGB to P3", srgb, p3, rgba8, RenderingIntent::relativeColorimetric},
        {"P3 to sRGB", p3, srgb, rgba8, RenderingIntent::relativeColorimetric},
        {"sRGB to Adobe RGB", srgb, adobe, rgba8, RenderingIntent::relativeColorimetric},
        {"sRGB to P3, alpha first", srgb, p3, argb8, RenderingIntent::relativeColorimetric},
        {"sRGB to P3, absolute", srgb, p3, rgba8, RenderingIntent::absoluteColorimetric},
        {"sRGB from its ICC data to P3", *srgbAgain, p3, rgba8, RenderingIntent::relativeColorimetric},
    };
    const std::size_t n = 200;
    const auto in = randomRGBA8(n, 7);
    // The second round asks again for pairs already made, after others have come in between, so a
    // transform that is handed out again is checked as well as a new one.
    for (int round = 0; round < 2; ++round) {
        for (const Pair& pair : pairs) {
            SCOPED_TRACE(pair.label);
            const auto t = ColorTransform::make(pair.from, pair.format, pair.to, pair.format, pair.intent);
            ASSERT_TRUE(t.has_value());
            std::vector<std::byte> out(n * 4);
            ASSERT_TRUE(t->convert(rows(in, n, 1, pair.format), rows(out, n, 1, pair.format)));
            // The same random bytes are read in both layouts. With alpha first, colour starts at
            // byte 1, otherwise at byte 0.
            const int first = pair.format.alphaIndex() == 0 ? 1 : 0;
            for (std::size_t i = 0; i < n; ++i) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(in.data()) + i * 4 + first;
                const auto* q = reinterpret_cast<const std::uint8_t*>(out.data()) + i * 4 + first;
                // Alpha is given as 1 because the pixels are straight and their colour does not
                // depend on it.
                const auto expected = cg::Color::rgb(pair.from, p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, 1)
                                          .converted(pair.to, pair.intent);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_NEAR(q[c], std::clamp(expected->components()[c], 0.0, 1.0) * 255, 1.5)
                        << "pixel " << i << " channel " << c;
                }
            }
        }
    }
}

// Builds each pixel twice, as premultiplied bytes and as the equivalent straight floats. The float
// route needs no unpremultiplying, which makes it an independent reference for the 8-bit one.
TEST(ColorTransform, PremultipliedPixelsAreUnpremultipliedConvertedAndPremultiplied) {
    const ColorSpace srgb = ColorSpace::sRGB();
    const ColorSpace p3 = ColorSpace::displayP3();
    const PixelFormat straightFloat{ComponentType::float32, 3, AlphaInfo::last, false};
    const std::size_t n = 2000;
    // Random premultiplied A, R, G, B pixels (colour levels never above alpha).
    std::mt19937 rng(2);
    std::vector<std::byte> premultiplied(n * 4);
    std::vector<float> straight(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned a = rng() % 256;
        premultiplied[i * 4] = std::byte(a);
        straight[i * 4 + 3] = a / 255.0f;
        for (int c = 0; c < 3; ++c) {
            // The modulus a + 1 gives levels from 0 to a inclusive, keeping colour within alpha.
            // With a = 128 and v = 64 the straight value is 0.5; with a = 0 both forms are 0,
            // which avoids dividing by zero.
            const unsigned v = a == 0 ? 0 : rng() % (a + 1);
            premultiplied[i * 4 + 1 + c] = std::byte(v);
            straight[i * 4 + c] = a == 0 ? 0.0f : float(v) / float(a);
        }
    }
    std::vector<std::byte> straightBytes(n * 16);
    std::memcpy(straightBytes.data(), straight.data(), straightBytes.size());
    auto reference = ColorTransform::make(srgb, straightFloat, p3, straightFloat, RenderingIntent::perceptual);
    auto premul =
        ColorTransform::make(srgb, PixelFormat::argb8(), p3, PixelFormat::argb8(), RenderingIntent::perceptual);
    ASSERT_TRUE(reference && premul);
    std::vector<std::byte> expected(n * 16);
    std::vector<std::byte> actual(n * 4);
    ASSERT_TRUE(reference->convert(rows(straightBytes, n, 1, straightFloat), rows(expected, n, 1, straightFloat)));
    ASSERT_TRUE(
        premul->convert(rows(premultiplied, n, 1, PixelFormat::argb8()), rows(actual, n, 1, PixelFormat::argb8())));
    const auto e = valuesOf<float>(expected);
    for (std::size_t i = 0; i < n; ++i) {
        const auto* q = reinterpret_cast<const std::uint8_t*>(actual.data()) + i * 4;
        // The reference is straight, so its colour has to be multiplied by this alpha, and by 255,
        // before it compares with a premultiplied byte.
        const float a = e[i * 4 + 3];
        ASSERT_EQ(q[0], std::to_integer<int>(premultiplied[i * 4])) << "pixel " << i;
        for (int c = 0; c < 3; ++c) {
            // The unpremultiplied level is rounded to 8 bits, which after premultiplying
            // again costs at most about one level.
            ASSERT_NEAR(q[c + 1], std::clamp(e[i * 4 + c], 0.0f, 1.0f) * a * 255, 1.6)
                << "pixel " << i << " channel " << c;
            // Rounding must not push colour above alpha, or the result would no longer be a valid
            // premultiplied pixel.
            ASSERT_LE(q[c + 1], q[0]);
        }
    }
}

TEST(ColorTransform, ClearRowsComeOutClearAndARowWithOneLevelIsStillMatched) {
    // Premultiplied 8-bit into premultiplied 16-bit: the destination's rows are twice as
    // long as the source's, and padded.
    const std::size_t w = 5;
    const std::size_t h = 3;
    const std::size_t inRow = w * 4;
    const std::size_t outRow = w * 8 + 6;
    std::vector<std::byte> in(inRow * h, std::byte{0});
    // Row 1 holds one level in its last pixel, row 2 one in its first; row 0 is clear.
    const std::array<std::byte, 4> pixel{std::byte{200}, std::byte{150}, std::byte{40}, std::byte{90}};
    // The lone pixels sit at the very end of one row and the very start of another, at bytes 36
    // and 40. A test for clear rows that overlooked either end would wrongly clear them.
    std::memcpy(in.data() + inRow + (w - 1) * 4, pixel.data(), 4);
    std::memcpy(in.data() + 2 * inRow, pixel.data(), 4);
    auto t = ColorTransform::make(ColorSpace::displayP3(), PixelFormat::argb8(), ColorSpace::sRGB(),
                                  PixelFormat::rgba16(), RenderingIntent::relativeColorimetric);
    ASSERT_TRUE(t.has_value());
    // A non-zero fill shows whether clear pixels are really written as zero and not skipped, and
    // whether padding is left alone.
    std::vector<std::byte> out(outRow * h, std::byte{0xAB});
    ASSERT_TRUE(t->convert({in, w, h, inRow}, {out, w, h, outRow}));
    std::vector<std::byte> one(8);
    // Converting the pixel by itself gives the expected bytes for both places. It must not come
    // out as zero, or the comparison below could not tell it from a clear pixel.
    ASSERT_TRUE(t->convert({std::span(pixel), 1, 1, 4}, {one, 1, 1, 8}));
    ASSERT_NE(one, std::vector<std::byte>(8));
    const std::vector<std::byte> clear(8);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const bool holdsLevel = (y == 1 && x == w - 1) || (y == 2 && x == 0);
            const std::vector<std::byte> got(out.begin() + static_cast<std::ptrdiff_t>(y * outRow + x * 8),
                                             out.begin() + static_cast<std::ptrdiff_t>(y * outRow + x * 8 + 8));
            EXPECT_EQ(got, holdsLevel ? one : clear) << "pixel " << x << ", " << y;
        }
        // Covers bytes 40 to 45 of each 46-byte row, which lie past the five 8-byte pixels.
        for (std::size_t b = w * 8; b < outRow; ++b) {
            EXPECT_EQ(out[y * outRow + b], std::byte{0xAB}) << "padding of row " << y;
        }
    }
}

TEST(ColorTransform, ParallelRunGivesTheSerialBytes) {
    const std::size_t w = 733;
    const std::size_t h = 611; // above the parallel threshold, rows not a multiple of the band
    // These bytes are read as premultiplied although colour may exceed alpha. That does not matter
    // here, since the two runs are compared with each other and not with a reference.
    const auto in = randomRGBA8(w * h, 3);
    auto t = ColorTransform::make(ColorSpace::sRGB(), PixelFormat::argb8(), ColorSpace::displayP3(),
                                  PixelFormat::rgba16(), RenderingIntent::relativeColorimetric);
    ASSERT_TRUE(t.has_value());
    std::vector<std::byte> serial(w * h * 8);
    std::vector<std::byte> parallel(w * h * 8);
    ASSERT_TRUE(t->convert(rows(in, w, h, PixelFormat::argb8()), rows(serial, w, h, PixelFormat::rgba16()),
                           cg::Concurrency::serial));
    ASSERT_TRUE(t->convert(rows(in, w, h, PixelFormat::argb8()), rows(parallel, w, h, PixelFormat::rgba16()),
                           cg::Concurrency::automatic));
    // Equality is exact, so how the rows are divided among threads must not influence a single
    // value.
    EXPECT_EQ(serial, parallel);
}

TEST(ColorTransform, ConvertsInPlaceAndHonoursRowPadding) {
    const std::size_t w = 3;
    const std::size_t h = 2;
    const std::size_t bpr = 16; // 12 bytes of pixels, 4 of padding
    std::vector<std::byte> buffer(bpr * h, std::byte{0xEE});
    const auto pixels = randomRGBA8(w * h, 4);
    for (std::size_t y = 0; y < h; ++y) {
        std::memcpy(buffer.data() + y * bpr, pixels.data() + y * w * 4, w * 4);
    }
    const PixelFormat rgba8{ComponentType::uint8, 3, AlphaInfo::last, false};
    auto t =
        ColorTransform::make(ColorSpace::sRGB(), rgba8, ColorSpace::displayP3(), rgba8, RenderingIntent::perceptual);
    std::vector<std::byte> separate(bpr * h, std::byte{0xEE});
    // The separate conversion has to come first, because the in-place one overwrites the source.
    // Both buffers begin with the same padding fill, so whole vectors can be compared.
    ASSERT_TRUE(t->convert({buffer, w, h, bpr}, {separate, w, h, bpr}));
    ASSERT_TRUE(t->convert({buffer, w, h, bpr}, {buffer, w, h, bpr}));
    EXPECT_EQ(buffer, separate);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = w * 4; x < bpr; ++x) {
            EXPECT_EQ(buffer[y * bpr + x], std::byte{0xEE});
        }
    }
}

TEST(ColorTransform, RefusesMismatchedModelsSizesAndShortMemory) {
    // A pixel format must fit the model of its space: grey pixels do not go with an RGB space, nor
    // RGB pixels with a Lab one.
    EXPECT_FALSE(ColorTransform::make(ColorSpace::sRGB(), PixelFormat::gray8(), ColorSpace::sRGB(),
                                      PixelFormat::argb8(), RenderingIntent::defaultIntent));
    EXPECT_FALSE(ColorTransform::make(ColorSpace::sRGB(), PixelFormat::argb8(), ColorSpace::genericLab(),
                                      PixelFormat::argb8(), RenderingIntent::defaultIntent));
    auto t = ColorTransform::make(ColorSpace::sRGB(), PixelFormat::argb8(), ColorSpace::displayP3(),
                                  PixelFormat::argb8(), RenderingIntent::defaultIntent);
    ASSERT_TRUE(t.has_value());
    std::vector<std::byte> in(4 * 4 * 4);
    std::vector<std::byte> out(4 * 4 * 4);
    EXPECT_FALSE(t->convert({in, 4, 4, 16}, {out, 4, 3, 16}));                      // sizes differ
    // Four rows of 16 bytes need 64, so 60 falls one pixel short.
    EXPECT_FALSE(t->convert({std::span(in).first(60), 4, 4, 16}, {out, 4, 4, 16})); // short source
    EXPECT_FALSE(t->convert({in, 4, 4, 12}, {out, 4, 4, 16}));                      // row shorter than pixels
    // Both views are large enough, but source bytes 0 to 31 and destination bytes 16 to 47 overlap
    // in part. Converting would overwrite rows not yet read, unlike the in-place case, where both
    // views coincide.
    EXPECT_FALSE(t->convert({std::span(in).first(32), 4, 2, 16}, {std::span(in).subspan(16), 4, 2, 16}));
    // An empty image is a success with nothing to do, even with a row length of 0.
    EXPECT_TRUE(t->convert({in, 0, 0, 0}, {out, 0, 0, 0}));
    // The byte count does not fit in size_t, so the result is empty and not a small wrapped number
    // that a short buffer would satisfy.
    EXPECT_FALSE(cg::requiredBytes(std::size_t(1) << 62, 2, std::size_t(1) << 62, PixelFormat::argb8()));
    // The last row needs its pixels but not its padding: 16 + 3 * 4 = 28, not 32.
    EXPECT_EQ(cg::requiredBytes(3, 2, 16, PixelFormat::argb8()), std::optional<std::size_t>(28));
}

} // namespace
