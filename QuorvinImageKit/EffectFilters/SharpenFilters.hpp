// The sharpening effect filters, each a plain pane of sliders over the framework's filter
// classes (ImageOperations/SharpenKernels.hpp):
//
// - UnsharpMaskFilter ("Unsharp Mask"): radius 0.1…100 (2.5), amount 0.01…5 (0.5), threshold
//   0…1 (0), clamped; presets "Radius", "Amount", "Threshold". A radius change may move the
//   output's reach, so the change observer hears of it before it too.
// - SharpenEdgesFilter ("Sharpen Edges"): amount 0.01…5 (0.5), clamped; preset "Amount".
// - HighPassFilter ("High Pass"): radius (10), not clamped: 0.1…100 are only the slider's ends
//   and a preset may hold 250; a negative or non-finite radius is ignored, since no blur has
//   one. Preset "Radius"; the input is clamped at the page edge and the output cropped to it.
//
// The keyed form is the base's alone: decoding gives the defaults with the stored base
// values. Setters run on the main thread; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

namespace qik {

class UnsharpMaskFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Unsharp Mask";
    static constexpr double radiusMin = 0.1, radiusMax = 100;
    static constexpr double amountMin = 0.01, amountMax = 5;
    static constexpr double thresholdMin = 0, thresholdMax = 1;

    [[nodiscard]] static std::shared_ptr<UnsharpMaskFilter> make();
    [[nodiscard]] static std::shared_ptr<UnsharpMaskFilter> decode(const fnd::Decoder& decoder) {
        return decoded<UnsharpMaskFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "UnsharpMaskFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] double radius() const { return parameterValue(0); }
    void setRadius(double radius) { setParameterValue(0, radius); }
    [[nodiscard]] double amount() const { return parameterValue(1); }
    void setAmount(double amount) { setParameterValue(1, amount); }
    [[nodiscard]] double threshold() const { return parameterValue(2); }
    void setThreshold(double threshold) { setParameterValue(2, threshold); }

private:
    UnsharpMaskFilter();
};

class SharpenEdgesFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Sharpen Edges";
    static constexpr double amountMin = 0.01, amountMax = 5;

    [[nodiscard]] static std::shared_ptr<SharpenEdgesFilter> make();
    [[nodiscard]] static std::shared_ptr<SharpenEdgesFilter> decode(const fnd::Decoder& decoder) {
        return decoded<SharpenEdgesFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "SharpenEdgesFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] double amount() const { return parameterValue(0); }
    void setAmount(double amount) { setParameterValue(0, amount); }

private:
    SharpenEdgesFilter();
};

class HighPassFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "High Pass";
    static constexpr double radiusMin = 0.1, radiusMax = 100;

    [[nodiscard]] static std::shared_ptr<HighPassFilter> make();
    [[nodiscard]] static std::shared_ptr<HighPassFilter> decode(const fnd::Decoder& decoder) {
        return decoded<HighPassFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "HighPassFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] double radius() const { return parameterValue(0); }
    // Negative or not finite: ignored.
    void setRadius(double radius);

private:
    HighPassFilter();
};

} // namespace qik
