/*
 * Checks the threshold, Sobel and bevel filters by rendering small images and comparing pixels
 * with values worked out by hand, with a plain Sobel written in the test, or bit for bit with the
 * reference form of sobelRow. The filter classes give no output image until their inputs are set,
 * while the free functions take everything as arguments. Rows count upwards, so y + 1 is the row
 * above. Pixels beyond an image read as transparent, which makes its border an edge; tests of flat
 * areas therefore look only at inner pixels.
 */
#include "QuorvinImageCore/CoreFilters/QICBevelFilter.hpp"
#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

#include "FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using qic::test::patch;
using qic::test::render;

// The patch covers x and y from 0 to 4. Only its inner 2 by 2 pixels have all their neighbours
// inside it, which matters to the filters that read a 3 by 3 neighbourhood.
ci::Image imageGrey(double v, double alpha = 1) { return patch({v, v, v, alpha}, {0, 0, 4, 4}); }

TEST(ThresholdFilter, ValuesAtTheLevelTurnWhite) {
    struct Case {
        double value, level;
        float expected;
    };
    // The comparison includes the level itself: 0.5 at 0.5, 1 at 1 and 0 at 0 turn white, while
    // 0.4999 at 0.5 turns black. A strict comparison would fail three of these rows.
    const Case cases[] = {
        {0.5, 0.5, 1}, {0.4999, 0.5, 0}, {0.7, 0.5, 1}, {1, 1, 1}, {0.999, 1, 0}, {0, 0, 1}, {0, 0.01, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.level);
        qic::QICThresholdFilter f;
        f.setInputImage(imageGrey(c.value));
        f.setInputThreshold(c.level);
        // The class and the free function are rendered side by side, so they cannot drift apart.
        const auto p = render(*f.outputImage(), {0, 0, 4, 4});
        EXPECT_EQ(p.red(2, 2), c.expected);
        EXPECT_EQ(render(qic::threshold(imageGrey(c.value), c.level), {0, 0, 4, 4}).red(2, 2), c.expected);
    }
}

TEST(ThresholdFilter, ColourComparesItsLumaAndKeepsAlpha) {
    // Pure red has luma 0.299; half-transparent white is white unpremultiplied.
    const auto red = render(qic::threshold(patch({1, 0, 0, 1}, {0, 0, 1, 1}), 0.3), {0, 0, 1, 1});
    EXPECT_EQ(red.red(0, 0), 0);
    EXPECT_EQ(render(qic::threshold(patch({1, 0, 0, 1}, {0, 0, 1, 1}), 0.29), {0, 0, 1, 1}).red(0, 0), 1);
    const auto half = render(qic::threshold(imageGrey(0.8, 0.5), 0.6), {0, 0, 1, 1});
    // The output is premultiplied, so white at alpha 0.5 is stored as 1 * 0.5 = 0.5.
    EXPECT_FLOAT_EQ(half.at(0, 0)[0], 0.5f);
    EXPECT_FLOAT_EQ(half.at(0, 0)[3], 0.5f);
    // Equal channels must give exactly their own value. Weights that summed to slightly less than
    // 1 would put a grey just below a level equal to it.
    EXPECT_EQ(qic::thresholdValue(0.25f, 0.25f, 0.25f), 0.25f);
}

TEST(ThresholdFilter, InputsExtentAndGenerator) {
    qic::QICThresholdFilter f;
    f.setInputImage(imageGrey(0.5));
    // An image without a threshold gives no output; there is no default level. Setting the value
    // by key below must reach the same input as the setter does.
    EXPECT_FALSE(f.outputImage());
    f.setValue(qic::inputThresholdKey, 0.25f);
    ASSERT_TRUE(f.outputImage());
    EXPECT_EQ(f.outputImage()->extent(), (cg::Rect{0, 0, 4, 4}));
    // The origin is negative in x and away from zero in y, so an extent rebuilt from the size
    // alone would be noticed.
    const ci::Image shifted = patch(ci::Color::white(), {-3, 7, 10, 2});
    EXPECT_EQ(qic::threshold(shifted, 0.5).extent(), shifted.extent());
    EXPECT_TRUE(qic::threshold(ci::Image::empty(), 0.5).extent().isEmpty());

    const qic::QICThresholdFilterGenerator generator;
    for (const char* name : {"", "CIWhatever"}) {
        // The generator makes a threshold filter for either name, and the new filter has no inputs
        // yet, hence no output.
        auto made = generator.filterWithName(name);
        ASSERT_TRUE(dynamic_cast<qic::QICThresholdFilter*>(made.get()));
        EXPECT_FALSE(made->outputImage());
    }
}

TEST(SobelFilter, AsksForOnePixelMoreOnEverySide) {
    const cg::Rect destination{10, 20, 30, 40};
    for (int index : {0, 1}) {
        // The origin moves by -1 and the size grows by 2: x runs from 9 to 41 where the
        // destination runs from 10 to 40. The region is the same for both indices.
        EXPECT_EQ(qic::QICSobelFilter::regionOf(index, destination), (cg::Rect{9, 19, 32, 42}));
        EXPECT_EQ(qic::QICBevelFilter::regionOf(index, destination), (cg::Rect{9, 19, 32, 42}));
    }
    // The render reads exactly that region of the input.
    std::vector<float> px(4 * 64 * 64, 0.5f);
    const ci::Image input = qic::test::floatImage(64, 64, px);
    qic::QICSobelFilter sobel;
    sobel.setInputImage(input);
    qic::QICBevelFilter bevel;
    bevel.setInputImage(input);
    // The bevel filter gives no output without a light, and the loop below dereferences the
    // result.
    bevel.setInputLightAngle(ci::Vector{0, 0, 1});
    for (const ci::Image& image : {*sobel.outputImage(), *bevel.outputImage(), qic::surfaceNormals(input)}) {
        ci::RenderStatistics stats;
        (void)render(image, {10, 20, 5, 6}, &stats);
        // The 5 by 6 request lies well inside the 64 by 64 input, so its one-pixel margin is not
        // cut off: 7 * 8 = 56 pixels are read. A larger count would mean wasted reads, a smaller
        // one missing neighbours.
        EXPECT_EQ(stats.pixelsOf("bitmap"), 7 * 8);
    }
}

// The lanes forms of a Sobel row against the reference, bit for bit: rows of noise with steps
// beyond the clamp, NaN and infinities among them, of lengths that leave a partial vector.
TEST(SobelFilter, LanesGiveTheReferenceBits) {
    std::vector<ci::lanes::Width> widths;
    // Only widths this processor can run are tried, and one that has eight lanes is tested with
    // four as well.
    if (ci::lanes::widest() != ci::lanes::Width::reference) {
        widths.push_back(ci::lanes::Width::four);
    }
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        widths.push_back(ci::lanes::Width::eight);
    }
    // Without lanes there is nothing to compare with the reference, so the test reports itself
    // skipped and not passed.
    if (widths.empty()) {
        GTEST_SKIP() << "no lanes on this processor";
    }
    constexpr std::int64_t kPixels = 41;
    // Three rows, each two pixels longer than the output. sobelRow takes pointers to the pixel
    // left of the first one it writes and reads one pixel past the last, so 41 results need 43
    // pixels per row.
    std::vector<float> rows(3 * 4 * (kPixels + 2));
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-0.5f, 1.5f);
    for (float& v : rows) {
        v = unit(random);
    }
    // Rows are 43 pixels long, so these four land in different places: pixel 9 of the upper row,
    // pixel 17 of the middle one, and pixels 14 and 15 of the lower one. The last two are opposite
    // infinities side by side in red, so a weighted sum across them is infinity minus infinity, a
    // NaN.
    rows[4 * 9 + 1] = std::numeric_limits<float>::quiet_NaN();
    rows[4 * 60 + 2] = std::numeric_limits<float>::infinity();
    rows[4 * 100] = -std::numeric_limits<float>::infinity();
    rows[4 * 101] = std::numeric_limits<float>::infinity();
    const float* up = rows.data();
    const float* middle = up + 4 * (kPixels + 2);
    const float* down = middle + 4 * (kPixels + 2);
    for (const std::int64_t count : {kPixels, std::int64_t{1}, std::int64_t{8}}) {
        // A clamped gradient length is never -7, so the fill marks floats that were not written.
        // The whole buffer is compared even when count is 1 or 8, which catches a vector store
        // that runs past the end of the row.
        std::vector<float> expected(4 * kPixels, -7.0f);
        qic::sobelRow(ci::lanes::Width::reference, expected.data(), up, middle, down, count);
        for (const auto width : widths) {
            std::vector<float> got(4 * kPixels, -7.0f);
            qic::sobelRow(width, got.data(), up, middle, down, count);
            for (std::size_t i = 0; i < got.size(); ++i) {
                // Comparing bits lets equal NaNs match, which float comparison never does, and
                // tells 0 from -0, which it does not.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
                    << "width " << static_cast<int>(width) << " count " << count << " float " << i;
            }
        }
    }
}

// Tiles at the input's edge read their neighbourhoods with the transparent pixels beyond it;
// in any tiles the bits are those of the reference row over the input bordered by them, NaN
// and infinities included.
TEST(SobelFilter, EdgeTilesGiveTheReferenceBits) {
    constexpr std::int64_t w = 70, h = 45;
    std::vector<float> px(4 * w * h);
    std::uint32_t state = 77;
    for (float& v : px) {
        state = state * 1664525u + 1013904223u;
        // The shifted state has 24 bits, so the quotient lies in 0 to 1 and the sample between
        // -0.5 and 1.5, beyond the clamp on both sides.
        v = static_cast<float>(state >> 8) / 16777216.0f * 2 - 0.5f;
    }
    // The NaN lies in the bottom row and the infinity in the last column (x = 69, y = 20), so both
    // are read together with pixels beyond the input.
    px[4 * 3 + 1] = std::numeric_limits<float>::quiet_NaN();
    px[4 * (w * 20 + 69)] = std::numeric_limits<float>::infinity();
    // The input (rows bottom-up) bordered by a transparent pixel.
    std::vector<float> bordered(static_cast<std::size_t>(4 * (w + 2) * (h + 2)), 0.0f);
    for (std::int64_t y = 0; y < h; ++y) {
        // Input row y goes to bordered row y + 1, starting at its second pixel. For y = 0 that is
        // float 4 * (72 + 1) = 292, which leaves the lowest row and the first pixel of each row
        // transparent.
        std::copy_n(px.begin() + 4 * y * w, 4 * w, bordered.begin() + 4 * ((y + 1) * (w + 2) + 1));
    }
    std::vector<float> expected(static_cast<std::size_t>(4 * w * h));
    for (std::int64_t y = 0; y < h; ++y) {
        const float* row = bordered.data() + 4 * (y + 1) * (w + 2);
        // The row above is at the higher address because rows are stored bottom-up. Swapping the
        // two would flip the sign of the vertical gradient. The pointer starts at the left border
        // pixel, as sobelRow expects.
        qic::sobelRow(ci::lanes::Width::reference, expected.data() + 4 * y * w, row + 4 * (w + 2), row,
                      row - 4 * (w + 2), w);
    }
    qic::QICSobelFilter f;
    f.setInputImage(qic::test::floatImage(w, h, px));
    // With tiles of 16 the 70 by 45 image is split into many, some with four inner sides and some
    // at the border; a tile of 4096 holds it whole. Both must give the same bits.
    for (const std::int64_t tile : {16, 4096}) {
        ci::ContextOptions options;
        options.tileSize = tile;
        options.cacheIntermediates = false;
        qic::test::Pixels got{{0, 0, w, h}, std::vector<float>(static_cast<std::size_t>(4 * w * h))};
        ci::Context(options).render(
            *f.outputImage(), got.rect,
            ci::RenderDestination::memory(got.data.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf));
        std::int64_t wrong = 0;
        for (std::int64_t y = 0; y < h; ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                for (std::size_t c = 0; c < 4; ++c) {
                    const float want = expected[static_cast<std::size_t>(4 * (y * w + x)) + c];
                    wrong +=
                        std::bit_cast<std::uint32_t>(got.at(x, y)[c]) == std::bit_cast<std::uint32_t>(want) ? 0 : 1;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "tile " << tile;
    }
}

TEST(SobelFilter, RespondsToStepsAndNotToFlatAreas) {
    qic::QICSobelFilter f;
    EXPECT_FALSE(f.outputImage());
    // Black left half, white right half, clamped so the border is no edge.
    const ci::Image step = patch(ci::Color::black(), {0, 0, 4, 8})
                               .compositedOver(patch(ci::Color::white(), {4, 0, 4, 8}))
                               .cropped({0, 0, 8, 8});
    f.setInputImage(step.clampedToExtent().cropped(step.extent()));
    const auto p = render(*f.outputImage(), {0, 0, 8, 8});
    // Columns 3 and 4 lie on either side of the step, and each sees one black and one white
    // column: (1 + 2 + 1) / 4 = 1. Columns 1 and 6 see equal neighbours and give 0, yet stay
    // opaque.
    EXPECT_FLOAT_EQ(p.red(3, 4), 1);
    EXPECT_FLOAT_EQ(p.red(4, 4), 1);
    EXPECT_FLOAT_EQ(p.red(1, 4), 0);
    EXPECT_FLOAT_EQ(p.red(6, 4), 0);
    EXPECT_FLOAT_EQ(p.at(1, 4)[3], 1);
    // A half step reads half.
    f.setInputImage(imageGrey(0.5).compositedOver(patch(ci::Color::black(), {-4, 0, 4, 4})));
    // At x = 0 the left neighbour is black and the right one 0.5, so the result is 4 * 0.5 / 4.
    // Row 2 has its upper and lower neighbours inside the patch, so the vertical gradient is 0.
    EXPECT_FLOAT_EQ(render(*f.outputImage(), {0, 0, 4, 4}).red(0, 2), 0.5f);
}

TEST(SobelFilter, MatchesAPlainSobelInsideAndAtTheBorder) {
    // Large enough for tiles away from the border (direct row access) and tiles at it.
    constexpr int w = 600, h = 520;
    std::vector<float> px(4 * w * h);
    std::uint32_t state = 12345;
    for (float& v : px) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 16777216.0f;
    }
    // With every input pixel opaque, only the colours vary, and only those three channels are
    // compared below.
    for (std::size_t i = 3; i < px.size(); i += 4) {
        px[i] = 1;
    }
    // Reads outside the image give 0, the transparent pixel the filter is expected to see there,
    // so border pixels need no case of their own.
    const auto value = [&](int x, int y, int c) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : px[static_cast<std::size_t>(4 * (y * w + x) + c)];
    };
    qic::QICSobelFilter f;
    f.setInputImage(qic::test::floatImage(w, h, px));
    const auto p = render(*f.outputImage(), {0, 0, w, h});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const float gx = value(x + 1, y + 1, c) + 2 * value(x + 1, y, c) + value(x + 1, y - 1, c) -
                                 value(x - 1, y + 1, c) - 2 * value(x - 1, y, c) - value(x - 1, y - 1, c);
                const float gy = value(x - 1, y + 1, c) + 2 * value(x, y + 1, c) + value(x + 1, y + 1, c) -
                                 value(x - 1, y - 1, c) - 2 * value(x, y - 1, c) - value(x + 1, y - 1, c);
                // Dividing by 4, the sum of the weights 1, 2 and 1, makes a straight step from 0
                // to 1 read 1. A corner can go beyond: gx = gy = 3 gives 4.24 / 4 = 1.06, hence
                // the clamp.
                ASSERT_NEAR(p.at(x, y)[c], std::min(1.0f, std::sqrt(gx * gx + gy * gy) / 4), 1e-5)
                    << x << ", " << y << " channel " << c;
            }
        }
    }
}

TEST(BevelFilter, NormalisesTheLight) {
    qic::QICBevelFilter f;
    EXPECT_FALSE(f.outputImage());
    f.setInputImage(imageGrey(0.5));
    EXPECT_FALSE(f.outputImage());
    // A flat surface faces straight up: lit fully by (0, 0, 5) once it is made (0, 0, 1).
    f.setInputLightAngle(ci::Vector{0, 0, 5});
    // Only the inner pixels are flat; those at the patch's border slope towards the transparent
    // surroundings and would not be fully lit.
    const auto flat = render(f.outputImage()->cropped({1, 1, 2, 2}), {1, 1, 2, 2});
    EXPECT_FLOAT_EQ(flat.red(1, 1), 1);
    // Light from the right brightens a slope that rises to the left.
    const ci::Image step = patch(ci::Color::white(), {-10, -10, 10, 20})
                               .compositedOver(patch(ci::Color::black(), {0, -10, 10, 20}))
                               .cropped({-4, -4, 8, 8});
    f.setInputImage(step.clampedToExtent().cropped(step.extent()));
    f.setInputLightAngle(ci::Vector{1, 0, 1});
    const auto lit = render(*f.outputImage(), {-2, 0, 4, 1});
    // At x = -1 the neighbours are 1 and 0, a slope of 0.5 per pixel, so the normal is (0.5, 0, 1)
    // / sqrt(1.25). Its product with the light (1, 0, 1) / sqrt(2) is 1.5 / sqrt(2.5), about
    // 0.949.
    EXPECT_NEAR(lit.red(-1, 0), 1.5f / std::sqrt(2.5f), 1e-6);
    // Here both neighbours are black, so the surface is flat and gets only the light's vertical
    // part, 1 / sqrt(2), about 0.707.
    EXPECT_NEAR(lit.red(1, 0), std::sqrt(0.5f), 1e-6);
}

TEST(BevelFilter, NormalsAndDotProduct) {
    // Flat ground: the normal (0, 0, 1) is encoded as (0.5, 0.5, 1).
    const ci::Image normals = qic::surfaceNormals(imageGrey(0.3));
    EXPECT_EQ(normals.extent(), (cg::Rect{0, 0, 4, 4}));
    const auto n = render(normals.cropped({1, 1, 2, 2}), {1, 1, 2, 2});
    EXPECT_FLOAT_EQ(n.at(1, 1)[0], 0.5f);
    EXPECT_FLOAT_EQ(n.at(1, 1)[1], 0.5f);
    EXPECT_FLOAT_EQ(n.at(1, 1)[2], 1);
    // The dot-product vector is taken as it is: (0, 0, 2) gives 2.
    const auto d = qic::dotProduct(normals, ci::Vector{0, 0, 2});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->extent(), normals.extent());
    // A result of 2 shows that the vector is not normalised and the product not clamped; scaling
    // the light to length 1 is left to the filter class.
    EXPECT_FLOAT_EQ(render(*d, {1, 1, 1, 1}).red(1, 1), 2);
    // The x part of the normal is 0 but stored as 0.5, so the product must decode it first; using
    // the stored value would give 0.5.
    EXPECT_FLOAT_EQ(render(*qic::dotProduct(normals, ci::Vector{1, 0, 0}), {1, 1, 1, 1}).red(1, 1), 0);
}

TEST(BevelFilterDeathTest, VectorsNeedThreeComponents) {
    qic::QICBevelFilter f;
    f.setInputImage(imageGrey(0.5));
    // The setter accepts two components; the check comes when the output image is asked for. This
    // line runs outside EXPECT_DEATH, so an abort here would end the whole test program.
    f.setInputLightAngle(ci::Vector{0, 1});
    EXPECT_DEATH((void)f.outputImage(), "three components");
    // Four components are refused just as two are, so a longer vector is not silently cut to its
    // first three.
    EXPECT_DEATH((void)qic::dotProduct(imageGrey(0.5), ci::Vector{0, 0, 1, 0}), "three components");
}

} // namespace
