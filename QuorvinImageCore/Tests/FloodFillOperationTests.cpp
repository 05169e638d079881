#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/FloodFill/ColorDistance_p.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillOperation.hpp"
#include "QuorvinImageCore/FloodFill/RegionFill.hpp"
#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/ImageGraph/MemoryImageAccumulator.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qic {
namespace {

constexpr auto noAA = FloodFillAntiAlias::off;
constexpr auto keep = FloodFillHoles::keep;

// An opaque image from rows given top first: each character is a grey level (c − '0') / 9.
ci::Image picture(const std::vector<std::string>& rows) {
    const auto h = static_cast<std::int64_t>(rows.size()), w = static_cast<std::int64_t>(rows[0].size());
    std::vector<float> bottomUp;
    for (std::int64_t y = h - 1; y >= 0; --y) {
        for (char c : rows[static_cast<std::size_t>(y)]) {
            const float v = float(c - '0') / 9;
            bottomUp.insert(bottomUp.end(), {v, v, v, 1});
        }
    }
    return test::floatImage(w, h, bottomUp);
}

// The mask over the creation extent grown by one, rows top first: '#' 1, '.' 0, '~' between.
std::vector<std::string> marks(FloodFillOperation& op, const cg::Rect& extent) {
    const auto mask = op.maskImage();
    EXPECT_TRUE(mask.has_value());
    const cg::Rect r = extent.insetBy(-1, -1);
    const auto p = test::render(*mask, r);
    std::vector<std::string> rows;
    for (auto y = static_cast<std::int64_t>(r.maxY()) - 1; y >= r.minY(); --y) {
        std::string s;
        for (auto x = static_cast<std::int64_t>(r.minX()); x < r.maxX(); ++x) {
            s += p.red(x, y) == 1 ? '#' : (p.red(x, y) == 0 ? '.' : '~');
        }
        rows.push_back(s);
    }
    return rows;
}

TEST(FloodFillOperation, ExtentsAndPadding) {
    EXPECT_FALSE(FloodFillOperation::make({0, 0, 0, 5}, ci::Image::white()));
    EXPECT_FALSE(FloodFillOperation::make(cg::Rect::infinite(), ci::Image::white()));
    auto op = FloodFillOperation::make({0, 0, 100, 50}, ci::Image::white());
    ASSERT_TRUE(op);
    EXPECT_EQ(op->extent(), cg::Rect(1, 1, 100, 50));
    EXPECT_EQ(op->paddedExtent(), cg::Rect(0, 0, 102, 52));
    EXPECT_EQ(op->sourceImage().extent(), cg::Rect(1, 1, 100, 50));
    const auto mask = op->maskImage();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->extent(), cg::Rect(-1, -1, 102, 52));
    // Never filled: all black.
    const auto p = test::render(*mask, {-1, -1, 102, 52});
    for (std::size_t i = 0; i < p.data.size(); i += 4) {
        ASSERT_EQ(p.data[i], 0);
    }
}

TEST(FloodFillOperation, SeedsOnTheFarEdgesAreOutside) {
    const cg::Rect extent(0, 0, 5, 3);
    for (const auto& [seed, fills] : {std::pair{IntegralPoint(0, 0), true},
                                      {IntegralPoint(4, 2), true},
                                      {IntegralPoint(5, 1), false},
                                      {IntegralPoint(1, 3), false},
                                      {IntegralPoint(-1, 0), false}}) {
        auto op = FloodFillOperation::make(extent, ci::Image::white());
        op->fill(seed, std::nullopt, 1, std::nullopt, noAA, keep);
        const auto rows = marks(*op, extent);
        EXPECT_EQ(rows[2], fills ? ".#####." : ".......") << seed.x << "," << seed.y;
        // The border ring never joins, even at tolerance 1.
        EXPECT_EQ(rows[0], ".......");
        EXPECT_EQ(rows[4], ".......");
    }
}

TEST(FloodFillOperation, HolesAreFilledOnlyWhenEnclosed) {
    const std::vector<std::string> rows{"000000", "090000", "000090", "000009"};
    const cg::Rect extent(0, 0, 6, 4);
    auto plain = FloodFillOperation::make(extent, picture(rows));
    plain->fill({0, 3}, std::nullopt, 0.05f, std::nullopt, noAA, keep);
    EXPECT_EQ(marks(*plain, extent),
              (std::vector<std::string>{"........", ".######.", ".#.####.", ".####.#.", ".#####..", "........"}));
    auto holes = FloodFillOperation::make(extent, picture(rows));
    holes->fill({0, 3}, std::nullopt, 0.05f, std::nullopt, noAA, FloodFillHoles::fill);
    // The islands inside turn white; the corner pixel touching the edge stays out.
    EXPECT_EQ(marks(*holes, extent),
              (std::vector<std::string>{"........", ".######.", ".######.", ".######.", ".#####..", "........"}));
}

TEST(FloodFillOperation, FillsMergeIntoAUnion) {
    const std::vector<std::string> rows{"0090", "0090", "0090"};
    const cg::Rect extent(0, 0, 4, 3);
    auto op = FloodFillOperation::make(extent, picture(rows));
    op->fill({0, 0}, std::nullopt, 0, std::nullopt, noAA, keep);
    op->fill({3, 0}, std::nullopt, 0, std::nullopt, noAA, keep);
    const auto both = marks(*op, extent);
    EXPECT_EQ(both[1], ".##.#.");
    op->fill({1, 1}, std::nullopt, 0, std::nullopt, noAA, keep);
    EXPECT_EQ(marks(*op, extent), both);
}

TEST(FloodFillOperation, OpaqueRadiusWidensTheToleranceNearTheSeed) {
    // Levels 0 and 2/9 (distance 57): T = 13 rejects it, T_in for 0.1 (77) takes it.
    const std::vector<std::string> rows{"0222222"};
    const cg::Rect extent(0, 0, 7, 1);
    auto op = FloodFillOperation::make(extent, picture(rows));
    op->fill({0, 0}, std::nullopt, 0.1f, 2.0f, noAA, keep);
    EXPECT_EQ(marks(*op, extent)[1], ".###....."); // within radius 2: columns 0 … 2
    auto plain = FloodFillOperation::make(extent, picture(rows));
    plain->fill({0, 0}, std::nullopt, 0.1f, std::nullopt, noAA, keep);
    EXPECT_EQ(marks(*plain, extent)[1], ".#.......");
}

TEST(FloodFillOperation, SeedColourIsConvertedAndAntiAliasingGradesEdges) {
    const std::vector<std::string> rows{"00399", "00399", "00399"};
    const cg::Rect extent(0, 0, 5, 3);
    auto op = FloodFillOperation::make(extent, picture(rows));
    // A 16-bit black is the same colour once converted to 8 bits.
    op->fill({0, 1}, AnyPixel(PixelRGBA16::blackColor()), 0.5f, std::nullopt, FloodFillAntiAlias::on, keep);
    const auto soft = marks(*op, extent)[2];
    EXPECT_EQ(soft.substr(0, 2), ".#");
    EXPECT_NE(soft.find('~'), std::string::npos) << soft;
    EXPECT_EQ(soft.substr(5), "..");
    // From the white side the same colour is too far: nothing at all.
    auto far = FloodFillOperation::make(extent, picture(rows));
    far->fill({4, 1}, AnyPixel(PixelRGBA16::blackColor()), 0.5f, std::nullopt, noAA, keep);
    EXPECT_EQ(marks(*far, extent)[2], ".......");
}

TEST(FloodFillOperation, BadTolerancesThrowAndKeepTheMask) {
    const cg::Rect extent(0, 0, 3, 2);
    auto op = FloodFillOperation::make(extent, ci::Image::white());
    op->fill({0, 0}, std::nullopt, 0, std::nullopt, noAA, keep);
    const auto before = marks(*op, extent);
    EXPECT_EQ(before[1], ".###.");
    for (const float bad : {0.0f, 1.5f}) {
        try {
            op->fill({0, 0}, std::nullopt, bad, std::nullopt, FloodFillAntiAlias::on, keep);
            ADD_FAILURE() << bad;
        } catch (const ImageCoreError& e) {
            EXPECT_EQ(e.code(), ImageCoreErrorCode::parameterError);
        }
    }
    EXPECT_THROW(op->fill({0, 0}, std::nullopt, std::numeric_limits<float>::quiet_NaN(), std::nullopt, noAA, keep),
                 ImageCoreError);
    EXPECT_EQ(marks(*op, extent), before);
}

// The opaque radius is compared with distances: one that is not a finite number is refused
// like a bad tolerance, before anything changes.
TEST(FloodFillOperation, OpaqueRadiiThatAreNotFiniteThrowAndKeepTheMask) {
    const cg::Rect extent(0, 0, 3, 2);
    auto op = FloodFillOperation::make(extent, ci::Image::white());
    op->fill({0, 0}, std::nullopt, 0, std::nullopt, noAA, keep);
    const auto before = marks(*op, extent);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const float radius : bad) {
        SCOPED_TRACE(radius);
        try {
            op->fill({0, 0}, std::nullopt, 0.1f, radius, noAA, keep);
            ADD_FAILURE() << "no error";
        } catch (const ImageCoreError& e) {
            EXPECT_EQ(e.code(), ImageCoreErrorCode::parameterError);
        }
    }
    EXPECT_EQ(marks(*op, extent), before);
    op->fill({0, 0}, std::nullopt, 0.1f, 1.5f, noAA, keep);
    EXPECT_EQ(marks(*op, extent), before) << "a finite radius is taken";
}

// A page with shapes a fill must respect: a bright ring around a dark hole, a disc cut by
// the right edge, a dark band along the top edge and a two-level dither elsewhere.
std::vector<std::string> shapesPage() {
    std::vector<std::string> rows;
    for (int y = 0; y < 36; ++y) {
        std::string row;
        for (int x = 0; x < 48; ++x) {
            const double ring = std::hypot(x - 14.0, y - 18.0), disc = std::hypot(x - 46.0, y - 20.0);
            char c = (x * 7 + y * 3) % 5 == 0 ? '4' : '3';
            if (y < 3) {
                c = '0';
            } else if (ring < 6) {
                c = '1';
            } else if (ring < 9) {
                c = '9';
            } else if (disc < 7) {
                c = '6';
            }
            row += c;
        }
        rows.push_back(row);
    }
    return rows;
}

struct Dab {
    IntegralPoint seed;
    float tolerance;
    std::optional<float> radius;
    FloodFillHoles holes;
};

// One fill as the operation made it by working on the whole padded raster: every mask pixel
// cleared, the hole search run from the raster's corner and the edge grading applied over all
// of it, as an image over the padded extent moved to the origin.
ci::Image wholeRasterFillImage(const ci::Image& image, const cg::Rect& extent, const Dab& dab,
                               FloodFillAntiAlias antiAlias) {
    // As the operation keeps them: shifted by the one-pixel border, the raster at the origin.
    const cg::Rect padded(0, 0, extent.width() + 2, extent.height() + 2);
    const PixelBuffer<PixelARGB8> raster(image.offset(1 - extent.minX(), 1 - extent.minY()), padded, "");
    const auto w = static_cast<std::int64_t>(padded.width()), h = static_cast<std::int64_t>(padded.height());
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h), 0);
    const PixelARGB8 used = raster.withUnsafeBuffer([&](std::span<const PixelARGB8> pixels) {
        return scanlineFill(pixels.data(), raster.pixelsPerRow(), mask.data(), w, w, h,
                            dab.seed.x + 1 - static_cast<std::int64_t>(extent.minX()),
                            dab.seed.y + 1 - static_cast<std::int64_t>(extent.minY()), std::optional<PixelARGB8>(),
                            dab.tolerance, ScanlineBounds{1, 1, w - 2, h - 2}, dab.radius);
    });
    if (dab.holes == FloodFillHoles::fill) {
        std::vector<std::uint8_t> outside(mask.size(), 0);
        PixelGray8 zero;
        zero.grayComponent = 0;
        scanlineFill(reinterpret_cast<const PixelGray8*>(mask.data()), w, outside.data(), w, w, h, 0, h - 1,
                     std::optional<PixelGray8>(zero), std::numeric_limits<float>::min());
        for (std::size_t i = 0; i < mask.size(); ++i) {
            mask[i] = outside[i] != 0 ? 0 : 255;
        }
    }
    const ci::Image hard =
        ci::Image::fromBitmap(std::as_bytes(std::span(mask)), static_cast<std::size_t>(w), w, h, ci::Format::L8);
    if (antiAlias == FloodFillAntiAlias::off) {
        return hard;
    }
    return antiAliasEdges(hard, detail::floodFillSimilarity(raster.image(), used.ciColor()), dab.tolerance);
}

// The same as levels 0 … 1 over the padded extent, rows top first.
std::vector<float> wholeRasterFill(const ci::Image& image, const cg::Rect& extent, const Dab& dab,
                                   FloodFillAntiAlias antiAlias) {
    const cg::Rect padded(0, 0, extent.width() + 2, extent.height() + 2);
    const auto w = static_cast<std::int64_t>(padded.width()), h = static_cast<std::int64_t>(padded.height());
    const auto p = test::render(wholeRasterFillImage(image, extent, dab, antiAlias), padded);
    std::vector<float> levels(static_cast<std::size_t>(w * h));
    for (std::int64_t row = 0; row < h; ++row) {
        for (std::int64_t x = 0; x < w; ++x) {
            levels[static_cast<std::size_t>(row * w + x)] = p.red(x, h - 1 - row);
        }
    }
    return levels;
}

// The accumulated mask over the creation extent grown by one, rows top first.
std::vector<float> levelsOf(FloodFillOperation& op, const cg::Rect& extent) {
    const cg::Rect r = extent.insetBy(-1, -1);
    const auto p = test::render(op.maskImage().value(), r);
    std::vector<float> levels;
    for (auto y = static_cast<std::int64_t>(r.maxY()) - 1; y >= r.minY(); --y) {
        for (auto x = static_cast<std::int64_t>(r.minX()); x < r.maxX(); ++x) {
            levels.push_back(p.red(x, y));
        }
    }
    return levels;
}

// Each fill works only around what it grows; the mask must come out as the whole-raster
// search gives it, after every fill of a stroke, wherever the earlier fills left marks.
TEST(FloodFillOperation, FillsLimitedToTheirAreaMatchTheWholeRasterSearch) {
    const auto rows = shapesPage();
    const cg::Rect extent(0, 0, 48, 36);
    const ci::Image image = picture(rows);
    const auto fillHoles = FloodFillHoles::fill;
    const std::vector<std::vector<Dab>> strokes{
        // Into the ring (its hole filled or kept), then the dither around it.
        {{{14, 10}, 0.02f, std::nullopt, fillHoles}, {{30, 30}, 0.15f, std::nullopt, keep}},
        {{{14, 10}, 0.02f, std::nullopt, keep}, {{14, 18}, 0.02f, 3.0f, fillHoles}},
        // The disc cut by the edge, then the band on the top edge, then everything.
        {{{46, 16}, 0.0f, std::nullopt, keep},
         {{10, 34}, 0.0f, std::nullopt, fillHoles},
         {{30, 10}, 1.0f, std::nullopt, keep}},
        // The ring, then everything from inside its hole: the ring's marks must not stand in
        // the way.
        {{{14, 10}, 0.02f, std::nullopt, keep}, {{14, 18}, 1.0f, std::nullopt, keep}},
        // A small fill after a large one, and one inside the ring's hole.
        {{{30, 30}, 0.15f, 5.0f, fillHoles},
         {{40, 20}, 0.0f, std::nullopt, fillHoles},
         {{13, 18}, 0.0f, std::nullopt, keep}},
    };
    for (std::size_t s = 0; s < strokes.size(); ++s) {
        auto op = FloodFillOperation::make(extent, image);
        std::vector<float> expected(static_cast<std::size_t>(50 * 38), 0);
        for (std::size_t d = 0; d < strokes[s].size(); ++d) {
            SCOPED_TRACE(testing::Message() << "stroke " << s << ", fill " << d);
            const Dab& dab = strokes[s][d];
            op->fill(dab.seed, std::nullopt, dab.tolerance, dab.radius, noAA, dab.holes);
            const auto one = wholeRasterFill(image, extent, dab, noAA);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                expected[i] = std::max(expected[i], one[i]);
            }
            ASSERT_EQ(levelsOf(*op, extent), expected);
        }
    }
    // With graded edges, a fill on its own (the union with an empty mask is the fill).
    for (const Dab& dab : {Dab{{14, 10}, 0.3f, std::nullopt, fillHoles}, Dab{{46, 16}, 0.5f, 2.0f, keep},
                           Dab{{30, 30}, 0.4f, std::nullopt, fillHoles}}) {
        SCOPED_TRACE(testing::Message() << "graded " << dab.seed.x << "," << dab.seed.y);
        auto op = FloodFillOperation::make(extent, image);
        op->fill(dab.seed, std::nullopt, dab.tolerance, dab.radius, FloodFillAntiAlias::on, dab.holes);
        const auto got = levelsOf(*op, extent);
        const auto want = wholeRasterFill(image, extent, dab, FloodFillAntiAlias::on);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_NEAR(got[i], want[i], 1.01 / 255) << "pixel " << i % 50 << ", row " << i / 50;
        }
    }
}

// A noisy page wider and taller than the operation's 256-pixel tiles of soft-edge work: a
// warm disc with a dark hole on a cool ground, each level jittered.
ci::Image noisyTilesPage(std::int64_t w, std::int64_t h) {
    std::vector<float> bottomUp;
    std::uint32_t state = 12345;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const float jitter = float(state >> 24) / 255.0f * 0.04f;
            const double r = std::hypot(double(x) - 300, double(y) - 170);
            const float v = r < 40 ? 0.1f : r < 150 ? 0.8f : 0.4f;
            bottomUp.insert(bottomUp.end(), {v + jitter, v - jitter, v, 1});
        }
    }
    return test::floatImage(w, h, bottomUp);
}

// The operation merges each fill into its 8-bit mask straight where the levels are a plain
// union, and runs the soft edge and the screen merge as images only over the edge; the mask
// must hold the bytes of running both as images over the whole raster after every fill.
TEST(FloodFillOperation, DirectMergeGivesTheBytesOfTheImageMergeOverTheWholeRaster) {
    struct Case {
        const char* name;
        std::int64_t width, height;
        std::vector<Dab> dabs;
        FloodFillAntiAlias antiAlias;
        // Where the extent (and the page with it) lies.
        cg::Point origin{};
    };
    const auto fillHoles = FloodFillHoles::fill;
    const auto aa = FloodFillAntiAlias::on;
    const std::vector<Case> cases{
        {"graded ring, hole filled, then the ground",
         620,
         340,
         {{{300, 200}, 0.06f, std::nullopt, fillHoles},
          {{20, 20}, 0.06f, std::nullopt, keep},
          {{300, 170}, 0.3f, 30.0f, keep}},
         aa},
        {"graded whole page over graded marks",
         620,
         340,
         {{{300, 100}, 0.05f, std::nullopt, keep}, {{10, 10}, 1.0f, std::nullopt, fillHoles}},
         aa},
        {"hard fills", 620, 340, {{{300, 200}, 0.06f, std::nullopt, fillHoles}, {{20, 20}, 0.06f, 100.0f, keep}}, noAA},
        {"graded, the shapes page",
         48,
         36,
         {{{14, 10}, 0.3f, std::nullopt, fillHoles}, {{30, 30}, 0.4f, std::nullopt, keep}},
         aa},
        // The soft edge grades by the pixels under it, wherever the extent lies.
        {"graded, an extent away from the origin",
         620,
         340,
         {{{340, 175}, 0.06f, std::nullopt, fillHoles}, {{60, -5}, 0.06f, 30.0f, keep}},
         aa,
         {40, -25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cg::Rect extent(c.origin.x, c.origin.y, double(c.width), double(c.height));
        const ci::Image image =
            (c.width == 48 ? picture(shapesPage()) : noisyTilesPage(c.width, c.height)).offset(c.origin.x, c.origin.y);
        const cg::Rect padded(0, 0, double(c.width + 2), double(c.height + 2));
        const auto reference = MemoryImageAccumulator<PixelGray8>::make(padded);
        ASSERT_TRUE(reference);
        auto op = FloodFillOperation::make(extent, image);
        for (std::size_t d = 0; d < c.dabs.size(); ++d) {
            SCOPED_TRACE(testing::Message() << "fill " << d);
            const Dab& dab = c.dabs[d];
            op->fill(dab.seed, std::nullopt, dab.tolerance, dab.radius, c.antiAlias, dab.holes);
            const ci::Image one = wholeRasterFillImage(image, extent, dab, c.antiAlias);
            reference->setImage(one.applyingFilter("CIScreenBlendMode", {{"inputBackgroundImage", reference->image()}}),
                                padded);
            const auto got = levelsOf(*op, extent);
            reference->withUnsafeBuffer(
                [&](const PixelGray8* first, std::int64_t w, std::int64_t h, std::int64_t stride) {
                    ASSERT_EQ(static_cast<std::size_t>(w * h), got.size());
                    std::int64_t differing = 0;
                    for (std::int64_t row = 0; row < h; ++row) {
                        for (std::int64_t x = 0; x < w; ++x) {
                            const float level = got[static_cast<std::size_t>(row * w + x)];
                            differing += std::lround(level * 255) != first[row * stride + x].grayComponent ? 1 : 0;
                        }
                    }
                    EXPECT_EQ(differing, 0);
                });
        }
    }
}

// A raster that cannot be made over an empty extent, counting how often it was asked for.
struct CountedRaster {
    static inline int made = 0;
    static std::shared_ptr<CountedRaster> make(const cg::Rect& extent) {
        ++made;
        return extent.isEmpty() ? nullptr : std::make_shared<CountedRaster>();
    }
};

// A fill asks for its rasters at every dab: each is made once, and one that could not be made
// is not asked for again (a page too large would otherwise try its allocation at every dab).
TEST(RegionFillRasters, ARasterIsMadeOnceAndAFailureIsKept) {
    const struct {
        const char* what;
        cg::Rect extent;
        bool made;
    } cases[] = {{"made", {0, 0, 4, 3}, true}, {"cannot be made", {0, 0, 0, 3}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountedRaster::made = 0;
        std::optional<std::shared_ptr<CountedRaster>> slot;
        const std::shared_ptr<CountedRaster> first = lazyRegionRaster(slot, c.extent);
        EXPECT_EQ(first != nullptr, c.made);
        for (int dab = 0; dab < 3; ++dab) {
            EXPECT_EQ(lazyRegionRaster(slot, c.extent), first);
        }
        EXPECT_EQ(CountedRaster::made, 1);
    }
}

} // namespace
} // namespace qic
