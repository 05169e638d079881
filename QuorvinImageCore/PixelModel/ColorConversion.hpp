// Conversion of single colours between colour spaces through cg (Little CMS), on float
// levels: the pixel types' `converted`, `fromPSDLab`, `fromXYZ`, `psdLabComponents` and
// `xyzComponents` call these. Lab and XYZ go with the absolute colorimetric intent. Any
// thread.
#pragma once

#include "Platform/cg/Color.hpp"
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

// The platform colour of four levels (red, green, blue, alpha) in `space`. When the space
// cannot be wrapped or is not made of three colour components, prints "Failed to create
// color in colorSpace " and the space's description and gives the levels in device RGB.
[[nodiscard]] cg::Color systemColor(const std::array<float, 4>& rgba, const cg::ColorSpace& space);

// The platform colour of a grey level (alpha 1) in `space`. When the space cannot be wrapped
// or is not grey, prints the same line and gives the level in device grey.
[[nodiscard]] cg::Color systemGrayColor(float gray, const cg::ColorSpace& space);

// Red, green, blue, alpha of a platform colour matched into `rgbSpace`; none when that space
// is not RGB or cannot be wrapped, or the colour cannot be converted into it.
[[nodiscard]] std::optional<std::array<float, 4>> levelsOfSystemColor(const cg::Color& color,
                                                                      const cg::ColorSpace& rgbSpace);

} // namespace qic
