#include "QuorvinImageKit/PSD/PSDTaggedBlocksFilter.hpp"

namespace qik {

std::shared_ptr<PSDTaggedBlocksFilter> PSDTaggedBlocksFilter::make(TaggedPSDData blocks) {
    auto filter = std::shared_ptr<PSDTaggedBlocksFilter>(new PSDTaggedBlocksFilter());
    filter->setUpDefaults();
    filter->m_blocks = std::move(blocks);
    filter->finishCreation();
    return filter;
}

std::shared_ptr<Filter> PSDTaggedBlocksFilter::copy() const {
    auto copy = make(m_blocks);
    copyBaseSettings(*copy);
    return copy;
}

} // namespace qik
