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
    [[nodiscard]] static std::shared_ptr<VibranceFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "VibranceFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;

    // Clamped into their bounds; NaN keeps the value. A different value is undoable (no
    // action name), told to the change observer and refreshes the panes.
    [[nodiscard]] double vibrance() const { return m_vibrance; }
    void setVibrance(double vibrance);
    [[nodiscard]] double saturation() const { return m_saturation; }
    void setSaturation(double saturation);
    // Plain stored bounds: setting one does not re-clamp the current value.
    [[nodiscard]] double vibranceMin() const { return m_vibranceMin; }
    [[nodiscard]] double vibranceMax() const { return m_vibranceMax; }
    [[nodiscard]] double saturationMin() const { return m_saturationMin; }
    [[nodiscard]] double saturationMax() const { return m_saturationMax; }
    void setVibranceBounds(double minimum, double maximum) { m_vibranceMin = minimum, m_vibranceMax = maximum; }
    void setSaturationBounds(double minimum, double maximum) { m_saturationMin = minimum, m_saturationMax = maximum; }

    [[nodiscard]] std::vector<FilterSetting> settings() const override;
    [[nodiscard]] std::optional<double> settingValue(std::string_view key) const override;
    void setSettingValue(std::string_view key, std::optional<double> value) override;

    // The base's keys, "Vibrance" and "Saturation"; setting goes through the setters.
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // The "vibA" descriptor.
    [[nodiscard]] std::vector<std::uint8_t> vibranceData() const;
    // An unreadable descriptor throws the descriptor reader's PSDError; properties missing
    // or of another type leave their value.
    void readVibranceData(std::span<const std::uint8_t> data);
    [[nodiscard]] AdjustmentPSDBlocks taggedPSDData() const override;
    // No "vibA" entry changes nothing.
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks) override;

private:
    VibranceFilter() = default;
    void assign(double VibranceFilter::*field, double value, double low, double high,
                void (VibranceFilter::*setter)(double));

    double m_vibrance = 0;
    double m_vibranceMin = -1;
    double m_vibranceMax = 1;
    double m_saturation = 0;
    double m_saturationMin = -1;
    double m_saturationMax = 1;
};

} // namespace qik
