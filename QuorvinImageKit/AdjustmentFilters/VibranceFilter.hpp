// VibranceFilter: the Vibrance adjustment: a saturation change, then vibrance (saturation
// raised most where colours are weakest, "CIVibrance"). The saturation step is the colour
// controls' saturation at brightness 0 and contrast 1: each colour moved away from (or
// toward) its Rec. 709 luma by the factor saturation + 1, written as one colour matrix.
//
// Keyed form: the base's keys with "Type" "Vibrance", "Version" 1, "Vibrance" and
// "Saturation" when non-zero (within −1...1). PSD block "vibA": a descriptor with the
// integers "vibrance" (text key) and "Strt", both ×100.
//
// The plain settings pane edits "vibrance" and "saturation" by key. Main thread for the
// setters; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include <span>

namespace qik {

class VibranceFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Vibrance";
    static constexpr std::string_view psdKey = "vibA";
    static constexpr std::string_view vibranceSetting = "vibrance";
    static constexpr std::string_view saturationSetting = "saturation";

    [[nodiscard]] static std::shared_ptr<VibranceFilter> make();
    // "Version" 2 or more throws code 107; values outside −1...1 the out-of-range error.
    [[nodiscard]] static std::shared_ptr<VibranceFilter> decode(const fnd::Decoder& decoder) {
        return decoded<VibranceFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "VibranceFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    // "vibrance" and "saturation", clamped into their bounds (the declared parameters).
    [[nodiscard]] double vibrance() const { return parameterValue(vibranceIndex); }
    void setVibrance(double vibrance) { setParameterValue(vibranceIndex, vibrance); }
    [[nodiscard]] double saturation() const { return parameterValue(saturationIndex); }
    void setSaturation(double saturation) { setParameterValue(saturationIndex, saturation); }
    [[nodiscard]] double vibranceMin() const { return parameterBounds(vibranceIndex).first; }
    [[nodiscard]] double vibranceMax() const { return parameterBounds(vibranceIndex).second; }
    [[nodiscard]] double saturationMin() const { return parameterBounds(saturationIndex).first; }
    [[nodiscard]] double saturationMax() const { return parameterBounds(saturationIndex).second; }
    void setVibranceBounds(double minimum, double maximum) { setParameterBounds(vibranceIndex, minimum, maximum); }
    void setSaturationBounds(double minimum, double maximum) { setParameterBounds(saturationIndex, minimum, maximum); }

    // The "vibA" descriptor.
    [[nodiscard]] std::vector<std::uint8_t> vibranceData() const;
    // An unreadable descriptor throws the descriptor reader's PSDError; properties missing
    // or of another type leave their value.
    void readVibranceData(std::span<const std::uint8_t> data);
    [[nodiscard]] AdjustmentPSDBlocks taggedPSDData() const override;
    // No "vibA" entry changes nothing.
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks) override;

private:
    static constexpr std::size_t vibranceIndex = 0;
    static constexpr std::size_t saturationIndex = 1;

    VibranceFilter();
};

} // namespace qik
