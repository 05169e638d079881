// CITwirlDistortion ("inputCenter", default (150, 150); "inputRadius", default 300;
// "inputAngle" in radians, default π): the pixels within the radius of the centre turn about
// it, by the whole angle at the centre and by less the farther out, down to nothing at the
// radius: the pixel at distance d reads the input turned back by angle × (1 − d / radius),
// sampled bilinearly. Counter-clockwise (x towards y) for a positive angle. Outside the radius
// the input shows unchanged; the extent is the input's and the disc's together, since the disc
// may pull transparency in from beyond the input.
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Kernel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ci::detail {

namespace {

constexpr std::string_view kTwirlAngleKey = "inputAngle";

// The input at (x, y) (pixel centres at half coordinates), transparent outside it.
void twirlSampleBilinear(const Sampler& s, double x, double y, float* out) {
    const double fx = x - 0.5, fy = y - 0.5;
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double wx = fx - x0, wy = fy - y0;
    const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
    const auto p00 = s.pixel(ix, iy), p10 = s.pixel(ix + 1, iy);
    const auto p01 = s.pixel(ix, iy + 1), p11 = s.pixel(ix + 1, iy + 1);
    for (std::size_t c = 0; c < 4; ++c) {
        const double bottom = p00[c] + (p10[c] - p00[c]) * wx;
        const double top = p01[c] + (p11[c] - p01[c]) * wx;
        out[c] = static_cast<float>(bottom + (top - bottom) * wy);
    }
}

void twirlTile(const GeneralKernelTile& t) {
    const Sampler& s = t.samplers[0];
    const Vector centre = t.values.vector(0);
    const double radius = t.values.number(1), angle = t.values.number(2);
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            const double px = static_cast<double>(x) + 0.5, py = static_cast<double>(y) + 0.5;
            const double dx = px - centre.x(), dy = py - centre.y();
            const double distance = std::hypot(dx, dy);
            float* out = t.pixel(x, y);
            if (distance >= radius) {
                const auto in = s.pixel(x, y);
                std::copy(in.begin(), in.end(), out);
                continue;
            }
            // Turned back: the pixel shows what the turn brought to it.
            const double turn = -angle * (1 - distance / radius);
            const double c = std::cos(turn), sn = std::sin(turn);
            twirlSampleBilinear(s, centre.x() + dx * c - dy * sn, centre.y() + dx * sn + dy * c, out);
        }
    }
}

std::optional<Image> twirlDistortion(const Filter& f) {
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
    // One pixel more for the bilinear reads at the disc's rim.
    const cg::Rect reach = disc.insetBy(-1, -1);
    static const GeneralKernel kernel("CITwirlDistortion", twirlTile);
    return kernel.apply(input->extent().unionWith(disc),
                        [reach](int, const cg::Rect& d) { return d.intersects(reach) ? d.unionWith(reach) : d; },
                        {*input, Vector{centre.x(), centre.y()}, radius, angle});
}

} // namespace

void registerTwirlDistortionFilter() {
    Filter::registerFilter("CITwirlDistortion",
                           {{std::string(kInputCenterKey), Vector{150, 150}},
                            {std::string(kInputRadiusKey), 300.0},
                            {std::string(kTwirlAngleKey), std::numbers::pi}},
                           twirlDistortion);
}

} // namespace ci::detail
