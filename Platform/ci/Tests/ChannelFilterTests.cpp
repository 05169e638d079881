// The convolutions, the maximum and minimum components and the area maximum: weights read
// from the top row down, alpha left alone by zero-sum colour kernels and convolved with the
// colour by the four-channel one, the extent grown by the radius, and the reductions' single
// pixel.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using citest::Px;

std::optional<ci::Image> channelFilter(const std::string& name, const ci::Image& input,
                                       std::vector<std::pair<std::string, ci::Vector>> vectors = {}) {
    auto f = ci::Filter::named(name);
    EXPECT_TRUE(f) << name;
    f->setValue("inputImage", input);
    for (auto& [k, v] : vectors) {
        f->setValue(k, v);
    }
    return f->outputImage();
}

// A 5 × 5 opaque image, one bright pixel at (2, 3), one row above the centre.
ci::Image channelProbe() {
    std::vector<Px> pixels(25, Px{0, 0, 0, 1});
    pixels[3 * 5 + 2] = Px{1, 0.5F, 0.25F, 1};
    return citest::floatImage(5, 5, pixels);
}

TEST(ChannelFilters, ConvolutionsWeighTheTopRowFirstAndKeepAlpha) {
    struct Case {
        std::string name;
        ci::Vector weights;
        cg::Point probe; // where the bright pixel lands, with its weight
        float weight;
        cg::Rect extent;
    };
    const Case cases[] = {
        // The top row's middle weight reads the pixel above: the bright pixel shows one below.
        {"CIConvolutionRGB3X3", {0, 2, 0, 0, 0, 0, 0, 0, 0}, {2, 2}, 2, {{-1, -1}, {7, 7}}},
        {"CIConvolutionRGB3X3", {0, 0, 0, 0, 0, 0, 0, 0, 3}, {1, 4}, 3, {{-1, -1}, {7, 7}}},
        // A Laplacian sums to zero: the colour vanishes on flat ground, alpha stays 1.
        {"CIConvolutionRGB3X3", {0, 1, 0, 1, -4, 1, 0, 1, 0}, {2, 3}, -4, {{-1, -1}, {7, 7}}},
        {"CIConvolutionRGB5X5",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0},
         {4, 5},
         5,
         {{-2, -2}, {9, 9}}},
    };
    for (const auto& c : cases) {
        const auto out = channelFilter(c.name, channelProbe(), {{"inputWeights", c.weights}});
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->extent(), c.extent) << c.name;
        const Px at = citest::renderPixel(*out, c.probe.x, c.probe.y);
        EXPECT_NEAR(at[0], c.weight, 1e-5) << c.name;
        EXPECT_NEAR(at[1], c.weight * 0.5F, 1e-5) << c.name;
        EXPECT_NEAR(at[2], c.weight * 0.25F, 1e-5) << c.name;
        const Px flat = citest::renderPixel(*out, 0, 0);
        EXPECT_NEAR(flat[3], 1, 1e-6) << c.name << ": alpha untouched";
        EXPECT_NEAR(flat[0], 0, 1e-6) << c.name;
    }
}

TEST(ChannelFilters, TheMaximumComponentAndTheAreaMaximum) {
    const auto maximum = channelFilter("CIMaximumComponent", channelProbe());
    ASSERT_TRUE(maximum);
    EXPECT_EQ(citest::renderPixel(*maximum, 2, 3), (Px{1, 1, 1, 1}));
    const auto grey = channelFilter("CIMaximumComponent", citest::floatImage(1, 1, {Px{0.2F, 0.7F, 0.4F, 1}}));
    ASSERT_TRUE(grey);
    EXPECT_NEAR(citest::renderPixel(*grey, 0, 0)[0], 0.7F, 1e-6);

    struct Case {
        ci::Vector extent;
        Px expected;
    };
    const Case cases[] = {
        {{0, 0, 5, 5}, {1, 0.5F, 0.25F, 1}}, {{0, 0, 5, 3}, {0, 0, 0, 1}}, // the bright row left out
    };
    for (const auto& c : cases) {
        const auto area = channelFilter("CIAreaMaximum", channelProbe(), {{"inputExtent", c.extent}});
        ASSERT_TRUE(area);
        EXPECT_EQ(area->extent(), (cg::Rect{{0, 0}, {1, 1}}));
        EXPECT_EQ(citest::renderPixel(*area, 0, 0), c.expected);
    }
}

TEST(ChannelFilters, TheFourChannelConvolutionWeighsAlphaAndAddsTheBiasToIt) {
    // Half-transparent grey ground with the probe's bright pixel, weights summing to 0.5.
    std::vector<Px> pixels(25, Px{0.2F, 0.2F, 0.2F, 0.5F});
    pixels[3 * 5 + 2] = Px{1, 0.5F, 0.25F, 1};
    const auto input = citest::floatImage(5, 5, pixels);
    ci::Vector halfCentre{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto out = channelFilter("CIConvolution5X5", input, {{"inputWeights", halfCentre}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), (cg::Rect{{-2, -2}, {9, 9}}));
    const Px bright = citest::renderPixel(*out, 2, 3);
    EXPECT_NEAR(bright[0], 0.5F, 1e-6);
    EXPECT_NEAR(bright[3], 0.5F, 1e-6) << "alpha is convolved too";
    EXPECT_NEAR(citest::renderPixel(*out, 0, 0)[3], 0.25F, 1e-6);

    auto biased = ci::Filter::named("CIConvolution5X5");
    biased->setValue("inputImage", input);
    biased->setValue("inputBias", 0.25);
    const auto lifted = biased->outputImage();
    ASSERT_TRUE(lifted);
    EXPECT_TRUE(lifted->extent().isInfinite()) << "a bias on alpha shows the whole plane";
    const Px inside = citest::renderPixel(*lifted, 0, 0), far = citest::renderPixel(*lifted, 20, 20);
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(inside[c], c == 3 ? 0.75F : 0.45F, 1e-6);
        EXPECT_NEAR(far[c], 0.25F, 1e-6);
    }
}

TEST(ChannelFilters, AConvolutionGivesTheSameBitsWhateverRectangleIsRendered) {
    // Rows, columns and single pixels, at and away from the edges, meet the whole render.
    std::vector<Px> pixels;
    for (int i = 0; i < 9 * 7; ++i) {
        pixels.push_back({float(i % 5) / 4, float(i % 7) / 6, float(i % 3) / 2, 1});
    }
    const auto input = citest::floatImage(9, 7, pixels);
    std::vector<double> w(25);
    for (std::size_t i = 0; i < 25; ++i) {
        w[i] = (static_cast<double>(i) - 9) / 40;
    }
    for (const char* name : {"CIConvolutionRGB5X5", "CIConvolution5X5"}) {
        const auto out = channelFilter(name, input, {{"inputWeights", ci::Vector(w)}});
        ASSERT_TRUE(out);
        static ci::Context context;
        const cg::Rect all{-2, -2, 13, 11};
        const auto whole = citest::renderFloat(context, *out, all);
        for (const cg::Rect part : {cg::Rect{-2, -2, 1, 11}, cg::Rect{-2, 3, 13, 1}, cg::Rect{8, -2, 3, 11},
                                    cg::Rect{1, 1, 1, 1}, cg::Rect{-1, 5, 2, 2}}) {
            const auto some = citest::renderFloat(context, *out, part);
            for (auto y = static_cast<std::int64_t>(part.minY()); y < static_cast<std::int64_t>(part.maxY()); ++y) {
                for (auto x = static_cast<std::int64_t>(part.minX()); x < static_cast<std::int64_t>(part.maxX()); ++x) {
                    EXPECT_EQ(some.at(x, y), whole.at(x, y)) << name << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(ChannelFilters, TheMinimumComponentIsTheSmallestColourChannelAsGrey) {
    const auto grey = channelFilter("CIMinimumComponent",
                                    citest::floatImage(2, 1, {Px{0.2F, 0.7F, 0.4F, 1}, Px{0.3F, 0.1F, 0.2F, 0.5F}}));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->extent(), (cg::Rect{{0, 0}, {2, 1}}));
    EXPECT_EQ(citest::renderPixel(*grey, 0, 0), (Px{0.2F, 0.2F, 0.2F, 1}));
    EXPECT_EQ(citest::renderPixel(*grey, 1, 0), (Px{0.1F, 0.1F, 0.1F, 0.5F}));
}

} // namespace
