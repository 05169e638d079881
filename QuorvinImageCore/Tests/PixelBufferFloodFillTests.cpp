/*
 * Runs floodFillMaskImage on small generated rasters, made by makeBuffer or makeSurfaceBuffer, and
 * judges it by the mask image it returns. That mask has infinite extent, so the tests render a
 * window reaching past the raster to check the black surroundings as well as the selection.
 * pixelChecker supplies a pattern with two separate white regions, and pixelPicture turns a
 * rendered mask into text rows that can be compared with kLowerLeft. Seeds count y from the
 * bottom, whereas the text rows run from the top.
 */
#include "QuorvinImageCore/FloodFill/PixelBufferFloodFill.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"
#include "QuorvinImageCore/Tests/PixelBufferTestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qic {
namespace {

using test::makeBuffer;
using test::makeSurfaceBuffer;

constexpr auto pixelOff = FloodFillAntiAlias::off;
constexpr auto on = FloodFillAntiAlias::on;

// Two white quadrants touching at a corner, black elsewhere: (x < 3) == (y < 3) is white.
PixelARGB8 pixelChecker(std::int64_t x, std::int64_t y) {
    // In a 6×6 raster the white blocks cover 0 to 2 and 3 to 5 on both axes. They meet only
    // diagonally, at (2, 2) and (3, 3), so a fill that stepped diagonally would leak from one into
    // the other.
    return (x < 3) == (y < 3) ? PixelARGB8::whiteColor() : PixelARGB8::blackColor();
}

// The mask over (−1, −1, 8, 8) as rows top first: '#' white, '.' black, '~' in between.
std::vector<std::string> pixelPicture(const ci::Image& mask) {
    const auto p = test::render(mask, {-1, -1, 8, 8});
    std::vector<std::string> rows;
    // Row i holds y = 6 − i and character c holds x = c − 1, so the raster's bottom left pixel is
    // the second character of rows[6]. The margin around a 6×6 raster exposes any spill beyond its
    // edges.
    for (std::int64_t y = 6; y >= -1; --y) {
        std::string s;
        for (std::int64_t x = -1; x < 7; ++x) {
            s += p.red(x, y) == 1 ? '#' : (p.red(x, y) == 0 ? '.' : '~');
        }
        rows.push_back(s);
    }
    return rows;
}

const std::vector<std::string> kLowerLeft{"........", "........", "........", "........",
                                          ".###....", ".###....", ".###....", "........"};

TEST(PixelBufferFloodFill, BothRastersSelectTheSeedsRegionOnly) {
    const auto buffer = makeBuffer<PixelARGB8>(6, 6, pixelChecker);
    const auto surface = makeSurfaceBuffer<PixelARGB8>(6, 6, pixelChecker);
    EXPECT_EQ(pixelPicture(floodFillMaskImage(buffer, 0, 0, std::nullopt, 0, pixelOff)), kLowerLeft);
    EXPECT_EQ(pixelPicture(floodFillMaskImage(surface, 2, 2, std::nullopt, 0, pixelOff)), kLowerLeft);
    // y counts from the bottom: the top-right white quadrant.
    const auto upper = pixelPicture(floodFillMaskImage(buffer, 5, 5, std::nullopt, 0.1f, pixelOff));
    EXPECT_EQ(upper[1], "....###.");
    EXPECT_EQ(upper[4], "........");
    EXPECT_TRUE(floodFillMaskImage(buffer, 0, 0, std::nullopt, 0, pixelOff).extent().isInfinite());
}

TEST(PixelBufferFloodFill, SeedsOutsideTheRasterGiveTheBlackImage) {
    const auto buffer = makeBuffer<PixelARGB8>(6, 4, pixelChecker);
    // Valid seeds are x 0 to 5 and y 0 to 3, so each pair lies exactly one step past a different
    // edge.
    for (const auto& [x, y] : {std::pair{-1, 0}, {6, 0}, {0, -1}, {0, 4}}) {
        for (const auto aa : {pixelOff, on}) {
            const ci::Image mask = floodFillMaskImage(buffer, x, y, std::nullopt, 0.5f, aa);
            EXPECT_TRUE(mask.extent().isInfinite());
            EXPECT_EQ(test::render(mask, {0, 0, 1, 1}).red(0, 0), 0);
        }
    }
}

TEST(PixelBufferFloodFill, UniformRasterOfEachDepthSelectsItsRectangleAtFullLevel) {
    const auto uniform8 = makeBuffer<PixelGray8>(3, 2, [](auto, auto) { return PixelGray8(0.4f); });
    const auto uniform16 =
        makeSurfaceBuffer<PixelRGBA16>(3, 2, [](auto, auto) { return PixelRGBA16(0.2f, 0.3f, 0.4f, 1); });
    const auto uniform32 = makeBuffer<PixelGray32>(3, 2, [](auto, auto) { return PixelGray32(0.7f); });
    for (const ci::Image& mask : {floodFillMaskImage(uniform8, 1, 1, std::nullopt, 0, pixelOff),
                                  floodFillMaskImage(uniform16, 1, 1, std::nullopt, 0, pixelOff),
                                  floodFillMaskImage(uniform32, 1, 1, std::nullopt, 0, pixelOff)}) {
        // Pixels (0, 0) and (2, 1) are opposite corners of the 3×2 raster, while (3, 1) and (0,
        // −1) lie just past its right and bottom edges. A mask that was clamped outwards would
        // fail the last two.
        const auto p = test::render(mask, {-1, -1, 5, 4});
        EXPECT_EQ(p.red(0, 0), 1);
        EXPECT_EQ(p.red(2, 1), 1);
        EXPECT_EQ(p.red(3, 1), 0);
        EXPECT_EQ(p.red(0, -1), 0);
    }
    // The mask keeps the raster's depth: 16 bits give 65535, not 255 scaled.
    std::uint16_t level = 0;
    static const ci::Context context;
    context.render(floodFillMaskImage(uniform16, 0, 0, std::nullopt, 0, pixelOff), {0, 0, 1, 1},
                   ci::RenderDestination::memory(&level, 1, 1, 2, ci::Format::L16));
    EXPECT_EQ(level, 65535);
}

TEST(PixelBufferFloodFill, SeedColourOfAnotherTypeIsIgnoredByMemoryRastersAndConvertedBySurfaces) {
    const auto buffer = makeBuffer<PixelARGB8>(6, 6, pixelChecker);
    const auto surface = makeSurfaceBuffer<PixelARGB8>(6, 6, pixelChecker);
    const AnyPixel red = PixelRGBA32(1, 0, 0, 1);
    // The memory raster falls back to the white under the seed, so the usual quadrant appears. The
    // surface really searches for red, which matches neither white nor black at tolerance 0, so
    // even the seed pixel is rejected.
    EXPECT_EQ(pixelPicture(floodFillMaskImage(buffer, 0, 0, red, 0, pixelOff)), kLowerLeft);
    EXPECT_EQ(pixelPicture(floodFillMaskImage(surface, 0, 0, red, 0, pixelOff)),
              std::vector<std::string>(8, "........"));
    // The same type is used as given: black from a white seed selects nothing.
    EXPECT_EQ(pixelPicture(floodFillMaskImage(buffer, 0, 0, AnyPixel(PixelARGB8::blackColor()), 0.2f, pixelOff)),
              std::vector<std::string>(8, "........"));
}

TEST(PixelBufferFloodFill, NaNToleranceSelectsNothing) {
    const auto buffer = makeBuffer<PixelGray32>(3, 3, [](auto, auto) { return PixelGray32(0.5f); });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto aa : {pixelOff, on}) {
        // The seed pixel equals its own colour exactly, yet it must stay black: a NaN tolerance
        // may not pass as zero or as unlimited.
        EXPECT_EQ(test::render(floodFillMaskImage(buffer, 1, 1, std::nullopt, nan, aa), {1, 1, 1, 1}).red(1, 1), 0);
    }
}

TEST(PixelBufferFloodFill, AntiAliasingSoftensEdgesOnlyWithAUsableTolerance) {
    // Levels 0, 0, 0.3, 1, 1, 1 across each row.
    const auto ramp =
        makeBuffer<PixelGray8>(6, 6, [](auto x, auto) { return PixelGray8(x < 2 ? 0.0f : (x == 2 ? 0.3f : 1.0f)); });
    const auto hard = pixelPicture(floodFillMaskImage(ramp, 0, 3, std::nullopt, 0, pixelOff));
    // With tolerance 0 the anti-aliased fill must equal the hard one, which takes just columns 0
    // and 1.
    EXPECT_EQ(pixelPicture(floodFillMaskImage(ramp, 0, 3, std::nullopt, 0, on)), hard);
    // Column 2 differs from the seed by about 0.3, inside the tolerance of 0.5, and gets a partial
    // level. Column 5 differs by 1 and stays black.
    const auto soft = test::render(floodFillMaskImage(ramp, 0, 3, std::nullopt, 0.5f, on), {0, 0, 6, 6});
    EXPECT_EQ(soft.red(0, 3), 1);
    EXPECT_GT(soft.red(2, 3), 0);
    EXPECT_LT(soft.red(2, 3), 1);
    EXPECT_EQ(soft.red(5, 3), 0);
}

} // namespace
} // namespace qic
