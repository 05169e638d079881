// AverageFilter: the selected part of a canvas filled with its average colour. No settings
// and no pane: it runs at once. The base masks its input with the selection first, so the
// mean (of the pixels with any coverage, each counted alike) is of the selected pixels only,
// and each pixel gets that colour at its own alpha: what lies outside the selection or is
// transparent stays so. An input without bounds is averaged over the page. Replace is the
// default blend mode.
//
// Keyed form: the base keys only. filteredImage() reads the input's pixels (the mean) on the
// thread that asks; without a page, for an empty input or when the mean fails, the input
// comes back unchanged.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

namespace qik {

class AverageFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Average";

    [[nodiscard]] static std::shared_ptr<AverageFilter> make();
    [[nodiscard]] static std::shared_ptr<AverageFilter> decode(const fnd::Decoder& decoder) {
        return decoded<AverageFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool masksInput() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

private:
    AverageFilter() = default;
};

} // namespace qik
