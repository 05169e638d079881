// The CMYK halftone's rows: the four-ink lanes form against the reference, bit for bit.
#include "Platform/ci/HalftoneRows.hpp"
#include "Platform/ci/Tests/LaneWidths.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// Rows long enough to cross the screens' resynchronisation, of pixels opaque, translucent,
// clear, negative in alpha, out of gamut and NaN, through screens sharp and soft, turned and
// not, with replacement and removal in and beyond 0 … 1.
TEST(CMYKHalftoneRows, LanesGiveTheReferenceBits) {
    const auto widths = citest::laneWidthsBesideTheReference();
    if (widths.empty()) {
        GTEST_SKIP() << "no lanes on this processor";
    }
    constexpr std::int64_t kCount = 300;
    std::vector<float> in(4 * kCount);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    for (std::int64_t i = 0; i < kCount; ++i) {
        const float a = i % 9 == 0 ? 1.0f : unit(random);
        for (std::int64_t c = 0; c < 3; ++c) {
            in[static_cast<std::size_t>(4 * i + c)] = a * unit(random);
        }
        in[static_cast<std::size_t>(4 * i + 3)] = a;
    }
    in[4 * 5 + 3] = 0;
    in[4 * 6 + 3] = -0.5f;
    in[4 * 7] = 2;
    in[4 * 8 + 1] = std::numeric_limits<float>::quiet_NaN();
    in[4 * 10 + 3] = std::numeric_limits<float>::quiet_NaN();
    in[4 * 11 + 2] = -0.25f;
    in[4 * 12 + 3] = 1e-30f;
    using ci::detail::CMYKHalftoneScreen;
    for (const CMYKHalftoneScreen& screen :
         {CMYKHalftoneScreen{150, 150, 0, 6, 0.67, 1, 0.5}, CMYKHalftoneScreen{-20.5, 3000, 0.7, 10, 0.314, 0.3, 0.9},
          CMYKHalftoneScreen{0, 0, -2.1, 2.5, 2, 1.5, -1}, CMYKHalftoneScreen{7, 9, 3.3, 40, 1e-6, 0, 0}}) {
        for (const std::int64_t x : {std::int64_t{0}, std::int64_t{-37}, std::int64_t{4001}}) {
            const std::int64_t y = x / 3 + 5;
            std::vector<float> expected(4 * kCount, -7.0f);
            ci::detail::cmykHalftonePixels(screen, in.data(), expected.data(), kCount, x, y,
                                           ci::lanes::Width::reference);
            for (const auto width : widths) {
                std::vector<float> got(4 * kCount, -7.0f);
                ci::detail::cmykHalftonePixels(screen, in.data(), got.data(), kCount, x, y, width);
                for (std::size_t i = 0; i < got.size(); ++i) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
                        << "width " << static_cast<int>(width) << " x " << x << " float " << i << ": " << got[i]
                        << " for " << expected[i];
                }
            }
        }
    }
}

} // namespace
