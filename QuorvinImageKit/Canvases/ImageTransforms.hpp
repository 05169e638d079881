// Images mapped through a canvas placement, keeping their intent (image, mask or data).
// Plain recipes: any thread, nothing is rendered.
#pragma once

#include "QuorvinImageCore/ImageGraph/Image.hpp"
#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"

namespace qik {

// From the placement's own space onto the page.
template <AnyPixelBufferTransform T>
[[nodiscard]] qic::Image transformed(const qic::Image& image, const T& transform) {
    return {transform.transform(image.ciImage()), image.intent()};
}

// From the page back into the placement's own space.
template <AnyPixelBufferTransform T>
[[nodiscard]] qic::Image inverseTransformed(const qic::Image& image, const T& transform) {
    return {transform.inverseTransform(image.ciImage()), image.intent()};
}

} // namespace qik
