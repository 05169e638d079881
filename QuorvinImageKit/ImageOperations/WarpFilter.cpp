/*
 * Warps by inverse mapping: the kernel visits output pixels and works out where each one's content
 * comes from, so the result has no holes. qik_warped registers the kernel before looking it up,
 * then passes the points and radii as an ordered list. warpTile reads them back by index, vectors
 * and numbers in one sequence after the image, so a change of order must be made in both.
 * warpRectangle feeds both the output extent and the region of interest.
 */
#include "QuorvinImageKit/ImageOperations/WarpFilter.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qik {
namespace {

// Bilinear read at a position of the image plane (pixel centres at half units).
void warpSample(const ci::Sampler& s, double x, double y, float* out) {
    // The half-unit shift puts pixel centres on whole numbers: x = 10.5 gives x0 = 10 and tx = 0,
    // the pixel itself, while x = 11.25 gives x0 = 10 and tx = 0.75. Rounding down with floor
    // keeps the fraction from going negative at negative coordinates, where a cast would round
    // towards zero.
    const double fx = x - 0.5;
    const double fy = y - 0.5;
    const auto x0 = static_cast<std::int64_t>(std::floor(fx));
    const auto y0 = static_cast<std::int64_t>(std::floor(fy));
    const auto tx = static_cast<float>(fx - static_cast<double>(x0));
    const auto ty = static_cast<float>(fy - static_cast<double>(y0));
    const auto p00 = s.pixel(x0, y0);
    const auto p10 = s.pixel(x0 + 1, y0);
    const auto p01 = s.pixel(x0, y0 + 1);
    const auto p11 = s.pixel(x0 + 1, y0 + 1);
    for (std::size_t c = 0; c < 4; ++c) {
        const float bottom = p00[c] + (p10[c] - p00[c]) * tx;
        const float top = p01[c] + (p11[c] - p01[c]) * tx;
        out[c] = bottom + (top - bottom) * ty;
    }
}

// (image, origin, destination, radius, bounds radius).
void warpTile(const ci::GeneralKernelTile& tile) {
    const ci::Sampler& image = tile.samplers[0];
    const ci::Vector origin = tile.values.vector(0);
    const ci::Vector destination = tile.values.vector(1);
    const double radius = tile.values.number(2);
    const double dx = destination.x() - origin.x();
    const double dy = destination.y() - origin.y();
    for (std::int64_t py = tile.y; py < tile.y + tile.height; ++py) {
        for (std::int64_t px = tile.x; px < tile.x + tile.width; ++px) {
            float* out = tile.pixel(px, py);
            const double x = static_cast<double>(px) + 0.5;
            const double y = static_cast<double>(py) + 0.5;
            const double distance = std::hypot(x - destination.x(), y - destination.y());
            // The negated test also catches a NaN radius, and it keeps a zero radius out of the
            // division below.
            if (!(radius > 0) || distance >= radius) {
                const auto own = image.pixel(px, py);
                std::copy(own.begin(), own.end(), out);
                continue;
            }
            // At distance 5 of radius 10, t is 0.75 and the weight 0.5625, so a push of dx = 8
            // reads 4.5 to the left. Squaring t brings the slope to zero at the radius too, so the
            // disc joins the untouched pixels without a crease.
            const double t = 1 - (distance * distance) / (radius * radius);
            const double weight = t * t;
            warpSample(image, x - weight * dx, y - weight * dy, out);
        }
    }
}

void registerWarpKernel() {
    static std::once_flag once;
    std::call_once(once, [] { imageKitKernelLibrary().registerGeneralKernel("warp", warpTile); });
}

} // namespace

cg::Rect warpRectangle(cg::Point from, cg::Point to, double boundsRadius) {
    const cg::Rect a{from.x - boundsRadius, from.y - boundsRadius, 2 * boundsRadius, 2 * boundsRadius};
    const cg::Rect b{to.x - boundsRadius, to.y - boundsRadius, 2 * boundsRadius, 2 * boundsRadius};
    return a.unionWith(b);
}

ci::Image qik_warped(const ci::Image& image, cg::Point from, cg::Point to, double radius, double boundsRadius) {
    registerWarpKernel();
    const cg::Rect w = warpRectangle(from, to, boundsRadius);
    const cg::Rect extent = image.extent().unionWith(w);
    // A source position lies between an output pixel and that pixel moved back by the whole push,
    // so it stays inside W as long as boundsRadius is at least radius.
    const auto roi = [w](int /*index*/, const cg::Rect& r) { return r.intersects(w) ? r.unionWith(w) : r; };
    return imageKitKernelLibrary().generalKernel("warp")->apply(
        extent, roi, {image, ci::Vector{from.x, from.y}, ci::Vector{to.x, to.y}, radius, boundsRadius});
}

} // namespace qik
