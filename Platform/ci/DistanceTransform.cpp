/*
 * Runs two passes that share an array of doubles. The first gives each pixel its squared distance
 * to the nearest seed in its own column; the second finds, along each row, the column with the
 * least sum of squared horizontal and vertical distance. The second needs the first complete and
 * is the only one to write the output, so input and output may overlap exactly.
 */
#include "Platform/ci/DistanceTransform.hpp"

#include "Platform/ci/Parallel_p.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ci {

namespace {
// Infinity plus 1 stays infinity, so counting before the first seed needs no special case.
constexpr double kNone = std::numeric_limits<double>::infinity();
} // namespace

bool euclideanDistanceTransform(const float* input, std::size_t inputStride, float* output, std::size_t outputStride,
                                std::int64_t width, std::int64_t height, double searchLimitRadius) {
    if (width < 1 || height < 1 || inputStride < static_cast<std::size_t>(width) ||
        outputStride < static_cast<std::size_t>(width) || !input || !output) {
        return false;
    }
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    // Squared vertical distance to the nearest seed of the same column.
    std::vector<double> f(w * h);
    constexpr std::size_t kColumns = 64, kRows = 16;
    detail::parallelFor(static_cast<std::int64_t>((w + kColumns - 1) / kColumns), [&](std::int64_t block) {
        const std::size_t begin = static_cast<std::size_t>(block) * kColumns, end = std::min(w, begin + kColumns);
        for (std::size_t x = begin; x != end; ++x) {
            double last = kNone;
            for (std::size_t y = 0; y < h; ++y) {
                const float v = input[y * inputStride + x];
                last = (v != 0) ? 0 : last + 1;
                f[y * w + x] = last;
            }
            last = kNone;
            for (std::size_t y = h; y-- > 0;) {
                // f still holds the unsquared distance from above, 0 just at seeds. With one seed
                // in row 2 of 5, the first loop leaves ∞ ∞ 0 1 2 and this one 4 1 0 1 4.
                last = (f[y * w + x] == 0) ? 0 : last + 1;
                const double d = std::min(f[y * w + x], last);
                f[y * w + x] = d * d;
            }
        }
    });
    // A negative or NaN radius gives −1, which switches the limit off.
    const double limit2 = searchLimitRadius >= 0 ? searchLimitRadius * searchLimitRadius : -1;
    detail::parallelFor(static_cast<std::int64_t>((h + kRows - 1) / kRows), [&](std::int64_t block) {
        const std::size_t begin = static_cast<std::size_t>(block) * kRows, end = std::min(h, begin + kRows);
        std::vector<std::size_t> v(w);
        // Parabola k is lowest from z[k] to z[k + 1], so w parabolas need w + 1 bounds.
        std::vector<double> z(w + 1);
        for (std::size_t y = begin; y != end; ++y) {
            const double* row = &f[y * w];
            // Lower envelope of the parabolas (x − q)² + row[q] of the columns with a seed.
            std::size_t k = 0;
            bool any = false;
            for (std::size_t q = 0; q < w; ++q) {
                // An infinite height would put infinity or NaN into the crossings below.
                if (row[q] == kNone) {
                    continue;
                }
                if (!any) {
                    v[0] = q, z[0] = -kNone, z[1] = kNone, any = true;
                    continue;
                }
                double s;
                for (;;) {
                    const std::size_t p = v[k];
                    // q > p, so the unsigned difference cannot wrap. Heights 9 at column 0 and 1
                    // at column 2 cross at (5 − 9) / 4 = −1: column 2 is lower right of that.
                    s = ((row[q] + double(q) * double(q)) - (row[p] + double(p) * double(p))) / (2.0 * double(q - p));
                    if (s <= z[k] && k > 0) {
                        --k;
                    } else {
                        break;
                    }
                }
                if (s <= z[k]) { // k == 0 and the new parabola hides the old one everywhere
                    v[0] = q, z[0] = -kNone, z[1] = kNone;
                    continue;
                }
                ++k;
                v[k] = q, z[k] = s, z[k + 1] = kNone;
            }
            float* out = output + y * outputStride;
            std::size_t j = 0;
            for (std::size_t x = 0; x < w; ++x) {
                if (!any) {
                    out[x] = std::numeric_limits<float>::infinity();
                    continue;
                }
                // j never moves back within a row, which keeps the walk linear; the last bound is
                // infinite and stops it.
                while (z[j + 1] < double(x)) {
                    ++j;
                }
                const double dx = double(x) - double(v[j]);
                const double d2 = dx * dx + row[v[j]];
                out[x] = (limit2 >= 0 && d2 > limit2) ? std::numeric_limits<float>::infinity()
                                                      : static_cast<float>(std::sqrt(d2));
            }
        }
    });
    return true;
}

} // namespace ci
