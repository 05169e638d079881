/*
 * Works on the four edges separately, comparing each with the same edge of the page by exact
 * equality, then rebuilds the rectangle from the chosen edges.
 */
#include "QuorvinImageCore/ImageOperations/BorderAwareExtents.hpp"

namespace qic {

cg::Rect adjustedForConditionallyClamping(const cg::Rect& rect, const cg::Rect& page) {
    if (rect.isEmpty() || rect.isInfinite()) {
        return rect;
    }
    // On a page from 0 to 100, a rectangle from 0 to 50 keeps its left edge and ends at 51, so its
    // width becomes 51.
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
    // If that rectangle has since grown to run from -3 to 54, the result runs from 0 to 54.
    const double minX = original.minX() == page.minX() ? original.minX() : grown.minX();
    const double minY = original.minY() == page.minY() ? original.minY() : grown.minY();
    const double maxX = original.maxX() == page.maxX() ? original.maxX() : grown.maxX();
    const double maxY = original.maxY() == page.maxY() ? original.maxY() : grown.maxY();
    return {minX, minY, maxX - minX, maxY - minY};
}

} // namespace qic
