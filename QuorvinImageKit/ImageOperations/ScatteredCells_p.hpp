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

namespace qik {

struct ScatteredCellGrid {
    // What the output covers: the image's extent grown by ⌈0.5·s + s·scatter⌉.
    cg::Rect domain;
    // The image within reach of a seed, and the noise pixels (cell indices) of the seeds
    // within `cellReach` cells of a destination's.
    ci::RoiCallback roi;
};

// None when the pitch is not positive, the scatter negative or the margin beyond 32 bits.
// `cellReach` gives how many cells either way a seed that matters may lie, for a valid scatter.
template <typename CellReach>
[[nodiscard]] std::optional<ScatteredCellGrid> scatteredCellGrid(const cg::Rect& extent, double s, double scatter,
                                                                 const ci::Vector& centre, CellReach cellReach) {
    const double margin = std::ceil(0.5 * s + s * scatter);
    if (!(s > 0) || !std::isfinite(margin) || margin > std::numeric_limits<std::int32_t>::max() || scatter < 0) {
        return std::nullopt;
    }
    const std::int64_t reach = cellReach(scatter);
    const double imageReach = s * (1.5 + scatter);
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

} // namespace qik
