#include "Platform/ci/Convolution_p.hpp"

#include <gtest/gtest.h>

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
    std::vector<Width> widths;
    if (ci::lanes::widest() != Width::reference) {
        widths.push_back(Width::four);
    }
    if (ci::lanes::widest() == Width::eight) {
        widths.push_back(Width::eight);
    }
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

} // namespace
