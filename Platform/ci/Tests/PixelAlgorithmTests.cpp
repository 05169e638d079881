/*
 * Checks the pixel routines for distance transform, flood fill, byte histogram and histogram
 * equalization on small buffers built in each test. Expected results come either from numbers
 * worked out by hand or from a second, simpler computation: a brute-force search, a one-thread
 * run, the reference lane width or float counting. Most comparisons are exact, down to the bits,
 * so a change in rounding inside a routine fails here even where the picture would look the same.
 * Several tests also pin the edges of the contract: padding past the row width stays as it was,
 * source and destination may be one buffer, and impossible sizes or strides return false.
 */
#include "LaneWidths.hpp"
#include "Platform/ci/DistanceTransform.hpp"
#include "Platform/ci/FloodFill.hpp"
#include "Platform/ci/Histogram.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Serves both as the distance expected where no set pixel lies within the limit and as an extreme
// input to equalization.
const float pixelInf = std::numeric_limits<float>::infinity();

TEST(DistanceTransform, MatchesBruteForceWithinTheLimit) {
    // The seed is fixed and the standard defines this generator's output, so a reported trial
    // number leads back to the same field on every run.
    std::mt19937 random(7);
    for (int trial = 0; trial < 20; ++trial) {
        const int w = 1 + static_cast<int>(random() % 40), h = 1 + static_cast<int>(random() % 30);
        // Every third trial has a limit no distance can reach: the largest field is 40 by 30,
        // whose diagonal is under 49. The other trials draw a whole limit from 1 to 8, so cut-off
        // pixels occur as well.
        const double limit = trial % 3 == 0 ? 1e9 : 1 + static_cast<double>(random() % 8);
        std::vector<float> field(static_cast<std::size_t>(w * h), 0.0f);
        for (float& v : field) {
            // About one pixel in 23 is a source. A small field may get none, in which case every
            // output has to be infinite, even under the huge limit.
            v = random() % 23 == 0 ? 1.0f : 0.0f;
        }
        std::vector<float> out(field.size());
        ASSERT_TRUE(ci::euclideanDistanceTransform(field.data(), static_cast<std::size_t>(w), out.data(),
                                                   static_cast<std::size_t>(w), w, h, limit));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double best = std::numeric_limits<double>::infinity();
                for (int sy = 0; sy < h; ++sy) {
                    for (int sx = 0; sx < w; ++sx) {
                        if (field[static_cast<std::size_t>(sy * w + sx)] != 0) {
                            best = std::min(best, std::hypot(double(sx - x), double(sy - y)));
                        }
                    }
                }
                // The limit is inclusive: with a limit of 5, an offset of (3, 4) still gives 5,
                // and only a greater distance becomes infinity. The comparison is made in double,
                // before rounding to float.
                const float expected = best > limit ? pixelInf : static_cast<float>(best);
                ASSERT_EQ(out[static_cast<std::size_t>(y * w + x)], expected) << x << "," << y << " trial " << trial;
            }
        }
    }
}

TEST(DistanceTransform, StridesInPlaceAndBadSizes) {
    // 3 × 2 field in rows of 4 floats, transformed in place.
    std::vector<float> f = {1, 0, 0, -5, 0, 0, 0, -5};
    // Strides count floats here, not bytes. The only source is at (0, 0), so (2, 0) becomes 2, and
    // f[6], which is (2, 1), becomes the root of 4 + 1.
    ASSERT_TRUE(ci::euclideanDistanceTransform(f.data(), 4, f.data(), 4, 3, 2, 10));
    EXPECT_EQ(f[0], 0);
    EXPECT_EQ(f[2], 2);
    EXPECT_FLOAT_EQ(f[6], std::sqrt(5.0f));
    EXPECT_EQ(f[3], -5); // padding untouched
    // A source stride of 2 floats cannot hold a row of 3, and a width of 0 is refused as well.
    EXPECT_FALSE(ci::euclideanDistanceTransform(f.data(), 2, f.data(), 4, 3, 2, 10));
    EXPECT_FALSE(ci::euclideanDistanceTransform(f.data(), 4, f.data(), 4, 0, 2, 10));
}

TEST(FloodFill, FourConnectedEqualValues) {
    // 0 = background, 1 = region; the two regions touch only at a corner.
    const char* picture[] = {
        "11000",
        "11000",
        "00111",
        "00101",
    };
    const int w = 5, h = 4;
    // Strides are in bytes here: 5 pixels take 20 bytes and a row takes 24, so bytes 20 to 23 of
    // each row are padding that keeps 0xEE.
    const std::size_t stride = 6 * 4;
    std::vector<std::uint8_t> buf(stride * h, 0xEE);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &buf[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4];
            p[0] = p[1] = p[2] = 9;
            // Only the fourth byte tells region from background; the other three are 9 everywhere.
            // The fill therefore has to compare whole pixels, as matching on the first three bytes
            // would flood the picture.
            p[3] = picture[y][x] == '1' ? 1 : 0;
        }
    }
    ASSERT_TRUE(ci::floodFill32(buf.data(), w, h, stride, 0, 0, {0, 0, 255, 255}));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &buf[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4];
            // An untouched pixel has 9 in its third byte, so this cannot take one for filled.
            // Pixel (2, 2) meets the filled square only diagonally at (1, 1) and has to stay out.
            const bool filled = p[2] == 255 && p[3] == 255;
            EXPECT_EQ(filled, y < 2 && x < 2) << x << "," << y;
        }
    }
    EXPECT_EQ(buf[20], 0xEE); // row padding untouched
    // A second fill with the same value changes nothing and succeeds.
    EXPECT_TRUE(ci::floodFill32(buf.data(), w, h, stride, 0, 0, {0, 0, 255, 255}));
    // A U shape fills through its bottom.
    ASSERT_TRUE(ci::floodFill32(buf.data(), w, h, stride, 4, 3, {1, 2, 3, 4}));
    // The seed (4, 3) is the foot of one leg. Reaching (2, 3) means going up to row 2, left along
    // it and down again, while (3, 3) between the legs is background and keeps its 9.
    EXPECT_EQ(buf[3 * stride + 2 * 4 + 0], 1);
    EXPECT_EQ(buf[2 * stride + 3 * 4 + 0], 1);
    EXPECT_EQ(buf[3 * stride + 3 * 4 + 0], 9);
    // Column 5 is just past the last column, and the next call's stride of 16 bytes is less than
    // the 20 a row needs.
    EXPECT_FALSE(ci::floodFill32(buf.data(), w, h, stride, 5, 0, {0, 0, 0, 0}));
    EXPECT_FALSE(ci::floodFill32(buf.data(), w, h, 16, 0, 0, {0, 0, 0, 0}));
}

TEST(FloodFill, LargeAreaNeedsNoRecursion) {
    const int w = 2000, h = 2000;
    std::vector<std::uint32_t> buf(static_cast<std::size_t>(w) * h, 0);
    // A maze of walls every other column, open alternately at top and bottom: one long snake.
    for (int x = 1; x < w; x += 2) {
        for (int y = 0; y < h - 1; ++y) {
            // Walls at x = 1, 5, 9 and so on leave the bottom row open, those at x = 3, 7, 11 the
            // top row. The only way through runs down column 0, up column 2, down column 4, so a
            // fill recursing per pixel would nest about two million calls deep.
            buf[static_cast<std::size_t>((x % 4 == 1 ? y : y + 1)) * w + x] = 7;
        }
    }
    ASSERT_TRUE(ci::floodFill32(buf.data(), w, h, w * 4, 0, 0, {1, 1, 1, 1}));
    // Column 1998 is the last corridor and is entered at the bottom, past 999 walls. Four equal
    // bytes read as the same integer in either byte order.
    EXPECT_EQ(buf[static_cast<std::size_t>(h - 1) * w + (w - 2)], 0x01010101u);
}

TEST(Histogram, CountsPerBytePosition) {
    const std::uint8_t px[2][8] = {{255, 10, 20, 30, 255, 10, 0, 0}, {0, 0, 0, 0, 128, 10, 21, 30}};
    ci::Histogram8 h;
    ASSERT_TRUE(ci::histogramARGB8(px, 2, 2, 8, h));
    // The first index is the byte's position within the pixel, the second its value. Position 0
    // holds 255, 255, 0 and 128 over the four pixels.
    EXPECT_EQ(h[0][255], 2u);
    EXPECT_EQ(h[0][0], 1u);
    EXPECT_EQ(h[0][128], 1u);
    EXPECT_EQ(h[1][10], 3u);
    EXPECT_EQ(h[2][20], 1u);
    EXPECT_EQ(h[3][30], 2u);
    // Three pixels need 12 bytes, more than the 8-byte stride.
    EXPECT_FALSE(ci::histogramARGB8(px, 3, 2, 8, h));
}

TEST(Equalize, CumulativeHistogramPerChannelAlphaKept) {
    // Red: 0.1, 0.1, 0.6, 0.9 → fractions 2/4, 2/4, 3/4, 4/4. Green out of range: clamped buckets.
    std::vector<float> px = {0.1f, -1, 0.5f, 0.3f, 0.1f, 2, 0.5f, 0.7f, 0.6f, 0.5f, 0.5f, 1, 0.9f, 0.5f, 0.5f, 0};
    std::vector<float> out(px.size());
    // Each colour value becomes the share of pixels in its bucket or a lower one, its own
    // included. That is why both 0.1 reds give 2/4, and why the uniform blue gives 4/4.
    ASSERT_TRUE(ci::equalizeRGBAf(px.data(), 32, out.data(), 32, 2, 2, 256));
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[4], 0.5f);
    EXPECT_FLOAT_EQ(out[8], 0.75f);
    EXPECT_FLOAT_EQ(out[12], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.25f); // −1 counts in the first bucket
    EXPECT_FLOAT_EQ(out[5], 1.0f);  // 2 in the last
    EXPECT_FLOAT_EQ(out[9], 0.75f);
    EXPECT_FLOAT_EQ(out[2], 1.0f); // a uniform channel maps to 1
    EXPECT_EQ(out[3], 0.3f);
    EXPECT_EQ(out[7], 0.7f);
    EXPECT_EQ(out[15], 0.0f);
    EXPECT_FALSE(ci::equalizeRGBAf(px.data(), 32, out.data(), 32, 2, 2, 0));
    EXPECT_FALSE(ci::equalizeRGBAf(px.data(), 16, out.data(), 32, 2, 2, 256));
}

TEST(Equalize, ParallelBandsGiveTheSerialResultBitForBit) {
    // Rows of odd count and length, padded rows, values in and out of range and NaN.
    constexpr std::int64_t w = 333, h = 517;
    // Counted in floats: three spare pixels end each row. The calls take bytes, hence the factor
    // of 4.
    constexpr std::size_t stride = (w + 3) * 4;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.1f, 1.1f);
    std::vector<float> px(stride * h);
    for (float& v : px) {
        v = value(random);
    }
    px[5] = std::numeric_limits<float>::quiet_NaN();
    for (const std::int64_t buckets : {std::int64_t(1), std::int64_t(256), std::int64_t(4096), std::int64_t(1) << 24}) {
        SCOPED_TRACE(buckets);
        // Both outputs start at -3, so comparing the whole buffers also shows padding that one run
        // wrote and the other did not.
        std::vector<float> serial(px.size(), -3), parallel(px.size(), -3);
        // The last argument of 1 gives the serial result; the next call leaves it at its default.
        ASSERT_TRUE(ci::equalizeRGBAf(px.data(), stride * 4, serial.data(), stride * 4, w, h, buckets, 1));
        ASSERT_TRUE(ci::equalizeRGBAf(px.data(), stride * 4, parallel.data(), stride * 4, w, h, buckets));
        EXPECT_EQ(std::memcmp(serial.data(), parallel.data(), serial.size() * sizeof(float)), 0);
        // In place, as the canvas adjustment runs it.
        std::vector<float> inPlace = px;
        ASSERT_TRUE(ci::equalizeRGBAf(inPlace.data(), stride * 4, inPlace.data(), stride * 4, w, h, buckets));
        for (std::int64_t y = 0; y < h; ++y) {
            // Compared row by row over the pixels alone, since the padding here still holds the
            // random input while the serial buffer's holds -3.
            EXPECT_EQ(std::memcmp(&inPlace[static_cast<std::size_t>(y) * stride],
                                  &serial[static_cast<std::size_t>(y) * stride], static_cast<std::size_t>(w) * 16),
                      0);
        }
    }
}

// The vector lanes bucket every value as the plain loop does: out of range, NaN, signed zero,
// the smallest subnormal, infinities and the values either side of bucket edges, in every
// channel, over an odd row (the tail runs the plain loop) and bucket counts that do and do
// not divide evenly.
TEST(Equalize, EveryLaneWidthCountsAndMapsAsThePlainLoop) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values = {nan,
                                 -nan,
                                 -pixelInf,
                                 pixelInf,
                                 -1,
                                 -0.0f,
                                 0,
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::min(),
                                 1,
                                 std::nextafter(1.0f, 0.0f),
                                 std::nextafter(1.0f, 2.0f),
                                 3e38f};
    for (const int n : {3, 255, 256}) {
        for (int k = 1; k < n; k += std::max(1, n / 7)) {
            // Takes some edges k / n of each bucket count with the float just below and just
            // above, where a differently rounded multiplication would land in the neighbouring
            // bucket.
            const float edge = static_cast<float>(k) / static_cast<float>(n);
            values.insert(values.end(), {std::nextafter(edge, 0.0f), edge, std::nextafter(edge, 1.0f)});
        }
    }
    // Each value in each channel position; alpha rides along untouched.
    std::vector<float> row;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each channel is the same list rotated by a different offset, so every value visits every
        // channel and neighbouring channels seldom share a bucket.
        row.insert(row.end(), {values[i], values[(i + 5) % values.size()], values[(i + 11) % values.size()],
                               values[(i + 3) % values.size()]});
    }
    // Keeps the pixel count odd if values are added to the list. As it stands there are 13 + 3 ×
    // 18 = 67 pixels, so nothing is appended.
    if ((row.size() / 4) % 2 == 0) {
        row.insert(row.end(), {0.5f, 0.25f, 0.75f, 1});
    }
    // Compares bit patterns because float equality would reject matching NaNs, which the alpha
    // channel carries through, and would accept -0 for 0.
    const auto bits = [](const std::vector<float>& v) {
        std::vector<std::uint32_t> b(v.size());
        std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
        return b;
    };
    for (const std::int64_t buckets : {std::int64_t(1), std::int64_t(3), std::int64_t(255), std::int64_t(256),
                                       std::int64_t(65536), (std::int64_t(1) << 20) + 7}) {
        ci::EqualizationCounts plainCounts(buckets);
        plainCounts.add(row, ci::lanes::Width::reference);
        const ci::EqualizationMaps plain(std::span(&plainCounts, 1));
        std::vector<float> expected(row.size());
        plain.map(row, expected, ci::lanes::Width::reference);
        for (const ci::lanes::Width width : citest::laneWidthsBesideTheReference()) {
            SCOPED_TRACE(testing::Message() << buckets << " buckets, width " << static_cast<int>(width));
            ci::EqualizationCounts counts(buckets);
            counts.add(row, width);
            std::vector<float> viaCounts(row.size()), mapped(row.size());
            // Counting and mapping are checked apart: here the tested width only counts and the
            // reference maps, while the next call maps with the tested width from reference
            // counts. The failing expectation thus names the half at fault.
            ci::EqualizationMaps(std::span(&counts, 1)).map(row, viaCounts, ci::lanes::Width::reference);
            plain.map(row, mapped, width);
            EXPECT_EQ(bits(viaCounts), bits(expected));
            EXPECT_EQ(bits(mapped), bits(expected));
            std::vector<float> inPlace = row;
            plain.map(inPlace, inPlace, width);
            EXPECT_EQ(bits(inPlace), bits(expected));
        }
    }
}

// Counts of 8-bit levels count what add() counts for the floats a load makes of them (level /
// 255.0f), at bucket counts that do and do not divide the levels evenly; counted beside pixels
// added as floats, the maps are those of all the pixels added as floats.
TEST(Equalize, CountsOfLevelsCountTheirFloats) {
    std::array<std::array<std::uint64_t, 256>, 3> levels{};
    std::vector<float> asFloats, more, ramp;
    for (std::size_t i = 0; i < 4000; ++i) {
        // Uneven counts: low levels often, every level at least once.
        const std::array<std::size_t, 3> l{(i * i) % 256, (i * 7) % 97, i % 256};
        for (std::size_t c = 0; c < 3; ++c) {
            ++levels[c][l[c]];
        }
        asFloats.insert(asFloats.end(), {static_cast<float>(l[0]) / 255.0f, static_cast<float>(l[1]) / 255.0f,
                                         static_cast<float>(l[2]) / 255.0f, 1});
    }
    for (std::size_t l = 0; l < 256; ++l) {
        const float v = static_cast<float>(l) / 255.0f;
        // The maps are read through this ramp, which asks for every level once in each colour
        // channel, including levels that were never counted.
        ramp.insert(ramp.end(), {v, v, v, 1});
        more.insert(more.end(), {v * 0.5f, 1 - v, 0.25f, 1});
    }
    const auto bits = [](const std::vector<float>& v) {
        std::vector<std::uint32_t> b(v.size());
        std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
        return b;
    };
    for (const std::int64_t buckets : {std::int64_t(1), std::int64_t(3), std::int64_t(255), std::int64_t(256),
                                       std::int64_t(1000), std::int64_t(65536)}) {
        SCOPED_TRACE(testing::Message() << buckets << " buckets");
        ci::EqualizationCounts floats(buckets), counted(buckets);
        floats.add(asFloats);
        floats.add(more);
        // The shared float pixels go in first here and last in the other object, so the totals
        // must not depend on the order of adding or on mixing the two ways of counting.
        counted.add(more);
        counted.addLevels(levels);
        std::vector<float> expected(ramp.size()), out(ramp.size());
        ci::EqualizationMaps(std::span(&floats, 1)).map(ramp, expected);
        ci::EqualizationMaps(std::span(&counted, 1)).map(ramp, out);
        EXPECT_EQ(bits(out), bits(expected));
    }
}

} // namespace
