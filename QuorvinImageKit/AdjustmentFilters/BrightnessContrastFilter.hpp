// BrightnessContrastFilter: the Brightness & Contrast adjustment, in one of two modes.
// Linear: the colour controls (brightness an offset, contrast a factor k: 1/(1 − c) for
// c > 0, 255 once that reaches c = 1, and 1 − |c| for c ≤ 0). Non-linear (the default):
// the brightness curve of nonLinearBrightnessValue, then for contrast c an S-curve through
// (0, 0), (0.25, 0.25 − 0.1·c), (0.75, 0.75 + 0.1·c), (1, 1), as one curve on red, green and
// blue alike (levels outside 0…1 are taken at the ends). A non-linear filter at 0, 0 returns
// its input image itself.
//
// Bounds by mode: non-linear brightness −1.5…1.5, contrast −0.5…1; linear brightness
// ±100/255, contrast −1…1. Switching the mode zeroes both values.
//
// Keyed form: the base's keys with "Type" "Brightness & Contrast", "Version" 1,
// "Brightness", "Contrast", "Is Linear". PSD: "brit" (both modes; brightness ×255, contrast
// ×100) and, non-linear only, the descriptor "CgEd" (brightness and contrast ×100).
//
// Setters run on the main thread; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"

#include <vector>

namespace qik {

class BrightnessContrastFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Brightness & Contrast";
    static constexpr std::string_view legacyPSDKey = "brit";
    static constexpr std::string_view descriptorPSDKey = "CgEd";
    static constexpr double nonLinearBrightnessLimit = 1.5;
    static constexpr double nonLinearContrastMin = -0.5;
    static constexpr double linearBrightnessLimit = 100.0 / 255.0;
    static constexpr double linearContrastMin = -1.0;
    static constexpr double contrastLimit = 1.0;

    [[nodiscard]] static std::shared_ptr<BrightnessContrastFilter> make();
    // "Version" 2 or more throws code 107; a value outside the bounds of the decoded mode,
    // or NaN, throws the decoder's range errors.
    [[nodiscard]] static std::shared_ptr<BrightnessContrastFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override {
        return "BrightnessContrastFilter";
    }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    // "brightness", "contrast" (the declared parameters), clamped into the current mode's
    // bounds.
    [[nodiscard]] double brightness() const { return parameterValue(brightnessIndex); }
    void setBrightness(double brightness) { setParameterValue(brightnessIndex, brightness); }
    [[nodiscard]] double contrast() const { return parameterValue(contrastIndex); }
    void setContrast(double contrast) { setParameterValue(contrastIndex, contrast); }
    [[nodiscard]] double brightnessMin() const { return parameterBounds(brightnessIndex).first; }
    [[nodiscard]] double brightnessMax() const { return parameterBounds(brightnessIndex).second; }
    [[nodiscard]] double contrastMin() const { return parameterBounds(contrastIndex).first; }
    [[nodiscard]] double contrastMax() const { return contrastLimit; }
    // "isLinear", a switch: it zeroes brightness and contrast (each its own undo step), then
    // the new mode's bounds are in force; undoing it restores the mode first and the values
    // after.
    [[nodiscard]] bool isLinear() const { return parameterValue(linearIndex) != 0; }
    void setLinear(bool linear);
    // The mode's bounds for brightness and contrast.
    [[nodiscard]] std::pair<double, double> parameterBounds(std::size_t index) const override;

    // The linear mode's contrast factor and the non-linear mode's contrast curve.
    [[nodiscard]] static double contrastFactor(double contrast);
    [[nodiscard]] static CurvesData contrastCurve(double contrast);
    // The non-linear brightness curve at x in 0…1, as other editors' stored pictures show it:
    // for b > 0 the line y = s·x bent smoothly into white, s·x / (1 + (s·x)^n)^(1/n) scaled
    // to reach 1 at 1, with s = e^(0.6088·b) and n = 3.059 + 0.997 / ln s; for b < 0 the
    // inverse of the curve of −b; the identity for b = 0.
    [[nodiscard]] static double nonLinearBrightnessValue(double brightness, double x);
    // The non-linear mode's whole curve, brightness then contrast, at 4096 evenly spaced levels.
    [[nodiscard]] static std::vector<double> nonLinearCurve(double brightness, double contrast);

    [[nodiscard]] TaggedPSDBlocks taggedPSDData() const override;
    // "brit" switches to the linear mode and sets its values (a short block throws the
    // scanner's end-of-file error, "CgEd" then unread); "CgEd" after it: "Vrsn" must be 1
    // (else PSDError readUnsupportedContentVersion), "useLegacy" sets the mode, "Brgh"
    // (÷255 linear, ÷100 otherwise) and "Cntr" (÷100) the values. Neither: nothing.
    void readTaggedPSDData(const TaggedPSDBlocks& blocks) override;

private:
    static constexpr std::size_t brightnessIndex = 0;
    static constexpr std::size_t contrastIndex = 1;
    static constexpr std::size_t linearIndex = 2;

    BrightnessContrastFilter();
};

} // namespace qik
