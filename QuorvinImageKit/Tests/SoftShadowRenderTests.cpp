// The soft drop shadow and outer glow drawn by their fused one-channel kernel against the
// same image composed from the general image operations: shapes with soft rims, hard edges
// and scattered pixels; box radii of the tap-by-tap and the running-sum blur; whole and
// fractional offsets, and one beyond a tile; spreads; knock-out on and off; a translucent
// colour; small tiles; a layer mask as the shape; then composited by blend modes and
// opacities over a picture.
#include "FusedEffectTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"

#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace {

using namespace qiktest;
using Glow = qik::LayerEffects::Glow;

constexpr std::int64_t kShapeSide = 300;
constexpr double kShapeX = 40, kShapeY = 30;

// Premultiplied pixels of a shape, bottom-up, from its coverage at each pixel.
ci::Image shapeImage(const std::function<float(std::int64_t, std::int64_t)>& coverage) {
    return fusedEffectShape(kShapeSide, {0.9f, 0.5f, 0.1f}, coverage);
}

float softDisc(std::int64_t x, std::int64_t y) {
    const double d = std::hypot(x + 0.5 - 150, y + 0.5 - 140);
    return static_cast<float>(std::clamp((110 - d) / 1.5, 0.0, 1.0));
}

// Bars with hard edges at two levels and a hole.
float bars(std::int64_t x, std::int64_t y) {
    if (x >= 120 && x < 160 && y >= 100 && y < 130) {
        return 0;
    }
    if (x >= 20 && x < 280 && y >= 60 && y < 200) {
        return (x / 40) % 2 == 0 ? 1.0f : 0.4f;
    }
    return 0;
}

// One pixel in about forty, at a random level.
float speckle(std::int64_t x, std::int64_t y) {
    std::mt19937 random(static_cast<std::uint32_t>(y * kShapeSide + x));
    std::uniform_real_distribution<float> level(0, 1);
    return random() % 40 == 0 ? level(random) : 0.0f;
}

struct Scene : FusedEffectScene {
    explicit Scene(const ci::Image& shape) : FusedEffectScene(shape, {400, 400}, {kShapeX, kShapeY}) {}
};

std::int64_t fusedPixels(const ci::Context& context, const qic::Image& image, const cg::Rect& rect) {
    return fusedKernelPixels(context, image.ciImage(), rect, "softShadow");
}

// The two blurs and the offset's bilinear step round in float as the graph's do, so most
// cases agree to the bit; the graph blurs a box below radius 4 tap by tap, and the fused
// kernel starts its sums on other tiles, which may move the last bits.
constexpr float kTolerance = 1e-6f;

TEST(SoftShadowKernel, DrawsWhatTheGeneralOperationsCompose) {
    struct Case {
        const char* name;
        float (*coverage)(std::int64_t, std::int64_t);
        Glow::GlowType type;
        double radius, distance, angle, spread;
        bool knocksOut;
        ci::Color color;
        std::int64_t tileSize;
    };
    const ci::Color black{0, 0, 0, 1}, tint{0.2, 0.4, 0.9, 0.6};
    const std::vector<Case> cases = {
        {"disc, size 20, fractional offset", softDisc, Glow::GlowType::dropShadow, 20, 25, 120, 0, true, black, 256},
        {"disc, whole offset, spread", softDisc, Glow::GlowType::dropShadow, 20, 25, 0, 0.5, true, black, 256},
        {"bars, running-sum radius 4", bars, Glow::GlowType::dropShadow, 7, 10.3, 37, 0, true, black, 256},
        {"bars, tap radius 3, full spread, no knock-out", bars, Glow::GlowType::dropShadow, 5, 4, 200, 1, false, tint,
         256},
        {"speckle, no blur", speckle, Glow::GlowType::dropShadow, 0.01, 3.5, 45, 0, true, black, 256},
        {"disc, offset beyond a tile", softDisc, Glow::GlowType::dropShadow, 30, 300, 30, 0, true, tint, 64},
        {"speckle, wide blur, small tiles", speckle, Glow::GlowType::dropShadow, 40, 60, 250, 0.2, true, black, 64},
        {"disc, outer glow with spread", softDisc, Glow::GlowType::outerGlow, 25, 0, 0, 0.3, true, tint, 256},
        {"bars, outer glow, small tiles", bars, Glow::GlowType::outerGlow, 12, 0, 0, 0, true, black, 64},
    };
    // A picture of colours that change across it.
    std::vector<citest::Px> colours(400 * 400);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const float u = static_cast<float>(i % 400) / 400, v = static_cast<float>(i / 400) / 400;
        colours[i] = {u, v, 1 - u * v, 1};
    }
    const qic::Image background = qic::Image::image(citest::floatImage(400, 400, colours));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(shapeImage(c.coverage));
        auto effects = scene.layer->effects();
        auto glow =
            c.type == Glow::GlowType::dropShadow ? effects->addDropShadowEffect() : effects->addOuterGlowEffect();
        glow->setRadius(c.radius);
        glow->setSpread(c.spread);
        glow->setColor(qic::PixelRGBA32{static_cast<float>(c.color.red), static_cast<float>(c.color.green),
                                        static_cast<float>(c.color.blue), static_cast<float>(c.color.alpha)});
        glow->setLayerKnocksOutEffect(c.knocksOut);
        if (c.type == Glow::GlowType::dropShadow) {
            glow->setUsingGlobalLight(false);
            glow->setLightAngle(c.angle);
            glow->setShadowDistance(c.distance);
        }
        const ci::Context context({.tileSize = c.tileSize});
        const ci::Context reference;
        const qic::Image fused = glow->outputImage({});
        const qic::Image composed = glow->composedOutputImage({});
        const cg::Rect rect = glow->outputImageExtent().insetBy(-3, -3);
        ASSERT_GT(fusedPixels(context, fused, rect), 0) << "the fused kernel draws it";
        ASSERT_EQ(fusedPixels(context, composed, rect), 0);
        const citest::Pixels drawn = citest::renderFloat(context, fused.ciImage(), rect);
        EXPECT_GT(*std::max_element(drawn.data.begin(), drawn.data.end()), 0.01f) << "a shadow is drawn";
        EXPECT_LE(largestRenderDifference(context, fused.ciImage(), composed.ciImage(), rect), kTolerance);
        // Composited as the layer does, by blend mode and opacity, over a picture.
        for (const auto& [mode, opacity] :
             {std::pair{qic::BlendMode::multiply, 0.35}, std::pair{qic::BlendMode::screen, 0.8},
              std::pair{qic::BlendMode::normal, 1.0}}) {
            EXPECT_LE(largestRenderDifference(reference, qic::composited(fused, background, mode, opacity).ciImage(),
                                              qic::composited(composed, background, mode, opacity).ciImage(), rect),
                      kTolerance)
                << static_cast<int>(mode) << " at " << opacity;
        }
    }
}

TEST(SoftShadowKernel, TakesALayerMaskAsTheShape) {
    Scene scene(shapeImage(bars));
    auto& mask = *scene.layer->layerMask();
    mask.setPixels(ci::Image::constant({0.7, 0.7, 0.7, 1}).cropped({100, 90, 150, 120}), {100, 90, 150, 120},
                   qik::CoordinateSpace::page, 16);
    auto effects = scene.layer->effects();
    effects->setInputEffectShapeProvider(scene.layer->layerMask());
    effects->setInputEffectShapeExtent({100, 90, 150, 120});
    auto shadow = effects->addDropShadowEffect();
    shadow->setRadius(16);
    const ci::Context context;
    // The mask reveals everything around what was painted: its image has no bounds.
    const cg::Rect rect{60, 40, 240, 220};
    const qic::Image fused = shadow->outputImage({});
    ASSERT_GT(fusedPixels(context, fused, rect), 0);
    const citest::Pixels drawn = citest::renderFloat(context, fused.ciImage(), rect);
    EXPECT_GT(*std::max_element(drawn.data.begin(), drawn.data.end()), 0.01f) << "a shadow is drawn";
    EXPECT_LE(largestRenderDifference(context, fused.ciImage(), shadow->composedOutputImage({}).ciImage(), rect),
              kTolerance);
}

// Steps the kernel does not make keep the general operations.
TEST(SoftShadowKernel, LeavesOtherMasksToTheGeneralOperations) {
    using Make = std::function<std::shared_ptr<Glow>(qik::LayerEffects&)>;
    const std::vector<std::pair<const char*, Make>> kinds = {
        {"noise",
         [](qik::LayerEffects& e) {
             auto s = e.addDropShadowEffect();
             s->setNoise(0.3);
             return s;
         }},
        {"contour",
         [](qik::LayerEffects& e) {
             auto s = e.addDropShadowEffect();
             s->setEffectShape(qik::makeContour({{0, 0, false}, {0.5, 1, true}, {1, 0.25, false}}));
             return s;
         }},
        {"centre source",
         [](qik::LayerEffects& e) {
             auto g = e.addOuterGlowEffect();
             g->setGlowSource(Glow::GlowSource::center);
             return g;
         }},
        {"precise glow",
         [](qik::LayerEffects& e) {
             auto g = e.addOuterGlowEffect();
             g->setTechnique(Glow::Technique::precise);
             return g;
         }},
        {"gradient glow",
         [](qik::LayerEffects& e) {
             auto g = e.addOuterGlowEffect();
             g->setContentType(Glow::ContentType::gradient);
             return g;
         }},
        {"inner shadow", [](qik::LayerEffects& e) { return e.addInnerShadowEffect(); }},
    };
    const ci::Context context;
    for (const auto& [name, make] : kinds) {
        Scene scene(shapeImage(softDisc));
        const auto glow = make(*scene.layer->effects());
        ASSERT_TRUE(glow) << name;
        const qic::Image image = glow->outputImage({});
        EXPECT_EQ(fusedPixels(context, image, glow->outputImageExtent()), 0) << name;
    }
}

} // namespace
