// Conversion of single colours between colour spaces through cg (Little CMS), on float
// levels: the pixel types' `converted`, `fromPSDLab`, `fromXYZ`, `psdLabComponents` and
// `xyzComponents` call these. Lab and XYZ go with the absolute colorimetric intent. Any
// thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"

#include <array>
#include <optional>
#include <vector>

namespace qic {

// Red, green, blue, alpha of a colour in `from` matched into the RGB space `to`. Throws
// ImageCoreError parameterError when `to` is not RGB, unknownError when the colour cannot
// be made in `from` or converted.
[[nodiscard]] std::array<float, 4> convertedLevels(const std::array<float, 4>& rgba, const cg::ColorSpace& from,
                                                   const cg::ColorSpace& to, cg::RenderingIntent intent);

// The first three components of the opaque colour (c0, c1, c2) of `source` matched into
// `rgbSpace`; none when the colour cannot be made or converted, or the target has fewer
// than three colour components.
[[nodiscard]] std::optional<std::array<double, 3>>
levelsFromSpace(const cg::ColorSpace& source, const std::array<double, 3>& components, const cg::ColorSpace& rgbSpace);

// The components (colour components then alpha) of the colour unpremultiplied by alpha
// and matched from `rgbSpace` into `target`; [0, 0, 0] when alpha is 0 or below; none when
// the colour cannot be made or converted.
[[nodiscard]] std::optional<std::vector<double>>
componentsInSpace(const std::array<float, 4>& rgba, const cg::ColorSpace& rgbSpace, const cg::ColorSpace& target);

} // namespace qic
