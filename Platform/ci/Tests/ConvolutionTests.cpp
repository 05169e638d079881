#include "Platform/ci/Convolution_p.hpp"
#include "Platform/ci/Tests/LaneWidths.hpp"
#include "Platform/ci/Tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using ci::lanes::Width;

// Every width sums the taps of a float in the reference's order: the same bits for radii
// short and long, lengths with and without a rest, rows holding NaN and infinities, and the
// taps along one row (pointers a pixel apart) as well as down a column of rows.
TEST(Convolution, EveryWidthGivesTheReferencesBits) {
    const std::vector<Width> widths = citest::laneWidthsBesideTheReference();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    const float inf = std::numeric_limits<float>::infinity();
    for (const double sigma : {0.4, 2.0, 10.0}) {
        const std::vector<float> w = ci::detail::gaussianWeights(sigma);
        const int k = static_cast<int>(w.size()) - 1;
        for (const std::int64_t n : {std::int64_t(4), std::int64_t(4 * 37), std::int64_t(4 * 256)}) {
            // 2k + 1 rows, each with k pixels of margin either side for the taps along it.
            const std::int64_t stride = n + 8 * k;
            std::vector<float> data(static_cast<std::size_t>((2 * k + 1) * stride));
            for (float& v : data) {
                const auto r = random() % 64;
                v = r == 0 ? std::nanf("") : r == 1 ? inf : r == 2 ? -0.0f : unit(random);
            }
            std::vector<const float*> down(static_cast<std::size_t>(2 * k + 1)), along(down.size());
            for (int j = -k; j <= k; ++j) {
                down[static_cast<std::size_t>(j + k)] = data.data() + (j + k) * stride + 4 * k;
                along[static_cast<std::size_t>(j + k)] = data.data() + k * stride + 4 * k + 4 * j;
            }
            for (const auto* rows : {&down, &along}) {
                std::vector<float> expected(static_cast<std::size_t>(n));
                ci::detail::convolveRows(Width::reference, expected.data(), rows->data() + k, w.data(), k, n);
                for (const Width width : widths) {
                    std::vector<float> out(static_cast<std::size_t>(n));
                    ci::detail::convolveRows(width, out.data(), rows->data() + k, w.data(), k, n);
                    for (std::size_t i = 0; i < out.size(); ++i) {
                        ASSERT_TRUE((std::isnan(expected[i]) && std::isnan(out[i])) ||
                                    std::bit_cast<std::uint32_t>(expected[i]) == std::bit_cast<std::uint32_t>(out[i]))
                            << "σ " << sigma << ", n " << n << ", float " << i << ": " << out[i] << " against "
                            << expected[i];
                    }
                }
            }
        }
    }
}

// The box blur's running sums give the reference's bits at every width: along rows of
// pixels and down columns whose length leaves a rest, over samples with long runs of zeros
// (where a window's sum restarts from exactly 0) and negative zeros.
TEST(Convolution, BoxSumsAtEveryWidthGiveTheReferencesBits) {
    const std::vector<Width> widths = citest::laneWidthsBesideTheReference();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    const auto sample = [&](std::size_t i) {
        // Stretches of zeros 40 floats long between stretches of levels.
        if ((i / 40) % 3 == 1) {
            return random() % 9 == 0 ? -0.0f : 0.0f;
        }
        return unit(random);
    };
    const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) {
                return false;
            }
        }
        return true;
    };
    for (const int k : {4, 10, 20}) {
        const float w = 1.0f / static_cast<float>(2 * k + 1);
        for (const std::int64_t pixels : {std::int64_t(1), std::int64_t(37), std::int64_t(256)}) {
            std::vector<float> row(static_cast<std::size_t>(4 * (pixels + 2 * k)));
            for (std::size_t i = 0; i < row.size(); ++i) {
                row[i] = sample(i);
            }
            const float* centre = row.data() + 4 * k;
            std::vector<float> expected(static_cast<std::size_t>(4 * pixels));
            ci::detail::boxRow(Width::reference, expected.data(), centre, w, k, pixels);
            for (const Width width : widths) {
                std::vector<float> out(expected.size());
                ci::detail::boxRow(width, out.data(), centre, w, k, pixels);
                EXPECT_TRUE(same(out, expected)) << "row, k " << k << ", " << pixels << " pixels";
            }
        }
        for (const std::size_t n : {std::size_t(3), std::size_t(4 * 37), std::size_t(4 * 256)}) {
            const std::int64_t height = 50;
            std::vector<std::vector<float>> rows(static_cast<std::size_t>(height + 2 * k), std::vector<float>(n));
            std::vector<const float*> in;
            for (auto& r : rows) {
                // Rows of zeros 25 deep between rows of levels.
                const bool zeros = (in.size() / 25) % 2 == 1;
                for (std::size_t i = 0; i < n; ++i) {
                    r[i] = zeros ? (random() % 9 == 0 ? -0.0f : 0.0f) : unit(random);
                }
                in.push_back(r.data());
            }
            const auto columns = [&](Width width) {
                std::vector<std::vector<float>> outs(static_cast<std::size_t>(height), std::vector<float>(n));
                std::vector<float*> out;
                for (auto& o : outs) {
                    out.push_back(o.data());
                }
                std::vector<double> sum(n);
                std::vector<std::int64_t> nonZero(n);
                ci::detail::boxColumns(width, out.data(), in.data(), w, k, height, n, sum.data(), nonZero.data());
                std::vector<float> flat;
                for (const auto& o : outs) {
                    flat.insert(flat.end(), o.begin(), o.end());
                }
                return flat;
            };
            const std::vector<float> expected = columns(Width::reference);
            EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.1f);
            if (k == 4) {
                EXPECT_GT(std::count(expected.begin(), expected.end(), 0.0f), 0) << "windows of only zeros give 0";
            }
            for (const Width width : widths) {
                EXPECT_TRUE(same(columns(width), expected)) << "columns, k " << k << ", n " << n;
            }
        }
    }
}

} // namespace

namespace {

// A 200 × 160 picture with what blurs go wrong on: noise of varying alpha, a flat opaque
// block, a single bright dot and transparent ground, on a transparent surround.
ci::Image gaussianScene(float farValue) {
    constexpr std::int64_t w = 200, h = 160;
    std::vector<citest::Px> pixels(static_cast<std::size_t>(w * h), citest::Px{0, 0, 0, 0});
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0, 1);
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            citest::Px& p = pixels[static_cast<std::size_t>(y * w + x)];
            if (x < 90 && y < 100) {
                const float a = unit(random);
                p = {unit(random) * a, unit(random) * a, unit(random) * a, a};
            } else if (x >= 110 && y >= 40) {
                p = {0.25f, 0.5f, 1, 1};
            }
        }
    }
    pixels[static_cast<std::size_t>(130 * w + 40)] = {farValue, 1, 1, 1};
    return citest::floatImage(w, h, pixels);
}

// The Gaussian by its taps out to `reach` σ, normalised over them.
ci::Image tapGaussian(const ci::Image& image, double sigma, double reach = 3) {
    const int k = static_cast<int>(std::ceil(reach * sigma));
    std::vector<double> w(static_cast<std::size_t>(k + 1));
    double sum = 0;
    for (int j = 0; j <= k; ++j) {
        w[static_cast<std::size_t>(j)] = std::exp(-(j * j) / (2 * sigma * sigma));
        sum += j == 0 ? w[0] : 2 * w[static_cast<std::size_t>(j)];
    }
    std::vector<float> taps(w.size());
    for (std::size_t j = 0; j < w.size(); ++j) {
        taps[j] = static_cast<float>(w[j] / sum);
    }
    return ci::Image(ci::detail::makeSeparableConvolution("taps", image.node(), taps));
}
ci::Image chosenGaussian(const ci::Image& image, double sigma) {
    return ci::Image(ci::detail::makeGaussianBlur("chosen", image.node(), sigma));
}

} // namespace

// The recursion stands in for the taps from its σ on. Over noise, hard edges, a flat block and
// a lone dot, at tile seams (small tiles) and by the transparent surround, it stays within half
// an 8-bit level of a Gaussian taken out to 6σ, and within a level and a half of the taps the
// blur keeps for small σ (cut at 3σ, which is most of the difference); it keeps the sum within
// the extent, the flat block's colour, and every level within those of the scene.
TEST(Convolution, RecursiveGaussianFollowsTheTaps) {
    const ci::Image scene = gaussianScene(1);
    ci::ContextOptions options;
    options.tileSize = 48;
    const ci::Context context(options);
    struct Reference {
        double reach, tolerance;
    };
    for (const double sigma : {ci::detail::kRecursiveGaussianMinimumSigma, 6.5, 10.0, 23.7, 60.0}) {
        const auto k = static_cast<double>(ci::detail::gaussianWeights(sigma).size() - 1);
        const cg::Rect area{-k, -k, 200 + 2 * k, 160 + 2 * k};
        const auto got = citest::renderFloat(context, chosenGaussian(scene, sigma), area);
        for (const Reference& reference : {Reference{6, 0.5 / 255}, Reference{3, 1.5 / 255}}) {
            SCOPED_TRACE(testing::Message() << "σ " << sigma << " against the taps to " << reference.reach << "σ");
            const auto expected = citest::renderFloat(context, tapGaussian(scene, sigma, reference.reach), area);
            double worst = 0, expectedSum = 0, gotSum = 0;
            for (std::size_t i = 0; i < got.data.size(); ++i) {
                worst = std::max(worst, static_cast<double>(std::abs(got.data[i] - expected.data[i])));
                expectedSum += expected.data[i];
                gotSum += got.data[i];
            }
            EXPECT_LT(worst, reference.tolerance);
            if (reference.reach == 3) { // the wider taps spread beyond the blur's extent
                EXPECT_NEAR(gotSum / expectedSum, 1, 2e-4);
            }
        }
        // Nothing leaves the levels of the scene: no alpha above 1, no component below 0.
        const auto [lowest, highest] = std::minmax_element(got.data.begin(), got.data.end());
        EXPECT_GE(*lowest, 0);
        EXPECT_LE(*highest, 1);
        // The middle of the flat block, 4.5σ and more from its edges where the block allows.
        if (sigma <= 10) {
            const auto inside = got.at(155, 100);
            for (std::size_t c = 0; c < 4; ++c) {
                EXPECT_NEAR(inside[c], (citest::Px{0.25f, 0.5f, 1, 1})[c], 1e-4) << c;
            }
        }
    }
}

// An infinity (the far value of distance maps) would turn the recursion's feedback into NaN:
// a tile that reads one takes the taps, bit for bit, and nothing comes out NaN.
TEST(Convolution, RecursiveGaussianLeavesNonFiniteInputsToTheTaps) {
    const ci::Image scene = gaussianScene(std::numeric_limits<float>::infinity());
    const ci::Context context;
    const cg::Rect area{-40, -40, 280, 240};
    const auto expected = citest::renderFloat(context, tapGaussian(scene, 12), area);
    const auto got = citest::renderFloat(context, chosenGaussian(scene, 12), area);
    std::size_t differing = 0, nan = 0;
    for (std::int64_t y = 130 - 36; y <= 130 + 36; ++y) {
        for (std::int64_t x = 40 - 36; x <= 40 + 36; ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                differing +=
                    std::bit_cast<std::uint32_t>(got.at(x, y)[c]) != std::bit_cast<std::uint32_t>(expected.at(x, y)[c]);
            }
        }
    }
    for (const float v : got.data) {
        nan += std::isnan(v);
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(nan, 0u);
}
