/*
 * Turns an image black and white at one level through a kernel and carries that level to and from
 * a four-byte PSD block. The level is a fraction in memory and a whole number out of 255 in the
 * block, so writing multiplies and reading divides.
 */
#include "QuorvinImageKit/AdjustmentFilters/ThresholdFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ToneFilterSupport_p.hpp"
#include "QuorvinImageKit/ImageOperations/ToneKernels.hpp"

#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

#include <array>

namespace qik {

namespace {

// The accessors address this entry as parameter 0.
constexpr std::array<FilterParameter, 1> thresholdParameters{{
    {.key = "threshold",
     .minimum = ThresholdFilter::thresholdMin,
     .maximum = ThresholdFilter::thresholdMax,
     .defaultValue = 0.5,
     .codingKey = "Threshold",
     .presetKey = "Threshold",
     .decoding = FilterParameter::Decoding::clamped,
     .title = "Threshold"},
}};

} // namespace

ThresholdFilter::ThresholdFilter() : Filter(thresholdParameters) {}

std::shared_ptr<ThresholdFilter> ThresholdFilter::make() {
    auto filter = std::shared_ptr<ThresholdFilter>(new ThresholdFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image ThresholdFilter::filteredImage(const ci::Image& input) const {
    // The luminance is rounded to whole levels first, as other editors' pictures show: the
    // core filter's exact comparison would make 59.5 black at 60.
    return qik_levelThresholded(input, threshold());
}

TaggedPSDBlocks ThresholdFilter::taggedPSDData() const {
    qio::PSDWriter writer;
    // The stored level loses its fraction: the default 0.5 gives 127.5 and is written as 127,
    // which reads back as about 0.498.
    writer.appendInt16(tone::truncatedScaled(threshold(), 255));
    writer.appendInt16(0);
    return {{qio::PSDFourCharCode::literal(psdKey), writer.takeData()}};
}

void ThresholdFilter::readTaggedPSDData(const TaggedPSDBlocks& blocks) {
    const auto* data = tone::block(blocks, psdKey);
    if (!data) {
        return;
    }
    qio::PSDScanner scanner(*data);
    // A stored 300 gives about 1.18, which the setter holds at 1; a negative number ends at 0.
    setThreshold(static_cast<double>(scanner.scanInt16()) / 255);
    (void)scanner.scanInt16();
}

} // namespace qik
