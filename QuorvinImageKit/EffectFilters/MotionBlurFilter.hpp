// MotionBlurFilter: a smear along a straight line ("CIMotionBlur"): `distance` page pixels
// (0.1 … 400, default 50, slider to 100, preset "Distance") in the direction `angle` (degrees
// clockwise from the page's x axis, 0 … 360, default 0, preset "Angle"). The platform counts
// radians counter-clockwise, so it gets −angle·π/180 + 2π (0 gives 2π, 360 gives 0: the same
// line). Clamped at the page edge; Replace offered and default.
//
// Keyed form: the base keys only. Setters on the main thread; filteredImage() builds a recipe
// on any thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

namespace qik {

class MotionBlurFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Motion Blur";
    static constexpr std::string_view distanceSetting = "distance";
    static constexpr std::string_view angleSetting = "angle";

    [[nodiscard]] static std::shared_ptr<MotionBlurFilter> make();
    [[nodiscard]] static std::shared_ptr<MotionBlurFilter> decode(const fnd::Decoder& decoder) {
        return decoded<MotionBlurFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "MotionBlurFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] double distance() const { return parameterValue(distanceIndex); }
    void setDistance(double distance) { setParameterValue(distanceIndex, distance); }
    [[nodiscard]] double angle() const { return parameterValue(angleIndex); }
    void setAngle(double angle) { setParameterValue(angleIndex, angle); }
    [[nodiscard]] double distanceMin() const { return parameterBounds(distanceIndex).first; }
    [[nodiscard]] double distanceMax() const { return parameterBounds(distanceIndex).second; }
    [[nodiscard]] double distanceSliderMin() const;
    [[nodiscard]] double distanceSliderMax() const;
    [[nodiscard]] double angleMin() const { return parameterBounds(angleIndex).first; }
    [[nodiscard]] double angleMax() const { return parameterBounds(angleIndex).second; }

    // The angle as the platform's filter gets it.
    [[nodiscard]] double builtinAngle() const;

private:
    static constexpr std::size_t distanceIndex = 0;
    static constexpr std::size_t angleIndex = 1;

    MotionBlurFilter();
};

} // namespace qik
