// ShadowsHighlightsFilter: lifts the shadows and darkens the highlights of an image, each
// side through a mask made from the luminosity L (shadows 1 − L/range, highlights
// (L − (1 − range))/range, both clamped to 0…1 and blurred by the side's radius) and a
// one-point composite curve ((0.25, 0.25 + 0.5·amount) for the shadows, (0.75, 0.75 −
// 0.5·amount) for the highlights) blended in through it: R = S·M + R·(1 − M). The highlight
// side blends the curve of the opaque input, not of the lifted shadows. A side whose amount
// is 0 adds nothing.
//
// Applied destructively only: no adjustment-layer kind, no PSD block, and the keyed form
// holds the base's keys alone (a decoded filter has the default parameters).
//
// Setters run on the main thread; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

namespace qik {

class ShadowsHighlightsFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Shadows & Highlights";
    static constexpr double amountMin = 0;
    static constexpr double amountMax = 1;
    static constexpr double rangeMin = 0.01;
    static constexpr double rangeMax = 1;
    static constexpr double radiusMin = 0;
    static constexpr double radiusMax = 2500;
    // The upper end of the panes' radius sliders; typed values reach radiusMax.
    static constexpr double radiusSliderMax = 100;

    [[nodiscard]] static std::shared_ptr<ShadowsHighlightsFilter> make();
    [[nodiscard]] static std::shared_ptr<ShadowsHighlightsFilter> decode(const fnd::Decoder& decoder) {
        return decoded<ShadowsHighlightsFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "ShadowsHighlightsFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    // The declared parameters "shadowsAmount", "shadowsRange", "shadowsRadius",
    // "highlightsAmount", "highlightsRange", "highlightsRadius" (presets "Shadows Amount" and
    // so on; not in the keyed form). A radius change is announced to the change observer
    // first (the blur reaches further). The radius sliders end at radiusSliderMax.
    [[nodiscard]] double shadowsAmount() const { return parameterValue(0); }
    void setShadowsAmount(double value) { setParameterValue(0, value); }
    [[nodiscard]] double shadowsRange() const { return parameterValue(1); }
    void setShadowsRange(double value) { setParameterValue(1, value); }
    [[nodiscard]] double shadowsRadius() const { return parameterValue(2); }
    void setShadowsRadius(double value) { setParameterValue(2, value); }
    [[nodiscard]] double highlightsAmount() const { return parameterValue(3); }
    void setHighlightsAmount(double value) { setParameterValue(3, value); }
    [[nodiscard]] double highlightsRange() const { return parameterValue(4); }
    void setHighlightsRange(double value) { setParameterValue(4, value); }
    [[nodiscard]] double highlightsRadius() const { return parameterValue(5); }
    void setHighlightsRadius(double value) { setParameterValue(5, value); }

    // The curves and masks of the two sides (the masks of an opaque image).
    [[nodiscard]] static CurvesData shadowsCurve(double amount);
    [[nodiscard]] static CurvesData highlightsCurve(double amount);
    [[nodiscard]] static ci::Image shadowsMask(const ci::Image& image, double range, double radius);
    [[nodiscard]] static ci::Image highlightsMask(const ci::Image& image, double range, double radius);

private:
    ShadowsHighlightsFilter();
};

} // namespace qik
