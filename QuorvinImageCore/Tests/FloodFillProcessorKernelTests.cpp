#include "Platform/ci/LevelRows.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/CoreFilters/ProcessorKernelArguments.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/DistanceMaps/ImageProcessingKernelCache.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/FloodFill/ColorDistance_p.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qic {
namespace {

constexpr auto off = FloodFillAntiAlias::off;

// Two white quadrants of a 6 × 6 image touching at a corner, black elsewhere.
ci::Image checker() {
    return test::patch(ci::Color::white(), {0, 0, 3, 3})
        .compositedOver(test::patch(ci::Color::white(), {3, 3, 3, 3}))
        .compositedOver(test::patch(ci::Color::black(), {0, 0, 6, 6}));
}

std::vector<std::string> rowsOf(const ci::Image& mask, const cg::Rect& r) {
    const auto p = test::render(mask, r);
    std::vector<std::string> rows;
    for (auto y = static_cast<std::int64_t>(r.maxY()) - 1; y >= r.minY(); --y) {
        std::string s;
        for (auto x = static_cast<std::int64_t>(r.minX()); x < r.maxX(); ++x) {
            const float* px = p.at(x, y);
            EXPECT_TRUE(px[3] == 0 || (px[3] == 1 && px[0] == px[1] && px[1] == px[2]));
            s += px[3] == 0 ? ' ' : (px[0] == 1 ? '#' : (px[0] == 0 ? '.' : '~'));
        }
        rows.push_back(s);
    }
    return rows;
}

void expectError(ImageCoreErrorCode code, auto&& call) {
    try {
        (void)call();
        ADD_FAILURE() << "no error";
    } catch (const ImageCoreError& e) {
        EXPECT_EQ(e.code(), code);
    }
}

TEST(FloodFillMask, SelectsTheSeedsAreaOnlyAsAnOpaqueGreyMaskCroppedToTheExtent) {
    const ci::Image mask = floodFillMask(checker(), {0, 0, 6, 6}, {0, 0}, 0, off);
    EXPECT_EQ(mask.extent(), cg::Rect(0, 0, 6, 6));
    EXPECT_EQ(rowsOf(mask, {-1, -1, 8, 8}), (std::vector<std::string>{"        ", " ...... ", " ...... ", " ...... ",
                                                                      " ###... ", " ###... ", " ###... ", "        "}));
    // The top-left black quadrant; the other black one touches it only at a corner.
    const auto black = rowsOf(floodFillMask(checker(), {0, 0, 6, 6}, {0, 5}, 0.2, off), {0, 0, 6, 6});
    EXPECT_EQ(black[0], "###...");
    EXPECT_EQ(black[2], "###...");
    EXPECT_EQ(black[5], "......");
}

TEST(FloodFillMask, ToleranceExtentAndLocationChecks) {
    const ci::Image image = checker();
    for (const double bad : {-0.1, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        expectError(ImageCoreErrorCode::parameterError, [&] {
            return floodFillMask(image, {0, 0, 6, 6}, {1, 1}, bad, off);
        });
    }
    EXPECT_NO_THROW((void)floodFillMask(image, {0, 0, 6, 6}, {1, 1}, 1, off));
    EXPECT_NO_THROW((void)floodFillMask(image, {0, 0, 6, 6}, {1, 1}, 0, FloodFillAntiAlias::on));
    expectError(ImageCoreErrorCode::parameterError, [&] {
        return floodFillMask(image, {0, 0, 6, 6}, {6, 1}, 0.1, off);
    });
    expectError(ImageCoreErrorCode::parameterError, [&] {
        return floodFillMask(image, {0, 0, 6, 6}, {1, 6}, 0.1, off);
    });
    expectError(ImageCoreErrorCode::parameterError, [&] {
        return floodFillMask(image, {0, 0, 0, 6}, {0, 0}, 0.1, off);
    });
    expectError(ImageCoreErrorCode::parameterError, [&] {
        return floodFillMask(image, cg::Rect::infinite(), {0, 0}, 0.1, off);
    });
    // Inside the extent, outside the image.
    expectError(ImageCoreErrorCode::internalInconsistency, [&] {
        return floodFillMask(image, {0, 0, 10, 10}, {8, 8}, 0.1, off);
    });
    EXPECT_EQ(floodFillMask(image, {0.5, 0.5, 4, 4}, {1, 1}, 0.1, off).extent(), cg::Rect(0, 0, 5, 5));
}

TEST(FloodFillMask, ExtentsAwayFromTheOriginSeedTheRightPixel) {
    const ci::Image shifted = checker().offset(10, 20);
    const auto rows = rowsOf(floodFillMask(shifted, {10, 20, 6, 6}, {10, 20}, 0, off), {10, 20, 6, 6});
    EXPECT_EQ(rows[5], "###...");
    EXPECT_EQ(rows[0], "......");
}

TEST(FloodFillMask, AntiAliasingGradesTheEdgeAgainstTheSeedColour) {
    // Levels 0, 0, 0.4, 1, 1 across.
    const ci::Image ramp = test::patch({0.4, 0.4, 0.4, 1}, {2, 0, 1, 3})
                               .compositedOver(test::patch(ci::Color::black(), {0, 0, 2, 3}))
                               .compositedOver(test::patch(ci::Color::white(), {0, 0, 5, 3}));
    const auto hard = rowsOf(floodFillMask(ramp, {0, 0, 5, 3}, {0, 1}, 0.5, off), {0, 0, 5, 3});
    EXPECT_EQ(hard[1], "###..");
    const auto soft = rowsOf(floodFillMask(ramp, {0, 0, 5, 3}, {0, 1}, 0.5, FloodFillAntiAlias::on), {0, 0, 5, 3});
    EXPECT_EQ(soft[1][0], '#');
    EXPECT_EQ(soft[1][2], '~');
}

TEST(FloodFillMask, TranslucentColoursGradeByTheirPremultipliedDifferences) {
    // The same premultiplied levels across at either alpha: the seed's region differs from its
    // neighbours by the same amounts, so the soft masks must agree.
    const auto columns = [](float alpha) {
        std::vector<float> pixels;
        for (int y = 0; y < 3; ++y) {
            for (const float level : {0.05f, 0.05f, 0.25f, 0.5f, 0.5f}) {
                pixels.insert(pixels.end(), {level, level, level, alpha});
            }
        }
        return test::floatImage(5, 3, pixels);
    };
    const cg::Rect r{0, 0, 5, 3};
    for (const float alpha : {1.0f, 0.5f}) {
        EXPECT_EQ(rowsOf(floodFillMask(columns(alpha), r, {0, 1}, 0.3, off), r)[1], "###..") << alpha;
    }
    const auto opaque = test::render(floodFillMask(columns(1), r, {0, 1}, 0.3, FloodFillAntiAlias::on), r);
    const auto translucent = test::render(floodFillMask(columns(0.5f), r, {0, 1}, 0.3, FloodFillAntiAlias::on), r);
    EXPECT_LT(opaque.red(2, 1), 1); // the edge is graded
    for (std::int64_t x = 0; x < 5; ++x) {
        EXPECT_NEAR(translucent.red(x, 1), opaque.red(x, 1), 1e-6) << x;
    }
}

// The mask as the whole-extent kernel makes it: the colour test rendered over the whole
// extent, filled in place, read back as grey. The tile-by-tile fill must match it exactly.
ci::Image wholeExtentMask(const ci::Image& image, const cg::Rect& r, const IntegralPoint& location, double tolerance,
                          FloodFillAntiAlias antiAlias) {
    const double t = tolerance == 0 ? std::numeric_limits<double>::min() : tolerance;
    const auto c = color(image, location);
    EXPECT_TRUE(c.has_value());
    const ci::Image similarity =
        detail::floodFillSimilarity(image, {c->redComponent, c->greenComponent, c->blueComponent, c->alphaComponent});
    const auto matrix = [](const ci::Image& in, const ci::Vector& red, const ci::Vector& green, const ci::Vector& blue,
                           const ci::Vector& alpha, const ci::Vector& bias) {
        return in.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), red},
                                                   {std::string(ci::kInputGVectorKey), green},
                                                   {std::string(ci::kInputBVectorKey), blue},
                                                   {std::string(ci::kInputAVectorKey), alpha},
                                                   {std::string(ci::kInputBiasVectorKey), bias}});
    };
    const ci::Image green =
        matrix(threshold(similarity, 1 - t), {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
    const IntegralPoint seed(location.x - static_cast<std::int64_t>(r.minX()),
                             static_cast<std::int64_t>(r.height()) - 1 -
                                 (location.y - static_cast<std::int64_t>(r.minY())));
    const ci::Image filled = ci::ProcessorKernel::apply(
        floodFillProcessorKernel(), r, {green},
        {{"extent", r}, {"location", seed}, {kProcessingCacheArgument, ImageProcessingKernelCache<bool>::make()}});
    const ci::Vector red{1, 0, 0, 0};
    const ci::Image mask = matrix(filled, red, red, red, {0, 0, 0, 0}, {0, 0, 0, 1}).cropped(r);
    return antiAlias == off ? mask : antiAliasEdges(mask, similarity, t);
}

// An 8-bit picture of w × h, one colour per pixel from `paint`.
ci::Image paintedPicture(std::int64_t w, std::int64_t h,
                         const std::function<std::array<std::uint8_t, 4>(int, int)>& paint) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(w * h * 4));
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            const auto p = paint(x, row);
            bytes.insert(bytes.end(), p.begin(), p.end());
        }
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(bytes)), static_cast<std::size_t>(w * 4), w, h,
                                 ci::Format::RGBA8);
}

TEST(FloodFillMask, TileByTileFillMatchesTheWholeExtentKernel) {
    // Shapes that cross tiles of 256 and come back into tiles already rendered.
    std::mt19937 random(11);
    std::vector<std::uint8_t> noise(700 * 520);
    for (auto& v : noise) {
        v = static_cast<std::uint8_t>(random() % 4 == 0 ? 30 : 200);
    }
    const ci::Image maze = paintedPicture(700, 520, [&](int x, int row) {
        const std::uint8_t v = noise[static_cast<std::size_t>(row * 700 + x)];
        return std::array<std::uint8_t, 4>{v, v, static_cast<std::uint8_t>(v / 2), 255};
    });
    // Rings 20 wide around the centre, a gap in each: the fill spirals through every tile.
    const ci::Image rings = paintedPicture(600, 600, [](int x, int row) {
        const double dx = x - 300, dy = row - 300;
        const int ring = static_cast<int>(std::hypot(dx, dy) / 20);
        const bool gap = std::abs(dy) < 6 && (ring % 4 == 1 ? dx > 0 : dx < 0);
        const std::uint8_t v = ring % 2 == 0 || gap ? 240 : 10;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    const ci::Image ramp = paintedPicture(530, 300, [](int x, int row) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 255 / 529),
                                           static_cast<std::uint8_t>(row * 255 / 299), 90, 255};
    });
    // Translucent bands: the test compares premultiplied colours.
    const ci::Image veils = paintedPicture(520, 270, [](int x, int row) {
        const auto a = static_cast<std::uint8_t>((x / 40) % 2 == 0 ? 255 : 128 + (row % 3));
        return std::array<std::uint8_t, 4>{a, 0, 0, a};
    });
    const struct {
        const char* what;
        ci::Image image;
        cg::Rect extent;
        IntegralPoint seed;
        double tolerance;
    } cases[] = {
        {"maze, exact", maze, {0, 0, 700, 520}, {0, 0}, 0},
        {"maze, 0.1", maze, {0, 0, 700, 520}, {350, 260}, 0.1},
        {"maze, dark islands", maze, {0, 0, 700, 520}, {3, 517}, 0.3},
        {"maze, extent inside the image", maze, {40, 30, 600, 400}, {300, 300}, 0.05},
        {"rings from the centre", rings, {0, 0, 600, 600}, {300, 300}, 0.2},
        {"rings from a corner", rings, {0, 0, 600, 600}, {0, 599}, 0},
        {"ramp, middle", ramp, {0, 0, 530, 300}, {260, 150}, 0.3},
        {"ramp, whole", ramp, {0, 0, 530, 300}, {0, 0}, 1},
        {"ramp, shifted extent", ramp.offset(-37, 11), {-37, 11, 530, 300}, {100, 200}, 0.25},
        {"veils", veils, {0, 0, 520, 270}, {50, 100}, 0.01},
    };
    for (const auto& c : cases) {
        for (const auto aa : {off, FloodFillAntiAlias::on}) {
            const FloodFillArea area = floodFillArea(c.image, c.extent, c.seed, c.tolerance, aa);
            const cg::Rect around = c.extent.insetBy(-1, -1);
            const auto got = test::render(area.mask, around);
            const auto want = test::render(wholeExtentMask(c.image, c.extent, c.seed, c.tolerance, aa), around);
            ASSERT_EQ(got.data.size(), want.data.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < got.data.size(); ++i) {
                differing += got.data[i] != want.data[i] ? 1 : 0;
            }
            EXPECT_EQ(differing, 0U) << c.what << (aa == off ? "" : ", anti-aliased");
            // Nothing outside the box, and the box is tight on every side.
            EXPECT_TRUE(c.extent.contains(area.bounds)) << c.what;
            double inside = 0, outside = 0;
            bool edges[4] = {};
            for (auto y = static_cast<std::int64_t>(c.extent.minY()); y < c.extent.maxY(); ++y) {
                for (auto x = static_cast<std::int64_t>(c.extent.minX()); x < c.extent.maxX(); ++x) {
                    const float v = got.at(x, y)[0];
                    const bool in = area.bounds.contains(cg::Point{x + 0.5, y + 0.5});
                    (in ? inside : outside) += v;
                    if (aa == off && v == 1) {
                        edges[0] |= x == area.bounds.minX();
                        edges[1] |= x + 1 == area.bounds.maxX();
                        edges[2] |= y == area.bounds.minY();
                        edges[3] |= y + 1 == area.bounds.maxY();
                    }
                }
            }
            EXPECT_GT(inside, 0) << c.what;
            EXPECT_EQ(outside, 0) << c.what;
            if (aa == off) {
                EXPECT_TRUE(edges[0] && edges[1] && edges[2] && edges[3]) << c.what;
            }
        }
    }
}

// The levels a fill made, row by row over their box.
std::vector<std::uint8_t> levelBytes(const FloodFillLevels& levels) {
    ci::Surface& surface = *levels.levels;
    ci::SurfaceLock lock(surface, ci::LockOptions::readOnly);
    std::vector<std::uint8_t> bytes;
    for (std::int64_t row = 0; row < surface.height(); ++row) {
        const auto* from = static_cast<const std::uint8_t*>(surface.baseAddress()) +
                           static_cast<std::size_t>(row) * surface.bytesPerRow();
        bytes.insert(bytes.end(), from, from + surface.width());
    }
    return bytes;
}

// The global colour test as rendered: 255 where the selection mask is white, 0 where black,
// rows from the top of the extent; and the box of the 255s (null when none).
std::pair<std::vector<std::uint8_t>, cg::Rect> renderedMatch(const ci::Image& image, const cg::Rect& extent,
                                                             const PixelRGBA32& seed, double t) {
    const double a = seed.alphaComponent;
    const ci::Color straight =
        a != 0 ? ci::Color{seed.redComponent / a, seed.greenComponent / a, seed.blueComponent / a, a}
               : ci::Color{0, 0, 0, 0};
    const auto p = test::render(selectionMask(image, straight, t, EdgeAntiAliasing::off), extent);
    std::vector<std::uint8_t> plane;
    cg::Rect box = cg::Rect::null();
    for (auto y = static_cast<std::int64_t>(extent.maxY()) - 1; y >= extent.minY(); --y) {
        for (auto x = static_cast<std::int64_t>(extent.minX()); x < extent.maxX(); ++x) {
            const float v = p.at(x, y)[0];
            EXPECT_TRUE(v == 0 || v == 1);
            plane.push_back(v == 1 ? 255 : 0);
            if (v == 1) {
                box = box.unionWith({double(x), double(y), 1, 1});
            }
        }
    }
    return {plane, box};
}

// Where the picture's pixels are levels as they lie the colour test reads them; the fill must
// be the rendered route's to the bit, at the edges of the tolerance, on translucent seeds, in
// every component order and placement, and where only some of the levels stand for the image.
// So must the global test's levels, or refuse where the levels do not stand for every pixel.
TEST(FloodFillLevels, TheLevelsRouteFillsAsTheRenderedRoute) {
    constexpr std::int64_t w = 300, h = 280;
    // Patches of three colours a few levels apart, pixels a few levels off their patch's colour,
    // some translucent (premultiplied).
    std::vector<std::array<std::uint8_t, 4>> rgba(static_cast<std::size_t>(w * h));
    std::mt19937 random(3);
    for (std::int64_t row = 0; row < h; ++row) {
        for (std::int64_t x = 0; x < w; ++x) {
            const int patch = int((x / 37 + row / 23) % 3);
            const int alpha = patch == 2 ? 170 + int(random() % 3) : (random() % 9 == 0 ? 254 : 255);
            std::array<std::uint8_t, 4> p{};
            for (int k = 0; k < 3; ++k) {
                const int base = 120 + 4 * patch * (k + 1) + int(random() % 5) - 2;
                p[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(base * alpha / 255);
            }
            p[3] = static_cast<std::uint8_t>(alpha);
            rgba[static_cast<std::size_t>(row * w + x)] = p;
        }
    }
    const auto picture = [&](ci::Format format, bool opaque) {
        std::vector<std::uint8_t> bytes;
        for (auto p : rgba) {
            if (opaque) {
                p[3] = 255;
            }
            const std::array<std::uint8_t, 4> ordered = format == ci::Format::BGRA8 ? std::array{p[2], p[1], p[0], p[3]}
                                                        : format == ci::Format::ARGB8
                                                            ? std::array{p[3], p[0], p[1], p[2]}
                                                            : p;
            bytes.insert(bytes.end(), ordered.begin(), ordered.end());
        }
        return ci::Image::fromBitmap(std::as_bytes(std::span(bytes)), static_cast<std::size_t>(w * 4), w, h, format);
    };
    const ci::Image plain = picture(ci::Format::RGBA8, false), opaque = picture(ci::Format::RGBA8, true);
    // One colour with a translucent speck, which over white is no longer that colour, inside a
    // run the fill takes in blocks.
    std::vector<std::uint8_t> specks;
    for (std::int64_t i = 0; i < w * h; ++i) {
        const bool speck = i == 50 * w + 101;
        const std::array<std::uint8_t, 4> p =
            speck ? std::array<std::uint8_t, 4>{200, 120, 40, 254} : std::array<std::uint8_t, 4>{200, 120, 40, 255};
        specks.insert(specks.end(), p.begin(), p.end());
    }
    const ci::Image speckled = ci::Image::fromBitmap(std::as_bytes(std::span(specks)), static_cast<std::size_t>(w * 4),
                                                     w, h, ci::Format::RGBA8);
    std::vector<std::uint16_t> wide;
    for (const auto& p : rgba) {
        for (const std::uint8_t v : p) {
            wide.push_back(static_cast<std::uint16_t>(v * 257 + 3));
        }
    }
    const ci::Image deep = ci::Image::fromBitmap(std::as_bytes(std::span(wide)), static_cast<std::size_t>(w * 8), w, h,
                                                 ci::Format::RGBA16);
    // A maze of two colours, whose rows the fill tests pixel by pixel often enough to read them
    // classified, as 8-bit and 16-bit levels and with a translucent speck (far from the seeds).
    std::vector<std::uint8_t> maze8;
    std::vector<std::uint16_t> maze16;
    for (std::int64_t i = 0; i < w * h; ++i) {
        const bool dark = random() % 4 == 0 && i % w > 2;
        std::array<std::uint8_t, 4> p =
            dark ? std::array<std::uint8_t, 4>{10, 10, 10, 255} : std::array<std::uint8_t, 4>{200, 120, 40, 255};
        maze16.insert(maze16.end(), {std::uint16_t(p[0] * 257), std::uint16_t(p[1] * 257), std::uint16_t(p[2] * 257),
                                     std::uint16_t(65535)});
        if (i == 200 * w + 250) {
            p = {200, 120, 40, 254};
        }
        maze8.insert(maze8.end(), p.begin(), p.end());
    }
    const ci::Image maze = ci::Image::fromBitmap(std::as_bytes(std::span(maze8)), static_cast<std::size_t>(w * 4), w, h,
                                                 ci::Format::RGBA8);
    const ci::Image deepMaze = ci::Image::fromBitmap(std::as_bytes(std::span(maze16)), static_cast<std::size_t>(w * 8),
                                                     w, h, ci::Format::RGBA16);
    // A 16-bit ramp one level a pixel, so that every edge of the tolerance falls between pixels.
    std::vector<std::uint16_t> ramp16;
    for (std::int64_t row = 0; row < h; ++row) {
        for (std::int64_t x = 0; x < w; ++x) {
            const std::array<std::uint16_t, 4> p{static_cast<std::uint16_t>(30000 + x),
                                                 static_cast<std::uint16_t>(20000 + row), 4000, 65535};
            ramp16.insert(ramp16.end(), p.begin(), p.end());
        }
    }
    const ci::Image ramp = ci::Image::fromBitmap(std::as_bytes(std::span(ramp16)), static_cast<std::size_t>(w * 8), w,
                                                 h, ci::Format::RGBA16);
    const cg::Rect all(0, 0, w, h);
    const ci::Image white = test::patch(ci::Color::white(), all);
    const struct {
        const char* what;
        ci::Image image;
        cg::Rect extent;
        bool levels;   // whether the levels can be read at all
        bool everyOne; // whether they stand for every pixel of the extent (the global test's route)
    } pictures[] = {
        {"RGBA8", plain, all, true, true},
        {"BGRA8", picture(ci::Format::BGRA8, false), all, true, true},
        {"ARGB8", picture(ci::Format::ARGB8, false), all, true, true},
        {"upside down", plain.transformed({1, 0, 0, -1, 0, double(h)}), all, true, true},
        {"shifted", plain.offset(-20, 7), {-20, 7, w, h}, true, true},
        {"extent inside", plain, {13, 9, 250, 200}, true, true},
        {"over clear", plain.compositedOver(ci::Image::clear()), all, true, true},
        {"over a clear patch", plain.compositedOver(test::patch(ci::Color::clear(), all)), all, true, true},
        {"opaque over white", opaque.compositedOver(white), all, true, true},
        {"translucent over white", plain.compositedOver(white), all, true, false},
        {"a translucent speck over white", speckled.compositedOver(white), all, true, false},
        {"over another picture", plain.compositedOver(opaque.offset(3, 0)), all, false, false},
        {"16-bit", deep, all, true, true},
        {"16-bit ramp", ramp, all, true, true},
        {"maze", maze, all, true, true},
        {"maze over white", maze.compositedOver(white), all, true, false},
        {"16-bit maze", deepMaze, all, true, true},
        {"16-bit, upside down over white", deep.transformed({1, 0, 0, -1, 0, double(h)}).compositedOver(white), all,
         true, false},
        {"16-bit under a colour matrix", deep.applyingFilter("CIColorInvert"), all, false, false},
        {"extent past the picture", plain, {-2, 0, w + 2, h}, false, false},
    };
    const IntegralPoint seeds[] = {{0, 10}, {5, 5}, {80, 30}, {150, 140}, {299, 279}};
    const double tolerances[] = {
        0, 1e-12, 0.5 / 255, 3.0 / 255, 3.0 / 255 - 1e-9, 0.002, 3.0 / 255 + 1e-9, 100.5 / 65535, 0.05, 0.3, 1};
    for (const auto& p : pictures) {
        EXPECT_EQ(ci::readLevels(p.image, p.extent, [](const ci::LevelRows&) {}), p.levels) << p.what;
        for (const IntegralPoint seed : seeds) {
            const IntegralPoint at{
                std::clamp<std::int64_t>(seed.x, std::int64_t(p.extent.minX()), std::int64_t(p.extent.maxX()) - 1),
                std::clamp<std::int64_t>(seed.y, std::int64_t(p.extent.minY()), std::int64_t(p.extent.maxY()) - 1)};
            for (const double t : tolerances) {
                const auto fast = floodFillLevels(p.image, p.extent, at, t);
                const auto rendered = floodFillLevels(p.image, p.extent, at, t, FloodFillRoute::rendered);
                ASSERT_EQ(fast.bounds, rendered.bounds) << p.what << ", seed " << at.x << " " << at.y << ", " << t;
                ASSERT_TRUE(levelBytes(fast) == levelBytes(rendered))
                    << p.what << ", seed " << at.x << " " << at.y << ", " << t;
                // Rows padded past the extent's width, which the test must leave alone.
                const auto width = static_cast<std::size_t>(p.extent.width());
                const std::size_t stride = width + 3;
                std::vector<std::uint8_t> plane(stride * static_cast<std::size_t>(p.extent.height()), 7);
                const auto colour = color(p.image, at);
                ASSERT_TRUE(colour);
                const auto box = matchingLevels(p.image, p.extent, *colour, t, plane.data(), stride);
                ASSERT_EQ(box.has_value(), p.everyOne) << p.what;
                if (!box) {
                    continue;
                }
                const auto [expected, expectedBox] = renderedMatch(p.image, p.extent, *colour, t);
                ASSERT_EQ(*box, expectedBox) << p.what << ", seed " << at.x << " " << at.y << ", " << t;
                for (std::size_t row = 0; row * stride < plane.size(); ++row) {
                    ASSERT_TRUE(std::equal(expected.begin() + static_cast<std::ptrdiff_t>(row * width),
                                           expected.begin() + static_cast<std::ptrdiff_t>((row + 1) * width),
                                           plane.begin() + static_cast<std::ptrdiff_t>(row * stride)))
                        << p.what << ", row " << row << ", seed " << at.x << " " << at.y << ", " << t;
                    ASSERT_TRUE(std::all_of(plane.begin() + static_cast<std::ptrdiff_t>(row * stride + width),
                                            plane.begin() + static_cast<std::ptrdiff_t>((row + 1) * stride),
                                            [](std::uint8_t v) { return v == 7; }));
                }
            }
        }
    }
}

// The fill on levels keeps its page-sized plane from fill to fill and clears only what the last
// fill wrote. Fills one after another on pages of one size must each be the rendered route's,
// whatever the one before left: the rows a noisy fill classified (written across the page,
// beyond the fill's box), a fill that stopped at a level that does not stand for its pixel,
// and a fill whose box is the page (its plane handed to the caller, who keeps it unchanged).
TEST(FloodFillLevels, FillsOneAfterAnotherFillAsTheRenderedRoute) {
    constexpr int w = 300, h = 280;
    std::mt19937 random(17);
    std::vector<bool> dark(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < dark.size(); ++i) {
        dark[i] = random() % 4 == 0;
    }
    // A maze on both sides of a dark wall: a fill from one side tests the other side's rows only
    // where it classifies them.
    const auto walled = paintedPicture(w, h, [&](int x, int row) {
        const bool wall = x == 150 || (dark[static_cast<std::size_t>(row * w + x)] && x % 150 > 2);
        return wall ? std::array<std::uint8_t, 4>{10, 10, 10, 255} : std::array<std::uint8_t, 4>{200, 120, 40, 255};
    });
    const auto uniform = paintedPicture(w, h, [](int, int) { return std::array<std::uint8_t, 4>{90, 200, 90, 255}; });
    // Translucent near the right edge: over white those levels stand for nothing, and a fill
    // that reaches them stops half-way.
    const auto veiled = paintedPicture(w, h, [](int x, int) {
                            return std::array<std::uint8_t, 4>{200, 120, 40, std::uint8_t(x > 280 ? 200 : 255)};
                        }).compositedOver(test::patch(ci::Color::white(), {0, 0, w, h}));
    const cg::Rect all(0, 0, w, h);
    const struct {
        const char* what;
        ci::Image image;
        IntegralPoint seed;
        bool whole; // the box is the page
    } steps[] = {
        {"the maze's left side", walled, {0, 5}, false},
        {"its right side", walled, {152, 5}, false},
        {"its left side again", walled, {1, 270}, false},
        {"a page of one colour", uniform, {40, 40}, true},
        {"the maze's right side after it", walled, {153, 100}, false},
        {"a fill that stops at a translucent level", veiled, {10, 10}, false},
        {"the maze's left side after it", walled, {0, 5}, false},
    };
    std::vector<std::pair<std::shared_ptr<ci::Surface>, std::vector<std::uint8_t>>> handedOver;
    for (const auto& step : steps) {
        const auto fast = floodFillLevels(step.image, all, step.seed, 0.05);
        const auto rendered = floodFillLevels(step.image, all, step.seed, 0.05, FloodFillRoute::rendered);
        ASSERT_EQ(fast.bounds, rendered.bounds) << step.what;
        ASSERT_EQ(fast.bounds == all, step.whole) << step.what;
        ASSERT_TRUE(levelBytes(fast) == levelBytes(rendered)) << step.what;
        if (step.whole) {
            handedOver.emplace_back(fast.levels, levelBytes(fast));
        }
    }
    for (const auto& [surface, bytes] : handedOver) {
        EXPECT_TRUE(levelBytes({surface, all, {}}) == bytes) << "a later fill wrote into the caller's levels";
    }
}

TEST(FloodFillProcessorKernel, SecondProcessOfAnUnchangedSurfaceOnlyCopies) {
    const auto& kernel = floodFillProcessorKernel();
    const cg::Rect region(0, 0, 3, 1);
    auto input = ci::Surface::make(3, 1, ci::Format::BGRA8);
    const std::array<std::uint8_t, 4> green{0, 255, 0, 255};
    {
        ci::SurfaceLock lock(*input, ci::LockOptions::readWrite);
        for (int i = 0; i < 3; ++i) {
            std::memcpy(static_cast<std::uint8_t*>(input->baseAddress()) + 4 * i, green.data(), 4);
        }
    }
    auto cache = ImageProcessingKernelCache<bool>::make();
    const ci::Parameters arguments{{"extent", region}, {"location", IntegralPoint(0, 0)}, {"cache", cache}};
    const ci::ProcessorInput in{input, region, ci::Format::BGRA8, 9};
    const auto redBytes = [&] {
        auto out = ci::Surface::make(3, 1, ci::Format::BGRA8);
        kernel->process({&in, 1}, arguments, {out, region, ci::Format::BGRA8});
        ci::SurfaceLock lock(*out, ci::LockOptions::readOnly);
        const auto* b = static_cast<const std::uint8_t*>(out->baseAddress());
        return std::vector<int>{b[2], b[6], b[10]};
    };
    EXPECT_EQ(redBytes(), (std::vector<int>{255, 255, 255}));
    // Turned back to green without a write lock: the seed is unchanged, so no second fill.
    {
        ci::SurfaceLock lock(*input, ci::LockOptions::readOnly);
        std::memcpy(static_cast<std::uint8_t*>(input->baseAddress()) + 8, green.data(), 4);
    }
    EXPECT_EQ(redBytes(), (std::vector<int>{255, 255, 0}));
    expectError(ImageCoreErrorCode::parameterError, [&] {
        auto out = ci::Surface::make(3, 1, ci::Format::BGRA8);
        kernel->process({&in, 1}, {{"extent", region}, {"cache", cache}}, {out, region, ci::Format::BGRA8});
        return 0;
    });
}

// The box of a plane's non-zero levels, found in bands on the workers: the box every byte
// gives, wherever the levels lie (a band's edge, the plane's corners, rows past the width).
TEST(FloodFillLevels, TheNonZeroBoxOfAPlaneIsTheBoxOfEveryNonZeroByte) {
    const struct {
        const char* name;
        std::int64_t width, height;
        std::vector<std::pair<std::int64_t, std::int64_t>> set; // columns and rows from the top
    } cases[] = {
        {"nothing", 40, 30, {}},
        {"one level at the top left", 40, 30, {{0, 0}}},
        {"one level at the bottom right", 40, 30, {{39, 29}}},
        {"levels in bands far apart", 300, 500, {{150, 63}, {151, 64}, {7, 400}, {299, 499}}},
        {"a row of one column", 1, 200, {{0, 130}}},
        {"the last byte of a wide row", 1003, 3, {{1002, 1}, {1000, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t bytesPerRow = static_cast<std::size_t>(c.width) + 13;
        // The padding past each row's width is not part of the plane.
        std::vector<std::uint8_t> plane(bytesPerRow * static_cast<std::size_t>(c.height), 0);
        for (std::size_t row = 0; row < static_cast<std::size_t>(c.height); ++row) {
            std::fill_n(plane.begin() + static_cast<std::ptrdiff_t>(row * bytesPerRow + std::size_t(c.width)), 13, 9);
        }
        std::int64_t left = c.width, right = -1, top = c.height, bottom = -1;
        for (const auto& [x, row] : c.set) {
            plane[static_cast<std::size_t>(row) * bytesPerRow + static_cast<std::size_t>(x)] = 1;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
        const cg::Rect extent(10, -5, double(c.width), double(c.height));
        const auto box = nonZeroLevelsBounds(plane.data(), bytesPerRow, extent);
        if (c.set.empty()) {
            EXPECT_FALSE(box);
            continue;
        }
        ASSERT_TRUE(box);
        EXPECT_EQ(*box, cg::Rect(10 + double(left), extent.maxY() - double(bottom + 1), double(right - left + 1),
                                 double(bottom - top + 1)));
    }
}

} // namespace
} // namespace qic
