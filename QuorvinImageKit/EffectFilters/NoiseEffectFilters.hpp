// The noise effect filters:
//
// - AddNoiseFilter ("Add Noise"): the framework's fixed, tiled noise added (the same pixels
//   in every render, repeating every 512 pixels): amount 0.001…4 (0.05), clamped; a
//   monochrome switch (off); the distribution, 0 uniform or 1 Gaussian (1). Presets "Amount",
//   "Monochrome" and "Distribution" ("Gaussian" or "Uniform"; another text is ignored). A
//   copy carries all three, so it renders as its original.
// - ReduceNoiseFilter ("Reduce Noise"): amount (0.6), threshold (0.6), colour amount (0.45) and
//   sharpen (0.25), each clamped to 0…1, handed to the framework's reduce-noise filter.
//   Presets "Amount", "Threshold", "Color Amount", "Sharpen".
// - DespeckleFilter ("Despeckle"): no settings and no pane. A light 3 × 3 weighted blur shown
//   where the image is flat (the inverted Sobel edges, grey) and composited atop the input,
//   so edges stay sharp and coverage stays.
//
// The keyed form of each is the base's alone. Setters on the main thread; filteredImage()
// builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

#include <array>

namespace qik {

class AddNoiseFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Add Noise";
    static constexpr double amountMin = 0.001, amountMax = 4;
    enum class Distribution { uniform = 0, gaussian = 1 };

    [[nodiscard]] static std::shared_ptr<AddNoiseFilter> make();
    [[nodiscard]] static std::shared_ptr<AddNoiseFilter> decode(const fnd::Decoder& decoder) {
        return decoded<AddNoiseFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "AddNoiseFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] double amount() const { return parameterValue(0); }
    void setAmount(double amount) { setParameterValue(0, amount); }
    [[nodiscard]] bool isMonochrome() const { return parameterValue(1) != 0; }
    void setMonochrome(bool on) { setParameterValue(1, on ? 1 : 0); }
    [[nodiscard]] Distribution distribution() const {
        return parameterValue(2) != 0 ? Distribution::gaussian : Distribution::uniform;
    }
    void setDistribution(Distribution d) { setParameterValue(2, d == Distribution::gaussian ? 1 : 0); }

    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

private:
    AddNoiseFilter();
};

class ReduceNoiseFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Reduce Noise";

    [[nodiscard]] static std::shared_ptr<ReduceNoiseFilter> make();
    [[nodiscard]] static std::shared_ptr<ReduceNoiseFilter> decode(const fnd::Decoder& decoder) {
        return decoded<ReduceNoiseFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "ReduceNoiseFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] double amount() const { return parameterValue(0); }
    void setAmount(double v) { setParameterValue(0, v); }
    [[nodiscard]] double threshold() const { return parameterValue(1); }
    void setThreshold(double v) { setParameterValue(1, v); }
    [[nodiscard]] double reduceColorNoise() const { return parameterValue(2); }
    void setReduceColorNoise(double v) { setParameterValue(2, v); }
    [[nodiscard]] double sharpen() const { return parameterValue(3); }
    void setSharpen(double v) { setParameterValue(3, v); }

private:
    ReduceNoiseFilter();
};

class DespeckleFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Despeckle";
    // The blur's weights, row by row (only the inner 3 × 3 used), and their sum.
    static constexpr std::array<double, 25> blurWeights{0, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 2, 2,
                                                        2, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0};
    static constexpr std::int64_t blurScale = 14;

    [[nodiscard]] static std::shared_ptr<DespeckleFilter> make();
    [[nodiscard]] static std::shared_ptr<DespeckleFilter> decode(const fnd::Decoder& decoder) {
        return decoded<DespeckleFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

private:
    DespeckleFilter() = default;
};

} // namespace qik
