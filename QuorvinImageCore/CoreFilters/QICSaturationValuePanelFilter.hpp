// Saturation/value panels of one hue (radians), and the colour spectrum.
//
// - QICSaturationValuePanelFilter: the equilateral triangle inscribed in the circle of
//   "inputRadius" about "inputCenter", its right corner (cx + r, cy) the pure hue, the
//   upper-left corner white and the lower-left black; transparent around it within the
//   integral bounding box of the triangle. Its inputs are set directly and start absent; hue,
//   centre and radius are required. An RGB "inputColorSpace" is the space its kernel output is
//   read in; another model, or none, is the working space.
// - triangularSaturationValuePanel: that filter's output, mirrored top to bottom within its
//   extent when flipped.
// - saturationValuePanel: saturation growing to the right and value upwards, over the
//   rectangle exactly.
// - colorSpectrumImage: hue across the rectangle, from black at the bottom through the full
//   hue at mid-height to white at the top.
//
// The panel kernels take the hue in sixths of a turn (hueInSixths).
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/ci/Filter.hpp"

#include <optional>

namespace qic {

// (hue × 3) ÷ 3.1415925 in single precision: 0 … 2π becomes 0 … 6 (2π gives 6.0000005).
[[nodiscard]] float hueInSixths(float hue);
// CGRectIntegral of the triangle's bounding box.
[[nodiscard]] cg::Rect triangularPanelDomain(const cg::Point& center, double radius);

class QICSaturationValuePanelFilter final : public ci::Filter {
public:
    QICSaturationValuePanelFilter() : ci::Filter("QICSaturationValuePanelFilter", {}, nullptr) {}

    [[nodiscard]] const std::optional<float>& inputHue() const { return m_hue; }
    void setInputHue(const std::optional<float>& hue) { m_hue = hue; }
    [[nodiscard]] const std::optional<cg::Point>& inputCenter() const { return m_center; }
    void setInputCenter(const std::optional<cg::Point>& center) { m_center = center; }
    [[nodiscard]] const std::optional<double>& inputRadius() const { return m_radius; }
    void setInputRadius(const std::optional<double>& radius) { m_radius = radius; }
    [[nodiscard]] const std::optional<cg::ColorSpace>& inputColorSpace() const { return m_colorSpace; }
    void setInputColorSpace(const std::optional<cg::ColorSpace>& space) { m_colorSpace = space; }

    [[nodiscard]] std::optional<ci::Image> outputImage() const override;

private:
    std::optional<float> m_hue;
    std::optional<cg::Point> m_center;
    std::optional<double> m_radius;
    std::optional<cg::ColorSpace> m_colorSpace;
};

enum class PanelFlip { none, flipped };

[[nodiscard]] std::optional<ci::Image> triangularSaturationValuePanel(float hue, const cg::Point& center, double radius,
                                                                      const std::optional<cg::ColorSpace>& colorSpace,
                                                                      PanelFlip flip);
[[nodiscard]] std::optional<ci::Image> saturationValuePanel(float hue, const cg::Rect& rect);
[[nodiscard]] std::optional<ci::Image> colorSpectrumImage(const cg::Rect& rect);

} // namespace qic
