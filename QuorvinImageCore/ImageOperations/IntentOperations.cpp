/*
 * Lifts the plain image recipes to graph images that carry an intent, by unwrapping the operands,
 * building the recipe and wrapping it with the intent the result should have. Preconditions on
 * intents are checked before any recipe is built, and a breach ends the program instead of
 * returning an error.
 */
#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"

#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qic {

namespace {

ci::Image sobelEdges(const ci::Image& image) {
    QICSobelFilter filter;
    filter.setInputImage(image);
    auto out = filter.outputImage();
    // The filter's output is optional; with the input just set, an absent result is treated as a
    // programming error.
    if (!out) {
        QTK_FATAL("The Sobel filter gave no image.");
    }
    return *out;
}

} // namespace

Image threshold(const Image& image, double level) { return {qic::threshold(image.ciImage(), level), image.intent()}; }

Image sobel(const Image& image) { return {sobelEdges(image.ciImage()), image.intent()}; }

Image mixed(const Image& image, const Image& other, const Image& mask) {
    // The result carries only one intent, so both sources must agree on it before their pixels are
    // mixed.
    if (mask.intent() != Image::Intent::mask || other.intent() != image.intent()) {
        QTK_FATAL("Mixing through a mask needs a mask and two images of one intent.");
    }
    return {mixWithMask(image.ciImage(), other.ciImage(), mask.ciImage()), image.intent()};
}

Image masked(const Image& image, const Image& mask) {
    if (mask.intent() != Image::Intent::mask || image.intent() == Image::Intent::mask) {
        QTK_FATAL("Only a non-mask image can be masked, and only by a mask.");
    }
    return {qic::masked(image.ciImage(), mask.ciImage()), image.intent()};
}

Image dissolved(const Image& image, const Image& background, double fraction) {
    return {qic::dissolved(image.ciImage(), background.ciImage(), fraction), image.intent()};
}

Image composited(const Image& image, const Image& background, BlendMode mode, double opacity) {
    return {blended(image.ciImage(), background.ciImage(), mode, opacity), background.intent()};
}

Image compositedAtop(const Image& image, const Image& background, BlendMode mode, double opacity) {
    // Blending runs at full strength because the opacity is applied once, just below; passing it
    // here as well would fade the image twice. The blended image already has the background's
    // intent, which the return statement picks up through foreground.
    Image foreground = mode == BlendMode::normal ? image : composited(image, background, mode, 1);
    if (opacity < 1) {
        // Fading comes before the atop step, so over an opaque background an opacity of 0.25
        // leaves three quarters of the background visible.
        foreground = foreground.applyingOpacity(opacity);
    }
    return {qic::compositedAtop(foreground.ciImage(), background.ciImage()), foreground.intent()};
}

Image maskRepresentation(const Image& image) {
    switch (image.intent()) {
    case Image::Intent::image:
        return Image::mask(maskFromTransparency(image.ciImage()));
    case Image::Intent::mask:
        return image;
    case Image::Intent::data:
        break;
    }
    // Reached for data, and for a value outside the listed intents.
    QTK_FATAL(std::string(kNoMaskOfDataMessage));
}

} // namespace qic
