/*
 * Builds lazy recipes for masking, compositing, recolouring, blurring and moving images by
 * chaining built-in filters, with no state between calls. Two-input filters mostly go through one
 * helper that binds the second image as the background. Masks given as grey levels are first
 * turned into alpha, and then a multiplication or a source-over step does the cutting. Where a
 * step makes an image infinite, such as a constant colour or a bias on alpha, a crop follows to
 * bring the extent back.
 */
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"

namespace qic {

namespace {

// A two-image built-in: "inputImage" = image, "inputBackgroundImage" = background.
ci::Image composite(const char* name, const ci::Image& image, const ci::Image& background) {
    return image.applyingFilter(name, {{std::string(ci::kInputBackgroundImageKey), background}});
}

// The filter gives white with the grey level as alpha, so premultiplied every component equals the
// level m. That is why multiplying by the result scales colour and alpha together.
ci::Image maskToAlpha(const ci::Image& mask) { return mask.applyingFilter("CIMaskToAlpha"); }

} // namespace

// A mask level of 0.5 becomes (0.5, 0.5, 0.5, 0.5) premultiplied, so an opaque pixel comes out at
// half alpha with its colour unchanged. Multiplying by the grey mask directly would darken the
// colour and leave alpha alone.
ci::Image masked(const ci::Image& image, const ci::Image& mask) {
    return composite("CIMultiplyCompositing", image, maskToAlpha(mask));
}

ci::Image compositedAtop(const ci::Image& image, const ci::Image& background) {
    return composite("CISourceAtopCompositing", image, background);
}

ci::Image multiplied(const ci::Image& image, const ci::Image& other) {
    return composite("CIMultiplyCompositing", image, other);
}

ci::Image mixed(const ci::Image& image, const ci::Image& background, double opacity) {
    return image.applyingFilter("CIMix", {{std::string(ci::kInputBackgroundImageKey), background},
                                          {std::string(ci::kInputAmountKey), static_cast<float>(opacity)}});
}

ci::Image inverted(const ci::Image& image) { return image.applyingFilter("CIColorInvert"); }

ci::Image saturated(const ci::Image& image) {
    return image.applyingFilter("CIColorClamp", {{std::string(ci::kInputMinComponentsKey), ci::Vector{0, 0, 0, 0}},
                                                 {std::string(ci::kInputMaxComponentsKey), ci::Vector{1, 1, 1, 1}}});
}

ci::Image applyingBoxBlur(const ci::Image& image, double radius) {
    return image.applyingFilter("CIBoxBlur", {{std::string(ci::kInputRadiusKey), static_cast<float>(radius)}});
}

// Nearest sampling has to be set on the source before the transform, because it governs how the
// transform reads that source.
ci::Image pixelTransformed(const ci::Image& image, const cg::AffineTransform& transform) {
    return image.samplingNearest().transformed(transform);
}

// An extent starting at (10, -4) is shifted by (-10, 4).
ci::Image movedToOrigin(const ci::Image& image) {
    const cg::Rect e = image.extent();
    return image.transformed(cg::AffineTransform::translation(-e.minX(), -e.minY()));
}

ci::Image maskFromTransparency(const ci::Image& image) {
    // Red, green and blue become alpha, alpha becomes 1.
    const ci::Image coverage =
        image.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{0, 0, 0, 1}},
                                               {std::string(ci::kInputGVectorKey), ci::Vector{0, 0, 0, 1}},
                                               {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, 0, 1}},
                                               {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 0}},
                                               {std::string(ci::kInputBiasVectorKey), ci::Vector{0, 0, 0, 1}}});
    // The bias gives alpha 1 outside the image too, so without the crop the coverage would have no
    // border. The infinite black underneath then fills everything beyond it.
    return coverage.cropped(image.extent()).compositedOver(ci::Image::black());
}

ci::Image bySettingExtent(const ci::Image& image, const cg::Rect& rect) {
    if (image.extent() == rect) {
        return image;
    }
    // Clear is infinite, so the union with it reaches every part of the rectangle and the crop can
    // then yield exactly that extent. Cropping alone could only shrink the image.
    return image.compositedOver(ci::Image::clear()).cropped(rect);
}

ci::Image frame(const cg::Rect& rect, const ci::Color& color) {
    const ci::Image white = ci::Image::constant({1, 1, 1, 1}).cropped(rect);
    // The black interior is one unit smaller on each side: a 10 by 10 rectangle gets an 8 by 8
    // centre, leaving a ring of 36 unit squares that stays white and so becomes opaque in the
    // mask.
    const ci::Image black = ci::Image::constant({0, 0, 0, 1}).cropped(rect.insetBy(1, 1));
    const ci::Image ring = maskToAlpha(black.compositedOver(white));
    return composite("CIMultiplyCompositing", ci::Image::constant(color).cropped(rect), ring);
}

// Source-out scales the image by 1 minus the second image's alpha, so only the alpha of the
// constant counts and its colour never shows. Outside the crop that alpha is 0 and the image
// passes.
ci::Image stampingOut(const ci::Image& image, const cg::Rect& rect) {
    return composite("CISourceOutCompositing", image, ci::Image::constant(qik_deviceBlack).cropped(rect));
}

ci::Image maskedByRedMask(const ci::Image& image, const ci::Image& mask) {
    return image.applyingFilter("CIBlendWithRedMask", {{std::string(ci::kInputBackgroundImageKey), ci::Image::empty()},
                                                       {std::string(ci::kInputMaskImageKey), mask}});
}

ci::Image flippedVertically(const ci::Image& image) {
    const cg::Rect e = image.extent();
    // The transform maps y to ty - y, and ty is minY + maxY, so the two edges swap. With minY 10
    // and height 20, ty is 40, which sends 10 to 30 and 30 to 10. An infinite extent has no usable
    // centre, so it is mirrored about y = 0.
    const double ty = e.isInfinite() ? 0 : 2 * e.minY() + e.height();
    return image.transformed({1, 0, 0, -1, 0, ty});
}

ci::Image flippedVerticallyWithin(const ci::Image& image, const cg::Rect& within) {
    return bySettingExtent(flippedVertically(image), within);
}

// The scale d and the bias 1 - d add up to 1, so white stays white at every density. With d =
// 0.25, black rises to 0.75 and a level of 0.5 to 0.875.
ci::Image fadedTowardWhite(const ci::Image& image, double d) {
    return image.applyingFilter("CIColorMatrix",
                                {{std::string(ci::kInputRVectorKey), ci::Vector{d, 0, 0, 0}},
                                 {std::string(ci::kInputGVectorKey), ci::Vector{0, d, 0, 0}},
                                 {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, d, 0}},
                                 {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                                 {std::string(ci::kInputBiasVectorKey), ci::Vector{1 - d, 1 - d, 1 - d, 0}}});
}

} // namespace qic
