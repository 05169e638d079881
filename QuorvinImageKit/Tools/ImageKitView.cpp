/*
 * Supplies the view conversions that can be built from the two virtual point conversions.
 * Quadrilaterals go through them corner by corner, while paths and images go through
 * pageToViewTransform(), which samples the same conversion, so the results agree as long as page
 * and view are related affinely. An image can then be fitted to the device pixel grid with
 * centerScanRect().
 */
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <cmath>

namespace qik {

cg::Rect ImageKitView::centerScanRect(const cg::Rect& rect) const {
    if (rect.isNull() || rect.isInfinite()) {
        return rect;
    }
    const double s = backingScaleFactor() > 0 ? backingScaleFactor() : 1;
    const cg::Rect r = rect.standardized();
    // Edges are rounded, not the size, so rectangles that share an edge still share it afterwards.
    // With s = 2, x from 10.3 to 20.6 becomes 21 / 2 = 10.5 and 41 / 2 = 20.5, a width of 10.
    const double minX = std::round(r.minX() * s) / s;
    const double minY = std::round(r.minY() * s) / s;
    const double maxX = std::round(r.maxX() * s) / s;
    const double maxY = std::round(r.maxY() * s) / s;
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

FourPointsRect ImageKitView::convertFourPointsRectToPage(const FourPointsRect& r) const {
    return {convertPointToPage(r.bottomLeft), convertPointToPage(r.bottomRight), convertPointToPage(r.topRight),
            convertPointToPage(r.topLeft)};
}

FourPointsRect ImageKitView::convertFourPointsRectFromPage(const FourPointsRect& r) const {
    return {convertPointFromPage(r.bottomLeft), convertPointFromPage(r.bottomRight), convertPointFromPage(r.topRight),
            convertPointFromPage(r.topLeft)};
}

cg::AffineTransform ImageKitView::pageToViewTransform() const {
    // The images of the origin and of the two unit points give the matrix. If (0,0), (1,0) and
    // (0,1) land on (10,210), (12,210) and (10,208), the result is {2, 0, 0, -2, 10, 210}: zoom 2
    // with y flipped.
    const cg::Point o = convertPointFromPage({0, 0});
    const cg::Point x = convertPointFromPage({1, 0});
    const cg::Point y = convertPointFromPage({0, 1});
    return {x.x - o.x, x.y - o.y, y.x - o.x, y.y - o.y, o.x, o.y};
}

cg::Path ImageKitView::convertPathFromPage(const cg::Path& path) const {
    return path.transformed(pageToViewTransform());
}

ci::Image ImageKitView::convertImageFromPage(const ci::Image& image, bool alignToPixels) const {
    ci::Image result = image.transformed(pageToViewTransform());
    if (!alignToPixels) {
        return result;
    }
    const cg::Rect extent = result.extent();
    // An empty extent would make the scale below divide by zero, and an infinite one has no edges
    // to align.
    if (extent.isEmpty() || extent.isInfinite()) {
        return result;
    }
    const cg::Rect aligned = centerScanRect(extent);
    // Applied from the last call to the first: move the extent's corner to the origin, scale, then
    // move to the aligned corner. For x from 10.3 to 20.6 aligned to 10 to 21, the right edge goes
    // 20.6, 10.3, 11, 21.
    const cg::AffineTransform fit = cg::AffineTransform::translation(aligned.minX(), aligned.minY())
                                        .scaledBy(aligned.width() / extent.width(), aligned.height() / extent.height())
                                        .translatedBy(-extent.minX(), -extent.minY());
    return result.transformed(fit);
}

bool isPointNearHandle(const ImageKitView& view, cg::Point pointInView, cg::Point handleInPage) {
    // The distance is measured in view coordinates, so the reach around a handle does not grow or
    // shrink with the page's zoom. At factor 2 a pointer 10 right of and 10 above the handle
    // (about 14.1 away) is near, since the limit is 16; at factor 1 it is not.
    const cg::Point handle = view.convertPointFromPage(handleInPage);
    return std::hypot(handle.x - pointInView.x, handle.y - pointInView.y) <= 8 * view.backingScaleFactor();
}

} // namespace qik
