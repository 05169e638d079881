// ThresholdFilter: the Threshold adjustment: every pixel becomes black or white by the core
// threshold filter at one level in 0…1 (default 0.5).
//
// Keyed form: the base's keys with "Type" "Threshold", "Version" 1, "Threshold". PSD block
// "thrs": the level ×255 as a signed 16-bit number and two bytes of padding.
//
// Setters run on the main thread; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"

namespace qik {

class ThresholdFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Threshold";
    static constexpr std::string_view psdKey = "thrs";
    static constexpr double thresholdMin = 0;
    static constexpr double thresholdMax = 1;

    [[nodiscard]] static std::shared_ptr<ThresholdFilter> make();
    // "Version" 2 or more throws code 107; "Threshold" is brought into 0…1 (NaN fails).
    [[nodiscard]] static std::shared_ptr<ThresholdFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "ThresholdFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;

    // Clamped into 0…1; a change is undoable (no action name), reported and shown. NaN
    // changes nothing.
    [[nodiscard]] double threshold() const { return m_threshold; }
    void setThreshold(double threshold);

    [[nodiscard]] std::vector<FilterSetting> settings() const override;
    [[nodiscard]] std::optional<double> settingValue(std::string_view key) const override;
    void setSettingValue(std::string_view key, std::optional<double> value) override;

    // The base's entries, then "Threshold"; a number there goes through the setter.
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    [[nodiscard]] TaggedPSDBlocks taggedPSDData() const override;
    // No "thrs" changes nothing; the level is set (÷255, clamped) before the padding is
    // read, so a two-byte block applies and then throws readUnexpectedEndOfFile.
    void readTaggedPSDData(const TaggedPSDBlocks& blocks) override;

private:
    ThresholdFilter() = default;

    double m_threshold = 0.5;
};

} // namespace qik
