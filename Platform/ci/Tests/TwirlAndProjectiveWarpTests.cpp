// The twirl and the projective warp of the image graph: what they leave alone, and that a
// rectangle rendered alone agrees with the same pixels of the whole (each reads all it needs).
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Tests/ReferenceSupport.hpp"
#include "Platform/ci/Tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using citest::Px;

// Red = x / w, green = y / h at each pixel's centre.
ci::Image warpRamp(std::int64_t w, std::int64_t h) {
    std::vector<Px> pixels;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            pixels.push_back({static_cast<float>((x + 0.5) / static_cast<double>(w)),
                              static_cast<float>((y + 0.5) / static_cast<double>(h)), 0, 1});
        }
    }
    return citest::floatImage(w, h, pixels);
}

// The region rendered alone against the same pixels of a render of the whole extent.
void expectRegionAgreesWithWhole(const ci::Image& image, const cg::Rect& region) {
    const ci::Context context;
    const auto whole = citest::renderFloat(context, image, image.extent());
    const auto alone = citest::renderFloat(context, image, region);
    for (auto y = static_cast<std::int64_t>(region.minY()); y < static_cast<std::int64_t>(region.maxY()); ++y) {
        for (auto x = static_cast<std::int64_t>(region.minX()); x < static_cast<std::int64_t>(region.maxX()); ++x) {
            const Px a = alone.at(x, y), b = whole.at(x, y);
            for (std::size_t c = 0; c < 4; ++c) {
                ASSERT_NEAR(a[c], b[c], 1e-6) << x << ", " << y;
            }
        }
    }
}

TEST(TwirlWarp, TurnsWithinTheRadiusOnlyAndARegionReadsAllItNeeds) {
    const auto twirl = ci::Filter::named("twirlWarp");
    EXPECT_DOUBLE_EQ(twirl->number("inputAngle"), std::numbers::pi);
    EXPECT_DOUBLE_EQ(twirl->number(ci::kInputRadiusKey), 300);
    const ci::Image input = warpRamp(120, 100);
    twirl->setValue(ci::kInputImageKey, input);
    twirl->setValue(ci::kInputCenterKey, ci::Vector{60, 50});
    twirl->setValue(ci::kInputRadiusKey, 30.0);
    const ci::Image out = *twirl->outputImage();
    EXPECT_EQ(out.extent(), input.extent()) << "the disc lies within the input";
    // Outside the radius, and at the rim, nothing moves; inside, the half turn shows.
    EXPECT_EQ(citest::renderPixel(out, 5, 5), citest::renderPixel(input, 5, 5));
    EXPECT_EQ(citest::renderPixel(out, 95, 50), citest::renderPixel(input, 95, 50));
    EXPECT_GT(std::abs(citest::renderPixel(out, 60, 60)[1] - citest::renderPixel(input, 60, 60)[1]), 0.05f);
    // Regions about the centre, across the rim, and beside the centre on each side, turned
    // both ways and by more than a whole turn.
    for (const double angle : {std::numbers::pi, -1.5 * std::numbers::pi, 9.0}) {
        twirl->setValue("inputAngle", angle);
        const ci::Image turned = *twirl->outputImage();
        for (const cg::Rect& region : {cg::Rect{55, 45, 12, 9}, cg::Rect{80, 40, 6, 30}, cg::Rect{30, 20, 8, 8},
                                       cg::Rect{62, 30, 20, 6}, cg::Rect{40, 60, 15, 15}, cg::Rect{0, 0, 40, 40}}) {
            SCOPED_TRACE(angle);
            expectRegionAgreesWithWhole(turned, region);
        }
    }
    // Angle 0 or no usable radius: the input itself.
    twirl->setValue("inputAngle", 0.0);
    EXPECT_TRUE(*twirl->outputImage() == input);
    twirl->setValue("inputAngle", 1.0);
    twirl->setValue(ci::kInputRadiusKey, std::nan(""));
    EXPECT_TRUE(*twirl->outputImage() == input);
}

// Every pixel, over an odd picture in small tiles with the disc crossing its edge (reads
// beyond it are transparent), is the bilinear read of the point its turn brings to it, worked
// out here one component at a time, to the bit; pixels at the rim and beyond are the input's.
TEST(TwirlWarp, EachPixelIsTheBilinearReadOfItsTurnedPoint) {
    constexpr std::int64_t w = 83, h = 59;
    const std::vector<Px> noise = citest::uniformNoise(w, h, 13);
    const auto at = [&](std::int64_t x, std::int64_t y, std::size_t c) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : noise[static_cast<std::size_t>(y * w + x)][c];
    };
    const double cx = 50.3, cy = 21.8, radius = 33.5, angle = 2.2;
    const auto twirl = ci::Filter::named("twirlWarp");
    twirl->setValue(ci::kInputImageKey, citest::floatImage(w, h, noise));
    twirl->setValue(ci::kInputCenterKey, ci::Vector{cx, cy});
    twirl->setValue(ci::kInputRadiusKey, radius);
    twirl->setValue("inputAngle", angle);
    ci::ContextOptions options;
    options.cacheIntermediates = false;
    options.tileSize = 16;
    const cg::Rect area{0, 0, w, h};
    const auto got = citest::renderFloat(ci::Context(options), *twirl->outputImage(), area);
    std::int64_t differing = 0, turned = 0;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const double dx = static_cast<double>(x) + 0.5 - cx, dy = static_cast<double>(y) + 0.5 - cy;
            const double distance = std::hypot(dx, dy);
            Px want{};
            if (distance >= radius) {
                want = noise[static_cast<std::size_t>(y * w + x)];
            } else {
                ++turned;
                const double turn = -angle * (1 - distance / radius), c = std::cos(turn), sn = std::sin(turn);
                const double fx = cx + dx * c - dy * sn - 0.5, fy = cy + dx * sn + dy * c - 0.5;
                const double x0 = std::floor(fx), y0 = std::floor(fy), wx = fx - x0, wy = fy - y0;
                const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
                for (std::size_t k = 0; k < 4; ++k) {
                    const double bottom = at(ix, iy, k) + (at(ix + 1, iy, k) - at(ix, iy, k)) * wx;
                    const double top = at(ix, iy + 1, k) + (at(ix + 1, iy + 1, k) - at(ix, iy + 1, k)) * wx;
                    want[k] = static_cast<float>(bottom + (top - bottom) * wy);
                }
            }
            differing += got.at(x, y) != want;
        }
    }
    EXPECT_GT(turned, 1000);
    EXPECT_EQ(differing, 0);
}

TEST(ProjectiveWarp, TheExtentsOwnCornersGiveTheInputAndARegionReadsAllItNeeds) {
    const ci::Image input = warpRamp(60, 40);
    const auto warp = ci::Filter::named("projectiveWarp");
    warp->setValue(ci::kInputImageKey, input);
    warp->setValue("inputExtent", ci::Vector{0, 0, 60, 40});
    warp->setValue("inputBottomLeft", ci::Vector{0, 0});
    warp->setValue("inputBottomRight", ci::Vector{60, 0});
    warp->setValue("inputTopRight", ci::Vector{60, 40});
    warp->setValue("inputTopLeft", ci::Vector{0, 40});
    const ci::Image same = *warp->outputImage();
    EXPECT_EQ(same.extent(), input.extent());
    for (const auto& [x, y] : {std::pair{0, 0}, {30, 20}, {59, 39}}) {
        const Px a = citest::renderPixel(same, x, y), b = citest::renderPixel(input, x, y);
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(a[c], b[c], 1e-5) << x << ", " << y;
        }
    }
    // A true perspective: the top edge pressed together; the result lies within the corners'
    // box and a region agrees with the whole.
    warp->setValue("inputTopRight", ci::Vector{45, 40});
    warp->setValue("inputTopLeft", ci::Vector{15, 40});
    const ci::Image pressed = *warp->outputImage();
    EXPECT_EQ(pressed.extent(), (cg::Rect{0, 0, 60, 40}));
    EXPECT_FLOAT_EQ(citest::renderPixel(pressed, 2, 38)[3], 0) << "outside the quadrilateral";
    expectRegionAgreesWithWhole(pressed, {20, 10, 15, 12});
    // Three corners in a line, or an empty extent: the input.
    warp->setValue("inputExtent", ci::Vector{0, 0, 0, 40});
    EXPECT_TRUE(*warp->outputImage() == input);
    warp->setValue("inputExtent", ci::Vector{0, 0, 60, 40});
    warp->setValue("inputTopRight", ci::Vector{0, 0});
    warp->setValue("inputBottomRight", ci::Vector{0, 0});
    warp->setValue("inputTopLeft", ci::Vector{0, 0});
    EXPECT_TRUE(*warp->outputImage() == input);
}

} // namespace
