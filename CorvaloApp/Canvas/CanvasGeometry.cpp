/*
 * Works out where the page lies in the view and converts points and rectangles between the two.
 * pageRect() is the base: the intrinsic size and the page-to-view matrix are derived from it, and
 * the conversions use that matrix or its inverse, so they agree with the snapped rectangle.
 * Without a page the conversions return their input unchanged. The free functions cover zoom
 * limits, scrolling and the sizes of the canvas's decorations.
 */
#include "CorvaloApp/Canvas/CanvasGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace corvalo {

double clampedZoomFactor(double zoomFactor) {
    // NaN falls to the lower bound rather than into the geometry.
    if (!(zoomFactor >= minimumZoomFactor)) {
        return minimumZoomFactor;
    }
    return std::min(zoomFactor, maximumZoomFactor);
}

cg::Rect CanvasGeometry::pageRect() const {
    if (!pageSize) {
        return cg::Rect::null();
    }
    // With a scale of 2, a page 101 pixels wide at zoom 0.5 in bounds 200 wide gives w = 25.25 and
    // x = round(87.375) = 87. The right edge 112.25 moves in to 112, so the page is shown 25 wide.
    // The 1e-9 keeps a rounding error from costing an edge a whole device pixel.
    const double s = scale();
    const double least = backingScale > 0 ? 1.0 / backingScale : 1.0;
    const double w = std::max(pageSize->width / s * zoomFactor, least);
    const double h = std::max(pageSize->height / s * zoomFactor, least);
    const double x = std::round((bounds.width - w) / 2);
    const double y = std::round((bounds.height - h) / 2);
    // Every edge inward to the device pixel grid, never below one device pixel.
    const double minX = std::ceil(x * s - 1e-9) / s;
    const double minY = std::ceil(y * s - 1e-9) / s;
    const double maxX = std::max(minX + least, std::floor((x + w) * s + 1e-9) / s);
    const double maxY = std::max(minY + least, std::floor((y + h) * s + 1e-9) / s);
    return {minX, minY, maxX - minX, maxY - minY};
}

cg::Size CanvasGeometry::intrinsicSize() const {
    if (!pageSize) {
        return {2 * pageMargin, 2 * pageMargin};
    }
    const cg::Rect r = pageRect();
    return {r.size.width + 2 * pageMargin, r.size.height + 2 * pageMargin};
}

// Needs a page size; the callers check for one first. The scale comes from the snapped rectangle,
// not from the zoom, so the page's edges fall exactly on it: 101 pixels shown 25 wide give sx =
// 25/101.
cg::AffineTransform CanvasGeometry::pageToView() const {
    const cg::Rect r = pageRect();
    const double pw = pageSize->width > 0 ? pageSize->width : 1;
    const double ph = pageSize->height > 0 ? pageSize->height : 1;
    const double sx = r.size.width / pw;
    const double sy = r.size.height / ph;
    // Unflip (y ↦ height − y), then scale and move onto the page rectangle.
    return {sx, 0, 0, -sy, r.origin.x, r.origin.y + sy * pageSize->height};
}

cg::Point CanvasGeometry::convertPointToPage(const cg::Point& viewPoint) const {
    if (!pageSize) {
        return viewPoint;
    }
    // The matrix can be inverted even for an empty page, since pageRect() keeps at least one
    // device pixel a side.
    return cg::apply(pageToView().inverted(), viewPoint);
}

cg::Point CanvasGeometry::convertPointFromPage(const cg::Point& pagePoint) const {
    if (!pageSize) {
        return pagePoint;
    }
    return cg::apply(pageToView(), pagePoint);
}

cg::Rect CanvasGeometry::convertRectToPage(const cg::Rect& viewRect) const {
    if (!pageSize) {
        return viewRect;
    }
    return viewRect.applying(pageToView().inverted());
}

cg::Rect CanvasGeometry::convertRectFromPage(const cg::Rect& rect) const {
    if (!pageSize) {
        return rect;
    }
    return rect.applying(pageToView());
}

double CanvasGeometry::fitZoomFactor(const cg::Size& visibleContent) const {
    if (!pageSize) {
        return 1.0;
    }
    const double s = scale();
    const double w = pageSize->width / s;
    const double h = pageSize->height / s;
    // Written as a negation so that NaN sizes are caught along with zero ones.
    if (!(w > 0 && h > 0)) {
        return 1.0;
    }
    const double widthRatio = (visibleContent.width - 2 * fitInset) / w;
    const double heightRatio = (visibleContent.height - 2 * fitInset) / h;
    // The smaller ratio lets both sides fit. It is not clamped here, and turns negative when the
    // content is smaller than its two insets.
    return widthRatio < heightRatio ? widthRatio : heightRatio;
}

cg::Point anchoredScrollOrigin(const cg::Point& scrollOrigin, const cg::Point& anchorBefore,
                               const cg::Point& anchorAfter) {
    // Keeps the anchor still on screen: with origin 100 and an anchor moving from 250 to 400, the
    // new origin is 250, and the anchor stays 150 from it.
    return {scrollOrigin.x + anchorAfter.x - anchorBefore.x, scrollOrigin.y + anchorAfter.y - anchorBefore.y};
}

double zoomFactorAfterBackingChange(double zoomFactor, double oldScale, double newScale) {
    if (oldScale == 0 || newScale <= 0) {
        return zoomFactor;
    }
    // The page keeps its size in view units: zoom 1 at scale 1 becomes zoom 2 at scale 2.
    return zoomFactor * newScale / oldScale;
}

double checkerSquareSide(double zoomFactor, double backingScale) {
    // Squares stay 8 x backingScale up to zoom 1, then grow with the page: zoom 4 at scale 2 gives
    // 64.
    return zoomFactor <= 1 ? 8 * backingScale : 8 * zoomFactor * backingScale;
}

std::optional<double> pixelGridAlpha(double zoomFactor, double gridOpacity) {
    if (zoomFactor < 3 || !(gridOpacity > 0)) {
        return std::nullopt;
    }
    // Eases from zoom 3 to 12. At 7.5, t and k are both 0.5, so full opacity gives 0.85; from 12
    // on it gives 0.7.
    const double t = std::clamp((zoomFactor - 3) / 9, 0.0, 1.0);
    const double k = t * t * (3 - 2 * t);
    return 1 - 0.3 * gridOpacity * k;
}

cg::Rect frameRect(const cg::Rect& border, double backingScale) {
    return border.insetBy(-2 * backingScale, -2 * backingScale);
}

cg::Rect shadowRect(const cg::Rect& border, double backingScale) {
    // Grown by 3 a side, then lowered by 2: at scale 1 a 100 x 100 border at 10, 10 gives 106 x
    // 106 at 7, 5.
    cg::Rect r = border.insetBy(-3 * backingScale, -3 * backingScale);
    r.origin.y -= 2 * backingScale;
    return r;
}

} // namespace corvalo
