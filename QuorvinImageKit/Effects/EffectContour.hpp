// EffectContour: the contour of a glow or satin, a tone curve through 2 to 16 control
// points that maps the effect's mask level to another level (the identity curve by
// default). Points that are corners join their neighbours with straight lines; the others
// lie on a smooth curve. A value type.
//
// Keyed form: a list of points, each the list [x, y, isCorner].
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"

#include <array>
#include <vector>

namespace qik {

class EffectContour {
public:
    struct ControlPoint {
        double x = 0;
        double y = 0;
        bool isCorner = false;
        friend bool operator==(const ControlPoint&, const ControlPoint&) = default;
        void encode(fnd::Encoder& encoder) const;
        [[nodiscard]] static ControlPoint decode(const fnd::Decoder& decoder);
    };

    static constexpr std::size_t mapSize = 256;

    // (0, 0) and (1, 1), neither a corner.
    EffectContour();

    // 2 to 16 points, the first x at least 0, the last at most 1, x strictly increasing.
    [[nodiscard]] static bool areValidControlPoints(const std::vector<ControlPoint>& points);

    [[nodiscard]] const std::vector<ControlPoint>& grayControlPoints() const { return m_points; }
    // Sorted by x first; an invalid list leaves the curve as it was.
    void setGrayControlPoints(std::vector<ControlPoint> points);
    [[nodiscard]] bool isIdentity() const;
    // The curve at 256 evenly spaced levels, each within 0 … 1.
    [[nodiscard]] const std::array<double, mapSize>& grayMap() const { return m_map; }

    friend bool operator==(const EffectContour& a, const EffectContour& b) { return a.m_points == b.m_points; }

private:
    void updateMap();

    std::vector<ControlPoint> m_points;
    std::array<double, mapSize> m_map{};
};

} // namespace qik
