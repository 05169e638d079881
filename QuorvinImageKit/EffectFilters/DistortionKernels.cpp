#include "QuorvinImageKit/EffectFilters/DistortionKernels.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <mutex>
#include <numbers>

namespace qik {

namespace {

void polarSampleBilinear(const ci::Sampler& s, double px, double py, float* out) {
    const double fx = px - 0.5, fy = py - 0.5;
    if (!(std::abs(fx) < 1e15 && std::abs(fy) < 1e15)) {
        std::fill(out, out + 4, 0.0f);
        return;
    }
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double ax = fx - x0, ay = fy - y0;
    const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
    const auto p00 = s.pixel(ix, iy), p10 = s.pixel(ix + 1, iy);
    const auto p01 = s.pixel(ix, iy + 1), p11 = s.pixel(ix + 1, iy + 1);
    const double w00 = (1 - ax) * (1 - ay), w10 = ax * (1 - ay), w01 = (1 - ax) * ay, w11 = ax * ay;
    for (std::size_t c = 0; c < 4; ++c) {
        out[c] = static_cast<float>(w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c]);
    }
}

struct PolarGeometry {
    double cx, cy, x0, y0, side, radius;
    explicit PolarGeometry(const ci::GeneralKernelTile& t) {
        const ci::Vector centre = t.values.vector(0), square = t.values.vector(1);
        cx = centre.x(), cy = centre.y();
        x0 = square.x(), y0 = square.y(), side = square.z();
        radius = t.values.number(2);
    }
};

template <typename Map>
void polarWarpTile(const ci::GeneralKernelTile& t, Map map) {
    const ci::Sampler& s = t.samplers[0];
    const PolarGeometry g(t);
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            const auto [sx, sy] = map(g, static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5);
            // Beyond the square its edge pixels repeat: the reads stay on its outer pixel centres.
            polarSampleBilinear(s, std::clamp(sx, g.x0 + 0.5, g.x0 + g.side - 0.5),
                                std::clamp(sy, g.y0 + 0.5, g.y0 + g.side - 0.5), t.pixel(x, y));
        }
    }
}

// Rectangular to polar: the destination's angle about the centre picks the column, its
// distance the row (top at the centre).
void polarCoordinatesTile(const ci::GeneralKernelTile& t) {
    polarWarpTile(t, [](const PolarGeometry& g, double px, double py) {
        const double dx = px - g.cx, dy = py - g.cy;
        const double u = (std::atan2(dy, dx) + std::numbers::pi) / (2 * std::numbers::pi);
        const double v = std::hypot(dx, dy) / g.radius;
        return std::pair{g.x0 + u * g.side, g.y0 + g.side * (1 - v)};
    });
}

// Polar to rectangular: the inverse of the above.
void polarCoordinatesInvertedTile(const ci::GeneralKernelTile& t) {
    polarWarpTile(t, [](const PolarGeometry& g, double px, double py) {
        const double u = (px - g.x0) / g.side, v = 1 - (py - g.y0) / g.side;
        const double phi = u * 2 * std::numbers::pi - std::numbers::pi, rho = v * g.radius;
        return std::pair{g.cx + rho * std::cos(phi), g.cy + rho * std::sin(phi)};
    });
}

const KernelUnit& polarUnit() {
    static const KernelUnit unit(
        "QuorvinImageKit/QIKPolarCoordinatesFilter",
        {{"polarCoordinates", polarCoordinatesTile}, {"polarCoordinatesInverted", polarCoordinatesInvertedTile}});
    return unit;
}

std::optional<ci::Image> polarCoordinatesOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    const auto* extentValue = f.value(kInputExtentKey);
    const auto* extent = extentValue ? std::any_cast<cg::Rect>(extentValue) : nullptr;
    if (!input || !extent || extent->isEmpty() || extent->isInfinite() || extent->isNull()) {
        return std::nullopt;
    }
    const auto* inverseValue = f.value(kInputInverseKey);
    const auto* inverse = inverseValue ? std::any_cast<bool>(inverseValue) : nullptr;
    const cg::AffineTransform scale = cg::AffineTransform::scale(1, extent->width() / extent->height());
    const cg::Rect square = extent->applying(scale);
    const ci::Vector centre{square.midX(), square.midY()};
    const double radius = square.width() / 2;
    const auto kernel =
        polarUnit().generalKernel(inverse && *inverse ? "polarCoordinatesInverted" : "polarCoordinates");
    const ci::Image warped =
        kernel->apply(square, [square](int, const cg::Rect&) { return square; },
                      // Clamped before the scaling too, so that its bilinear reads at the page edge meet no
                      // transparency beyond it: the repeated edge stays opaque.
                      {input->clamped(*extent).transformed(scale).cropped(square), centre,
                       ci::Vector{square.minX(), square.minY(), square.width(), square.height()}, radius});
    return warped.transformed(scale.inverted());
}

} // namespace

std::shared_ptr<ci::Filter> polarCoordinatesFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKPolarCoordinatesFilter", {}, polarCoordinatesOutput); });
    return ci::Filter::named("QIKPolarCoordinatesFilter");
}

} // namespace qik
