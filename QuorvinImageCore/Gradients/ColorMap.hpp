// Colour lookups and colour selection over the core library's kernels:
//
// - per-channel curves: each colour component replaced by its channel's curve (any length;
//   entries stand at the levels i / (n − 1), linear in between), on unpremultiplied colour;
// - the gradient map: each pixel's level (its grey, or the Rec. 601 luma of a colour, after
//   clamping the image into 0…1) replaced by the gradient's colour and opacity there, the
//   opacity multiplying the pixel's alpha; the table comes from the gradient's own cache;
// - the colour distance: per pixel the largest difference of the four premultiplied
//   components to a colour, as an opaque grey;
// - colour selection: white where that distance is below the tolerance, with optional
//   anti-aliased edges.
//
// All build lazy recipes over the receiver's extent and never render. Any thread; the
// gradient map fills the gradient's cache, so a gradient is mapped by one thread at a time.
#pragma once

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qic {

inline constexpr std::string_view redMapKey = "redMap";
inline constexpr std::string_view greenMapKey = "greenMap";
inline constexpr std::string_view blueMapKey = "blueMap";

// The bytes a curve reaches the kernel as: its entries as native-order 32-bit floats.
[[nodiscard]] std::vector<std::byte> curveData(std::span<const double> curve);

[[nodiscard]] std::optional<ci::Image> mapped(const ci::Image& image, std::span<const double> redMap,
                                              std::span<const double> greenMap, std::span<const double> blueMap);

// None only when the gradient's cached table is not 4096 bytes.
[[nodiscard]] std::optional<ci::Image> mapped(const ci::Image& image, const ColorGradient& gradient);

// An opaque grey of the image's extent; never fails.
[[nodiscard]] ci::Image maxDistanceMask(const ci::Image& image, const ci::Color& color);

enum class EdgeAntiAliasing { off, on };

// White where the colour distance to `selecting` is at most the tolerance (in component
// units, 0…1), black elsewhere; with anti-aliasing the edge pixels are graded by their
// similarity. Any tolerance is taken without anti-aliasing; with it, one outside 0 < t ≤ 1
// throws ImageCoreError parameterError.
[[nodiscard]] ci::Image selectionMask(const ci::Image& image, const ci::Color& selecting, double tolerance,
                                      EdgeAntiAliasing antiAliasing);

// "inputImage" by key; the three curves are set directly. No output without an image; the
// image itself when a curve is missing.
class QICColorMapFilter final : public ci::Filter {
public:
    QICColorMapFilter();

    [[nodiscard]] std::optional<ci::Image> inputImage() const { return image(ci::kInputImageKey); }
    void setInputImage(const std::optional<ci::Image>& image);
    [[nodiscard]] const std::optional<std::vector<double>>& redMap() const { return m_redMap; }
    void setRedMap(std::optional<std::vector<double>> map) { m_redMap = std::move(map); }
    [[nodiscard]] const std::optional<std::vector<double>>& greenMap() const { return m_greenMap; }
    void setGreenMap(std::optional<std::vector<double>> map) { m_greenMap = std::move(map); }
    [[nodiscard]] const std::optional<std::vector<double>>& blueMap() const { return m_blueMap; }
    void setBlueMap(std::optional<std::vector<double>> map) { m_blueMap = std::move(map); }

    [[nodiscard]] std::optional<ci::Image> outputImage() const override;

private:
    std::optional<std::vector<double>> m_redMap;
    std::optional<std::vector<double>> m_greenMap;
    std::optional<std::vector<double>> m_blueMap;
};

} // namespace qic
