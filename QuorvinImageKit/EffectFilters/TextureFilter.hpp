// TextureFilter ("Texture"): local contrast in up to three stages, each skipped at 0 and run
// in this order on the page-edge-clamped input:
//
// - texture: the framework's texture filter with a radius of 10 × texture;
// - clarity: a five-point tone curve (an S-curve for clarity ≥ 0, its flattening mirror
//   below) through which the image is mapped, blended in Luminosity mode at |clarity|, so
//   only lightness changes; a failed mapping leaves the whole result the input;
// - dehaze: the framework's dehaze filter over the page's rectangle (skipped without a page).
//
// The three amounts run −1…1 on their sliders and are stored unclamped (a preset may hold
// more); the change observer hears of each change before it too. The preset holds the
// texture amount alone, under "Radius"; a copy carries all three, so it renders as its
// original. The keyed form is the base's alone.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

namespace qik {

class TextureFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Texture";
    static constexpr double amountMin = -1, amountMax = 1;

    [[nodiscard]] static std::shared_ptr<TextureFilter> make();
    [[nodiscard]] static std::shared_ptr<TextureFilter> decode(const fnd::Decoder& decoder) {
        return decoded<TextureFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "TextureFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] double texture() const { return parameterValue(0); }
    void setTexture(double texture) { setParameterValue(0, texture); }
    [[nodiscard]] double clarity() const { return parameterValue(1); }
    void setClarity(double clarity) { setParameterValue(1, clarity); }
    [[nodiscard]] double dehaze() const { return parameterValue(2); }
    void setDehaze(double dehaze) { setParameterValue(2, dehaze); }

    // The clarity stage's curve for that sign of the amount.
    [[nodiscard]] static CurvesData clarityCurve(double clarity);

private:
    TextureFilter();
};

} // namespace qik
