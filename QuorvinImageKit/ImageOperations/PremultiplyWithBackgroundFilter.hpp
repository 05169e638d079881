// "QIKPremultiplyWithBackgroundFilter": inputImage, inputBackgroundImage, both required and
// unset in a new filter. Every component of the image, alpha included, multiplied by the
// background's alpha (kernel "multipliedWithBackgroundAlpha"), over the intersection of the
// two extents: a colour-only result, worked on an opaque copy, gets back the transparency its
// input had. None while an input is unset. Recipes only; any thread.
#pragma once

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"

#include <cstdint>
#include <memory>

namespace qik {

[[nodiscard]] std::shared_ptr<ci::Filter> premultiplyWithBackgroundFilter();
// The filter's output; the empty image where it has none.
[[nodiscard]] ci::Image qik_premultiplied(const ci::Image& image, const ci::Image& alphaOf);
// The kernel's row step, for a kernel that ends with it: count pixels of in, each component
// multiplied by alphaOf's alpha, into out (which may be in).
void multiplyByAlphaOfRow(const float* in, const float* alphaOf, float* out, std::int64_t count);

} // namespace qik
