/*
 * Replaces a picture with its mean colour, cut to the picture's extent and combined with the
 * background alpha. The input is returned unchanged when there is no page, the extent is empty or
 * the averaging throws.
 */
#include "QuorvinImageKit/EffectFilters/AverageFilter.hpp"

#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"

namespace qik {

std::shared_ptr<AverageFilter> AverageFilter::make() {
    auto filter = std::shared_ptr<AverageFilter>(new AverageFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image AverageFilter::filteredImage(const ci::Image& input) const {
    const auto page = this->page();
    const cg::Rect extent = input.extent();
    if (!page || extent.isEmpty()) {
        return input;
    }
    ci::Image averaged = input;
    cg::Rect area = extent;
    // An infinite picture has no finite area to average, so the page rectangle stands in; the
    // colour below still fills the original infinite extent.
    if (extent.isInfinite()) {
        const qic::IntegralSize size = page->size();
        averaged = input.cropped({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
        area = averaged.extent();
    }
    qic::PixelRGBA32 mean;
    try {
        mean = qic::averageColor(averaged, area);
    } catch (...) {
        return input;
    }
    const ci::Image color = ci::Image::constant({mean.red(), mean.green(), mean.blue(), mean.alpha()}).cropped(extent);
    return multipliedWithBackgroundAlpha(color, input);
}

} // namespace qik
