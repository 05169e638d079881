#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

namespace qik {

std::shared_ptr<InvertFilter> InvertFilter::make() {
    auto filter = std::shared_ptr<InvertFilter>(new InvertFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image InvertFilter::filteredImage(const ci::Image& input) const { return qic::inverted(input); }

// The block has no body: there is nothing to take from it, present or not.
void InvertFilter::readTaggedPSDData(const TaggedPSDBlocks&) {}

TaggedPSDBlocks InvertFilter::taggedPSDData() const { return {{qio::PSDFourCharCode::literal(psdKey), {}}}; }

} // namespace qik
