/*
 * Checks the dither filter through rendered pixels: it gives no image until it has both an input
 * and a level count, puts colours on the level grid while keeping the mean and alpha, and repeats
 * itself exactly for equal inputs.
 */
#include "QuorvinImageCore/CoreFilters/QICDitherFilter.hpp"

#include "FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qic::test::render;

// A horizontal ramp 0 … 1 over 64 columns, 16 rows, with the given alpha.
ci::Image ramp(float alpha) {
    std::vector<float> px;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Colours are premultiplied, so they scale with alpha. Dividing by 63 makes the last
            // column reach full white.
            const float v = static_cast<float>(x) / 63 * alpha;
            px.insert(px.end(), {v, v, v, alpha});
        }
    }
    return qic::test::floatImage(64, 16, px);
}

TEST(DitherFilter, NeedsImageAndLevels) {
    qic::QICDitherFilter f;
    EXPECT_FALSE(f.outputImage());
    f.setInputImage(ramp(1));
    EXPECT_FALSE(f.outputImage());
    f.setValue(qic::inputLevelsKey, 4);
    ASSERT_TRUE(f.outputImage());
    EXPECT_EQ(f.outputImage()->extent(), (cg::Rect{0, 0, 64, 16}));
}

TEST(DitherFilter, TwoLevelsKeepTheMeanAndAlpha) {
    for (const float alpha : {1.0f, 0.5f}) {
        qic::QICDitherFilter f;
        f.setInputImage(ramp(alpha));
        f.setInputLevels(2);
        const auto p = render(*f.outputImage(), {0, 0, 64, 16});
        double sum = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 64; ++x) {
                const float* q = p.at(x, y);
                ASSERT_FLOAT_EQ(q[3], alpha);
                // Levels apply to the colour without alpha: at alpha 0.5 a white pixel is stored
                // as 0.5 and becomes 1 here.
                const float v = q[0] / alpha;
                ASSERT_TRUE(v == 0 || v == 1) << v;
                sum += v;
            }
        }
        // The ramp averages 0.5, so about 512 of the 1024 pixels should be white, and the
        // tolerance allows roughly 30 more or fewer.
        EXPECT_NEAR(sum / (64 * 16), 0.5, 0.03);
    }
}

TEST(DitherFilter, LevelsAlreadyOnTheGridStay) {
    // Components that are whole 8-bit levels are kept by a 256-level dither.
    std::vector<float> px;
    for (int i = 0; i < 256; ++i) {
        const float v = static_cast<float>(i) / 255;
        px.insert(px.end(), {v, 1 - v, v, 1});
    }
    const ci::Image image = qic::test::floatImage(256, 1, px);
    qic::QICDitherFilter f;
    f.setInputImage(image);
    f.setInputLevels(256);
    const auto p = render(*f.outputImage(), {0, 0, 256, 1});
    for (std::size_t i = 0; i < px.size(); ++i) {
        // Neighbouring levels are 1/255, about 0.004, apart, so a single step up or down would
        // fail this.
        ASSERT_NEAR(p.data[i], px[i], 1e-6) << i;
    }
}

TEST(DitherFilter, EqualInputsGiveEqualPixels) {
    qic::QICDitherFilter a, b;
    a.setInputImage(ramp(1)), b.setInputImage(ramp(1));
    a.setInputLevels(3), b.setInputLevels(3);
    const auto pa = render(*a.outputImage(), {0, 0, 64, 16});
    // Two separate filters must agree bit for bit, so the dither pattern may not change from one
    // instance or render to the next.
    EXPECT_EQ(pa.data, render(*b.outputImage(), {0, 0, 64, 16}).data);
    for (const float v : pa.data) {
        // Three levels are 0, 0.5 and 1. Alpha is 1 throughout, so it passes the same check as the
        // colours.
        ASSERT_TRUE(v == 0 || v == 0.5f || v == 1) << v;
    }
}

} // namespace
