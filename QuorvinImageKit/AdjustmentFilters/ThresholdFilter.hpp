// ThresholdFilter: the Threshold adjustment: every pixel becomes black or white at one level
// in 0…1 (default 0.5), its luminance 0.30 R + 0.59 G + 0.11 B rounded to whole levels
// before the comparison in 8-bit documents and compared as it is in 16-bit ones
// (qik_levelThresholded).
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
    [[nodiscard]] static std::shared_ptr<ThresholdFilter> decode(const fnd::Decoder& decoder) {
        return decoded<ThresholdFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "ThresholdFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    // "threshold", clamped into 0…1 (the declared parameter).
    [[nodiscard]] double threshold() const { return parameterValue(0); }
    void setThreshold(double threshold) { setParameterValue(0, threshold); }

    [[nodiscard]] TaggedPSDBlocks taggedPSDData() const override;
    // No "thrs" changes nothing; the level is set (÷255, clamped) before the padding is
    // read, so a two-byte block applies and then throws readUnexpectedEndOfFile.
    void readTaggedPSDData(const TaggedPSDBlocks& blocks) override;

private:
    ThresholdFilter();
};

} // namespace qik
