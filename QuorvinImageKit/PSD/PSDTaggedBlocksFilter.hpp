// An adjustment read from a PSD record whose kind the model cannot apply yet: it keeps the
// record's tagged blocks so that an export writes them back unchanged, and it leaves the
// image as it is.
#pragma once

#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

namespace qik {

class PSDTaggedBlocksFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "PSD Adjustment";

    [[nodiscard]] static std::shared_ptr<PSDTaggedBlocksFilter> make(TaggedPSDData blocks);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override { return input; }
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;

    [[nodiscard]] const TaggedPSDData& taggedPSDData() const { return m_blocks; }

private:
    PSDTaggedBlocksFilter() = default;
    TaggedPSDData m_blocks;
};

} // namespace qik
