/*
 * Rectangle arithmetic and small image operations for canvases, all free functions without shared
 * state. The two rectangle functions treat each side separately and compare it with the page edge
 * for exact equality, so an edge that is off by a fraction counts as not on the border.
 */
#include "QuorvinImageKit/Canvases/CanvasGeometry_p.hpp"

#include "Platform/ci/Filter.hpp"

namespace qik::detail {

cg::Rect adjustedForConditionallyClamping(const cg::Rect& rect, const cg::Rect& page) {
    // An empty rectangle must stay empty: growing it would turn no content into a strip of pixels.
    if (rect.isEmpty() || rect.isInfinite()) {
        return rect;
    }
    // With a page from 0 to 100, a span from 0 to 50 becomes 0 to 51: the left side stays on the
    // border, the right one moves out.
    const double minX = rect.minX() == page.minX() ? rect.minX() : rect.minX() - 1;
    const double minY = rect.minY() == page.minY() ? rect.minY() : rect.minY() - 1;
    const double maxX = rect.maxX() == page.maxX() ? rect.maxX() : rect.maxX() + 1;
    const double maxY = rect.maxY() == page.maxY() ? rect.maxY() : rect.maxY() + 1;
    return {minX, minY, maxX - minX, maxY - minY};
}

cg::Rect conditionallyCroppedBack(const cg::Rect& grown, const cg::Rect& page, const cg::Rect& original) {
    if (original.isInfinite() || original.isNull()) {
        return grown;
    }
    // With a page from 0 to 100, an original span of 0 to 50 and a grown one of -3 to 53, the
    // result is 0 to 53. Growth is cut at the page border and kept elsewhere.
    const double minX = original.minX() == page.minX() ? original.minX() : grown.minX();
    const double minY = original.minY() == page.minY() ? original.minY() : grown.minY();
    const double maxX = original.maxX() == page.maxX() ? original.maxX() : grown.maxX();
    const double maxY = original.maxY() == page.maxY() ? original.maxY() : grown.maxY();
    return {minX, minY, maxX - minX, maxY - minY};
}

ci::Image bySettingExtent(const ci::Image& image, const cg::Rect& rect) {
    // An image that already has the extent is returned as it is, without two needless filter
    // steps.
    if (image.extent() == rect) {
        return image;
    }
    return image.compositedOver(ci::Image::clear()).cropped(rect);
}

ci::Image maskedByRedMask(const ci::Image& image, const ci::Image& mask) {
    return image.applyingFilter("CIBlendWithRedMask", {{std::string(ci::kInputBackgroundImageKey), ci::Image::empty()},
                                                       {std::string(ci::kInputMaskImageKey), mask}});
}

ci::Image flippedVertically(const ci::Image& image) {
    const cg::Rect e = image.extent();
    // The transform maps y to ty - y. An extent from 10 to 30 gives ty = 40, so 10 and 30 swap and
    // the extent stays put. An infinite extent has no centre, so it is mirrored about 0.
    const double ty = e.isInfinite() ? 0 : 2 * e.minY() + e.height();
    return image.transformed({1, 0, 0, -1, 0, ty});
}

} // namespace qik::detail

namespace qik::detail {
ci::Image flippedVerticallyWithin(const ci::Image& image, const cg::Rect& within) {
    return bySettingExtent(flippedVertically(image), within);
}
} // namespace qik::detail

namespace qik::detail {

// With d = 0.25 a value of 0.2 becomes 0.05 + 0.75 = 0.8. At d = 1 the image is unchanged and at d
// = 0 it is white.
ci::Image fadedTowardWhite(const ci::Image& image, double d) {
    return image.applyingFilter("CIColorMatrix",
                                {{std::string(ci::kInputRVectorKey), ci::Vector{d, 0, 0, 0}},
                                 {std::string(ci::kInputGVectorKey), ci::Vector{0, d, 0, 0}},
                                 {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, d, 0}},
                                 {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                                 {std::string(ci::kInputBiasVectorKey), ci::Vector{1 - d, 1 - d, 1 - d, 0}}});
}

} // namespace qik::detail
