#include "QuorvinImageIOKit/PSD/PSDMacRect.hpp"

#include <cmath>

namespace qio {

PSDMacRect::PSDMacRect(const cg::Rect& rect) {
    const cg::Rect r = rect.integral();
    if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
        !std::isfinite(r.size.height) || std::abs(r.origin.x) > 9e18 || std::abs(r.origin.y) > 9e18 ||
        std::abs(r.size.width) > 4e18 || std::abs(r.size.height) > 4e18) {
        return; // the null and infinite rectangles have no integer form
    }
    // Origin by truncation toward zero, size by rounding up.
    *this = fromOriginAndSize(
        static_cast<std::int64_t>(std::trunc(r.origin.x)), static_cast<std::int64_t>(std::trunc(r.origin.y)),
        static_cast<std::int64_t>(std::ceil(r.size.width)), static_cast<std::int64_t>(std::ceil(r.size.height)));
}

} // namespace qio
