// The satin's shape blurred on one channel by its fused kernel against the same image composed
// from the general image operations: a soft disc, hard-edged bars with a hole and scattered
// pixels; the default size, small ones the graph blurs tap by tap, a distance that carries
// both copies beyond the blur's reach; inverted or not, a contour, small tiles; a layer mask
// as the shape keeps the general blur.
#include "FusedEffectTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Effects/SatinEffect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace {

using namespace qiktest;

constexpr std::int64_t kSatinShapeSide = 200;
constexpr double kSatinShapeX = 60, kSatinShapeY = 50;

ci::Image satinShape(const std::function<float(std::int64_t, std::int64_t)>& coverage) {
    return fusedEffectShape(kSatinShapeSide, {0.2f, 0.6f, 0.3f}, coverage);
}

float satinDisc(std::int64_t x, std::int64_t y) {
    const double d = std::hypot(x + 0.5 - 100, y + 0.5 - 95);
    return static_cast<float>(std::clamp((80 - d) / 1.5, 0.0, 1.0));
}

float satinBars(std::int64_t x, std::int64_t y) {
    if (x >= 80 && x < 110 && y >= 70 && y < 100) {
        return 0;
    }
    if (x >= 10 && x < 190 && y >= 40 && y < 160) {
        return (x / 30) % 2 == 0 ? 1.0f : 0.5f;
    }
    return 0;
}

float satinSpeckle(std::int64_t x, std::int64_t y) {
    std::mt19937 random(static_cast<std::uint32_t>(y * kSatinShapeSide + x + 7));
    std::uniform_real_distribution<float> level(0, 1);
    return random() % 30 == 0 ? level(random) : 0.0f;
}

struct SatinScene : FusedEffectScene {
    explicit SatinScene(const ci::Image& shape) : FusedEffectScene(shape, {320, 300}, {kSatinShapeX, kSatinShapeY}) {}
};

std::int64_t satinBlurPixels(const ci::Context& context, const ci::Image& image, const cg::Rect& rect) {
    return fusedKernelPixels(context, image, rect, "satinShapeBlur");
}

// The passes sum in double on both sides; the graph blurs a box below radius 4 tap by tap and
// starts its running sums on other tiles, which may move the last bits.
constexpr float kSatinTolerance = 1e-6f;

TEST(SatinBlurKernel, BlursWhatTheGeneralOperationsBlur) {
    struct Case {
        const char* name;
        float (*coverage)(std::int64_t, std::int64_t);
        double size, distance, angle;
        bool inverted;
        bool contour;
        std::int64_t tileSize;
    };
    const std::vector<Case> cases = {
        {"disc, default size", satinDisc, 80, 50, 19, true, false, 256},
        {"bars, size 20, not inverted, small tiles", satinBars, 20, 11, 135, false, false, 64},
        {"bars, size 3 (tap by tap), contour", satinBars, 3, 4, 250, true, true, 256},
        {"speckle, size 1.4", satinSpeckle, 1.4, 2, 45, true, false, 64},
        {"disc, copies beyond the blur's reach", satinDisc, 30, 250, 0, true, false, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SatinScene scene(satinShape(c.coverage));
        auto satin = scene.layer->effects()->addSatinEffect();
        satin->setRadius(c.size);
        satin->setDistance(c.distance);
        satin->setAngle(c.angle);
        satin->setInverted(c.inverted);
        if (c.contour) {
            satin->setEffectShape(qik::makeContour({{0, 0, false}, {0.4, 1, true}, {1, 0.3, false}}));
        }
        const ci::Context context({.tileSize = c.tileSize});
        const cg::Rect rect = satin->outputImageExtent().insetBy(-2, -2);
        const ci::Image fused = satin->outputImage({}).ciImage();
        const ci::Image composed = satin->composedOutputImage({}).ciImage();
        ASSERT_GT(satinBlurPixels(context, fused, rect), 0) << "the fused kernel blurs it";
        ASSERT_EQ(satinBlurPixels(context, composed, rect), 0);
        const citest::Pixels drawn = citest::renderFloat(context, fused, rect);
        EXPECT_GT(*std::max_element(drawn.data.begin(), drawn.data.end()), 0.01f) << "a satin is drawn";
        EXPECT_LE(largestRenderDifference(context, fused, composed, rect), kSatinTolerance);
        // Both shifted copies read the cached blurred shape where its tiles lie: the bits of
        // a render that keeps no tiles.
        const ci::Context keepsNothing({.cacheIntermediates = false, .tileSize = c.tileSize});
        const citest::Pixels uncached = citest::renderFloat(keepsNothing, fused, rect);
        EXPECT_EQ(drawn.data, uncached.data);
        EXPECT_EQ(citest::renderFloat(context, fused, rect).data, uncached.data);
        // A fresh render blurs afresh, the same way.
        qic::RenderContext fresh;
        fresh.disableCaching = true;
        EXPECT_LE(largestRenderDifference(context, satin->outputImage(fresh).ciImage(), composed, rect),
                  kSatinTolerance);
    }
}

TEST(SatinBlurKernel, LeavesALayerMaskShapeToTheGeneralBlur) {
    SatinScene scene(satinShape(satinBars));
    auto& mask = *scene.layer->layerMask();
    mask.setPixels(ci::Image::constant({0.7, 0.7, 0.7, 1}).cropped({90, 80, 120, 100}), {90, 80, 120, 100},
                   qik::CoordinateSpace::page, 16);
    auto effects = scene.layer->effects();
    effects->setInputEffectShapeProvider(scene.layer->layerMask());
    effects->setInputEffectShapeExtent({90, 80, 120, 100});
    auto satin = effects->addSatinEffect();
    satin->setRadius(10);
    satin->setDistance(8);
    const ci::Context context;
    const cg::Rect rect{80, 70, 140, 120};
    const ci::Image image = satin->outputImage({}).ciImage();
    EXPECT_EQ(satinBlurPixels(context, image, rect), 0);
    EXPECT_LE(largestRenderDifference(context, image, satin->composedOutputImage({}).ciImage(), rect), 0.0f);
}

} // namespace
