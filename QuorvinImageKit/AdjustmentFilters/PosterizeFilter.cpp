/*
 * Posterizes an image through a kernel and carries its one setting, the level count, to and from a
 * four-byte PSD block. The count lives in the base class's parameter storage, and drawing, writing
 * and reading reach it through levels() and setLevels().
 */
#include "QuorvinImageKit/AdjustmentFilters/PosterizeFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ToneFilterSupport_p.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ToneKernels.hpp"

#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

#include <array>

namespace qik {

namespace {

// The position in this array is the index that levels() and setLevels() use, so this entry must
// stay at 0.
constexpr std::array<FilterParameter, 1> posterizeParameters{{
    {.key = "levels",
     .type = FilterParameter::Type::integer,
     .minimum = static_cast<double>(PosterizeFilter::levelsMin),
     .maximum = static_cast<double>(PosterizeFilter::levelsMax),
     .defaultValue = 4,
     .codingKey = "Levels",
     .presetKey = "Levels",
     .title = "Levels"},
}};

} // namespace

PosterizeFilter::PosterizeFilter() : Filter(posterizeParameters) {}

std::shared_ptr<PosterizeFilter> PosterizeFilter::make() {
    // The constructor is private, which rules out std::make_shared.
    auto filter = std::shared_ptr<PosterizeFilter>(new PosterizeFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image PosterizeFilter::filteredImage(const ci::Image& input) const {
    // If the kernel yields no image, the input is returned unchanged.
    return qik_posterized(input, static_cast<int>(levels())).value_or(input);
}

TaggedPSDBlocks PosterizeFilter::taggedPSDData() const {
    qio::PSDWriter writer;
    writer.appendInt16(levels());
    writer.appendInt16(0);
    return {{qio::PSDFourCharCode::literal(psdKey), writer.takeData()}};
}

void PosterizeFilter::readTaggedPSDData(const TaggedPSDBlocks& blocks) {
    const auto* data = tone::block(blocks, psdKey);
    if (!data) {
        return;
    }
    qio::PSDScanner scanner(*data);
    // The setter's clamp covers odd counts: a stored 0 becomes 2 and 300 becomes 255.
    setLevels(scanner.scanInt16());
    (void)scanner.scanInt16();
}

} // namespace qik
