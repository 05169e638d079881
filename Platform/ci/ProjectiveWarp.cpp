// A projective warp: the rectangle's corners go to four points, the whole input follows, and
// each output pixel is read bilinearly through the inverse map. Points that make no such map,
// or an empty rectangle, give the input back unchanged, so a render never fails on them.
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Kernel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace ci::detail {

namespace {

using PerspectiveMatrix = std::array<double, 9>; // row-major: x' = (m0 x + m1 y + m2) / (m6 x + m7 y + m8)

struct PerspectivePoint {
    double x, y;
};

// The unit square's (0,0), (1,0), (1,1), (0,1) to the four points.
std::optional<PerspectiveMatrix> perspectiveSquareToQuad(const std::array<PerspectivePoint, 4>& q) {
    const double sx = q[0].x - q[1].x + q[2].x - q[3].x, sy = q[0].y - q[1].y + q[2].y - q[3].y;
    const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y;
    double g = 0, h = 0;
    if (sx != 0 || sy != 0) {
        const double det = dx1 * dy2 - dx2 * dy1;
        if (det == 0) {
            return std::nullopt;
        }
        g = (sx * dy2 - dx2 * sy) / det;
        h = (dx1 * sy - sx * dy1) / det;
    }
    PerspectiveMatrix m{q[1].x - q[0].x + g * q[1].x,
                        q[3].x - q[0].x + h * q[3].x,
                        q[0].x,
                        q[1].y - q[0].y + g * q[1].y,
                        q[3].y - q[0].y + h * q[3].y,
                        q[0].y,
                        g,
                        h,
                        1};
    return m;
}

PerspectiveMatrix perspectiveMultiplied(const PerspectiveMatrix& a, const PerspectiveMatrix& b) {
    PerspectiveMatrix r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                sum += a[static_cast<std::size_t>(3 * i + k)] * b[static_cast<std::size_t>(3 * k + j)];
            }
            r[static_cast<std::size_t>(3 * i + j)] = sum;
        }
    }
    return r;
}

std::optional<PerspectiveMatrix> perspectiveInverted(const PerspectiveMatrix& m) {
    const PerspectiveMatrix adj{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                                m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                                m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    const double det = m[0] * adj[0] + m[1] * adj[3] + m[2] * adj[6];
    if (!(std::abs(det) > 1e-300) || !std::isfinite(det)) {
        return std::nullopt;
    }
    PerspectiveMatrix r{};
    for (std::size_t i = 0; i < 9; ++i) {
        r[i] = adj[i] / det;
    }
    return r;
}

// None where the point maps through the horizon (or to it).
std::optional<PerspectivePoint> perspectiveMapped(const PerspectiveMatrix& m, double x, double y) {
    const double w = m[6] * x + m[7] * y + m[8];
    if (!(w > 1e-12)) {
        return std::nullopt;
    }
    return PerspectivePoint{(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

// The bounds of the rectangle's corners mapped; none when one crosses the horizon (the
// image of a rectangle with all four corners on the near side is the quadrilateral of them).
std::optional<cg::Rect> perspectiveMappedBounds(const PerspectiveMatrix& m, const cg::Rect& r) {
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (const double x : {r.minX(), r.maxX()}) {
        for (const double y : {r.minY(), r.maxY()}) {
            const auto p = perspectiveMapped(m, x, y);
            if (!p) {
                return std::nullopt;
            }
            minX = std::min(minX, p->x), maxX = std::max(maxX, p->x);
            minY = std::min(minY, p->y), maxY = std::max(maxY, p->y);
        }
    }
    return cg::Rect{minX, minY, maxX - minX, maxY - minY};
}

void perspectiveTile(const GeneralKernelTile& t) {
    const Sampler& s = t.samplers[0];
    const Vector v = t.values.vector(0);
    PerspectiveMatrix inverse{};
    for (std::size_t i = 0; i < 9; ++i) {
        inverse[i] = v.at(i);
    }
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            float* out = t.pixel(x, y);
            const auto p = perspectiveMapped(inverse, static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5);
            if (!p) {
                std::fill(out, out + 4, 0.0f);
                continue;
            }
            s.bilinear(p->x, p->y, out);
        }
    }
}

PerspectivePoint perspectiveCorner(const Filter& f, std::string_view key) {
    const Vector v = f.vector(key);
    return v.count() >= 2 ? PerspectivePoint{v.x(), v.y()}
                          : PerspectivePoint{std::numeric_limits<double>::quiet_NaN(), 0};
}

std::optional<Image> projectiveWarp(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const Vector e = f.vector("inputExtent");
    if (e.count() < 4 || !(e.z() > 0) || !(e.w() > 0) || !std::isfinite(e.x()) || !std::isfinite(e.y()) ||
        !std::isfinite(e.z()) || !std::isfinite(e.w())) {
        return *input;
    }
    const std::array<PerspectivePoint, 4> quad{
        perspectiveCorner(f, "inputBottomLeft"), perspectiveCorner(f, "inputBottomRight"),
        perspectiveCorner(f, "inputTopRight"), perspectiveCorner(f, "inputTopLeft")};
    for (const auto& p : quad) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return *input;
        }
    }
    const auto toQuad = perspectiveSquareToQuad(quad);
    if (!toQuad) {
        return *input;
    }
    // The extent onto the unit square, then the square onto the quadrilateral.
    const PerspectiveMatrix normalise{1 / e.z(), 0, -e.x() / e.z(), 0, 1 / e.w(), -e.y() / e.w(), 0, 0, 1};
    const PerspectiveMatrix forward = perspectiveMultiplied(*toQuad, normalise);
    const auto inverse = perspectiveInverted(forward);
    if (!inverse) {
        return *input;
    }
    const cg::Rect inputExtent = input->extent();
    std::optional<cg::Rect> domain;
    if (!inputExtent.isInfinite() && !inputExtent.isEmpty()) {
        domain = perspectiveMappedBounds(forward, inputExtent);
    }
    if (!domain) {
        domain = perspectiveMappedBounds(forward, {e.x(), e.y(), e.z(), e.w()});
    }
    if (!domain) {
        return *input;
    }
    Vector inverseValues{std::vector<double>(inverse->begin(), inverse->end())};
    const PerspectiveMatrix backward = *inverse;
    static const GeneralKernel kernel("projectiveWarp", perspectiveTile);
    return kernel.apply(domain->integral(),
                        [backward, inputExtent](int, const cg::Rect& d) {
                            // The destination's corners mapped back, a pixel more for the bilinear reads; the
                            // whole input where the destination reaches past the horizon.
                            const auto back = perspectiveMappedBounds(backward, d);
                            return back ? back->integral().insetBy(-1, -1).intersection(inputExtent) : inputExtent;
                        },
                        {*input, inverseValues});
}

} // namespace

void registerProjectiveWarpFilter() {
    Filter::registerFilter("projectiveWarp",
                           // Unset corners are the extent's own: the input unchanged.
                           {{"inputExtent", Vector{0, 0, 300, 300}},
                            {"inputTopLeft", Vector{0, 300}},
                            {"inputTopRight", Vector{300, 300}},
                            {"inputBottomRight", Vector{300, 0}},
                            {"inputBottomLeft", Vector{0, 0}}},
                           projectiveWarp);
}

} // namespace ci::detail
