/*
 * Turns a contour's grey curve into a list of three-entry points and back, building the curve in
 * one place so that decoded and set contours get their points through the same call.
 */
#include "QuorvinImageKit/Effects/EffectContour.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qik {

namespace {

// One point in the effects' three-entry form.
struct StoredPoint {
    CurvesData::ControlPoint point;

    void encode(fnd::Encoder& encoder) const {
        auto c = encoder.unkeyedContainer();
        // An unkeyed container tells its entries apart by position alone, so this order is the
        // stored format.
        c.encode(point.x);
        c.encode(point.y);
        c.encode(point.isCorner);
    }
};

} // namespace

// Compares the points, not the drawn line: a further point at (0.5, 0.5) makes a contour count as
// shaped.
bool isIdentityContour(const CurvesData& contour) {
    return contour.grayControlPoints() == CurvesData::identityPoints();
}

CurvesData makeContour(CurvesData::Points grayPoints) {
    CurvesData contour;
    contour.setPoints(CurvesData::Curve::gray, std::move(grayPoints));
    return contour;
}

void encodeContour(fnd::KeyedEncodingContainer& container, std::string_view key, const CurvesData& contour) {
    std::vector<StoredPoint> points;
    points.reserve(contour.grayControlPoints().size());
    for (const auto& point : contour.grayControlPoints()) {
        points.push_back({point});
    }
    container.encode(key, points);
}

CurvesData decodeContour(const fnd::KeyedDecodingContainer& container, std::string_view key) {
    auto points = container.decode<CurvesData::Points>(key);
    // An endless level would fill the curve's table with NaN.
    const bool finite = std::all_of(points.begin(), points.end(),
                                    [](const auto& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
    // Has to come before makeContour, which would turn a bad list into the identity and hide the
    // damage.
    if (!finite || !CurvesData::areValidControlPoints(points)) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile, "The contour's points make no curve.");
    }
    return makeContour(std::move(points));
}

} // namespace qik
