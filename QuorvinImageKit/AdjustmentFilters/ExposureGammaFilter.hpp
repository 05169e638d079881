// ExposureGammaFilter: the Exposure & Gamma adjustment. Colour is taken into linear light
// (gamma 2.2 with a linear toe up to 0.018), scaled by 2^exposure, shifted by the offset,
// encoded again, then raised to 1/gamma:
//   out = E(L(in)·2^exposure + offset)^(1/gamma)
// Steps at their neutral value are left out; the linearising pair always runs.
//
// Three eyedroppers (black, gray, white) solve the offset, the gamma or the exposure so that
// the largest channel of a sampled input colour lands on the largest channel of a target
// colour. The targets are user preferences under
// "com.quorvin-it.QuorvinImageKit.Exposure & Gamma", read when a filter is made and written
// whenever one changes.
//
// Keyed form: the base's keys with "Type" "Exposure & Gamma", "Version" 1 and "Exposure",
// "Offset", "Gamma" where they are not 0, 0, 1. PSD block "expA": version 1 and the three
// values as big-endian singles.
//
// Setters run on the main thread; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/ToneTargetColors.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"

namespace qik {

class ExposureGammaFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Exposure & Gamma";
    static constexpr std::string_view psdKey = "expA";
    static constexpr double presumedGamma = 2.2;
    static constexpr double gammaTransitionPoint = 0.018;
    static constexpr double exposureMin = -20;
    static constexpr double exposureMax = 20;
    static constexpr double exposureSliderMin = -4;
    static constexpr double exposureSliderMax = 4;
    static constexpr double offsetMin = -0.5;
    static constexpr double offsetMax = 0.5;
    static constexpr double gammaMin = 0.01;
    static constexpr double gammaMax = 9.99;

    [[nodiscard]] static std::shared_ptr<ExposureGammaFilter> make();
    // "Version" 2 or more throws code 107; a value outside its range or NaN throws the
    // decoder's range errors. Values are stored as read: no undo, no change report.
    [[nodiscard]] static std::shared_ptr<ExposureGammaFilter> decode(const fnd::Decoder& decoder) {
        return decoded<ExposureGammaFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "ExposureGammaFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    // "exposure" (offered on the slider's −4...4), "offset", "gamma": the declared parameters.
    [[nodiscard]] double exposure() const { return parameterValue(0); }
    void setExposure(double exposure) { setParameterValue(0, exposure); }
    [[nodiscard]] double offset() const { return parameterValue(1); }
    void setOffset(double offset) { setParameterValue(1, offset); }
    [[nodiscard]] double gamma() const { return parameterValue(2); }
    void setGamma(double gamma) { setParameterValue(2, gamma); }

    // The armed eyedropper, never saved; a change refreshes the panes.
    [[nodiscard]] ToneColorTarget colorTarget() const { return m_colorTarget; }
    void setColorTarget(ToneColorTarget target);
    // A change is written to the user defaults at once and refreshes the panes.
    [[nodiscard]] const ToneTargetColors& targetColors() const { return m_targetColors; }
    void setTargetColors(const ToneTargetColors& colors);
    void loadTargetColors();
    void saveTargetColors() const;

    // The eyedropper's arithmetic once a colour is sampled from the input (single precision,
    // as the pipeline): the armed target's parameter is solved and written through its
    // setter. Nothing when no eyedropper is armed or the solution is undefined.
    void applySample(const qic::PixelRGBA32& sample);
    // While an eyedropper is armed, a click or drag samples the last input under the pointer
    // (beeping when there is none yet or it cannot be read; nothing outside the page).
    // The armed eyedropper's cursor; the base's without one.
    [[nodiscard]] FilterCursor cursor(const FilterCanvasEvent& event) const override;
    std::optional<DraggingInfo> mouseDown(const FilterCanvasEvent& event) override;
    void mouseDragged(const FilterCanvasEvent& event, const std::optional<DraggingInfo>& info) override;

    // The base's entries, then "Exposure", "Offset", "Gamma" and the target colours as texts
    // ("Black Point", "Gray Point", "White Point"). Setting applies numbers through the
    // setters and parsable colour texts as target colours; other entries are skipped.
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // {"expA": 14 bytes}; the values as singles, as stored.
    [[nodiscard]] TaggedPSDBlocks taggedPSDData() const override;
    // No "expA" changes nothing. A version other than 1 throws PSDError
    // readUnsupportedContentVersion; a short block readUnexpectedEndOfFile after the values
    // before the end were set (through the setters, so clamped).
    void readTaggedPSDData(const TaggedPSDBlocks& blocks) override;

private:
    ExposureGammaFilter();
    void sampleTargetColor(const FilterCanvasEvent& event);

    ToneColorTarget m_colorTarget = ToneColorTarget::none;
    ToneTargetColors m_targetColors;
};

// -log10 of a gamma and back: the position of a logarithmic gamma control (0.01 → 2,
// 1 → 0, 9.99 → about −0.9996).
[[nodiscard]] double negatingLog10(double gamma);
[[nodiscard]] double inverseNegatingLog10(double position);

} // namespace qik
