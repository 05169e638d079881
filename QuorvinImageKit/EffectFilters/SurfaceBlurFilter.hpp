// SurfaceBlurFilter: smooths surfaces and keeps edges through the edge-preserving box blur
// ("QIKBilateralBoxBlurFilter"): `radius` whole pixels (1 … 25, default 3, halves rounded away
// from zero, preset "Radius") and `threshold` (0 … 1, default 0.2, preset "Threshold").
// Clamped at the page edge; the base's blend modes.
//
// Keyed form: the base keys only. Setters on the main thread; filteredImage() builds a recipe
// on any thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

namespace qik {

class SurfaceBlurFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Surface Blur";
    static constexpr std::string_view radiusSetting = "radius";
    static constexpr std::string_view thresholdSetting = "threshold";

    [[nodiscard]] static std::shared_ptr<SurfaceBlurFilter> make();
    [[nodiscard]] static std::shared_ptr<SurfaceBlurFilter> decode(const fnd::Decoder& decoder) {
        return decoded<SurfaceBlurFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "SurfaceBlurFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] double radius() const { return parameterValue(radiusIndex); }
    void setRadius(double radius);
    [[nodiscard]] double threshold() const { return parameterValue(thresholdIndex); }
    void setThreshold(double threshold) { setParameterValue(thresholdIndex, threshold); }
    [[nodiscard]] double radiusMin() const { return parameterBounds(radiusIndex).first; }
    [[nodiscard]] double radiusMax() const { return parameterBounds(radiusIndex).second; }
    [[nodiscard]] double thresholdMin() const { return parameterBounds(thresholdIndex).first; }
    [[nodiscard]] double thresholdMax() const { return parameterBounds(thresholdIndex).second; }

private:
    static constexpr std::size_t radiusIndex = 0;
    static constexpr std::size_t thresholdIndex = 1;

    SurfaceBlurFilter();
};

} // namespace qik
