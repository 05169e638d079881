/*
 * Lifts the lookups on ci::Image to the graph's Image, turning an absent result into an exception
 * and choosing the intent of what comes back.
 */
#include "QuorvinImageCore/Gradients/ImageMapping.hpp"

#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"

namespace qic {

namespace {

ci::Image mappingResult(std::optional<ci::Image> image) {
    if (!image) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    return *std::move(image);
}

} // namespace

Image mapped(const Image& image, std::span<const double> redMap, std::span<const double> greenMap,
             std::span<const double> blueMap) {
    return {mappingResult(qic::mapped(image.ciImage(), redMap, greenMap, blueMap)), image.intent()};
}

Image mapped(const Image& image, std::span<const double> curve) { return mapped(image, curve, curve, curve); }

Image mapped(const Image& image, const ColorGradient& gradient) {
    // The receiver's intent is not passed on: a mask mapped through a gradient comes out as a
    // picture.
    return Image::image(mappingResult(qic::mapped(image.ciImage(), gradient)));
}

} // namespace qic
