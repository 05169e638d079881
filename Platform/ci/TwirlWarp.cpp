// The twirl kernel ("inputCenter", default (150, 150); "inputRadius", default 300;
// "inputAngle" in radians, default π): the pixels within the radius of the centre turn about
// it, by the whole angle at the centre and by less the farther out, down to nothing at the
// radius: the pixel at distance d reads the input turned back by angle × (1 − d / radius),
// sampled bilinearly. Counter-clockwise (x towards y) for a positive angle. Outside the radius
// the input shows unchanged; the extent is the input's and the disc's together, since the disc
// may pull transparency in from beyond the input.
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Lanes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ci::detail {

namespace {

constexpr std::string_view kTwirlAngleKey = "inputAngle";

#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// Sampler::bilinear with the four components in the lanes of a vector: the differences in
// float and the rest in double, as there, so the same bits.
typedef double TwirlD4 __attribute__((vector_size(32)));
[[gnu::always_inline]] inline void twirlSampleBilinearLanes(const Sampler& s, double x, double y, float* out) {
    const double fx = x - 0.5, fy = y - 0.5;
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
    if (!(ix >= s.x && iy >= s.y && ix + 1 < s.x + s.width && iy + 1 < s.y + s.height)) {
        s.bilinear(x, y, out);
        return;
    }
    const double wx = fx - x0, wy = fy - y0;
    const float* p0 = s.pixels.data() + (iy - s.y) * s.stride + 4 * (ix - s.x);
    const float* p1 = p0 + s.stride;
    const auto p00 = lanes::load<lanes::F4>(p0), p10 = lanes::load<lanes::F4>(p0 + 4);
    const auto p01 = lanes::load<lanes::F4>(p1), p11 = lanes::load<lanes::F4>(p1 + 4);
    const TwirlD4 bottom = __builtin_convertvector(p00, TwirlD4) + __builtin_convertvector(p10 - p00, TwirlD4) * wx;
    const TwirlD4 top = __builtin_convertvector(p01, TwirlD4) + __builtin_convertvector(p11 - p01, TwirlD4) * wx;
    lanes::store(out, __builtin_convertvector(bottom + (top - bottom) * wy, lanes::F4));
}
#pragma GCC diagnostic pop
#endif

void twirlTile(const GeneralKernelTile& t) {
    const Sampler& s = t.samplers[0];
    const Vector centre = t.values.vector(0);
    const double radius = t.values.number(1), angle = t.values.number(2);
    // Beyond this square distance a pixel surely lies at the radius or beyond (the squares'
    // rounding is far below the margin), so it is copied without its exact distance.
    const double surelyOutside = radius * radius * (1 + 1e-9);
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        const double py = static_cast<double>(y) + 0.5, dy = py - centre.y();
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            const double px = static_cast<double>(x) + 0.5;
            const double dx = px - centre.x();
            float* out = t.pixel(x, y);
            const double distance = dx * dx + dy * dy > surelyOutside ? radius : std::hypot(dx, dy);
            if (distance >= radius) {
                const auto in = s.pixel(x, y);
                std::copy(in.begin(), in.end(), out);
                continue;
            }
            // Turned back: the pixel shows what the turn brought to it.
            const double turn = -angle * (1 - distance / radius);
            const double c = std::cos(turn), sn = std::sin(turn);
#if defined(__x86_64__)
            twirlSampleBilinearLanes(s, centre.x() + dx * c - dy * sn, centre.y() + dx * sn + dy * c, out);
#else
            s.bilinear(centre.x() + dx * c - dy * sn, centre.y() + dx * sn + dy * c, out);
#endif
        }
    }
}

// What a destination reads: itself where it lies beyond the disc, and within the disc the
// annular sector its points turn back through (by at most the angle's share at its nearest
// distance), a pixel more for the bilinear reads. Tiles so read a fraction of the disc.
cg::Rect twirlRegionOfInterest(const cg::Rect& d, double cx, double cy, double radius, double angle) {
    if (d.isInfinite() || d.isEmpty()) {
        return d;
    }
    const double nearX = std::clamp(cx, d.minX(), d.maxX()), nearY = std::clamp(cy, d.minY(), d.maxY());
    const double rMin = std::hypot(nearX - cx, nearY - cy);
    if (rMin >= radius) {
        return d;
    }
    double rMax = 0;
    for (const double x : {d.minX(), d.maxX()}) {
        for (const double y : {d.minY(), d.maxY()}) {
            rMax = std::max(rMax, std::hypot(x - cx, y - cy));
        }
    }
    rMax = std::min(rMax, radius);
    const double sweep = std::abs(angle) * (1 - rMin / radius);
    const double pi = std::numbers::pi;
    double from = 0, to = 2 * pi;
    const bool around = d.contains(cg::Point{cx, cy});
    if (!around) {
        // A rectangle that leaves the centre out spans less than a half turn about it.
        const double mid = std::atan2(d.midY() - cy, d.midX() - cx);
        double lo = 0, hi = 0;
        for (const double x : {d.minX(), d.maxX()}) {
            for (const double y : {d.minY(), d.maxY()}) {
                const double a = std::remainder(std::atan2(y - cy, x - cx) - mid, 2 * pi);
                lo = std::min(lo, a), hi = std::max(hi, a);
            }
        }
        from = mid + lo - (angle > 0 ? sweep : 0);
        to = mid + hi + (angle < 0 ? sweep : 0);
    }
    double minX = d.minX(), maxX = d.maxX(), minY = d.minY(), maxY = d.maxY();
    const auto include = [&](double r, double a) {
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    };
    if (around || to - from >= 2 * pi) {
        include(rMax, 0), include(rMax, pi / 2), include(rMax, pi), include(rMax, 3 * pi / 2);
    } else {
        for (const double r : {rMin, rMax}) {
            include(r, from), include(r, to);
        }
        for (double axis = std::ceil(from / (pi / 2)) * (pi / 2); axis <= to; axis += pi / 2) {
            include(rMax, axis);
        }
    }
    return cg::Rect{minX, minY, maxX - minX, maxY - minY}.integral().insetBy(-1, -1);
}

std::optional<Image> twirlWarp(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const Vector centre = f.vector(kInputCenterKey);
    const double radius = f.number(kInputRadiusKey, 300);
    const double angle = f.number(kTwirlAngleKey, std::numbers::pi);
    if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(angle) || !std::isfinite(centre.x()) ||
        !std::isfinite(centre.y()) || angle == 0 || input->extent().isEmpty()) {
        return *input;
    }
    const cg::Rect disc = cg::Rect{centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius}.integral();
    static const GeneralKernel kernel("twirlWarp", twirlTile);
    const double cx = centre.x(), cy = centre.y();
    return kernel.apply(
        input->extent().unionWith(disc),
        [cx, cy, radius, angle](int, const cg::Rect& d) { return twirlRegionOfInterest(d, cx, cy, radius, angle); },
        {*input, Vector{centre.x(), centre.y()}, radius, angle});
}

} // namespace

void registerTwirlWarpFilter() {
    Filter::registerFilter("twirlWarp",
                           {{std::string(kInputCenterKey), Vector{150, 150}},
                            {std::string(kInputRadiusKey), 300.0},
                            {std::string(kTwirlAngleKey), std::numbers::pi}},
                           twirlWarp);
}

} // namespace ci::detail
