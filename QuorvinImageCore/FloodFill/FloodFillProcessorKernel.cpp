#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"

#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/FloodFill.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/CoreFilters/ProcessorKernelArguments.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/DistanceMaps/ImageProcessingKernelCache.hpp"
#include "QuorvinImageCore/DistanceMaps/InPlaceProcessing.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/FloodFill/ColorDistance_p.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"

#include <cstring>
#include <limits>
#include <string>

namespace qic {

namespace {

using Cache = ImageProcessingKernelCache<bool>;

[[noreturn]] void fail(ImageCoreErrorCode code) { throw ImageCoreError(code); }

template <typename T>
const T* argument(const ci::Parameters& arguments, std::string_view key) {
    const auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : std::any_cast<T>(&it->second);
}

ci::Image colorMatrix(const ci::Image& image, const ci::Vector& r, const ci::Vector& g, const ci::Vector& b,
                      const ci::Vector& a, const ci::Vector& bias) {
    return image.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), r},
                                                  {std::string(ci::kInputGVectorKey), g},
                                                  {std::string(ci::kInputBVectorKey), b},
                                                  {std::string(ci::kInputAVectorKey), a},
                                                  {std::string(ci::kInputBiasVectorKey), bias}});
}

void floodProcess(std::span<const ci::ProcessorInput> inputs, const ci::Parameters& arguments,
                  const ci::ProcessorOutput& output) {
    const auto* location = argument<IntegralPoint>(arguments, "location");
    const auto* cache = argument<std::shared_ptr<Cache>>(arguments, kProcessingCacheArgument);
    if (inputs.empty() || location == nullptr || cache == nullptr || !*cache) {
        fail(ImageCoreErrorCode::parameterError);
    }
    const ci::ProcessorInput& input = inputs[0];
    detail::processOncePerSurfaceState(**cache, input, [&](ci::Surface& surface) {
        if (!ci::floodFill32(surface.baseAddress(), surface.width(), surface.height(), surface.bytesPerRow(),
                             location->x, location->y, {0, 0, 255, 255})) {
            fail(ImageCoreErrorCode::unknownError);
        }
    });
    ci::Surface& surface = *input.surface;
    ci::SurfaceLock lock(surface, ci::LockOptions::readOnly);
    constexpr std::uint8_t clear[4] = {0, 0, 0, 0};
    detail::copyRegion({static_cast<const std::byte*>(surface.baseAddress()), surface.bytesPerRow(), surface.width(),
                        surface.height(), input.region},
                       output, clear);
}

} // namespace

const std::shared_ptr<const ci::ProcessorKernel>& floodFillProcessorKernel() {
    static const std::shared_ptr<const ci::ProcessorKernel> kernel = [] {
        ci::ProcessorKernel k;
        k.name = "FloodFillProcessorKernel";
        k.outputFormat = ci::Format::BGRA8;
        k.inputFormat = [](int) { return ci::Format::BGRA8; };
        k.outputIsOpaque = true;
        k.roi = [](int, const ci::Parameters& arguments, const cg::Rect&) { return detail::extentOf(arguments); };
        k.tileRegion = [](int, const ci::Parameters& arguments, const cg::Rect&) -> std::optional<cg::Rect> {
            return detail::extentOf(arguments);
        };
        k.process = floodProcess;
        return std::make_shared<const ci::ProcessorKernel>(std::move(k));
    }();
    return kernel;
}

ci::Image floodFillMask(const ci::Image& image, const cg::Rect& extent, const IntegralPoint& location, double tolerance,
                        FloodFillAntiAlias antiAliased) {
    if (!(tolerance >= 0 && tolerance <= 1)) {
        fail(ImageCoreErrorCode::parameterError);
    }
    // A zero tolerance still keeps the seed's own colour (its similarity is exactly 1).
    const double t = tolerance == 0 ? std::numeric_limits<double>::min() : tolerance;
    const cg::Rect r = extent.integral();
    if (r.isEmpty() || r.isInfinite()) {
        fail(ImageCoreErrorCode::parameterError);
    }
    const auto lx = static_cast<double>(location.x), ly = static_cast<double>(location.y);
    if (!(lx >= r.minX() && lx < r.maxX() && ly >= r.minY() && ly < r.maxY())) {
        fail(ImageCoreErrorCode::parameterError);
    }
    const auto c = color(image, location);
    if (!c) {
        fail(ImageCoreErrorCode::internalInconsistency);
    }
    const ci::Image similarity =
        detail::floodFillSimilarity(image, {c->redComponent, c->greenComponent, c->blueComponent, c->alphaComponent});
    const ci::Image matching = threshold(similarity, 1 - t);
    const ci::Image green = colorMatrix(matching, {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
    const IntegralPoint seed(location.x - static_cast<std::int64_t>(r.minX()),
                             static_cast<std::int64_t>(r.height()) - 1 -
                                 (location.y - static_cast<std::int64_t>(r.minY())));
    const ci::Image filled =
        ci::ProcessorKernel::apply(floodFillProcessorKernel(), r, {green},
                                   {{"extent", r}, {"location", seed}, {kProcessingCacheArgument, Cache::make()}});
    const ci::Vector red{1, 0, 0, 0};
    const ci::Image mask = colorMatrix(filled, red, red, red, {0, 0, 0, 0}, {0, 0, 0, 1}).cropped(r);
    if (antiAliased == FloodFillAntiAlias::off) {
        return mask;
    }
    return antiAliasEdges(mask, similarity, t);
}

} // namespace qic
