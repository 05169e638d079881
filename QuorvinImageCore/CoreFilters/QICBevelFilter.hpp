// Relief shading of a height image. The height of a pixel is the luma of its premultiplied
// colour; its surface normal is (−∂h/∂x, −∂h/∂y, 1) normalised, the slopes taken with the
// Sobel weights over the 3 × 3 neighbourhood (so every output rectangle reads one pixel more
// on each side).
//
// - QICBevelFilter: one pass, max(0, n·l) for the unit light direction l, as opaque grey.
//   Its inputs ("inputImage", "inputLightAngle": a vector of exactly three components, the
//   light's direction, normalised by the filter; the zero vector
//   stays zero and lights nothing) are set directly, not by key; both start
//   absent and the output is absent without them. Another component count is fatal.
// - surfaceNormals(): the normals encoded as colour, c = n·½ + ½, opaque, over the image's
//   extent; dotProduct(vector:) then gives (2c − 1)·v as opaque grey, v taken as it is (not
//   normalised, unclamped). A vector of other than three components is fatal.
#pragma once

#include "Platform/ci/Filter.hpp"

#include <optional>

namespace qic {

class QICBevelFilter final : public ci::Filter {
public:
    QICBevelFilter();

    [[nodiscard]] const std::optional<ci::Image>& inputImage() const { return m_inputImage; }
    void setInputImage(const std::optional<ci::Image>& image) { m_inputImage = image; }
    [[nodiscard]] const std::optional<ci::Vector>& inputLightAngle() const { return m_inputLightAngle; }
    void setInputLightAngle(const std::optional<ci::Vector>& light) { m_inputLightAngle = light; }

    // The region of input `index` read for the output rectangle, whatever the index.
    [[nodiscard]] static cg::Rect regionOf(int index, const cg::Rect& destination);

    [[nodiscard]] std::optional<ci::Image> outputImage() const override;

private:
    std::optional<ci::Image> m_inputImage;
    std::optional<ci::Vector> m_inputLightAngle;
};

[[nodiscard]] ci::Image surfaceNormals(const ci::Image& image);
[[nodiscard]] std::optional<ci::Image> dotProduct(const ci::Image& normals, const ci::Vector& vector);

} // namespace qic
