// The disc, zoom and motion blurs: their results against direct sums in double, their
// extents, and tiles that agree with a render in one piece.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Tests/ReferenceSupport.hpp"
#include "Platform/ci/Tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using citest::Px;

ci::Image blurred(std::string_view name, const ci::Image& input, const ci::Parameters& parameters) {
    auto f = ci::Filter::named(name);
    f->setValue(ci::kInputImageKey, input);
    for (const auto& [key, value] : parameters) {
        f->setValue(key, value);
    }
    return *f->outputImage();
}

TEST(DiscBlur, IsTheMeanOverTheDiscAndGrowsByTheRadius) {
    const std::int64_t w = 23, h = 17;
    const auto pixels = citest::premultipliedNoise(w, h, 3);
    const ci::Image input = citest::floatImage(w, h, pixels);
    for (const double radius : {1.0, 2.5, 6.0}) {
        const ci::Image out = blurred("CIDiscBlur", input, {{std::string(ci::kInputRadiusKey), radius}});
        const double k = std::floor(radius);
        EXPECT_EQ(out.extent(), (cg::Rect{-k, -k, w + 2 * k, h + 2 * k})) << radius;
        const auto got = citest::renderFloat(ci::Context(), out, {-3, -3, w + 6.0, h + 6.0});
        double count = 0;
        for (std::int64_t dy = -6; dy <= 6; ++dy) {
            for (std::int64_t dx = -6; dx <= 6; ++dx) {
                count += static_cast<double>(dx * dx + dy * dy) <= radius * radius ? 1 : 0;
            }
        }
        for (std::int64_t y = -2; y < h + 2; y += 3) {
            for (std::int64_t x = -2; x < w + 2; x += 2) {
                double sum[4] = {0, 0, 0, 0};
                for (std::int64_t dy = -6; dy <= 6; ++dy) {
                    for (std::int64_t dx = -6; dx <= 6; ++dx) {
                        const std::int64_t sx = x + dx, sy = y + dy;
                        if (static_cast<double>(dx * dx + dy * dy) > radius * radius || sx < 0 || sy < 0 || sx >= w ||
                            sy >= h) {
                            continue;
                        }
                        for (std::size_t c = 0; c < 4; ++c) {
                            sum[c] += pixels[static_cast<std::size_t>(sy * w + sx)][c];
                        }
                    }
                }
                const Px p = got.at(x, y);
                for (std::size_t c = 0; c < 4; ++c) {
                    EXPECT_NEAR(p[c], sum[c] / count, 1e-5) << radius << " at " << x << ", " << y;
                }
            }
        }
    }
    // Below a pixel the disc is the centre alone.
    EXPECT_EQ(blurred("CIDiscBlur", input, {{std::string(ci::kInputRadiusKey), 0.5}}), input);
}

// A NaN or infinity spreads over the disc around it only, not along its whole row.
TEST(DiscBlur, ANonFiniteSampleStaysWithinItsDisc) {
    std::vector<Px> pixels(40 * 5, Px{0.5f, 0.5f, 0.5f, 1});
    pixels[2 * 40 + 3] = {std::numeric_limits<float>::infinity(), 0.5f, 0.5f, 1};
    const ci::Image out =
        blurred("CIDiscBlur", citest::floatImage(40, 5, pixels), {{std::string(ci::kInputRadiusKey), 2.0}});
    const auto got = citest::renderFloat(ci::Context(), out, {0, 0, 40, 5});
    EXPECT_TRUE(std::isinf(got.at(4, 2)[0]));
    EXPECT_NEAR(got.at(20, 2)[0], 0.5f, 1e-6) << "the row beyond the disc is untouched";
}

// 8-bit pixels rendered into 8-bit memory take the box's 8-bit form: each level the nearest
// to the exact mean over the box (clear beyond the input) and, up to the radius where float
// sums keep a tenth of a level, the level the float form gives; odd sizes and offsets,
// windows across small tiles, tiles beyond the domain, both component orders, alpha 0 and
// 255 among the pixels, and the largest radius of the 8-bit form with the first beyond it.
TEST(BoxBlur, EightBitLevelsAreTheNearestToTheMeanAndTheFloatForms) {
    struct Case {
        std::int64_t x0, y0, w, h;
        double radius;
    };
    // Tiles of two sizes; a tile that leaves the domain takes the float form.
    ci::ContextOptions small;
    small.tileSize = 16;
    small.cacheIntermediates = false;
    ci::ContextOptions other = small;
    other.tileSize = 24;
    const ci::Context smallTiles(small), otherTiles(other);
    for (const Case& c : {Case{3, -2, 37, 29, 1}, Case{3, -2, 37, 29, 4}, Case{3, -2, 37, 29, 10},
                          Case{-5, 4, 270, 6, 10}, Case{0, 0, 5, 11, 127}, Case{0, 0, 5, 11, 128}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " radius " << c.radius);
        // Levels bottom-up: a quarter clear, a quarter opaque, the rest of any alpha.
        std::mt19937 random(static_cast<unsigned>(c.w * 31 + c.radius));
        std::vector<std::uint8_t> levels(static_cast<std::size_t>(c.w * c.h * 4));
        for (std::size_t i = 0; i < levels.size(); i += 4) {
            const unsigned kind = random() % 4;
            const unsigned alpha = kind == 0 ? 0 : kind == 1 ? 255 : random() % 256;
            for (std::size_t ch = 0; ch < 3; ++ch) {
                levels[i + ch] = static_cast<std::uint8_t>(random() % (alpha + 1));
            }
            levels[i + 3] = static_cast<std::uint8_t>(alpha);
        }
        std::vector<std::uint8_t> top(levels.size());
        for (std::int64_t y = 0; y < c.h; ++y) {
            std::copy_n(levels.begin() + y * c.w * 4, c.w * 4, top.begin() + (c.h - 1 - y) * c.w * 4);
        }
        const ci::Image image = ci::Image::fromBitmap(std::as_bytes(std::span(top)), static_cast<std::size_t>(c.w) * 4,
                                                      c.w, c.h, ci::Format::RGBA8)
                                    .offset(static_cast<double>(c.x0), static_cast<double>(c.y0));
        const ci::Image box = blurred("CIBoxBlur", image, {{std::string(ci::kInputRadiusKey), c.radius}});
        const auto k = static_cast<std::int64_t>(c.radius);
        const cg::Rect area = c.radius > 100 ? image.extent().insetBy(-20, -20) : box.extent().insetBy(-3, -3);
        const auto w = static_cast<std::int64_t>(area.width()), h = static_cast<std::int64_t>(area.height());
        const auto ax = static_cast<std::int64_t>(area.minX()), ay = static_cast<std::int64_t>(area.minY());
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4)), bgra(rgba.size());
        smallTiles.render(
            box, area,
            ci::RenderDestination::memory(rgba.data(), w, h, static_cast<std::size_t>(w) * 4, ci::Format::RGBA8));
        otherTiles.render(
            box, area,
            ci::RenderDestination::memory(bgra.data(), w, h, static_cast<std::size_t>(w) * 4, ci::Format::BGRA8));
        const citest::Pixels floats = citest::renderFloat(smallTiles, box, area);
        const auto sample = [&](std::int64_t x, std::int64_t y, int ch) -> std::int64_t {
            const std::int64_t lx = x - c.x0, ly = y - c.y0;
            if (lx < 0 || ly < 0 || lx >= c.w || ly >= c.h) {
                return 0;
            }
            return levels[static_cast<std::size_t>((ly * c.w + lx) * 4 + ch)];
        };
        const double count = static_cast<double>((2 * k + 1) * (2 * k + 1));
        // The float form keeps a tenth of a level up to here (its sums carry a float's rounding).
        const int floatSlack = k <= 10 ? 0 : 1;
        int mismatches = 0;
        for (std::int64_t y = ay; y < ay + h; ++y) {
            for (std::int64_t x = ax; x < ax + w; ++x) {
                const std::size_t at = static_cast<std::size_t>(((h - 1 - (y - ay)) * w + (x - ax)) * 4);
                for (int ch = 0; ch < 4; ++ch) {
                    std::int64_t sum = 0;
                    for (std::int64_t sy = std::max(y - k, c.y0); sy <= std::min(y + k, c.y0 + c.h - 1); ++sy) {
                        for (std::int64_t sx = std::max(x - k, c.x0); sx <= std::min(x + k, c.x0 + c.w - 1); ++sx) {
                            sum += sample(sx, sy, ch);
                        }
                    }
                    const double mean = static_cast<double>(sum) / count;
                    const int got = rgba[at + static_cast<std::size_t>(ch)];
                    const int ordered = bgra[at + static_cast<std::size_t>(ch == 3 ? 3 : 2 - ch)];
                    const int floatLevel =
                        static_cast<int>(std::lround(floats.at(x, y)[static_cast<std::size_t>(ch)] * 255.0f));
                    const bool near = std::abs(got - mean) <= 0.5 + 1e-4 && ordered == got &&
                                      std::abs(got - floatLevel) <= floatSlack;
                    if (!near && ++mismatches <= 3) {
                        ADD_FAILURE() << "at " << x << ", " << y << " component " << ch << ": " << got << " / "
                                      << ordered << " / float " << floatLevel << " for the mean " << mean;
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Tiles read only what their region of interest asks for: a render in small tiles equals one
// in a single tile.
TEST(BlurFilters, SmallTilesGiveTheSameResult) {
    const std::int64_t w = 70, h = 50;
    const ci::Image input = citest::floatImage(w, h, citest::premultipliedNoise(w, h, 5));
    ci::ContextOptions tiny;
    tiny.tileSize = 16;
    ci::ContextOptions whole;
    whole.tileSize = 4096;
    const struct {
        const char* name;
        ci::Parameters parameters;
    } cases[] = {
        {"CIDiscBlur", {{std::string(ci::kInputRadiusKey), 9.0}}},
        {"CIMotionBlur", {{std::string(ci::kInputRadiusKey), 12.0}, {"inputAngle", 0.7}}},
        {"CIZoomBlur",
         {{std::string(ci::kInputAmountKey), 15.0}, {std::string(ci::kInputCenterKey), ci::Vector{20, 30}}}},
    };
    for (const auto& c : cases) {
        const ci::Image out = blurred(c.name, input, c.parameters);
        const cg::Rect area = out.extent();
        const auto a = citest::renderFloat(ci::Context(tiny), out, area);
        const auto b = citest::renderFloat(ci::Context(whole), out, area);
        EXPECT_EQ(a.data, b.data) << c.name;
    }
}

TEST(MotionBlur, AveragesAlongItsLineAndGrowsAlongIt) {
    // One bright column: a horizontal blur spreads it along the row, a vertical one not.
    std::vector<Px> pixels(31 * 9, Px{0, 0, 0, 1});
    for (std::int64_t y = 0; y < 9; ++y) {
        pixels[static_cast<std::size_t>(y * 31 + 15)] = {1, 1, 1, 1};
    }
    const ci::Image input = citest::floatImage(31, 9, pixels);
    const auto along = [&](double angle) {
        return blurred("CIMotionBlur", input, {{std::string(ci::kInputRadiusKey), 5.0}, {"inputAngle", angle}});
    };
    const ci::Image horizontal = along(2 * std::numbers::pi);
    EXPECT_EQ(horizontal.extent(), (cg::Rect{-5, 0, 41, 9}));
    const auto row = citest::renderFloat(ci::Context(), horizontal, {0, 4, 31, 1});
    EXPECT_NEAR(row.at(15, 4)[0], 1.0 / 11, 1e-5);
    EXPECT_NEAR(row.at(19, 4)[0], 1.0 / 11, 1e-5);
    EXPECT_NEAR(row.at(21, 4)[0], 0, 1e-6);
    // 0 and π lie on one line.
    const auto back = citest::renderFloat(ci::Context(), along(std::numbers::pi), {0, 4, 31, 1});
    for (std::int64_t x = 0; x < 31; ++x) {
        EXPECT_NEAR(back.at(x, 4)[0], row.at(x, 4)[0], 1e-5) << x;
    }
    const ci::Image vertical = along(1.5 * std::numbers::pi);
    EXPECT_EQ(vertical.extent(), (cg::Rect{0, -5, 31, 19}));
    EXPECT_NEAR(citest::renderPixel(vertical, 15, 4)[0], 9.0 / 11, 1e-5)
        << "two of the line's pixels lie beyond the input";
    EXPECT_NEAR(citest::renderPixel(vertical, 16, 4)[0], 0, 1e-5);
}

// The motion blur is the mean of its line's bilinear samples, worked out here pixel by pixel
// in double: at slanted and straight angles, radii with and without a fraction, near the
// input's edges and beyond them, in small tiles and in one.
TEST(MotionBlur, IsTheMeanOfBilinearSamplesAlongItsLine) {
    const std::int64_t w = 41, h = 29;
    const auto pixels = citest::premultipliedNoise(w, h, 11);
    const ci::Image input = citest::floatImage(w, h, pixels);
    const citest::DoublePixels reference{pixels, w, h};
    ci::ContextOptions tiny;
    tiny.tileSize = 16;
    tiny.cacheIntermediates = false;
    const struct {
        double radius, angle;
    } cases[] = {{7, 0.5}, {12.5, 2.0}, {5, std::numbers::pi / 2}, {1.3, 3.3}, {9, -0.2}, {20, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " angle " << c.angle);
        const ci::Image out =
            blurred("CIMotionBlur", input, {{std::string(ci::kInputRadiusKey), c.radius}, {"inputAngle", c.angle}});
        const cg::Rect area = out.extent().insetBy(-2, -2);
        const auto whole = citest::renderFloat(ci::Context(), out, area);
        const auto tiled = citest::renderFloat(ci::Context(tiny), out, area);
        EXPECT_EQ(whole.data, tiled.data);
        const auto samples = static_cast<std::int64_t>(std::ceil(2 * c.radius)) + 1;
        const double dx = std::cos(c.angle) * c.radius, dy = std::sin(c.angle) * c.radius;
        const auto expected = [&](std::int64_t x, std::int64_t y) {
            return reference.meanOfBilinearSamples(samples, [&](std::int64_t i) {
                const double u = static_cast<double>(i) / static_cast<double>(samples - 1);
                return std::array{static_cast<double>(x) - dx + 2 * dx * u, static_cast<double>(y) - dy + 2 * dy * u};
            });
        };
        EXPECT_EQ(citest::mismatches(whole, 1e-5, expected), 0);
    }
}

// The zoom blur is the mean of bilinear samples from the pixel towards the centre, worked
// out here in double: inside the input, across its edges, and near the centre.
TEST(ZoomBlur, IsTheMeanOfBilinearSamplesTowardsTheCentre) {
    const std::int64_t w = 37, h = 31;
    const auto pixels = citest::premultipliedNoise(w, h, 13);
    const ci::Image input = citest::floatImage(w, h, pixels);
    const citest::DoublePixels reference{pixels, w, h};
    const double amount = 9.5, cx = 15.25, cy = 12.5;
    const ci::Image out =
        blurred("CIZoomBlur", input,
                {{std::string(ci::kInputAmountKey), amount}, {std::string(ci::kInputCenterKey), ci::Vector{cx, cy}}});
    const cg::Rect area{-4, -4, w + 8.0, h + 8.0};
    const auto got = citest::renderFloat(ci::Context(), out, area);
    const auto expected = [&](std::int64_t x, std::int64_t y) {
        const double px = static_cast<double>(x) + 0.5, py = static_cast<double>(y) + 0.5;
        const double distance = std::hypot(cx - px, cy - py);
        const double length = std::min(amount, distance);
        const std::int64_t n = length > 0 ? static_cast<std::int64_t>(std::ceil(length)) + 1 : 1;
        return reference.meanOfBilinearSamples(n, [&](std::int64_t i) {
            const double u = n == 1 ? 0 : static_cast<double>(i) / static_cast<double>(n - 1) * length / distance;
            return std::array{px + (cx - px) * u - 0.5, py + (cy - py) * u - 0.5};
        });
    };
    EXPECT_EQ(citest::mismatches(got, 1e-5, expected), 0);
}

TEST(ZoomBlur, StreaksRunTowardsTheCentreAndStopThere) {
    // A bright pixel left of the centre: pixels farther left along the ray see it, those
    // beyond the centre do not.
    std::vector<Px> pixels(41 * 3, Px{0, 0, 0, 1});
    pixels[static_cast<std::size_t>(1 * 41 + 10)] = {1, 1, 1, 1};
    const ci::Image input = citest::floatImage(41, 3, pixels);
    const ci::Image out =
        blurred("CIZoomBlur", input,
                {{std::string(ci::kInputAmountKey), 8.0}, {std::string(ci::kInputCenterKey), ci::Vector{30.5, 1.5}}});
    EXPECT_EQ(out.extent(), (cg::Rect{-8, -8, 57, 19}));
    EXPECT_GT(citest::renderPixel(out, 6, 1)[0], 0.05f) << "4 pixels out along the ray";
    EXPECT_NEAR(citest::renderPixel(out, 12, 1)[0], 0, 1e-6) << "between it and the centre";
    // At the centre the streak has no length: the pixel itself.
    EXPECT_NEAR(citest::renderPixel(out, 30, 1)[0], 0, 1e-6);
    EXPECT_EQ(blurred("CIZoomBlur", input, {{std::string(ci::kInputAmountKey), 0.0}}), input);
}

} // namespace
