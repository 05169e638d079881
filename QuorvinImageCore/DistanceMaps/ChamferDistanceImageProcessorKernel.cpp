/*
 * Turns a field of seeds (zero) and larger values into approximate distances to the nearest seed,
 * by two in-place sweeps over a float buffer. distanceMap prepares the field with a margin, then
 * runs a processor kernel whose callback sweeps the input surface and copies the wanted region to
 * the output. A cache travels in the kernel's arguments to track the surfaces already swept, as
 * the sweeps overwrite their input.
 */
#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/CoreFilters/ProcessorKernelArguments.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms_p.hpp"
#include "QuorvinImageCore/DistanceMaps/ImageProcessingKernelCache.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace qic {

namespace {

// Step lengths for offsets (1, 0), (1, 1) and (2, 1): 1, √2 and √5. Longer offsets are sums of
// these, so a pixel 3 across and 1 up gets 2.236 + 1 = 3.236 where the straight line is √10 ≈
// 3.162.
constexpr float kA = 1.0f;
constexpr float kB = 1.4142135f;
constexpr float kC = 2.236068f;

struct Step {
    int dx, dy;
    float weight;
};
// dy < 0 names earlier memory rows.
constexpr Step kForward[] = {{-1, 0, kA}, {-2, -1, kC}, {-1, -1, kB}, {0, -1, kA},
                             {1, -1, kB}, {2, -1, kC},  {-1, -2, kC}, {1, -2, kC}};
// Each step is a forward one negated, so the two sweeps together look at 16 neighbours.
constexpr Step kBackward[] = {{1, 0, kA},  {2, 1, kC},  {1, 1, kB}, {0, 1, kA},
                              {-1, 1, kB}, {-2, 1, kC}, {1, 2, kC}, {-1, 2, kC}};

template <const Step (&steps)[8]>
inline void relax(float* field, std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                  std::int64_t stride) {
    float& v = field[y * stride + x];
    // Seeds stay as they are; written this way the test also skips NaN, which a comparison v <= 0
    // would let through.
    if (!(v > 0)) {
        return;
    }
    float best = v;
    for (const Step& s : steps) {
        const std::int64_t nx = x + s.dx, ny = y + s.dy;
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
            continue;
        }
        const float candidate = field[ny * stride + nx] + s.weight;
        if (candidate < best) {
            best = candidate;
        }
    }
    v = best;
}

void chamferProcess(std::span<const ci::ProcessorInput> inputs, const ci::Parameters& arguments,
                    const ci::ProcessorOutput& output) {
    if (inputs.empty()) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const auto it = arguments.find(std::string_view(kProcessingCacheArgument));
    // any_cast needs the exact stored type, so the argument must hold a shared_ptr to a cache of
    // bool; another type gives null and ends in the same error as a missing one.
    const auto* cache =
        it == arguments.end() ? nullptr : std::any_cast<std::shared_ptr<ImageProcessingKernelCache<bool>>>(&it->second);
    if (cache == nullptr || !*cache) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }

    const ci::ProcessorInput& input = inputs[0];
    detail::processOncePerSurfaceState(**cache, input, [](ci::Surface& field) {
        chamferDistanceTransform(static_cast<float*>(field.baseAddress()), field.width(), field.height(),
                                 static_cast<std::int64_t>(field.bytesPerRow() / 4));
    });
    ci::Surface& surface = *input.surface;
    ci::SurfaceLock lock(surface, ci::LockOptions::readOnly);
    detail::copyDistances({static_cast<const std::byte*>(surface.baseAddress()), surface.bytesPerRow(), surface.width(),
                           surface.height(), input.region},
                          output);
}

} // namespace

// The forward sweep goes with rising x and y and the backward one in reverse, so the neighbours a
// sweep reads have already been visited by it. A single row INF 0 INF INF becomes INF 0 1 2 and
// then 1 0 1 2. With no seed at all, infinite values stay infinite. The stride counts floats, not
// bytes.
void chamferDistanceTransform(float* field, std::int64_t width, std::int64_t height, std::int64_t stride) {
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            relax<kForward>(field, x, y, width, height, stride);
        }
    }
    for (std::int64_t y = height - 1; y >= 0; --y) {
        for (std::int64_t x = width - 1; x >= 0; --x) {
            relax<kBackward>(field, x, y, width, height, stride);
        }
    }
}

// Negative insets grow the rectangle: (0, 0, 10, 10) with radius 2.5 becomes (-2.5, -2.5, 15, 15)
// and then (-3, -3, 16, 16).
cg::Rect distanceInputRegion(const cg::Rect& extent, double searchLimitRadius) {
    return extent.insetBy(-searchLimitRadius, -searchLimitRadius).integral();
}

const std::shared_ptr<const ci::ProcessorKernel>& chamferDistanceImageProcessorKernel() {
    static const std::shared_ptr<const ci::ProcessorKernel> kernel = [] {
        ci::ProcessorKernel k;
        k.name = "CDTImageProcessorKernel";
        k.outputFormat = ci::Format::Rf;
        k.inputFormat = [](int) { return ci::Format::Rf; };
        k.outputIsOpaque = true;
        k.roi = [](int, const ci::Parameters& arguments, const cg::Rect& output) {
            const auto radius = detail::radiusArgument(arguments);
            return radius ? distanceInputRegion(output, *radius) : output;
        };
        k.tileRegion = detail::distanceTileRegion;
        k.process = chamferProcess;
        return std::make_shared<const ci::ProcessorKernel>(std::move(k));
    }();
    return kernel;
}

ci::Image distanceMap(const ci::Image& image, const cg::Rect& extent, double searchLimitRadius) {
    if (!detail::isUsableExtent(extent)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    // The field covers the margin too: read as transparent it would be all seeds.
    const ci::Image prepared = detail::prepareDistanceField(image, distanceInputRegion(extent, searchLimitRadius));
    // The radius goes in again as an argument so that the kernel's region callback can ask for the
    // same kind of margin that the prepared field covers.
    const ci::Image field =
        ci::ProcessorKernel::apply(chamferDistanceImageProcessorKernel(), extent, {prepared},
                                   {{"extent", extent},
                                    {"searchLimitRadius", searchLimitRadius},
                                    {kProcessingCacheArgument, ImageProcessingKernelCache<bool>::make()}});
    return detail::redToGrey(field);
}

} // namespace qic
