// Reads arbitrary bytes as a curves preset body (.acv) and as a "curv" block. Reading must
// end in a PSD or corrupt-file error or a valid model, never crash: every curve then holds
// 2 to 16 points in strictly increasing order and a table of finite values, and writing the
// curves again gives a body that reads back to the same points, within one level.
#include "FuzzTarget.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Curve = qik::CurvesData::Curve;

void curvesCheck(const qik::CurvesData& curves) {
    for (const Curve curve : {Curve::gray, Curve::red, Curve::green, Curve::blue}) {
        if (!qik::CurvesData::areValidControlPoints(curves.points(curve))) {
            std::abort();
        }
        for (const double v : curves.map(curve)) {
            if (!std::isfinite(v)) {
                std::abort();
            }
        }
    }
    for (const int version : {1, 4}) {
        // Levels are stored truncated: a level read from a file comes back within one step
        // (exactly for the levels 0...255).
        const qik::CurvesData again = qik::CurvesData::fromCurvesFileData(curves.curvesFileData(version));
        for (const Curve curve : {Curve::gray, Curve::red, Curve::green, Curve::blue}) {
            const auto& a = curves.points(curve);
            const auto& b = again.points(curve);
            if (a.size() != b.size()) {
                std::abort();
            }
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (std::abs(a[i].x - b[i].x) > 1.0 / 255 || std::abs(a[i].y - b[i].y) > 1.0 / 255) {
                    std::abort();
                }
            }
        }
    }
}

} // namespace

QV_FUZZ_TARGET(fuzz_curves_file) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    qik::CurvesData curves;
    try {
        curves.readCurvesFile(bytes);
    } catch (const qio::PSDError&) {
    } catch (const fnd::CocoaError&) {
    }
    curvesCheck(curves);

    auto filter = qik::CurvesFilter::make();
    try {
        filter->readTaggedPSDData({{qio::PSDFourCharCode::literal("curv"), bytes}});
    } catch (const qio::PSDError&) {
    } catch (const fnd::CocoaError&) {
    }
    curvesCheck(filter->curvesData());
    return 0;
}
