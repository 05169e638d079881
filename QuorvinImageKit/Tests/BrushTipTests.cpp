// Brush tips: their keyed form, the dab of a bitmap tip, the computed shapes, their
// anti-aliasing against an 8-times render, and the tips that vary per dab.
#include "QuorvinImageKit/Brushes/BrushTip.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/Lanes.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Brushes/BrushTipKernels.hpp"
#include "QuorvinImageKit/Tests/ImportTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qik {
namespace {

using fnd::plist::Dictionary;
using fnd::plist::Value;

std::vector<float> tipPixels(const ci::Image& image, const cg::Rect& rect) {
    const auto w = static_cast<std::int64_t>(rect.width());
    const auto h = static_cast<std::int64_t>(rect.height());
    std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
    ci::Context().render(
        image, rect,
        ci::RenderDestination::memory(pixels.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf));
    return pixels;
}

std::array<float, 4> pixelAt(const ci::Image& image, double x, double y) {
    const auto p = tipPixels(image, {std::floor(x), std::floor(y), 1, 1});
    return {p[0], p[1], p[2], p[3]};
}

// A 4 × 2 grey raster whose levels differ in every pixel, top row brighter.
qic::AnyPixelBuffer greyRamp() {
    const std::array<std::uint8_t, 8> levels = {255, 200, 150, 100, 80, 60, 40, 20};
    const ci::Image image = ci::Image::fromBitmap(std::as_bytes(std::span(levels)), 4, 4, 2, ci::Format::L8);
    return qic::PixelBufferFactory::make(cg::ColorSpaceModel::monochrome, 8, image, {0, 0, 4, 2}, "");
}

Value encodedTip(const AnyBrushTip& tip) { return fnd::PropertyListEncoder().encodeValue(tip); }

AnyBrushTip decodedTip(const Value& form) { return fnd::PropertyListDecoder().decodeValue<AnyBrushTip>(form); }

} // namespace
} // namespace qik

template <>
struct fnd::Coding<qik::AnyBrushTip> {
    static void encode(Encoder& encoder, const qik::AnyBrushTip& tip) { tip.encode(encoder); }
    static qik::AnyBrushTip decode(const Decoder& decoder) { return qik::decodeBrushTip(decoder); }
};

namespace qik {
namespace {

TEST(BrushTipKeyedForm, ComputedTipsAreTheirIdentifierAlone) {
    const AnyBrushTip tips[] = {RoundBrushTip(),       SquareBrushTip(),   TriangleBrushTip(),
                                RoundedRectBrushTip(), DotRowBrushTip(),   BristlesBrushTip(),
                                CloudsBrushTip(),      GraphiteBrushTip(), RoughRoundBrushTip()};
    for (const auto& tip : tips) {
        AnyBrushTip aliased = tip;
        aliased.mutableTip().setAntiAliased(false);
        const Value form = encodedTip(aliased);
        const auto& dict = *form.getIf<Dictionary>();
        EXPECT_EQ(dict.size(), 2u);
        EXPECT_EQ(*dict.find("Type")->getIf<std::string>(), "Computed");
        const AnyBrushTip back = decodedTip(form);
        EXPECT_EQ(back->identifier(), tip->identifier());
        EXPECT_TRUE(back->isAntiAliased()) << tip->identifier();
    }
}

TEST(BrushTipKeyedForm, BitmapTipKeepsItsPixelsOrientationAndIdentifier) {
    const BitmapBrushTip tip(greyRamp(), qic::BlendMode::multiply, "Legacy");
    EXPECT_EQ(tip.identifier().size(), 36u);
    const Value form = encodedTip(AnyBrushTip(tip));
    EXPECT_FALSE(form.getIf<Dictionary>()->contains("Coloration Mode"));
    const AnyBrushTip back = decodedTip(form);
    const auto* bitmap = back.as<BitmapBrushTip>();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->identifier(), tip.identifier());
    EXPECT_EQ(bitmap->colorationMode(), qic::BlendMode::multiply);
    EXPECT_TRUE(bitmap->legacyBrushTipName().empty());
    EXPECT_EQ(tipPixels(bitmap->bitmap()->image(), {0, 0, 4, 2}), tipPixels(tip.bitmap()->image(), {0, 0, 4, 2}));
    // Another mode is written.
    const Value screen = encodedTip(AnyBrushTip(tip.withColorationMode(qic::BlendMode::screen)));
    EXPECT_TRUE(screen.getIf<Dictionary>()->contains("Coloration Mode"));
}

TEST(BrushTipKeyedForm, BitmapWithoutPixelsIsRefused) {
    Dictionary form =
        *encodedTip(AnyBrushTip(BitmapBrushTip(greyRamp(), qic::BlendMode::multiply))).getIf<Dictionary>();
    auto& buffer = *form.find("Pixel Buffer")->getIf<Dictionary>();
    buffer.set("Size", Value(fnd::plist::Array{Value(std::int64_t{0}), Value(std::int64_t{0})}));
    EXPECT_ANY_THROW((void)decodedTip(Value(form)));
}

TEST(BitmapBrushTip, AnotherColorationModeIsAnotherTip) {
    const BitmapBrushTip tip(greyRamp(), qic::BlendMode::multiply);
    EXPECT_EQ(tip.withColorationMode(qic::BlendMode::multiply).identifier(), tip.identifier());
    const BitmapBrushTip screen = tip.withColorationMode(qic::BlendMode::screen);
    EXPECT_NE(screen.identifier(), tip.identifier());
    EXPECT_EQ(screen.colorationMode(), qic::BlendMode::screen);
}

TEST(BitmapBrushTip, GreyTipIsItsLevelsAsAlphaTimesTheColour) {
    const BitmapBrushTip tip(greyRamp(), qic::BlendMode::multiply);
    EXPECT_TRUE(tip.isMonochrome());
    const ci::Color red{1, 0, 0, 1};
    const ci::Image dab = tip.image(red, 4, 1);
    EXPECT_EQ(dab.extent(), (cg::Rect{-2, -1, 4, 2}));
    // Top-left pixel level 255, bottom-right 20.
    const auto topLeft = pixelAt(dab, -1.5, 0.5);
    EXPECT_NEAR(topLeft[3], 1, 1e-3);
    EXPECT_NEAR(topLeft[0], 1, 1e-3);
    EXPECT_NEAR(topLeft[1], 0, 1e-6);
    const auto bottomRight = pixelAt(dab, 1.5, -0.5);
    EXPECT_NEAR(bottomRight[3], 20.0 / 255, 2e-3);
    EXPECT_NEAR(bottomRight[0], 20.0 / 255, 2e-3);
    // Hardness 0: two box blurs of radius size / 2.
    const ci::Image soft = tip.image(red, 4, 0);
    const ci::Image expected = qic::applyingBoxBlur(qic::applyingBoxBlur(tip.image(red, 4, 1), 2), 2);
    EXPECT_EQ(soft.extent(), expected.extent());
    const cg::Rect probe{-3, -3, 6, 6};
    const auto a = tipPixels(soft, probe);
    const auto b = tipPixels(expected, probe);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-5) << i;
    }
}

TEST(BitmapBrushTip, OtherColorationModesLayTheColourOverTheOpaqueTip) {
    // The grey tip is white with its levels as alpha: each mode's colour over white, times
    // that alpha.
    const struct {
        qic::BlendMode mode;
        std::array<float, 3> overWhite;
    } cases[] = {{qic::BlendMode::normal, {1, 0, 0}},
                 {qic::BlendMode::screen, {1, 1, 1}},
                 {qic::BlendMode::darken, {1, 0, 0}},
                 {qic::BlendMode::multiply, {1, 0, 0}}};
    for (const auto& c : cases) {
        const BitmapBrushTip tip = BitmapBrushTip(greyRamp(), qic::BlendMode::multiply).withColorationMode(c.mode);
        const ci::Image dab = tip.image({1, 0, 0, 1}, 4, 1);
        EXPECT_EQ(dab.extent(), (cg::Rect{-2, -1, 4, 2}));
        for (const auto& [x, y, level] : {std::tuple{-1.5, 0.5, 1.0f}, std::tuple{1.5, -0.5, 20.0f / 255}}) {
            const auto p = pixelAt(dab, x, y);
            EXPECT_NEAR(p[3], level, 2e-3) << static_cast<int>(c.mode);
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(p[i], c.overWhite[i] * level, 2e-3) << static_cast<int>(c.mode) << " " << i;
            }
        }
    }
}

TEST(ComputedBrushTips, AntiAliasedRoundIsTheMeanOfAnEightTimesRender) {
    // Round tip of size 5 at hardness 1: radii 2.5, an 8-times render of radius 20 over
    // (−20, −20, 40, 40), each pixel the mean of its 8 × 8 block.
    const ci::Image tip = RoundBrushTip().image({1, 1, 1, 1}, 5, 1);
    EXPECT_EQ(tip.extent(), (cg::Rect{-2.5, -2.5, 5, 5}));
    const ci::Image big = qik_roundBrushTip({1, 1, 1, 1}, 20, 20, false);
    EXPECT_EQ(big.extent(), (cg::Rect{-20, -20, 40, 40}));
    const auto fine = tipPixels(big, {-24, -24, 48, 48});
    const auto coarse = tipPixels(tip, {-3, -3, 6, 6});
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            double sum = 0;
            for (int j = 0; j < 8; ++j) {
                for (int i = 0; i < 8; ++i) {
                    sum += fine[static_cast<std::size_t>(((y * 8 + j) * 48 + x * 8 + i) * 4 + 3)];
                }
            }
            EXPECT_NEAR(coarse[static_cast<std::size_t>((y * 6 + x) * 4 + 3)], sum / 64, 1e-6) << x << "," << y;
        }
    }
    // Soft: hardness 0 reaches from the centre to the full size.
    EXPECT_NEAR(RoundBrushTip().image({1, 1, 1, 1}, 10, 0).extent().width(), 20, 1e-9);
}

// The ink of a round tip of radii inner..outer squeezed by `roundness`: the disc, plus the
// linear rim integrated over its rings.
double roundTipInk(double inner, double outer, double roundness) {
    double ink = std::numbers::pi * inner * inner;
    if (outer > inner) {
        const double rim =
            (outer * (outer * outer - inner * inner) / 2 - (std::pow(outer, 3) - std::pow(inner, 3)) / 3) /
            (outer - inner);
        ink += 2 * std::numbers::pi * rim;
    }
    return ink * roundness;
}

// The round tip placed directly against the tip image rendered and then squeezed, turned and
// moved, over sizes, hardnesses, angles, roundnesses and sub-pixel positions:
// - where nothing is resampled (upright, round, even size, whole-pixel position) the pixels
//   are the same, within 1/256 on a soft rim (0.03 at the tip of a cone of hardness 0);
// - otherwise a soft tip's pixels differ by at most 0.17 and a hard tip's by at most 0.45 (the
//   resampling spreads a hard edge over two pixels; the placed tip is the edge's coverage), and
//   from 33 px the two lay the same ink within 1.1 %;
// - the placed tip's ink is the shape's area within 1.2 % from 5 px (4 % below), where the
//   resampled one lost up to three quarters of a one-pixel dab at a half-pixel position.
// Squeezes to 0.05 and sizes under 8 are held to the area only: the resampled tip undersamples
// them.
TEST(ComputedBrushTips, PlacedRoundTipMatchesTheRenderedAndResampledTip) {
    struct Shape {
        double angle; // degrees
        double roundness;
    };
    const double sizes[] = {1, 2, 3, 5, 8, 15, 16, 33, 100, 151, 300};
    const double hardnesses[] = {0, 0.5, 1};
    const Shape shapes[] = {{0, 1}, {30, 1}, {0, 0.5}, {45, 0.3}, {127, 0.8}, {200, 0.05}};
    const cg::Point positions[] = {{0, 0}, {7, -3}, {0.25, 0.75}, {0.5, 0.5}, {10.3, -7.9}};
    const ci::Color color{0.2f, 0.4f, 0.6f, 1};
    for (const double size : sizes) {
        for (const double hardness : hardnesses) {
            for (const Shape& shape : shapes) {
                for (const cg::Point at : positions) {
                    const double r = size / 2;
                    const double f = r * (1 - hardness);
                    const double roundness = std::max(shape.roundness, 1 / size);
                    cg::AffineTransform placement = cg::AffineTransform::identity();
                    ci::Image rendered = qik_roundBrushTip(color, r - f, r + f, true);
                    auto place = [&](const cg::AffineTransform& t) {
                        rendered = rendered.transformed(t);
                        placement = placement.concatenating(t);
                    };
                    if (shape.roundness < 1) {
                        place(cg::AffineTransform::scale(1, roundness));
                    }
                    if (shape.angle != 0) {
                        place(cg::AffineTransform::rotation(shape.angle * std::numbers::pi / 180));
                    }
                    if (static_cast<std::int64_t>(size) % 2 != 0) {
                        place(cg::AffineTransform::translation(0.5, 0.5));
                    }
                    place(cg::AffineTransform::translation(at.x, at.y));
                    const ci::Image placed = qik_placedRoundBrushTip(color, r - f, r + f, placement);
                    const cg::Rect area = rendered.extent().unionWith(placed.extent()).integral().insetBy(-1, -1);
                    const auto before = tipPixels(rendered, area);
                    const auto after = tipPixels(placed, area);
                    double pixel = 0;
                    double inkBefore = 0;
                    double inkAfter = 0;
                    for (std::size_t i = 0; i < before.size(); i += 4) {
                        pixel = std::max(pixel, static_cast<double>(std::abs(before[i + 3] - after[i + 3])));
                        inkBefore += before[i + 3];
                        inkAfter += after[i + 3];
                        // The colour premultiplied by the same coverage.
                        ASSERT_NEAR(after[i], 0.2f * after[i + 3], 1e-5);
                    }
                    const auto what = testing::Message()
                                      << "size " << size << " hardness " << hardness << " angle " << shape.angle
                                      << " roundness " << shape.roundness << " at " << at.x << "," << at.y;
                    const double area0 = roundTipInk(r - f, r + f, roundness);
                    EXPECT_NEAR(inkAfter, area0, area0 * (size < 5 ? 0.04 : 0.012)) << what;
                    const bool unresampled = shape.angle == 0 && shape.roundness == 1 && at.x == std::floor(at.x) &&
                                             at.y == std::floor(at.y) && static_cast<std::int64_t>(size) % 2 == 0;
                    if (unresampled) {
                        // A rim gentle enough takes its pixel centres, within 1/256 of the mean;
                        // the rendered tip took the centre of the pixels about the tip of a cone
                        // of hardness 0, which lies on the bound, the placed one their mean.
                        EXPECT_LE(pixel, hardness == 1 ? 1e-6 : (hardness > 0 ? 1.0 / 256 : 0.03)) << what;
                    } else if (size >= 8 && shape.roundness >= 0.3) {
                        EXPECT_LE(pixel, hardness < 1 ? 0.17 : 0.45) << what;
                    }
                    if (size >= 33 && shape.roundness >= 0.3) {
                        EXPECT_NEAR(inkAfter, inkBefore, inkBefore * 0.011) << what;
                    }
                }
            }
        }
    }
}

// The placed tip's sub-samples that skip their root (past the rim, or well within the inner
// radius) leave each pixel's sum the same to the bit as taking every root: pixels about both
// radii of soft tips from a near-hard rim to a cone, placed straight, turned and squeezed, at
// sizes from a few pixels to far past any page. The sums the kernel takes several pixels at a
// time (in vector lanes of every width the processor runs, the last few alone) are each of
// those to the bit.
TEST(ComputedBrushTips, PlacedSoftTipSkipsSubSamplesWithTheSameBits) {
    const struct {
        double inner;
        double outer;
    } rims[] = {{2.5, 7.5}, {0, 5}, {0.25, 0.75}, {49.9999, 50.0001}, {25, 75}, {3e5, 3e5 + 1e-4}, {1e30, 3e30}};
    const struct {
        double a, b, c, d;
    } placements[] = {{1, 0, 0, 1}, {0.8660254, 0.5, -0.5, 0.8660254}, {1, 0, 0, 3.3}, {0.31, -2.1, 0.7, 0.45}};
    std::uint64_t seed = 5;
    const auto uniform = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    std::vector<std::optional<ci::lanes::Width>> widths{std::nullopt, ci::lanes::Width::reference,
                                                        ci::lanes::Width::four};
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        widths.emplace_back(ci::lanes::Width::eight);
    }
    std::int64_t differing = 0;
    std::int64_t differingTogether = 0;
    std::int64_t partial = 0;
    constexpr int kPixels = 400;
    for (const auto& rim : rims) {
        const double perRim = 1 / (rim.outer - rim.inner);
        for (const auto& p : placements) {
            for (const int samples : {8, 13, 32}) {
                const double step = 1.0 / samples;
                std::array<double, kPixels> us{}, ws{}, alone{}, together{};
                for (int k = 0; k < kPixels; ++k) {
                    // About one radius or the other, within a pixel or two.
                    const double radius = (k % 2 ? rim.outer : rim.inner) + (uniform() - 0.5) * 3;
                    const double angle = uniform() * 2 * std::numbers::pi;
                    const double su = radius * std::cos(angle);
                    const double sw = radius * std::sin(angle);
                    const double fast =
                        detail::placedSoftSubSampleSum(su, sw, p.a * step, p.b * step, p.c * step, p.d * step, samples,
                                                       rim.inner, rim.outer, perRim, true);
                    const double every =
                        detail::placedSoftSubSampleSum(su, sw, p.a * step, p.b * step, p.c * step, p.d * step, samples,
                                                       rim.inner, rim.outer, perRim, false);
                    differing += std::bit_cast<std::uint64_t>(fast) != std::bit_cast<std::uint64_t>(every);
                    partial += every > 0 && every < samples * samples;
                    us[k] = su;
                    ws[k] = sw;
                    alone[k] = fast;
                }
                // Every width the processor runs, and the one it picks; a count that leaves a few
                // pixels past the last group of lanes, and a group of fewer than its lanes.
                for (const auto width : widths) {
                    together.fill(-1);
                    for (const auto& [from, to] : {std::pair{0, kPixels - 3}, std::pair{kPixels - 3, kPixels}}) {
                        const auto n = std::size_t(to - from);
                        const double du = p.a * step, dw = p.b * step, eu = p.c * step, ew = p.d * step;
                        if (width) {
                            detail::placedSoftSubSampleSums(*width, us.data() + from, ws.data() + from, n, du, dw, eu,
                                                            ew, samples, rim.inner, rim.outer, perRim,
                                                            together.data() + from);
                        } else {
                            detail::placedSoftSubSampleSums(us.data() + from, ws.data() + from, n, du, dw, eu, ew,
                                                            samples, rim.inner, rim.outer, perRim,
                                                            together.data() + from);
                        }
                    }
                    for (int k = 0; k < kPixels; ++k) {
                        differingTogether +=
                            std::bit_cast<std::uint64_t>(together[k]) != std::bit_cast<std::uint64_t>(alone[k]);
                    }
                }
            }
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(differingTogether, 0);
    // The cases reach the rim's bends, not only pixels wholly in or out.
    EXPECT_GT(partial, 1000);
}

// Each pixel of the placed tip is the mean coverage of its own square, here against 32 × 32
// samples of the shape taken through the placement's inverse.
TEST(ComputedBrushTips, PlacedRoundTipIsEachPixelsCoverage) {
    const struct {
        double size;
        double hardness;
        double angle;
        double roundness;
        cg::Point at;
        double tolerance;
    } cases[] = {
        // Eight samples a side leave a hard edge within 3/64 of its coverage.
        {15, 1, 0, 1, {0.3, 0.6}, 0.05},
        {15, 1, 37, 0.4, {0.5, 0.5}, 0.05},
        {33, 0.5, 120, 0.25, {2.7, -1.2}, 0.05},
        {6, 0, 80, 0.6, {0.1, 0.9}, 0.05},
        {40, 1, 10, 0.05, {0, 0}, 0.05},
        // A rim gentle enough to take the pixel centres everywhere.
        {100, 0.5, 20, 0.9, {0.25, 0.5}, 1.0 / 256},
    };
    for (const auto& c : cases) {
        const double r = c.size / 2;
        const double inner = r - r * (1 - c.hardness);
        const double outer = r + r * (1 - c.hardness);
        const cg::AffineTransform placement =
            cg::AffineTransform::scale(1, c.roundness)
                .concatenating(cg::AffineTransform::rotation(c.angle * std::numbers::pi / 180))
                .concatenating(cg::AffineTransform::translation(c.at.x, c.at.y));
        const ci::Image placed = qik_placedRoundBrushTip({1, 1, 1, 1}, inner, outer, placement);
        const cg::Rect area = placed.extent().integral();
        const auto pixels = tipPixels(placed, area);
        const cg::AffineTransform inverse = placement.inverted();
        const auto w = static_cast<int>(area.width());
        const auto h = static_cast<int>(area.height());
        double worst = 0;
        // The rendered rows run from the top, the greatest y, down.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int j = 0; j < 32; ++j) {
                    for (int i = 0; i < 32; ++i) {
                        const cg::Point p = cg::apply(
                            inverse, cg::Point{area.minX() + x + (i + 0.5) / 32, area.maxY() - 1 - y + (j + 0.5) / 32});
                        const double m = std::sqrt(p.x * p.x + p.y * p.y);
                        sum +=
                            outer > inner ? std::clamp((outer - m) / (outer - inner), 0.0, 1.0) : (m < outer ? 1 : 0);
                    }
                }
                worst = std::max(worst, std::abs(sum / 1024 - pixels[static_cast<std::size_t>((y * w + x) * 4 + 3)]));
            }
        }
        EXPECT_LE(worst, c.tolerance) << c.size << " " << c.angle << " " << c.roundness;
    }
}

// A placed tip of a size and hardness, squeezed, turned and moved, in that order.
struct PlacedTipCase {
    double size, hardness, angle, roundness;
    cg::Point at;
};

// Soft tips from a few pixels to far larger than any brush, from a cone to a nearly hard rim,
// straight, squeezed and turned, at their centre and off it.
const PlacedTipCase kSoftTips[] = {
    {6, 0, 0, 1, {0, 0}},
    {10, 0.5, 0, 1, {-3.25, 7.5}},
    {15, 0.5, 37, 0.4, {0.5, 0.5}},
    {33, 0.9, 120, 0.25, {2.7, -1.2}},
    {100, 0.5, 20, 0.9, {0.25, 0.5}},
    {260, 0.98, 0, 1, {40.1, 9.9}},
    {500, 0.5, 75, 0.6, {0.3, 0.1}},
    {2500, 0.999, 10, 1, {1200.3, -7.7}},
    {12, 0.3, 0, 0.05, {5.5, 0.25}},
};

cg::AffineTransform placementOf(const PlacedTipCase& c) {
    return cg::AffineTransform::scale(1, c.roundness)
        .concatenating(cg::AffineTransform::rotation(c.angle * std::numbers::pi / 180))
        .concatenating(cg::AffineTransform::translation(c.at.x, c.at.y));
}

// The coverage of many rows in one call (the sub-sampled pixels of several rows summed
// together, a large dab's in several batches) is, pixel for pixel, that of each row alone, in
// the vector lanes of every width the processor runs as in the reference's one pixel at a
// time: dabs from a few pixels to wider than a batch of sub-sampled pixels, hard, soft and a
// rim gentle enough for the centres alone, straight, squeezed and turned; rows in their order,
// in reverse, and cut into pieces.
TEST(ComputedBrushTips, PlacedTipRowsTogetherKeepEachRowsBits) {
    std::vector<ci::lanes::Width> widths{ci::lanes::Width::reference, ci::lanes::Width::four};
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        widths.push_back(ci::lanes::Width::eight);
    }
    const PlacedTipCase cases[] = {
        {6, 0.5, 0, 1, {10.3, 20.6}},      {10, 0.5, 0, 1, {-3.25, 7.5}},    {15, 1, 37, 0.4, {0.5, 0.5}},
        {33, 0.5, 120, 0.25, {2.7, -1.2}}, {300, 0.5, 20, 0.9, {0.25, 0.5}}, {260, 0.98, 0, 1, {40.1, 9.9}},
    };
    for (const auto& c : cases) {
        const double r = c.size / 2;
        const cg::AffineTransform placement = placementOf(c);
        const detail::PlacedRoundTip tip =
            detail::placedRoundTip(r - r * (1 - c.hardness), r + r * (1 - c.hardness), placement);
        const cg::Rect area =
            detail::placedRoundTipExtent(r + r * (1 - c.hardness), placement).integral().insetBy(-2, -2);
        const auto x0 = static_cast<std::int64_t>(area.minX());
        const auto y0 = static_cast<std::int64_t>(area.minY());
        const auto w = static_cast<std::int64_t>(area.width());
        const auto h = static_cast<std::int64_t>(area.height());
        std::vector<float> alone(static_cast<std::size_t>(w * h), -1);
        for (std::int64_t y = 0; y < h; ++y) {
            detail::placedRoundCoverage(tip, x0, y0 + y, w, alone.data() + y * w);
        }
        for (const int cut : {0, 1, 2}) {
            for (const auto width : widths) {
                std::vector<float> together(alone.size(), -1);
                std::vector<detail::PlacedRoundRow> rows;
                for (std::int64_t y = 0; y < h; ++y) {
                    float* row = together.data() + y * w;
                    if (cut == 2) {
                        // Three pieces of uneven widths.
                        const std::int64_t a = w / 3, b = w - w / 5;
                        rows.push_back({x0, y0 + y, a, row});
                        rows.push_back({x0 + a, y0 + y, b - a, row + a});
                        rows.push_back({x0 + b, y0 + y, w - b, row + b});
                    } else {
                        rows.push_back({x0, y0 + y, w, row});
                    }
                }
                if (cut == 1) {
                    std::reverse(rows.begin(), rows.end());
                }
                detail::placedRoundCoverageRows(width, tip, rows);
                std::int64_t differing = 0;
                for (std::size_t i = 0; i < alone.size(); ++i) {
                    differing += std::bit_cast<std::uint32_t>(alone[i]) != std::bit_cast<std::uint32_t>(together[i]);
                }
                EXPECT_EQ(differing, 0) << c.size << " " << c.angle << " " << c.roundness << " cut " << cut << " width "
                                        << static_cast<int>(width);
            }
        }
    }
}

// Of the pixels of `area` (its rows from the top, one of every `every`), how many the one pass
// over a soft tip's runs gives other bits than the passes one after another, and how many the
// passes cover. Each row is cut in two at a length that runs through every remainder modulo four.
std::pair<std::int64_t, std::int64_t> onePassAgainstPasses(const detail::PlacedRoundTip& tip, const cg::Rect& area,
                                                           std::int64_t every) {
    const auto x0 = static_cast<std::int64_t>(area.minX());
    const auto w = static_cast<std::int64_t>(area.width());
    const auto h = static_cast<std::int64_t>(area.height());
    const auto coverage = [&](bool onePass) {
        std::vector<float> cover(static_cast<std::size_t>(w * ((h + every - 1) / every)), -1);
        std::vector<detail::PlacedRoundRow> rows;
        for (std::int64_t y = 0; y < h; y += every) {
            const std::int64_t cut = std::min(w, 1 + (y / every) % 4 + w / 3);
            float* row = cover.data() + (y / every) * w;
            rows.push_back({x0, static_cast<std::int64_t>(area.minY()) + y, cut, row});
            rows.push_back({x0 + cut, static_cast<std::int64_t>(area.minY()) + y, w - cut, row + cut});
        }
        if (onePass) {
            detail::placedRoundCoverageRows(detail::SubSampleSums::singles, tip, rows);
        } else {
            detail::placedRoundCoverageRowsInPasses(detail::SubSampleSums::singles, tip, rows);
        }
        return cover;
    };
    const std::vector<float> together = coverage(true), apart = coverage(false);
    std::int64_t differing = 0, covered = 0;
    for (std::size_t i = 0; i < together.size(); ++i) {
        differing += std::bit_cast<std::uint32_t>(together[i]) != std::bit_cast<std::uint32_t>(apart[i]);
        covered += apart[i] > 0;
    }
    return {differing, covered};
}

// The one pass over a soft tip's run (its centres, rim values and the pixels to sub-sample
// together) gives the bits of the passes one after another: tips from a few pixels to wider
// than a run, squeezed and turned, rows of every length modulo four, a tip so far off (across
// or down) that its squares overflow on the rows measured, one as far as they surely do not,
// and one placed nowhere (a stored brush's NaN), whose pixels are measured exactly in either
// route.
TEST(ComputedBrushTips, PlacedTipInOnePassKeepsThePassesBits) {
    std::vector<PlacedTipCase> cases(std::begin(kSoftTips), std::end(kSoftTips));
    cases.push_back({10, 0.5, 0, 1, {1e160, 3}});
    cases.push_back({10, 0.5, 0, 1, {3, 1e160}});
    cases.push_back({10, 0.5, 0, 1, {-1e150, 1e150}});
    cases.push_back({10, 0.5, 0, 1, {std::numeric_limits<double>::quiet_NaN(), 3}});
    for (const auto& c : cases) {
        const double r = c.size / 2;
        const double outer = r + r * (1 - c.hardness);
        const detail::PlacedRoundTip tip = detail::placedRoundTip(r - r * (1 - c.hardness), outer, placementOf(c));
        const bool far = !(std::abs(c.at.x) < 1e100 && std::abs(c.at.y) < 1e100);
        const cg::Rect area = far ? cg::Rect{-20, -2, 41, 5}
                                  : detail::placedRoundTipExtent(outer, placementOf(c)).integral().insetBy(-2, -2);
        // The largest tip in a row of every 37: enough pixels, bounded memory.
        const auto [differing, covered] = onePassAgainstPasses(tip, area, c.size > 1000 ? 37 : 1);
        EXPECT_EQ(differing, 0) << c.size << " at " << c.at.x << ", " << c.at.y;
        EXPECT_EQ(covered > 0, !far) << c.size << " at " << c.at.x << ", " << c.at.y;
    }
}

// The one pass holds to the passes where a tip only moved has squares on its bounds or a few
// roundings off them. Centred on a pixel centre its squares are whole, and so are the bounds
// (inner ∓ reach)², (outer ∓ reach)² of these tips: a rim whose pixels taken at their centre
// have one square, a rim with none, an inner bound below 0, wider rims; each radius also a
// rounding either way. Centred also between two pixel centres down, on a pixel's corner, and
// far off across (2^40) and both ways (a million pixels).
TEST(ComputedBrushTips, MovedTipInOnePassKeepsThePassesBitsOnItsBounds) {
    struct Bounds {
        double inner, outer, reach;
    };
    const Bounds bounds[] = {{2, 4, 1}, {1.5, 2.5, 0.5}, {2, 3, 1}, {0.5, 4, 1}, {3, 5, 0.5}, {4, 9, 1}};
    const cg::Point centres[] = {{0.5, 0.5}, {0.5, 0}, {0, 0}, {0x1p40 + 0.5, -0.5}, {-1e6 - 0.5, 3e5 + 0.5}};
    const auto nudged = [](double v, int towards) {
        return towards == 0 ? v : std::nextafter(v, towards * std::numeric_limits<double>::infinity());
    };
    for (const Bounds& b : bounds) {
        for (const int innerTowards : {-1, 0, 1}) {
            for (const int outerTowards : {-1, 0, 1}) {
                for (const cg::Point& at : centres) {
                    const double inner = nudged(b.inner, innerTowards), outer = nudged(b.outer, outerTowards);
                    const detail::PlacedRoundTip tip{inner, outer, 8, 1, 0, 0, 1, -at.x, -at.y, b.reach};
                    const double e = std::ceil(b.outer + b.reach) + 2;
                    const cg::Rect area{std::floor(at.x) - e, std::floor(at.y) - e, 2 * e + 1, 2 * e + 1};
                    const auto [differing, covered] = onePassAgainstPasses(tip, area, 1);
                    EXPECT_EQ(differing, 0) << b.inner << " " << innerTowards << ", " << b.outer << " " << outerTowards
                                            << " at " << at.x << ", " << at.y;
                    EXPECT_GT(covered, 0) << b.inner << ", " << b.outer << " at " << at.x << ", " << at.y;
                }
            }
        }
    }
}

// A row's reach leaves out only pixels the tip leaves at 0, and no more than a few pixels
// past the last it covers: dabs straight, squeezed to a sliver and turned, small and large; a
// placement whose rows cannot be told (no stretch along a row, or one too small to invert)
// gives the whole row.
TEST(ComputedBrushTips, PlacedTipRowReachLeavesOutOnlyUncoveredPixels) {
    const PlacedTipCase cases[] = {
        {10, 0.5, 0, 1, {-3.25, 7.5}}, {15, 1, 37, 0.4, {0.5, 0.5}},     {12, 0.3, 80, 0.05, {5.5, 0.25}},
        {6, 0, 0, 1, {0, 0}},          {300, 0.5, 20, 0.9, {0.25, 0.5}},
    };
    for (const auto& c : cases) {
        const double r = c.size / 2;
        const cg::AffineTransform placement = placementOf(c);
        const double outer = r + r * (1 - c.hardness);
        const detail::PlacedRoundTip tip = detail::placedRoundTip(r - r * (1 - c.hardness), outer, placement);
        const cg::Rect area = detail::placedRoundTipExtent(outer, placement).integral().insetBy(-4, -4);
        const auto x0 = static_cast<std::int64_t>(area.minX());
        const auto x1 = static_cast<std::int64_t>(area.maxX());
        const detail::PlacedRoundRowReach reachOf(tip);
        std::vector<float> cover(static_cast<std::size_t>(x1 - x0));
        const auto y0 = static_cast<std::int64_t>(area.minY());
        // All the rows at once (the writer's way, four a vector), the last few alone.
        std::vector<std::pair<std::int64_t, std::int64_t>> together(static_cast<std::size_t>(area.height()) + 3);
        reachOf.rows(y0, together.size(), x0, x1, together.data());
        for (std::size_t i = 0; i < together.size(); ++i) {
            const auto y = y0 + static_cast<std::int64_t>(i);
            EXPECT_EQ(together[i], reachOf(y, x0, x1)) << c.size << " row " << y;
        }
        for (auto y = y0; y < static_cast<std::int64_t>(area.maxY()); ++y) {
            detail::placedRoundCoverage(tip, x0, y, x1 - x0, cover.data());
            const auto [from, to] = reachOf(y, x0, x1);
            EXPECT_EQ(detail::placedRoundRowReach(tip, y, x0, x1), std::make_pair(from, to)) << c.size << " row " << y;
            for (std::int64_t x = x0; x < x1; ++x) {
                if (cover[static_cast<std::size_t>(x - x0)] != 0) {
                    EXPECT_TRUE(x >= from && x < to) << c.size << " row " << y << " pixel " << x;
                }
            }
            // Every pixel taken has its centre within a few pixels' steps of the tip's reach.
            const double cy = static_cast<double>(y) + 0.5;
            for (std::int64_t x = from; x < to; ++x) {
                const double cx = static_cast<double>(x) + 0.5;
                const double u = tip.a * cx + tip.c * cy + tip.tx, w = tip.b * cx + tip.d * cy + tip.ty;
                EXPECT_LE(std::hypot(u, w), tip.outer + tip.reach + 3 * std::hypot(tip.a, tip.b))
                    << c.size << " row " << y << " pixel " << x;
            }
        }
    }
    for (const double a : {0.0, 1e-160}) {
        const detail::PlacedRoundTip untold{2, 5, 8, a, 0, 0, 1, 0, 0, 1};
        EXPECT_EQ(detail::PlacedRoundRowReach(untold)(3, -10, 10), std::make_pair(std::int64_t{-10}, std::int64_t{10}))
            << a;
        std::array<std::pair<std::int64_t, std::int64_t>, 5> rows{};
        detail::PlacedRoundRowReach(untold).rows(3, rows.size(), -10, 10, rows.data());
        for (const auto& row : rows) {
            EXPECT_EQ(row, std::make_pair(std::int64_t{-10}, std::int64_t{10})) << a;
        }
    }
    // A line that is not finite on some rows (their centres overflow) takes the whole row there.
    const detail::PlacedRoundTip steep{2, 5, 8, 1, 0, 1e308, 1, 0, 0, 1};
    std::array<std::pair<std::int64_t, std::int64_t>, 8> rows{};
    detail::PlacedRoundRowReach(steep).rows(-4, rows.size(), -10, 10, rows.data());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i], detail::PlacedRoundRowReach(steep)(-4 + static_cast<std::int64_t>(i), -10, 10)) << i;
    }
    EXPECT_EQ(rows[0], std::make_pair(std::int64_t{-10}, std::int64_t{10}));
}

// The reaches of many rows at once are the one row's, whatever the span of pixels asked for
// cuts off the tip (its left, its right, both, all of it, an empty or reversed span, one past
// 32-bit pixels) and however many rows a call takes (the last few of a four alone).
TEST(ComputedBrushTips, PlacedTipRowReachesTogetherKeepTheOneRowsWhereverTheRowIsCut) {
    const PlacedTipCase tips[] = {
        {10, 0.5, 0, 1, {-3.25, 7.5}}, {15, 1, 37, 0.4, {0.5, 0.5}}, {9, 0.2, 0, 1, {-40, -30}}};
    const std::int64_t far = std::int64_t(1) << 40;
    for (const auto& c : tips) {
        const double r = c.size / 2;
        const double outer = r + r * (1 - c.hardness);
        const cg::AffineTransform placement = placementOf(c);
        const detail::PlacedRoundTip tip = detail::placedRoundTip(r - r * (1 - c.hardness), outer, placement);
        const cg::Rect area = detail::placedRoundTipExtent(outer, placement).integral();
        const auto left = static_cast<std::int64_t>(area.minX()), right = static_cast<std::int64_t>(area.maxX());
        const auto mid = (left + right) / 2;
        const std::pair<std::int64_t, std::int64_t> spans[] = {
            {left - 3, right + 3}, {mid, right + 3},       {left - 3, mid}, {mid - 1, mid + 1}, {mid, mid},
            {mid + 2, mid - 2},    {right + 5, right + 9}, {-far, far},     {-far, mid},        {mid, far}};
        const detail::PlacedRoundRowReach reachOf(tip);
        const auto top = static_cast<std::int64_t>(area.minY()) - 2;
        const auto rows = static_cast<std::size_t>(area.height()) + 4;
        for (const auto& [x0, x1] : spans) {
            for (std::size_t skip = 0; skip < 4; ++skip) {
                std::vector<std::pair<std::int64_t, std::int64_t>> together(rows - skip);
                reachOf.rows(top + static_cast<std::int64_t>(skip), together.size(), x0, x1, together.data());
                for (std::size_t i = 0; i < together.size(); ++i) {
                    const auto y = top + static_cast<std::int64_t>(skip + i);
                    EXPECT_EQ(together[i], reachOf(y, x0, x1))
                        << c.size << " at " << c.at.x << ", pixels " << x0 << " to " << x1 << ", row " << y;
                }
            }
        }
    }
}

// The soft tip's sums in single precision (the placed tip's kernel and the stroke's writer
// take them) stay within 2^-16 of the doubles' coverage in every pixel, and a dab of them over
// clear stores the doubles' 8- and 16-bit levels or one next to them: tips from a few pixels to
// far larger than any brush, from a cone to a nearly hard rim (both ways of measuring the
// distance), straight, squeezed and turned, at their centre and off it. Where the processor
// has no AVX2 the singles are the doubles.
TEST(ComputedBrushTips, PlacedTipSumsInSinglesStayWithinTheDoublesTolerance) {
    const std::array<float, 4> colour{0.1f * 0.8f, 0.2f * 0.8f, 0.8f * 0.8f, 0.8f}; // premultiplied
    for (const auto& c : kSoftTips) {
        const double r = c.size / 2;
        const cg::AffineTransform placement = placementOf(c);
        const double inner = r - r * (1 - c.hardness), outer = r + r * (1 - c.hardness);
        const detail::PlacedRoundTip tip = detail::placedRoundTip(inner, outer, placement);
        const cg::Rect area = detail::placedRoundTipExtent(outer, placement).integral().insetBy(-1, -1);
        const auto x0 = static_cast<std::int64_t>(area.minX());
        const auto y0 = static_cast<std::int64_t>(area.minY());
        const auto w = static_cast<std::int64_t>(area.width());
        const auto h = static_cast<std::int64_t>(area.height());
        // The largest tip in rows about its top, middle and rim only: enough pixels, bounded memory.
        std::vector<std::int64_t> ys;
        for (std::int64_t y = 0; y<h; y += h> 400 ? 37 : 1) {
            ys.push_back(y0 + y);
        }
        const auto coverage = [&](detail::SubSampleSums sums) {
            std::vector<float> cover(ys.size() * static_cast<std::size_t>(w), -1);
            std::vector<detail::PlacedRoundRow> rows;
            for (std::size_t i = 0; i < ys.size(); ++i) {
                rows.push_back({x0, ys[i], w, cover.data() + i * static_cast<std::size_t>(w)});
            }
            detail::placedRoundCoverageRows(sums, tip, rows);
            return cover;
        };
        const std::vector<float> doubles = coverage(detail::SubSampleSums::doubles);
        const std::vector<float> singles = coverage(detail::SubSampleSums::singles);
        const auto what = testing::Message() << "size " << c.size << " hardness " << c.hardness << " angle " << c.angle
                                             << " roundness " << c.roundness;
        // std::max passes over a NaN: those are counted apart.
        double worst = 0;
        std::int64_t differing = 0, notFinite = 0;
        for (std::size_t i = 0; i < doubles.size(); ++i) {
            worst = std::max(worst, static_cast<double>(std::abs(doubles[i] - singles[i])));
            differing += doubles[i] != singles[i];
            notFinite += !std::isfinite(singles[i]);
        }
        EXPECT_LE(worst, 1.0 / 65536) << what;
        EXPECT_EQ(notFinite, 0) << what;
        if (ci::lanes::widest() != ci::lanes::Width::eight) {
            EXPECT_EQ(differing, 0) << what;
        }
        // One dab over clear, stored at 8 and 16 bits.
        for (const ci::Format format : {ci::Format::ARGB8, ci::Format::RGBA16}) {
            const auto levels = [&](const std::vector<float>& cover) {
                std::vector<float> work(4 * cover.size());
                for (std::size_t i = 0; i < cover.size(); ++i) {
                    for (std::size_t k = 0; k < 4; ++k) {
                        work[4 * i + k] = colour[k] * cover[i];
                    }
                }
                std::vector<std::byte> stored(cover.size() * ci::bytesPerPixel(format));
                ci::storeRow(format, work.data(), stored.data(), cover.size());
                return stored;
            };
            const std::vector<std::byte> fromDoubles = levels(doubles), fromSingles = levels(singles);
            int farthest = 0;
            for (std::size_t i = 0; i < fromDoubles.size(); i += format == ci::Format::RGBA16 ? 2 : 1) {
                int a = std::to_integer<int>(fromDoubles[i]), b = std::to_integer<int>(fromSingles[i]);
                if (format == ci::Format::RGBA16) {
                    a |= std::to_integer<int>(fromDoubles[i + 1]) << 8;
                    b |= std::to_integer<int>(fromSingles[i + 1]) << 8;
                }
                farthest = std::max(farthest, std::abs(a - b));
            }
            EXPECT_LE(farthest, 1) << what << (format == ci::Format::RGBA16 ? " at 16 bits" : " at 8 bits");
        }
    }
    // A grid or a tip past what floats carry through the squares (a stored brush gave a dab of
    // 1.8e38) is left to the doubles, nothing written.
    const double su[] = {0.5, 1e20}, sw[] = {0.25, 0.5};
    const struct {
        std::size_t count;
        double outer, perRim;
        bool taken;
    } grids[] = {{1, 7.5, 0.2, true}, {2, 7.5, 0.2, false}, {1, 1e20, 0.2, false}, {1, 7.5, 1e300, false}};
    for (const auto& g : grids) {
        float sums[2] = {-1, -1};
        const bool taken =
            detail::placedSoftSubSampleSumsInSingles(su, sw, g.count, 0.125, 0, 0, 0.125, 8, g.outer, g.perRim, sums);
        EXPECT_EQ(taken, g.taken && ci::lanes::widest() == ci::lanes::Width::eight) << g.count << " " << g.outer;
        if (!taken) {
            EXPECT_EQ(sums[0], -1.0f);
        }
    }
}

// Tips whose coverage is taken together, their sub-sampled pixels summed in the same lanes where
// they take the same sums, keep each tip's own bits: runs of one size at several places (the
// lists filled past their room by the large one), sizes that alternate, a hard tip and a gentle
// rim between soft ones, a rim past the singles' reach (the doubles), turned and squeezed tips.
TEST(ComputedBrushTips, PlacedTipsTakenTogetherKeepEachTipsBits) {
    const struct {
        const char* what;
        std::vector<PlacedTipCase> tips;
    } sequences[] = {
        {"one size along a stroke",
         {{10, 0.5, 0, 1, {0.3, 0.6}}, {10, 0.5, 0, 1, {1.3, 0.9}}, {10, 0.5, 0, 1, {2.4, 1.1}}}},
        {"a large one among small ones",
         {{10, 0.5, 0, 1, {0.3, 0.6}}, {120, 0.5, 0, 1, {3.5, 0.5}}, {10, 0.5, 0, 1, {0.3, 0.6}}}},
        {"sizes that alternate",
         {{10, 0.5, 0, 1, {0.3, 0.6}},
          {11, 0.5, 0, 1, {0.8, 0.6}},
          {10, 0.5, 0, 1, {1.3, 0.6}},
          {11, 0.5, 0, 1, {1.8, 0.6}}}},
        {"hard, gentle and past the singles' reach between soft",
         {{10, 0.3, 0, 1, {0.3, 0.6}},
          {10, 1, 0, 1, {0.9, 0.6}},
          {10, 0.3, 0, 1, {1.3, 0.6}},
          {200, 0, 0, 1, {0.5, 0.5}},
          {10, 0.3, 0, 1, {1.7, 0.6}},
          {40, 0.99, 0, 1, {0.25, 0.5}},
          {10, 0.3, 0, 1, {2.1, 0.6}}}},
        {"turned and squeezed",
         {{15, 0.5, 37, 0.4, {0.5, 0.5}}, {15, 0.5, 37, 0.4, {1.5, 0.7}}, {15, 0.5, 80, 0.4, {2.5, 0.9}}}},
    };
    for (const auto& sequence : sequences) {
        struct Taken {
            detail::PlacedRoundTip tip;
            std::vector<detail::PlacedRoundRow> rows;
            std::vector<float> alone, together;
        };
        std::vector<Taken> taken;
        for (const auto& c : sequence.tips) {
            const double r = c.size / 2;
            const cg::AffineTransform placement = placementOf(c);
            const double outer = r + r * (1 - c.hardness);
            Taken t{detail::placedRoundTip(r - r * (1 - c.hardness), outer, placement), {}, {}, {}};
            const cg::Rect area = detail::placedRoundTipExtent(outer, placement).integral().insetBy(-2, -2);
            const auto x0 = static_cast<std::int64_t>(area.minX()), y0 = static_cast<std::int64_t>(area.minY());
            const auto w = static_cast<std::int64_t>(area.width()), h = static_cast<std::int64_t>(area.height());
            t.alone.assign(static_cast<std::size_t>(w * h), -1);
            t.together.assign(t.alone.size(), -1);
            for (std::int64_t y = 0; y < h; ++y) {
                t.rows.push_back({x0, y0 + y, w, t.alone.data() + y * w});
            }
            detail::placedRoundCoverageRows(detail::SubSampleSums::singles, t.tip, t.rows);
            for (std::int64_t y = 0; y < h; ++y) {
                t.rows[static_cast<std::size_t>(y)].cover = t.together.data() + y * w;
            }
            taken.push_back(std::move(t));
        }
        {
            detail::PlacedRoundCoverages coverages;
            for (const Taken& t : taken) {
                coverages.add(t.tip, t.rows);
            }
            coverages.finish();
        }
        for (std::size_t k = 0; k < taken.size(); ++k) {
            std::int64_t differing = 0;
            for (std::size_t i = 0; i < taken[k].alone.size(); ++i) {
                differing += std::bit_cast<std::uint32_t>(taken[k].alone[i]) !=
                             std::bit_cast<std::uint32_t>(taken[k].together[i]);
            }
            EXPECT_EQ(differing, 0) << sequence.what << ", tip " << k;
        }
    }
}

// A grid start past what floats carry, in either coordinate, leaves a list of many pixels to the
// doubles wherever it lies in the list (each lane of a vector, the last few alone); one at the
// bound is taken, and so are the others' sums.
TEST(ComputedBrushTips, PlacedTipSumsInSinglesRefuseAnyGridStartPastTheFloats) {
    constexpr std::size_t kCount = 11; // two vectors of four and three alone
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        bool taken;
    } values[] = {{1e15, true}, {-1e15, true}, {1.0000001e15, false}, {-1e20, false},
                  {inf, false}, {-inf, false}, {nan, false}};
    std::array<double, kCount> su{}, sw{};
    for (std::size_t p = 0; p < kCount; ++p) {
        su[p] = 0.5 + static_cast<double>(p) * 0.125;
        sw[p] = 0.25;
    }
    std::array<float, kCount> plain{};
    const bool plainTaken = detail::placedSoftSubSampleSumsInSingles(su.data(), sw.data(), kCount, 0.125, 0, 0, 0.125,
                                                                     8, 7.5, 0.2, plain.data());
    ASSERT_EQ(plainTaken, ci::lanes::widest() == ci::lanes::Width::eight);
    if (!plainTaken) {
        return; // no singles on this processor
    }
    for (const auto& v : values) {
        for (const bool across : {false, true}) {
            for (std::size_t at = 0; at < kCount; ++at) {
                auto u = su, w = sw;
                (across ? w : u)[at] = v.value;
                std::array<float, kCount> sums;
                sums.fill(-1);
                const bool taken = detail::placedSoftSubSampleSumsInSingles(u.data(), w.data(), kCount, 0.125, 0, 0,
                                                                            0.125, 8, 7.5, 0.2, sums.data());
                EXPECT_EQ(taken, v.taken) << v.value << (across ? " across" : " along") << " at " << at;
                for (std::size_t p = 0; p < kCount; ++p) {
                    if (!taken) {
                        EXPECT_EQ(sums[p], -1.0f) << v.value << " at " << at << " pixel " << p;
                    } else if (p != at) {
                        EXPECT_EQ(sums[p], plain[p]) << v.value << " at " << at << " pixel " << p;
                    }
                }
            }
        }
    }
}

// A sub-sample on the tip's centre, where the square is 0 and its reciprocal root infinite, in
// every place of a pixel's 8 × 8 grid (each column and row of it, those whose root comes from
// the estimate and those that take it whole), and sub-samples a hair off it, sum as the doubles
// do: finite, within 2^-16 of the sum's mean, whatever the rim.
TEST(ComputedBrushTips, PlacedTipSumsInSinglesKeepASubSampleOnTheCentre) {
    constexpr double kStep = 0.125;
    const struct { double inner, outer; } rims[] = {{0, 1.5}, {0, 0.0625}, {2, 3}, {0.5, 8}};
    for (const auto& rim : rims) {
        const double perRim = 1 / (rim.outer - rim.inner);
        for (const double off : {0.0, 1e-20, -3e-9}) {
            std::array<double, 64> su{}, sw{};
            for (std::size_t at = 0; at < su.size(); ++at) {
                su[at] = -static_cast<double>(at % 8) * kStep + off;
                sw[at] = -static_cast<double>(at / 8) * kStep - off;
            }
            std::array<float, 64> sums{};
            if (!detail::placedSoftSubSampleSumsInSingles(su.data(), sw.data(), su.size(), kStep, 0, 0, kStep, 8,
                                                          rim.outer, perRim, sums.data())) {
                GTEST_SKIP() << "no singles on this processor";
            }
            for (std::size_t at = 0; at < su.size(); ++at) {
                const double reference = detail::placedSoftSubSampleSum(su[at], sw[at], kStep, 0, 0, kStep, 8,
                                                                        rim.inner, rim.outer, perRim, true);
                ASSERT_TRUE(std::isfinite(sums[at])) << rim.outer << " at " << at << " off " << off;
                EXPECT_LE(std::abs(sums[at] - reference), 64.0 / 65536)
                    << rim.inner << " to " << rim.outer << " at " << at << " off " << off;
            }
        }
    }
}

// A straight tip's sums in singles keep each pixel's mean within 2^-17 of the doubles', the
// bound their kernels are built to, finite: pixels across both bends of the rim along rays at
// several angles, from the centre (where a rim reaches it) to past the edge, for rims from a cone
// and one whose inner edge lies below 0 to a thin one where a pixel meets both bends, small and
// large tips on both sides of outer · perRim = 6 and at the singles' reach of 16.
TEST(ComputedBrushTips, PlacedTipSumsAlongAndDownStayWithinTheirBound) {
    constexpr double kStep = 0.125;
    const struct {
        double inner, outer;
    } rims[] = {{2.5, 7.5},    {0, 5},       {-1, 4},       {2, 3},         {0.5, 0.75}, {2500, 3000},
                {830000, 1e6}, {2600, 3000}, {850000, 1e6}, {2812.5, 3000}, {28.125, 30}};
    const double angles[] = {0, 17, 45, 60, 90, 135, 200, 311};
    for (const auto& rim : rims) {
        const double perRim = 1 / (rim.outer - rim.inner);
        std::vector<double> su, sw;
        for (const double angle : angles) {
            const double c = std::cos(angle * std::numbers::pi / 180), s = std::sin(angle * std::numbers::pi / 180);
            for (const double bend : {rim.inner, rim.outer}) {
                for (double d = std::max(bend - 1.5, 0.0); d <= bend + 1.5; d += 1.0 / 16) {
                    // The grid of the pixel centred at distance d: its first sub-sample half a step in.
                    su.push_back(d * c - 0.5 + kStep / 2);
                    sw.push_back(d * s - 0.5 + kStep / 2);
                }
            }
        }
        std::vector<float> sums(su.size(), -1);
        if (!detail::placedSoftSubSampleSumsInSingles(su.data(), sw.data(), su.size(), kStep, 0, 0, kStep, 8, rim.outer,
                                                      perRim, sums.data())) {
            GTEST_SKIP() << "no singles on this processor";
        }
        double farthest = 0;
        std::int64_t notFinite = 0;
        for (std::size_t i = 0; i < su.size(); ++i) {
            const double reference = detail::placedSoftSubSampleSum(su[i], sw[i], kStep, 0, 0, kStep, 8,
                                                                    rim.outer - 1 / perRim, rim.outer, perRim, true);
            notFinite += !std::isfinite(sums[i]);
            farthest = std::max(farthest, std::abs(static_cast<double>(sums[i]) - reference) / 64);
        }
        EXPECT_EQ(notFinite, 0) << rim.inner << " to " << rim.outer;
        EXPECT_LE(farthest, 1.0 / 131072) << rim.inner << " to " << rim.outer;
    }
}

// The singles' coverage of every pixel stays within 2^-16 of the scalar 8 × 8 reference's
// over a sweep of the stroke's small tips (where most pixels take their sub-samples): sizes
// from 3 to 40 px, from a cone to a nearly hard rim (both ways of measuring the distance),
// round, squeezed and turned, centred on a pixel's corner, its centre, neither and a sub-sample.
TEST(ComputedBrushTips, PlacedTipSumsInSinglesFollowTheReferenceAcrossSmallTips) {
    const double sizes[] = {3, 6, 10, 17, 40};
    const double hardnesses[] = {0, 0.3, 0.6, 0.9, 0.99};
    const double roundnesses[] = {1, 0.55, 0.2};
    const double angles[] = {0, 33, 90, 141};
    // (1/16, 1/16) puts a sub-sample on the tip's centre.
    const cg::Point positions[] = {{0, 0}, {0.5, 0.5}, {0.29, 0.71}, {0.0625, 0.0625}};
    for (const double size : sizes) {
        for (const double hardness : hardnesses) {
            for (const double roundness : roundnesses) {
                for (const double angle : angles) {
                    for (const cg::Point at : positions) {
                        const PlacedTipCase c{size, hardness, angle, roundness, at};
                        const double r = size / 2;
                        const double inner = r * hardness, outer = r + r * (1 - hardness);
                        const detail::PlacedRoundTip tip = detail::placedRoundTip(inner, outer, placementOf(c));
                        const cg::Rect area = detail::placedRoundTipExtent(outer, placementOf(c)).integral();
                        const auto x0 = static_cast<std::int64_t>(area.minX());
                        const auto y0 = static_cast<std::int64_t>(area.minY());
                        const auto w = static_cast<std::int64_t>(area.width());
                        const auto h = static_cast<std::int64_t>(area.height());
                        const auto coverage = [&](ci::lanes::Width width, detail::SubSampleSums sums) {
                            std::vector<float> cover(static_cast<std::size_t>(w * h), -1);
                            std::vector<detail::PlacedRoundRow> rows;
                            for (std::int64_t y = 0; y < h; ++y) {
                                rows.push_back({x0, y0 + y, w, cover.data() + y * w});
                            }
                            detail::placedRoundCoverageRows(width, sums, tip, rows);
                            return cover;
                        };
                        const std::vector<float> reference =
                            coverage(ci::lanes::Width::reference, detail::SubSampleSums::doubles);
                        const std::vector<float> singles =
                            coverage(ci::lanes::widest(), detail::SubSampleSums::singles);
                        // std::max passes over a NaN: those are counted apart.
                        double farthest = 0;
                        std::int64_t notFinite = 0;
                        for (std::size_t i = 0; i < reference.size(); ++i) {
                            farthest = std::max(farthest, static_cast<double>(std::abs(reference[i] - singles[i])));
                            notFinite += !std::isfinite(singles[i]);
                        }
                        EXPECT_LE(farthest, 1.0 / 65536)
                            << "size " << size << " hardness " << hardness << " roundness " << roundness << " angle "
                            << angle << " at " << at.x << ", " << at.y;
                        EXPECT_EQ(notFinite, 0) << "size " << size << " hardness " << hardness << " roundness "
                                                << roundness << " angle " << angle << " at " << at.x << ", " << at.y;
                    }
                }
            }
        }
    }
}

// A disc past the integers (a stored brush gave one of 1.8e38) covers the pixels at its
// centre; telling whether its diameter was odd converted it to an integer, undefined there.
TEST(ComputedBrushTips, RoundTipsPastTheIntegersCoverTheirCentre) {
    const ci::Image huge = qik_roundBrushTip({1, 1, 1, 1}, 9e37, 9e37, false);
    const auto centre = tipPixels(huge, {-2, -2, 4, 4});
    for (std::size_t i = 3; i < centre.size(); i += 4) {
        EXPECT_FLOAT_EQ(centre[i], 1.0f) << i / 4;
    }
}

TEST(ComputedBrushTips, ShapesAndTheirCounts) {
    const struct {
        double radius;
        double bristle;
        bool inner, outer;
    } bristles[] = {{1.5, 1.5, false, false}, {2, 1, false, true}, {7, 0.7, true, true}};
    for (const auto& c : bristles) {
        const auto layout = BristleLayout::forRadius(c.radius);
        EXPECT_DOUBLE_EQ(layout.bristleRadius, c.bristle) << c.radius;
        EXPECT_EQ(layout.innerRing, c.inner) << c.radius;
        EXPECT_EQ(layout.outerRing, c.outer) << c.radius;
    }
    const struct {
        double radius;
        int passes;
    } graphite[] = {{8.9, 1}, {9, 2}, {15, 2}, {15.5, 3}};
    for (const auto& c : graphite) {
        EXPECT_EQ(GraphiteBrushTip::crystallizePasses(c.radius), c.passes) << c.radius;
    }
    // Square: the extent is radius1 exactly, anti-aliasing or not.
    SquareBrushTip square;
    square.setAntiAliased(false);
    EXPECT_EQ(square.image({1, 1, 1, 1}, 5, 0.5).extent(), (cg::Rect{-3.75, -3.75, 7.5, 7.5}));
    // Dot row: dots of diameter size / 8.5 centred at ±1.25 and ±3.75 diameters (at 34: 4
    // pixels wide at ±5 and ±15), nothing between them.
    const ci::Image row = DotRowBrushTip().image({1, 1, 1, 1}, 34, 1);
    const auto line = tipPixels(row, {-20, 0, 40, 1});
    auto alphaAtX = [&](double x) { return line[static_cast<std::size_t>(std::floor(x + 20)) * 4 + 3]; };
    for (const double x : {-15.5, -14.5, -5.5, -4.5, 4.5, 5.5, 14.5, 15.5}) {
        EXPECT_FLOAT_EQ(alphaAtX(x), 1) << x;
    }
    for (const double x : {-17.5, -10.5, -0.5, 0.5, 10.5, 17.5}) {
        EXPECT_FLOAT_EQ(alphaAtX(x), 0) << x;
    }
    EXPECT_DOUBLE_EQ(row.extent().width(), 34);
    // Aliased discs cover whole pixels: a 1-pixel disc is one pixel, 2 pixels four.
    for (const auto& [size, covered] : {std::pair{1.0, 1.0}, std::pair{2.0, 4.0}, std::pair{3.0, 9.0}}) {
        RoundBrushTip hard;
        hard.setAntiAliased(false);
        const auto pixels = tipPixels(hard.image({1, 1, 1, 1}, size, 1), {-4, -4, 8, 8});
        double sum = 0;
        for (std::size_t i = 3; i < pixels.size(); i += 4) {
            EXPECT_TRUE(pixels[i] == 0 || pixels[i] == 1) << size;
            sum += pixels[i];
        }
        EXPECT_EQ(sum, covered) << size;
    }
}

TEST(ComputedBrushTips, VaryingTipsRepeatInSingleModeOnly) {
    const ci::Color black{0, 0, 0, 1};
    for (const bool graphite : {false, true}) {
        AnyBrushTip tip = graphite ? AnyBrushTip(GraphiteBrushTip()) : AnyBrushTip(CloudsBrushTip());
        const cg::Rect area{-12, -12, 24, 24};
        seedBrushRandom(1);
        const auto randomA = tipPixels(tip->image(black, 24, 1), area);
        seedBrushRandom(2);
        const auto randomB = tipPixels(tip->image(black, 24, 1), area);
        EXPECT_NE(randomA, randomB) << graphite;
        tip.mutableTip().setMultiBrushTipMode(MultiBrushTipMode::single);
        tip.mutableTip().setMultiBrushTipMode(MultiBrushTipMode::sequential);
        seedBrushRandom(1);
        const auto singleA = tipPixels(tip->image(black, 24, 1), area);
        seedBrushRandom(2);
        const auto singleB = tipPixels(tip->image(black, 24, 1), area);
        EXPECT_EQ(singleA, singleB) << graphite;
    }
}

// A bundle folder of the older version's custom brushes, in the packaged layout or flat.
struct LegacyBrushFolder {
    std::filesystem::path root;
    std::filesystem::path resources;
    LegacyBrushFolder(const std::string& name, bool packaged, const Dictionary& info) {
        root = std::filesystem::temp_directory_path() /
               ("legacy-brush-" + std::to_string(::getpid()) + "-" + name + ".brush");
        std::filesystem::remove_all(root);
        const auto contents = packaged ? root / "Contents" : root;
        resources = contents / "Resources";
        std::filesystem::create_directories(resources / "en.lproj");
        const auto bytes = fnd::plist::binaryData(Value(info));
        std::ofstream(contents / "Info.plist", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ofstream(resources / "en.lproj" / "Localizable.strings") << "\"Leaf\" = \"Leaf Tip\";\n";
    }
    void write(const std::string& file, std::span<const std::uint8_t> bytes) const {
        std::ofstream(resources / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~LegacyBrushFolder() { std::filesystem::remove_all(root); }
};

TEST(BitmapBrushTip, LegacyBrushBundleGivesAnUprightRGBTipNamedThroughTheBundle) {
    // 4 x 2, red in the stored top-left pixel, the rest transparent.
    const auto picture =
        qiktest::raster(4, 2, imageio::ColorModel::rgb, 4, 8, [](std::uint32_t x, std::uint32_t y, int c) {
            const bool red = x == 0 && y == 0;
            return c == 3 ? (red ? 1.0 : 0.0) : (c == 0 && red ? 1.0 : 0.0);
        });
    const auto png = qiktest::encode(imageio::kTypePNG, {{picture}});
    const std::string identifier = "5B0E8A3C-1111-4A2B-9C3D-0123456789AB";
    for (const bool packaged : {true, false}) {
        SCOPED_TRACE(packaged);
        const LegacyBrushFolder folder(packaged ? "packaged" : "flat", packaged,
                                       Dictionary{{"Identifier", identifier}, {"Name", "Leaf"}});
        folder.write("Brushtip.png", png.span());
        const auto tip = BitmapBrushTip::fromLegacyBrushBundle(*fnd::Bundle::atPath(folder.root));
        ASSERT_TRUE(tip.has_value());
        EXPECT_EQ(tip->identifier(), identifier);
        EXPECT_EQ(tip->legacyBrushTipName(), "Leaf Tip");
        EXPECT_EQ(tip->colorationMode(), qic::BlendMode::multiply);
        EXPECT_TRUE(tip->isAntiAliased());
        EXPECT_FALSE(tip->isMonochrome());
        EXPECT_EQ(tip->bitmap()->model(), cg::ColorSpaceModel::rgb);
        EXPECT_EQ(tip->bitmap()->bitDepth(), 8);
        EXPECT_DOUBLE_EQ(tip->unscaledSize(), 4);
        // Top row first, as an image file opened as a page shows it.
        const auto topLeft = pixelAt(tip->bitmap()->image(), 0.5, 0.5);
        EXPECT_NEAR(topLeft[0], 1, 1e-3);
        EXPECT_NEAR(topLeft[3], 1, 1e-3);
        EXPECT_NEAR(pixelAt(tip->bitmap()->image(), 0.5, 1.5)[3], 0, 1e-3);
        EXPECT_EQ(tip->tipImage().extent(), (cg::Rect{-2, -1, 4, 2}));
        // Written and read back like any bitmap tip; the name is not kept.
        const AnyBrushTip back = decodedTip(encodedTip(AnyBrushTip(*tip)));
        ASSERT_NE(back.as<BitmapBrushTip>(), nullptr);
        EXPECT_EQ(back->identifier(), identifier);
        EXPECT_TRUE(back.as<BitmapBrushTip>()->legacyBrushTipName().empty());
        EXPECT_EQ(tipPixels(back.as<BitmapBrushTip>()->bitmap()->image(), {0, 0, 4, 2}),
                  tipPixels(tip->bitmap()->image(), {0, 0, 4, 2}));
    }
}

TEST(BitmapBrushTip, LegacyBrushBundleWithoutAUsableImageHasNoTip) {
    const auto png = qiktest::encode(imageio::kTypePNG, {{qiktest::solidRGB(3, 3, 0, 0, 1)}});
    const std::uint8_t garbage[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3, 4, 5};
    const std::string_view text = "not a picture";
    struct Case {
        const char* name;
        const char* file; // nullptr: no tip image at all
        std::span<const std::uint8_t> bytes;
    } cases[] = {
        {"none", nullptr, {}},
        {"other", "Other.png", png.span()},
        {"damaged", "Brushtip.png", garbage},
        {"text", "Brushtip.txt", std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LegacyBrushFolder folder(c.name, true, Dictionary{{"Name", "Leaf"}});
        if (c.file) {
            folder.write(c.file, c.bytes);
        }
        EXPECT_FALSE(BitmapBrushTip::fromLegacyBrushBundle(*fnd::Bundle::atPath(folder.root)).has_value());
    }
    // An identifier that is not text is replaced by a new one.
    const LegacyBrushFolder folder("numbered", true, Dictionary{{"Identifier", 7}});
    folder.write("Brushtip.png", png.span());
    const auto tip = BitmapBrushTip::fromLegacyBrushBundle(*fnd::Bundle::atPath(folder.root));
    ASSERT_TRUE(tip.has_value());
    EXPECT_EQ(tip->identifier().size(), 36u);
    EXPECT_TRUE(tip->legacyBrushTipName().empty());
}

} // namespace
} // namespace qik
