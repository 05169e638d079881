// The cell grid of the crystal and dot filters: seeds on a grid of pitch s anchored at the
// centre, each moved within its cell by up to ±½ × scatter pitches by the noise read at the
// cell's index. Both filters draw over the same reach and read the same cells.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Values.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace qik {

struct ScatteredCellGrid {
    // What the output covers: the image's extent grown by ⌈0.5·s + s·scatter⌉.
    cg::Rect domain;
    // The image within reach of a seed, and the noise pixels (cell indices) of the seeds
    // within `cellReach` cells of a destination's.
    ci::RoiCallback roi;
};

// None when the pitch is not positive, the scatter negative or the margin beyond 32 bits.
// `cellReach` gives how many cells either way a seed that matters may lie, for a valid scatter;
// `imageReach` how far from a destination pixel the image is read, by default s·(1.5 + scatter).
template <typename CellReach>
[[nodiscard]] std::optional<ScatteredCellGrid> scatteredCellGrid(const cg::Rect& extent, double s, double scatter,
                                                                 const ci::Vector& centre, CellReach cellReach,
                                                                 std::optional<double> imageReachGiven = {}) {
    const double margin = std::ceil(0.5 * s + s * scatter);
    if (!(s > 0) || !std::isfinite(margin) || margin > std::numeric_limits<std::int32_t>::max() || scatter < 0) {
        return std::nullopt;
    }
    const std::int64_t reach = cellReach(scatter);
    const double imageReach = imageReachGiven.value_or(s * (1.5 + scatter));
    const double cx = centre.x();
    const double cy = centre.y();
    auto roi = [=](int index, const cg::Rect& r) {
        if (index == 0) {
            return r.insetBy(-imageReach, -imageReach);
        }
        const double x0 = std::floor((r.minX() - cx) / s) - static_cast<double>(reach) - 1;
        const double y0 = std::floor((r.minY() - cy) / s) - static_cast<double>(reach) - 1;
        const double x1 = std::ceil((r.maxX() - cx) / s) + static_cast<double>(reach) + 1;
        const double y1 = std::ceil((r.maxY() - cy) / s) + static_cast<double>(reach) + 1;
        return cg::Rect{x0, y0, x1 - x0, y1 - y0};
    };
    return ScatteredCellGrid{extent.insetBy(-margin, -margin), roi};
}

// The tile's columns [x, x + count) whose pixel centres lie in cell column `cell`, left to right:
// the cell of a centre rises with x, so each cell's columns are one run.
struct CellRun {
    std::int64_t x, count, cell;
};
template <typename CellOf>
void cellRunsOf(std::int64_t x0, std::int64_t width, CellOf cellOf, std::vector<CellRun>& runs) {
    runs.clear();
    for (std::int64_t x = x0; x < x0 + width; ++x) {
        const std::int64_t cell = cellOf(static_cast<double>(x) + 0.5);
        if (runs.empty() || runs.back().cell != cell) {
            runs.push_back({x, 0, cell});
        }
        ++runs.back().count;
    }
}

// Two pixels of a run a vector (the baseline's width), in double as the one-pixel form works: the
// same operations in the same order give its bits (ISO mode contracts no multiply-add, and the
// baseline has none).
typedef double CellLanes __attribute__((vector_size(16)));
inline constexpr std::int64_t kCellLanes = 2;
// Added to x, the pixel centres x + ½ and x + 1½ (exact while x is below 2^50).
inline constexpr CellLanes kCellLaneCentres{0.5, 1.5};
// std::sqrt in each lane (correctly rounded either way).
[[gnu::always_inline]] inline CellLanes cellLaneSqrt(CellLanes v) {
#if defined(__x86_64__)
    return __builtin_ia32_sqrtpd(v);
#else
    return CellLanes{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

} // namespace qik
