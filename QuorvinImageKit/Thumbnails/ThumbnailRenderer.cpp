#include "QuorvinImageKit/Thumbnails/ThumbnailRenderer.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qik {

namespace {

// Never destroyed, like the context below: a background thumbnail may still be rendering
// while the process exits and runs the destructors of statics.
const dispatch::QueuePtr& thumbnailQueue() {
    static const dispatch::QueuePtr& queue = *new dispatch::QueuePtr(dispatch::makeSerialQueue(kThumbnailQueueLabel));
    return queue;
}

const ci::Context& thumbnailContext() {
    static const ci::Context& context = *new ci::Context([] {
        ci::ContextOptions options;
        options.outputColorSpace = cg::ColorSpace::displayP3();
        options.highQualityDownsample = false;
        options.cacheIntermediates = false;
        return options;
    }()); // never destroyed: renders on workers may outlive exit
    return context;
}

std::optional<cg::Image> wrap(std::vector<std::byte> pixels, std::size_t width, std::size_t height) {
    auto buffer = std::make_shared<const std::vector<std::byte>>(std::move(pixels));
    return cg::Image::make(width, height, cg::PixelFormat::argb8(), width * 4, cg::ColorSpace::displayP3(),
                           cg::ImageData::sharing(buffer));
}

// The values as they are: applied with an output colour space, the kernel's result is read
// in that space and converted into the working space.
void thumbnailColorMatchRow(const ci::ColorKernelRow& row) {
    std::copy(row.inputs[0], row.inputs[0] + 4 * row.count, row.output);
}

} // namespace

cg::Image blankImage(cg::Size size) {
    const auto w = static_cast<std::size_t>(std::max(1.0, std::ceil(size.width)));
    const auto h = static_cast<std::size_t>(std::max(1.0, std::ceil(size.height)));
    return *wrap(std::vector<std::byte>(w * h * 4), w, h);
}

cg::Image thumbnailImage(const ci::Image& image, cg::Size fallbackSize) {
    const cg::Rect extent = image.extent().integral();
    if (extent.isEmpty() || extent.isInfinite()) {
        return blankImage(fallbackSize);
    }
    const auto w = static_cast<std::size_t>(extent.width());
    const auto h = static_cast<std::size_t>(extent.height());
    std::optional<cg::Image> result;
    thumbnailQueue()->sync([&] {
        std::vector<std::byte> pixels(w * h * 4);
        try {
            thumbnailContext().render(image, extent,
                                      ci::RenderDestination::memory(pixels.data(), static_cast<std::int64_t>(w),
                                                                    static_cast<std::int64_t>(h), w * 4,
                                                                    ci::Format::ARGB8));
            result = wrap(std::move(pixels), w, h);
        } catch (const std::exception&) {
            result.reset();
        }
    });
    return result ? *result : blankImage(fallbackSize);
}

} // namespace qik

namespace qik {

cg::Image qik_thumbnailImage(const ci::Image& image, cg::Size maxSize,
                             const std::optional<cg::ColorSpace>& colorSpace) {
    ci::Image scaled = qik_proportionallyScaledDown(image, maxSize);
    if (colorSpace) {
        static const KernelUnit unit("QuorvinImageKit/QIKThumbnailColorMatch",
                                     {{"thumbnailColorMatch", thumbnailColorMatchRow}});
        static const auto kernel = unit.colorKernel("thumbnailColorMatch");
        scaled = kernel->apply(scaled.extent(), {scaled}, *colorSpace);
    }
    return thumbnailImage(scaled, maxSize);
}

} // namespace qik
