// Compositing with a blend mode: blended(top, over, mode, opacity) is the one entry that
// composites an image over another with a mode and an opacity. Both build recipes and never
// render; any thread.
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"

namespace qic {

// `top` composited over `over` with the mode; below 1, the opacity scales the top image's
// alpha first, except for dissolve, which takes it as the fraction of pixels shown.
[[nodiscard]] ci::Image blended(const ci::Image& top, const ci::Image& over, BlendMode mode, double opacity);
// The dissolve of `top` over `over`, `fraction` its opacity.
[[nodiscard]] ci::Image dissolved(const ci::Image& top, const ci::Image& over, double fraction);

} // namespace qic
