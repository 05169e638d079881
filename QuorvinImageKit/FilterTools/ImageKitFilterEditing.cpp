/*
 * Translates between a filter's page coordinates and the view and window coordinates of the tool
 * framework. The event side turns the pointer into page points and snap offsets for point editing;
 * the overlay side turns page points back into view rectangles to draw in.
 */
#include "QuorvinImageKit/FilterTools/ImageKitFilterEditing.hpp"

#include <cmath>

namespace qik {

cg::Point ImageKitFilterEvent::locationInPage() const {
    const ImageKitView& view = *m_event.view;
    return view.convertPointToPage(view.convertPointFromWindow(m_event.event.locationInWindow));
}

bool ImageKitFilterEvent::isNearPointer(cg::Point pagePoint) const {
    const ImageKitView& view = *m_event.view;
    return isPointNearHandle(view, view.convertPointFromWindow(m_event.event.locationInWindow), pagePoint);
}

FilterCanvasEvent::Snap ImageKitFilterEvent::snapToPageGuides(cg::Point candidate, const cg::Rect& pageRect) const {
    const auto [xs, ys] = alignmentGuideCoordinates(pageRect);
    // Candidate, guides and pointer are all given in page coordinates, so the offset can be added
    // to the page point directly.
    const auto result = m_snapping.snapToGuides({candidate}, xs, ys, m_event.event, *m_event.view, locationInPage());
    return {{result.offsetX, result.offsetY}, result.horizontalGuide, result.verticalGuide};
}

void ImageKitFilterOverlay::drawAlignmentGuides(std::optional<double> horizontalGuide,
                                                std::optional<double> verticalGuide) {
    // The qualifier is needed: inside the class the plain name finds this method, which hides the
    // free function.
    qik::drawAlignmentGuides(horizontalGuide, verticalGuide, m_view, m_context);
}

cg::Rect ImageKitFilterOverlay::grabHandleRect(cg::Point pagePoint) const {
    const cg::Point v = m_view.convertPointFromPage(pagePoint);
    // For a side of 9 this is floor(-4.5) = -5. A view point of (20.3, 10.6) rounds to (20, 11),
    // and the handle's origin becomes (15, 6).
    const double offset = std::floor(-grabHandleSide / 2);
    return {std::round(v.x) + offset, std::round(v.y) + offset, grabHandleSide, grabHandleSide};
}

void ImageKitFilterOverlay::drawGrabHandle(cg::Point pagePoint) {
    // A white ring with a dark rim: visible on light and dark pixels alike.
    const cg::Rect r = grabHandleRect(pagePoint);
    m_context.saveGState();
    cg::Path ring;
    // Half a pixel in, the stroke of width 1 is centred so that it stays within the handle's
    // rectangle.
    ring.addEllipse(r.insetBy(0.5, 0.5));
    m_context.setFillColor(cg::Color::rgb(cg::ColorSpace::sRGB(), 1, 1, 1, 0.9));
    m_context.fill(ring);
    m_context.setLineWidth(1);
    m_context.setStrokeColor(cg::Color::rgb(cg::ColorSpace::sRGB(), 0, 0, 0, 0.8));
    m_context.stroke(ring);
    m_context.restoreGState();
}

const Cursor& cursor(FilterCursor cursor) {
    switch (cursor) {
    case FilterCursor::move:
        return moveCursor();
    case FilterCursor::blackPoint:
        return blackPointSelectionCursor();
    case FilterCursor::grayPoint:
        return grayPointSelectionCursor();
    case FilterCursor::whitePoint:
        return whitePointSelectionCursor();
    case FilterCursor::arrow:
        break;
    }
    return arrowCursor();
}

} // namespace qik
