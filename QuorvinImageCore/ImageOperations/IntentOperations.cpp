#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"

#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Filters/QICSobelFilter.hpp"
#include "QuorvinImageCore/Filters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qic {

namespace {

ci::Image sobelEdges(const ci::Image& image) {
    QICSobelFilter filter;
    filter.setInputImage(image);
    auto out = filter.outputImage();
    if (!out)
        QTK_FATAL("The Sobel filter gave no image.");
    return *out;
}

ci::Image mappingResult(std::optional<ci::Image> image) {
    if (!image)
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    return *std::move(image);
}

} // namespace

Image threshold(const Image& image, double level) { return {qic::threshold(image.ciImage(), level), image.intent()}; }

Image sobel(const Image& image) { return {sobelEdges(image.ciImage()), image.intent()}; }

Image mixed(const Image& image, const Image& other, const Image& mask) {
    if (mask.intent() != Image::Intent::mask || other.intent() != image.intent())
        QTK_FATAL("Mixing through a mask needs a mask and two images of one intent.");
    return {mixWithMask(image.ciImage(), other.ciImage(), mask.ciImage()), image.intent()};
}

Image masked(const Image& image, const Image& mask) {
    if (mask.intent() != Image::Intent::mask || image.intent() == Image::Intent::mask)
        QTK_FATAL("Only a non-mask image can be masked, and only by a mask.");
    return {qic::masked(image.ciImage(), mask.ciImage()), image.intent()};
}

Image dissolved(const Image& image, const Image& background, double fraction) {
    return {qic::dissolved(image.ciImage(), background.ciImage(), fraction), image.intent()};
}

Image composited(const Image& image, const Image& background, BlendMode mode, double opacity) {
    return {blended(image.ciImage(), background.ciImage(), mode, opacity), background.intent()};
}

Image compositedAtop(const Image& image, const Image& background, BlendMode mode, double opacity) {
    Image foreground = mode == BlendMode::normal ? image : composited(image, background, mode, 1);
    if (opacity < 1)
        foreground = foreground.applyingOpacity(opacity);
    return {qic::compositedAtop(foreground.ciImage(), background.ciImage()), foreground.intent()};
}

Image mapped(const Image& image, std::span<const double> redMap, std::span<const double> greenMap,
             std::span<const double> blueMap) {
    return {mappingResult(qic::mapped(image.ciImage(), redMap, greenMap, blueMap)), image.intent()};
}

Image mapped(const Image& image, std::span<const double> curve) { return mapped(image, curve, curve, curve); }

Image mapped(const Image& image, const ColorGradient& gradient) {
    return Image::image(mappingResult(qic::mapped(image.ciImage(), gradient)));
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
    QTK_FATAL(std::string(kNoMaskOfDataMessage));
}

Image distance(const Image& image, const cg::Rect& outputExtent, double maxSearchRadius) {
    if (outputExtent.isInfinite())
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    if (outputExtent.isEmpty())
        return Image::zeroData();
    const Image mask = maskRepresentation(image);
    const ci::Image edges = sobelEdges(qic::threshold(mask.ciImage(), 0.5));
    // A failed transform is passed on: a map of distance 0 would paint full coverage.
    return Image::data(edtMap(edges, outputExtent, maxSearchRadius));
}

Image strokeMaskFromDistance(const Image& distanceMap, double radius) {
    const ci::Vector minusDistance{-1, 0, 0, 0};
    const Image ramp =
        distanceMap.colorMatrix(minusDistance, minusDistance, minusDistance, {0, 0, 0, 1}, {radius, radius, radius, 0});
    return Image::mask(ramp.colorClamped({0, 0, 0, 0}, {1, 1, 1, 1}).ciImage());
}

Image strokeMask(const Image& image, double radius, const cg::Rect& outputExtent) {
    return strokeMaskFromDistance(distance(image, outputExtent, radius + 1), radius);
}

} // namespace qic
