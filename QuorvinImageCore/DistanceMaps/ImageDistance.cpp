/*
 * Composes lazy image recipes: a mask's edges feed the Euclidean transform, and a colour ramp over
 * the distances makes a stroke.
 */
#include "QuorvinImageCore/DistanceMaps/ImageDistance.hpp"

#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"

namespace qic {

Image distance(const Image& image, const cg::Rect& outputExtent, double maxSearchRadius) {
    if (outputExtent.isInfinite()) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    if (outputExtent.isEmpty()) {
        return Image::zeroData();
    }
    const Image mask = maskRepresentation(image);
    // The threshold makes the shape hard before the edge filter; edtMap() then takes each pixel
    // with non-zero red as a seed.
    const ci::Image edges = sobel(threshold(mask, 0.5)).ciImage();
    // A failed transform is passed on: a map of distance 0 would paint full coverage.
    return Image::data(edtMap(edges, outputExtent, maxSearchRadius));
}

Image strokeMaskFromDistance(const Image& distanceMap, double radius) {
    const ci::Vector minusDistance{-1, 0, 0, 0};
    // Computes radius − distance, then clamps. At radius 5, distance 3 gives 2, so 1; 4.5 gives
    // 0.5; 6 gives −1, so 0.
    const Image ramp =
        distanceMap.colorMatrix(minusDistance, minusDistance, minusDistance, {0, 0, 0, 1}, {radius, radius, radius, 0});
    return Image::mask(ramp.colorClamped({0, 0, 0, 0}, {1, 1, 1, 1}).ciImage());
}

Image strokeMask(const Image& image, double radius, const cg::Rect& outputExtent) {
    return strokeMaskFromDistance(distance(image, outputExtent, radius + 1), radius);
}

} // namespace qic
