// ConvolutionFilter ("Convolution"): a user-defined 5 × 5 convolution. Every output colour
// component is the weighted sum of the 25 neighbouring input components, each weight divided
// by the whole-number scale, plus the offset (in component units); alpha stays, and the
// result is clamped to 0…1. Weight 5·i + j is row i, column j: in page coordinates (y up) it
// weighs the pixel at (x + j − 2, y + i − 2). The input is clamped at the page edge, so the
// neighbourhood repeats the page's edge pixels, and the output is cropped back.
//
// Settings: `weights` (always 25, each clamped to ±999; an array of another length is
// refused by keeping the old one), `scale` (whole, 1…9999) and `offset` (±9999/255), each
// undoable and reported; the initial kernel is the identity. The keyed form is the base's
// alone. Presets: "Weights" (25 numbers), "Scale" (a whole number), "Offset" (a number);
// anything else under those keys is ignored.
//
// Kernel files (extension ".kernel", MIME type application/x-quorvin-convolution-kernel):
// exactly 54 bytes, 25 weights, the scale and the offset × 255, each a big-endian signed
// 16-bit integer. Reading checks every value against the bounds before it sets anything.
//
// Main thread for the settings; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qik {

class ConvolutionFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Convolution";
    static constexpr std::size_t weightCount = 25;
    static constexpr double weightMin = -999, weightMax = 999;
    static constexpr std::int64_t scaleMin = 1, scaleMax = 9999;
    static constexpr double offsetMin = -9999.0 / 255, offsetMax = 9999.0 / 255;
    static constexpr std::size_t kernelFileSize = 54;
    static constexpr std::string_view kernelFileExtension = "kernel";
    static constexpr std::string_view kernelFileMimeType = "application/x-quorvin-convolution-kernel";

    [[nodiscard]] static std::shared_ptr<ConvolutionFilter> make();
    [[nodiscard]] static std::shared_ptr<ConvolutionFilter> decode(const fnd::Decoder& decoder) {
        return decoded<ConvolutionFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "ConvolutionFilter"; }
    [[nodiscard]] bool hasPresets() const override { return true; }
    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;

    [[nodiscard]] const std::vector<double>& weights() const { return m_weights; }
    // Another length than 25 changes nothing; NaN weights are taken as 0.
    void setWeights(std::vector<double> weights);
    [[nodiscard]] std::int64_t scale() const { return static_cast<std::int64_t>(parameterValue(0)); }
    void setScale(std::int64_t scale) { setParameterValue(0, static_cast<double>(scale)); }
    [[nodiscard]] double offset() const { return parameterValue(1); }
    void setOffset(double offset) { setParameterValue(1, offset); }

    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // Sets weights, scale and offset from a kernel file, each through its setter; throws
    // CocoaError 259 and changes nothing for another length than 54 bytes or a value out of
    // its bounds.
    void loadKernelFile(std::span<const std::uint8_t> data);
    // The kernel as a file: weights and scale truncated toward zero, the offset × 255 likewise.
    [[nodiscard]] std::vector<std::uint8_t> kernelFileData() const;
    // Whether a file name has the kernel files' extension (any case).
    [[nodiscard]] static bool isKernelFileName(std::string_view fileName);

private:
    ConvolutionFilter();

    std::vector<double> m_weights;
};

// The filter's operation for any kernel of 25 weights (row by row), a scale of 1 or more and
// an offset, over the input's extent.
[[nodiscard]] ci::Image convolved(const ci::Image& input, std::span<const double> weights, std::int64_t scale,
                                  double offset);

} // namespace qik
