// Sums of bilinear samples along a path: every width against the double reference, and the
// same bits for a point whichever way its pixels are read.
#include "Platform/ci/BilinearPath.hpp"
#include "Platform/ci/Tests/LaneWidths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using ci::detail::BilinearPath;
using ci::lanes::Width;

// Premultiplied pixels over x0 … x0 + w − 1, y0 … y0 + h − 1; those beyond `margin` of the
// edge are transparent, so a sampler of the inner rectangle reads what the whole one does.
struct PathSource {
    std::int64_t x0 = -3, y0 = 5, w = 40, h = 30, margin = 6;
    std::vector<float> pixels;

    PathSource() : pixels(static_cast<std::size_t>(w * h * 4), 0.0f) {
        std::mt19937 random(29);
        std::uniform_real_distribution<float> unit(0, 1);
        for (std::int64_t y = margin; y < h - margin; ++y) {
            for (std::int64_t x = margin; x < w - margin; ++x) {
                float* p = pixels.data() + 4 * (y * w + x);
                p[3] = unit(random);
                for (int c = 0; c < 3; ++c) {
                    p[c] = unit(random) * p[3];
                }
            }
        }
    }
    [[nodiscard]] ci::Sampler whole() const { return {pixels, 4 * w, x0, y0, w, h}; }
    // Only the pixels that may be other than transparent.
    [[nodiscard]] ci::Sampler inner() const {
        const auto first = static_cast<std::size_t>(4 * (margin * w + margin));
        return {std::span<const float>(pixels).subspan(first),
                4 * w,
                x0 + margin,
                y0 + margin,
                w - 2 * margin,
                h - 2 * margin};
    }
};

struct PathCase {
    std::string what;
    BilinearPath path;
    std::vector<double> p, q;
};

// Paths inside, across the edges, beyond them, leaping from inside to beyond, through points
// far off or not a number, of counts that leave runs of four short, short and long, with and
// without the second term.
std::vector<PathCase> pathCases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto steps = [](std::int64_t n) {
        std::vector<double> u;
        for (std::int64_t i = 0; i < n; ++i) {
            u.push_back(n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1));
        }
        return u;
    };
    std::vector<PathCase> cases;
    cases.push_back({"a streak inside", {.ox = 10.3, .oy = 18.7, .ax = 12.25, .ay = -6.5}, steps(15), {}});
    cases.push_back({"one point", {.ox = 14.6, .oy = 20.1}, steps(1), {}});
    cases.push_back({"across the left and bottom edges", {.ox = 6.2, .oy = 22.4, .ax = -14, .ay = -20}, steps(23), {}});
    cases.push_back({"wholly beyond", {.ox = -40, .oy = -40, .ax = 5, .ay = 3}, steps(9), {}});
    cases.push_back({"at whole pixel centres", {.ox = 4.5, .oy = 12.5, .ax = 30, .ay = 0}, steps(31), {}});
    // Long: many runs wholly inside, and a streak leaving over the right edge part of the way.
    cases.push_back({"a long streak inside", {.ox = 8.3, .oy = 16.1, .ax = 15.5, .ay = 9.25}, steps(61), {}});
    cases.push_back({"a long streak leaving", {.ox = 10.2, .oy = 19.6, .ax = 40, .ay = 3.5}, steps(47), {}});
    // Samples over five pixels apart, so that a run of four holds points inside and points
    // wholly beyond the right edge, none across it, in either sampler.
    cases.push_back({"leaping over the right edge", {.ox = 25, .oy = 18, .ax = 60, .ay = 0.5}, steps(12), {}});
    // An arc about (15, 20): cosines and sines of −0.6 … 0.6.
    PathCase arc{"an arc", {.ox = 15, .oy = 20, .ax = 17.5, .ay = 6.25, .bx = -6.25, .by = 17.5}, {}, {}};
    for (int i = 0; i < 18; ++i) {
        const double phi = -0.6 + 1.2 * i / 17;
        arc.p.push_back(std::cos(phi));
        arc.q.push_back(std::sin(phi));
    }
    cases.push_back(arc);
    PathCase odd{"points far off or not a number", {.ox = 12, .oy = 20, .ax = 1, .ay = 1}, {}, {}};
    odd.p = {0.25, nan, 3.5, 1e300, -1e17, 2.75, std::numeric_limits<double>::infinity(), 4.125, 1.5};
    cases.push_back(odd);
    for (PathCase& c : cases) {
        c.path.p = c.p.data();
        c.path.q = c.q.empty() ? nullptr : c.q.data();
        c.path.count = static_cast<std::int64_t>(c.p.size());
    }
    return cases;
}

std::vector<double> pathSums(const ci::Sampler& s, const BilinearPath& path, Width width) {
    std::vector<double> sum{0.5, -0.25, 1, 2}; // added to, not overwritten
    ci::detail::addBilinearPath(s, path, sum.data(), width);
    return sum;
}

TEST(BilinearPath, EveryWidthMatchesTheDoubleReference) {
    const PathSource source;
    for (const PathCase& c : pathCases()) {
        const auto expected = pathSums(source.whole(), c.path, Width::reference);
        for (const Width width : citest::laneWidthsBesideTheReference()) {
            const auto got = pathSums(source.whole(), c.path, width);
            for (std::size_t ch = 0; ch < 4; ++ch) {
                // A few float roundings a sample.
                EXPECT_NEAR(got[ch], expected[ch], 2e-7 * static_cast<double>(c.path.count))
                    << c.what << ", width " << static_cast<int>(width) << ", channel " << ch;
            }
        }
    }
    // The reference itself, on a point between four known pixels: 0.25 of the way across and
    // 0.75 of the way up from (x0 + 10, y0 + 10).
    const double px = static_cast<double>(source.x0) + 10.75, py = static_cast<double>(source.y0) + 11.25;
    const double zero = 0;
    const BilinearPath point{.ox = px, .oy = py, .p = &zero, .count = 1};
    const auto at = [&](std::int64_t x, std::int64_t y, std::size_t c) {
        return static_cast<double>(source.pixels[static_cast<std::size_t>(4 * (y * source.w + x)) + c]);
    };
    for (const Width width : {Width::reference, ci::lanes::widest()}) {
        const auto got = pathSums(source.whole(), point, width);
        const double base[4] = {0.5, -0.25, 1, 2};
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const double expected = 0.75 * 0.25 * at(10, 10, ch) + 0.25 * 0.25 * at(11, 10, ch) +
                                    0.75 * 0.75 * at(10, 11, ch) + 0.25 * 0.75 * at(11, 11, ch);
            EXPECT_NEAR(got[ch] - base[ch], expected, 1e-7) << static_cast<int>(width) << ", channel " << ch;
        }
    }
}

// A sampler cut to the pixels that are not transparent sends the points near its edge down
// the per-point road; the sums keep their bits, so tiles agree with a render in one piece.
TEST(BilinearPath, APointGivesTheSameBitsInsideASamplerAndAcrossItsEdge) {
    const PathSource source;
    for (const PathCase& c : pathCases()) {
        for (const Width width : {Width::reference, ci::lanes::widest()}) {
            EXPECT_EQ(pathSums(source.inner(), c.path, width), pathSums(source.whole(), c.path, width))
                << c.what << ", width " << static_cast<int>(width);
        }
    }
}

} // namespace
