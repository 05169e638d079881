// An adjustment read from a PSD record whose kind the model cannot apply yet: it keeps the
// record's tagged blocks so that an export writes them back unchanged, and it leaves the
// image as it is.
#pragma once

#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"

namespace qik {

class PSDTaggedBlocksFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "PSD Adjustment";

    [[nodiscard]] static std::shared_ptr<PSDTaggedBlocksFilter> make(TaggedPSDData blocks);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override { return input; }
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;

    // Keeps the record's blocks as they are; gives them back unchanged.
    void readTaggedPSDData(const TaggedPSDBlocks& blocks) override { m_blocks = blocks; }
    [[nodiscard]] TaggedPSDBlocks taggedPSDData() const override { return m_blocks; }

private:
    PSDTaggedBlocksFilter() = default;
    TaggedPSDData m_blocks;
};

} // namespace qik
