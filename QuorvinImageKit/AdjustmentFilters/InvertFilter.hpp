// InvertFilter: the Invert adjustment, a filter without settings that replaces every colour
// component by its complement; transparency is kept. Keyed form: the filter base's keys
// with "Type" "Invert". In a PSD file it is the empty block "nvrt"; reading takes nothing
// from the blocks and never fails.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"

namespace qik {

class InvertFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Invert";

    [[nodiscard]] static std::shared_ptr<InvertFilter> make();
    [[nodiscard]] static std::shared_ptr<InvertFilter> decode(const fnd::Decoder& decoder) {
        return decoded<InvertFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    static constexpr std::string_view psdKey = "nvrt";

    void readTaggedPSDData(const TaggedPSDBlocks& blocks) override;
    // {"nvrt": no bytes}.
    [[nodiscard]] TaggedPSDBlocks taggedPSDData() const override;

private:
    InvertFilter() = default;
};

} // namespace qik
