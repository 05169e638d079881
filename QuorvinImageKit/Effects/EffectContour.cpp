#include "QuorvinImageKit/Effects/EffectContour.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

void EffectContour::ControlPoint::encode(fnd::Encoder& encoder) const {
    auto c = encoder.unkeyedContainer();
    c.encode(x);
    c.encode(y);
    c.encode(isCorner);
}

EffectContour::ControlPoint EffectContour::ControlPoint::decode(const fnd::Decoder& decoder) {
    auto c = decoder.unkeyedContainer();
    ControlPoint point;
    point.x = c.decode<double>();
    point.y = c.decode<double>();
    if (!c.isAtEnd()) {
        point.isCorner = c.decode<bool>();
    }
    return point;
}

EffectContour::EffectContour() : m_points{{0, 0, false}, {1, 1, false}} { updateMap(); }

bool EffectContour::areValidControlPoints(const std::vector<ControlPoint>& points) {
    if (points.size() < 2 || points.size() > 16) {
        return false;
    }
    if (!(points.front().x >= 0) || !(points.back().x <= 1)) {
        return false;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            return false;
        }
        if (i > 0 && !(points[i - 1].x < points[i].x)) {
            return false;
        }
    }
    return true;
}

void EffectContour::setGrayControlPoints(std::vector<ControlPoint> points) {
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    if (!areValidControlPoints(points)) {
        return;
    }
    m_points = std::move(points);
    updateMap();
}

bool EffectContour::isIdentity() const { return m_points == std::vector<ControlPoint>{{0, 0, false}, {1, 1, false}}; }

void EffectContour::updateMap() {
    const auto& p = m_points;
    const std::size_t n = p.size();
    // Tangents of a Catmull-Rom curve through the smooth points; a corner has none, so the
    // segments that meet it are straight.
    std::vector<double> slope(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = p[i == 0 ? 0 : i - 1];
        const auto& b = p[i + 1 == n ? n - 1 : i + 1];
        slope[i] = b.x > a.x ? (b.y - a.y) / (b.x - a.x) : 0;
    }
    for (std::size_t k = 0; k < mapSize; ++k) {
        const double x = static_cast<double>(k) / (mapSize - 1);
        double y = 0;
        if (x <= p.front().x) {
            y = p.front().y;
        } else if (x >= p.back().x) {
            y = p.back().y;
        } else {
            std::size_t i = 0;
            while (i + 1 < n && p[i + 1].x < x) {
                ++i;
            }
            const auto& a = p[i];
            const auto& b = p[i + 1];
            const double h = b.x - a.x;
            const double t = (x - a.x) / h;
            if (a.isCorner || b.isCorner) {
                y = a.y + (b.y - a.y) * t;
            } else {
                const double t2 = t * t;
                const double t3 = t2 * t;
                y = (2 * t3 - 3 * t2 + 1) * a.y + (t3 - 2 * t2 + t) * h * slope[i] + (-2 * t3 + 3 * t2) * b.y +
                    (t3 - t2) * h * slope[i + 1];
            }
        }
        m_map[k] = std::clamp(y, 0.0, 1.0);
    }
}

} // namespace qik
