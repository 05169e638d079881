/*
 * Builds the Euclidean distance map as a lazy processor kernel and holds the small helpers for
 * seeds, arguments and copying. edtMap() checks the extent and passes it with the radius as kernel
 * arguments; the region callbacks use these to ask for a grown input, and processEuclidean()
 * transforms that input into its own buffer and copies out the part under the output. redToGrey()
 * then spreads the single channel. A radius that cannot be read is fatal in the region callbacks
 * but an ImageCoreError in the processing.
 */
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "Platform/ci/DistanceTransform.hpp"
#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/CoreFilters/ProcessorKernelArguments.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms_p.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/DistanceKernels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qic {

namespace detail {

bool isUsableExtent(const cg::Rect& extent) { return !extent.isEmpty() && !extent.isInfinite(); }

std::optional<double> radiusArgument(const ci::Parameters& arguments) {
    const auto it = arguments.find(std::string_view("searchLimitRadius"));
    if (it == arguments.end()) {
        return std::nullopt;
    }
    // The pointer form of any_cast gives null on another type instead of throwing. The type must
    // match exactly: a stored int 5 reads as none, a double 5.0 as 5.
    if (const auto* r = std::any_cast<double>(&it->second)) {
        return *r;
    }
    return std::nullopt;
}

// Ignores the tile index and the output rectangle, so the answer is the same for every tile and
// they can share one input.
std::optional<cg::Rect> distanceTileRegion(int, const ci::Parameters& arguments, const cg::Rect&) {
    const auto radius = radiusArgument(arguments);
    if (!radius) {
        CI_FATAL("Fatal error");
    }
    return distanceInputRegion(extentOf(arguments), *radius);
}

ci::Image prepareDistanceField(const ci::Image& mask, const cg::Rect& region) {
    static const auto kernel = coreColorKernel(prepareDistanceTransformKernel);
    return kernel->apply(region, {mask});
}

ci::Image prepareSoftDistanceField(const ci::Image& mask, const cg::Rect& region) {
    static const auto kernel = coreColorKernel(prepareSoftDistanceTransformKernel);
    return kernel->apply(region, {mask});
}

void copyDistances(const PixelRows& field, const ci::ProcessorOutput& output) {
    constexpr float far = std::numeric_limits<float>::infinity();
    // copyRegion() takes the pixel size from the output surface and reads that many bytes from
    // `far`, so the output must hold one float per pixel.
    copyRegion(field, output, &far);
}

ci::Image redToGrey(const ci::Image& image) {
    // Each row vector is multiplied with the input pixel, so (1, 0, 0, 0) picks red: (3, 0, 0, 1)
    // becomes (3, 3, 3, 1).
    const ci::Vector red{1, 0, 0, 0};
    return image.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), red},
                                                  {std::string(ci::kInputGVectorKey), red},
                                                  {std::string(ci::kInputBVectorKey), red},
                                                  {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                                                  {std::string(ci::kInputBiasVectorKey), ci::Vector{0, 0, 0, 0}}});
}

} // namespace detail

namespace {

void processEuclidean(std::span<const ci::ProcessorInput> inputs, const ci::Parameters& arguments,
                      const ci::ProcessorOutput& output) {
    const auto radius = detail::radiusArgument(arguments);
    if (inputs.empty() || !radius) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    ci::Surface& in = *inputs[0].surface;
    const auto stride = static_cast<std::size_t>(in.width());
    std::vector<float> working;
    try {
        // The result goes to a separate, packed buffer, so the input is only read and needs no
        // record of states already processed, unlike work done in place.
        working.resize(stride * static_cast<std::size_t>(in.height()));
    } catch (const std::bad_alloc&) {
        throw ImageCoreError(ImageCoreErrorCode::memoryError);
    }
    bool done = false;
    {
        ci::SurfaceLock lock(in, ci::LockOptions::readOnly);
        // Strides are counted in floats, not bytes: a row of 1088 bytes is 272 floats. The input's
        // rows may be padded, the buffer's are not.
        done = ci::euclideanDistanceTransform(static_cast<const float*>(in.baseAddress()), in.bytesPerRow() / 4,
                                              working.data(), stride, in.width(), in.height(), *radius);
    }
    if (!done) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    // The buffer has the input surface's size, so the input's region places its rows; the copy
    // uses it to drop the margin the radius added.
    detail::copyDistances({reinterpret_cast<const std::byte*>(working.data()), stride * sizeof(float), in.width(),
                           in.height(), inputs[0].region},
                          output);
}

} // namespace

const std::shared_ptr<const ci::ProcessorKernel>& euclideanDistanceTransformImageProcessorKernel() {
    static const std::shared_ptr<const ci::ProcessorKernel> kernel = [] {
        ci::ProcessorKernel k;
        k.name = "EDT";
        k.outputFormat = ci::Format::Rf;
        k.inputFormat = [](int) { return ci::Format::Rf; };
        k.outputIsOpaque = true;
        // The transform is global: computed once over the whole extent per render, not once
        // per output tile.
        k.singleTile = true;
        // Grows whichever output rectangle is asked for, while tileRegion below starts from the
        // whole extent in the arguments.
        k.roi = [](int, const ci::Parameters& arguments, const cg::Rect& output) {
            const auto radius = detail::radiusArgument(arguments);
            if (!radius) {
                CI_FATAL("Fatal error");
            }
            return distanceInputRegion(output, *radius);
        };
        k.tileRegion = detail::distanceTileRegion;
        k.process = processEuclidean;
        return std::make_shared<const ci::ProcessorKernel>(std::move(k));
    }();
    return kernel;
}

ci::Image edtMap(const ci::Image& image, const cg::Rect& extent, double searchLimitRadius) {
    if (!detail::isUsableExtent(extent)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    // The keys must match those the callbacks look up, and the radius must be stored as a double
    // or radiusArgument() finds none.
    const ci::Image field =
        ci::ProcessorKernel::apply(euclideanDistanceTransformImageProcessorKernel(), extent, {image},
                                   {{"searchLimitRadius", searchLimitRadius}, {"extent", extent}});
    return detail::redToGrey(field);
}

} // namespace qic
