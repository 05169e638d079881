#include "Platform/ci/Convolution_p.hpp"
#include "Platform/ci/Tests/LaneWidths.hpp"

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
