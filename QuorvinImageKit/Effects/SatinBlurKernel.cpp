#include "QuorvinImageKit/Effects/SatinBlurKernel_p.hpp"

#include "Platform/ci/BoxBlurPlane.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Surface.hpp"

#include <algorithm>
#include <any>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qik {

namespace {

constexpr int kSatinBoxPasses = 2;
constexpr std::string_view kSatinRadiusArgument = "radius";

float* satinSurfaceRow(const ci::Surface& surface, std::int64_t y) {
    return reinterpret_cast<float*>(static_cast<std::byte*>(surface.baseAddress()) +
                                    static_cast<std::size_t>(y) * surface.bytesPerRow());
}

// The whole region at once: its alpha into a plane padded by the passes' reach with zeros
// (nothing lies beyond the shape), both passes on that plane, and every pixel written as the
// opaque grey of its blurred coverage. The blur reads across the rows and down the columns
// alike, so the surfaces' row order is the plane's.
void blurSatinRegion(std::span<const ci::ProcessorInput> inputs, const ci::Parameters& arguments,
                     const ci::ProcessorOutput& output) {
    const int r = static_cast<int>(std::any_cast<double>(arguments.at(std::string(kSatinRadiusArgument))));
    const ci::Surface& source = *inputs[0].surface;
    const ci::Surface& destination = *output.surface;
    const std::int64_t w = destination.width(), h = destination.height();
    const std::int64_t pad = static_cast<std::int64_t>(kSatinBoxPasses) * r;
    const std::int64_t stride = w + 2 * pad, rows = h + 2 * pad;
    std::vector<float> plane(static_cast<std::size_t>(stride * rows), 0.0f);
    std::vector<float> across(static_cast<std::size_t>(stride * rows));
    {
        const ci::SurfaceLock lock(const_cast<ci::Surface&>(source), ci::LockOptions::readOnly);
        const std::int64_t sw = std::min(source.width(), w), sh = std::min(source.height(), h);
        for (std::int64_t y = 0; y < sh; ++y) {
            const float* in = satinSurfaceRow(source, y) + 3;
            float* out = plane.data() + (y + pad) * stride + pad;
            for (std::int64_t i = 0; i < sw; ++i) {
                // A non-finite level reads as 0: running sums would carry it along the row.
                const float v = in[4 * i];
                constexpr std::uint32_t kExponent = 0x7f800000u;
                out[i] = (std::bit_cast<std::uint32_t>(v) & kExponent) == kExponent ? 0.0f : v;
            }
        }
    }
    // Each pass across the rows into `across`, then down its columns back into the plane; the
    // plane shrinks by the radius on every side at every step.
    std::vector<const float*> in;
    std::vector<float*> out;
    std::int64_t width = stride, height = rows;
    for (int pass = 0; pass < kSatinBoxPasses; ++pass) {
        in.resize(static_cast<std::size_t>(height));
        out.resize(static_cast<std::size_t>(height));
        for (std::int64_t y = 0; y < height; ++y) {
            in[static_cast<std::size_t>(y)] = plane.data() + y * stride + r;
            out[static_cast<std::size_t>(y)] = across.data() + y * stride;
        }
        width -= 2 * r;
        ci::boxBlurPlaneRows(in, out, r, width);
        for (std::int64_t y = 0; y < height; ++y) {
            in[static_cast<std::size_t>(y)] = across.data() + y * stride;
        }
        height -= 2 * r;
        out.resize(static_cast<std::size_t>(height));
        for (std::int64_t y = 0; y < height; ++y) {
            out[static_cast<std::size_t>(y)] = plane.data() + y * stride;
        }
        ci::boxBlurPlaneColumns(in, out, r, static_cast<std::size_t>(width));
    }
    const ci::SurfaceLock lock(const_cast<ci::Surface&>(destination), ci::LockOptions::readWrite);
    for (std::int64_t y = 0; y < h; ++y) {
        const float* b = plane.data() + y * stride;
        float* o = satinSurfaceRow(destination, y);
        for (std::int64_t i = 0; i < w; ++i) {
            o[4 * i + 0] = o[4 * i + 1] = o[4 * i + 2] = b[i];
            o[4 * i + 3] = 1;
        }
    }
}

const std::shared_ptr<const ci::ProcessorKernel>& satinBlurProcessor() {
    static const std::shared_ptr<const ci::ProcessorKernel> kernel = [] {
        ci::ProcessorKernel k;
        k.name = "satinShapeBlur";
        // One call over the whole region: no tile reads the margins of its neighbours again.
        k.singleTile = true;
        k.process = blurSatinRegion;
        return std::make_shared<const ci::ProcessorKernel>(std::move(k));
    }();
    return kernel;
}

} // namespace

ci::Image satinBlurredShape(const ci::Image& shape, int boxRadius) {
    const int r = std::max(1, boxRadius);
    const cg::Rect extent = shape.extent().integral();
    if (extent.isEmpty()) {
        return ci::Image::black();
    }
    // Beyond the shape grown by the passes' reach the blurred mask is black, as it is beside it.
    // Every pixel is opaque grey (the region as written, black around it), so its shifts sample
    // one channel.
    const double reach = static_cast<double>(kSatinBoxPasses) * r;
    const ci::Image blurred = ci::ProcessorKernel::apply(satinBlurProcessor(), extent.insetBy(-reach, -reach), {shape},
                                                         {{std::string(kSatinRadiusArgument), static_cast<double>(r)}});
    return blurred.compositedOver(ci::Image::black()).markedOpaqueGrey();
}

} // namespace qik
