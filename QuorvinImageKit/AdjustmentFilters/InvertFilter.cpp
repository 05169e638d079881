#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

namespace qik {

std::shared_ptr<InvertFilter> InvertFilter::make() {
    auto filter = std::shared_ptr<InvertFilter>(new InvertFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<InvertFilter> InvertFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    return filter;
}

ci::Image InvertFilter::filteredImage(const ci::Image& input) const { return qic::inverted(input); }

std::shared_ptr<Filter> InvertFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    return filter;
}

// The block has no body: there is nothing to take from it, present or not.
void InvertFilter::readTaggedPSDData(const TaggedPSDBlocks&) {}

TaggedPSDBlocks InvertFilter::taggedPSDData() const { return {{qio::PSDFourCharCode::literal(psdKey), {}}}; }

} // namespace qik
