// The brush tip's sample: a disc of the brush's size about the origin, squeezed by its
// roundness (never below one pixel of height) and turned by its angle.
#include "QuorvinImageKit/Brushes/Brush.hpp"

#include "Platform/ci/Context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace qik {
namespace {

float alphaAt(const ci::Image& image, double x, double y) {
    std::array<float, 4> pixel{};
    ci::Context().render(image, {std::floor(x), std::floor(y), 1, 1},
                         ci::RenderDestination::memory(pixel.data(), 1, 1, sizeof pixel, ci::Format::RGBAf));
    return pixel[3];
}

TEST(Brush, SampleIsTheTipSqueezedAndTurnedAboutTheOrigin) {
    const struct {
        double size;
        double roundness;
        double angle;
        cg::Rect extent;
    } cases[] = {
        {10, 1, 0, {-5, -5, 10, 10}},
        {10, 0.5, 0, {-5, -2.5, 10, 5}},
        {10, 0.5, 90, {-2.5, -5, 5, 10}},
        // Roundness is kept to one pixel of height.
        {10, 0, 0, {-5, -0.5, 10, 1}},
    };
    for (const auto& c : cases) {
        Brush brush;
        brush.setSize(c.size);
        brush.setRoundness(c.roundness);
        brush.setAngle(c.angle);
        const cg::Rect e = brush.brushSample().extent();
        EXPECT_NEAR(e.minX(), c.extent.minX(), 1e-9) << c.roundness << " " << c.angle;
        EXPECT_NEAR(e.minY(), c.extent.minY(), 1e-9) << c.roundness << " " << c.angle;
        EXPECT_NEAR(e.size.width, c.extent.size.width, 1e-9) << c.roundness << " " << c.angle;
        EXPECT_NEAR(e.size.height, c.extent.size.height, 1e-9) << c.roundness << " " << c.angle;
    }
    Brush round;
    round.setSize(20);
    const ci::Image dab = round.brushSample();
    EXPECT_FLOAT_EQ(alphaAt(dab, 0, 0), 1);
    EXPECT_FLOAT_EQ(alphaAt(dab, 8.5, -0.5), 1);
    // The square's corner lies outside the disc.
    EXPECT_FLOAT_EQ(alphaAt(dab, 9.5, 9.5), 0);
}

} // namespace
} // namespace qik
