// CanvasGeometry: where a page lies in the canvas view and how points move between the two,
// with no widget. View coordinates are the canvas view's own, y upwards from its bottom-left
// corner (tools see them this way); page coordinates are page pixels, y downwards from the
// page's top-left corner. Lengths of the view are points; the backing scale says how many
// device pixels a point holds, and the zoom factor counts device pixels per page pixel.
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <optional>

namespace corvalo {

inline constexpr double minimumZoomFactor = 0.03125;
inline constexpr double maximumZoomFactor = 64;
inline constexpr double zoomStepFactor = 1.25;
// The margin the view leaves on each side of the page at its natural size.
inline constexpr double pageMargin = 128;
// How far the fitted page stays from the visible edges.
inline constexpr double fitInset = 32;

[[nodiscard]] double clampedZoomFactor(double zoomFactor);

struct CanvasGeometry {
    // The page's pixel size; none without a page.
    std::optional<cg::Size> pageSize;
    double zoomFactor = 1;
    // Device pixels per point; 0 when the view is in no window.
    double backingScale = 0;
    // The view's bounds size, in points.
    cg::Size bounds;

    // The page's rectangle in view coordinates, centred, integer-rounded origin, edges
    // aligned inward to device pixels; the null rectangle without a page.
    [[nodiscard]] cg::Rect pageRect() const;
    // The page rectangle's size plus the margins; 256 × 256 without a page.
    [[nodiscard]] cg::Size intrinsicSize() const;
    // View → page and back; both return their argument without a page.
    [[nodiscard]] cg::Point convertPointToPage(const cg::Point& viewPoint) const;
    [[nodiscard]] cg::Point convertPointFromPage(const cg::Point& pagePoint) const;
    [[nodiscard]] cg::Rect convertRectToPage(const cg::Rect& viewRect) const;
    [[nodiscard]] cg::Rect convertRectFromPage(const cg::Rect& pageRect) const;
    // The zoom at which the page fits into the visible content, 32 points in from its
    // edges; 1 without a page or with an empty one.
    [[nodiscard]] double fitZoomFactor(const cg::Size& visibleContent) const;

private:
    [[nodiscard]] double scale() const { return backingScale > 0 ? backingScale : 1.0; }
    // Page pixel (y down) → view, through the page's unflip and the page rectangle.
    [[nodiscard]] cg::AffineTransform pageToView() const;
};

// Where the view's visible origin goes so that a point of the page that lay at
// anchorBefore (view coordinates before the zoom) stays where it was in the window, now
// that it lies at anchorAfter.
[[nodiscard]] cg::Point anchoredScrollOrigin(const cg::Point& scrollOrigin, const cg::Point& anchorBefore,
                                             const cg::Point& anchorAfter);

// The zoom after the backing scale changed from oldScale to newScale, so the page keeps its
// size in points; unchanged when the old scale is unknown (0).
[[nodiscard]] double zoomFactorAfterBackingChange(double zoomFactor, double oldScale, double newScale);

// How the page is painted at a zoom.
[[nodiscard]] inline bool samplesNearest(double zoomFactor) { return zoomFactor >= 2; }
// The side of a checkerboard square in device pixels.
[[nodiscard]] double checkerSquareSide(double zoomFactor, double backingScale);
// The pixel grid's alpha (1 is invisible, 0.7 the strongest), none when no grid is drawn.
[[nodiscard]] std::optional<double> pixelGridAlpha(double zoomFactor, double gridOpacity);
// The border rectangles around the page's border rectangle B, in y-up device pixels.
[[nodiscard]] cg::Rect frameRect(const cg::Rect& border, double backingScale);
[[nodiscard]] cg::Rect shadowRect(const cg::Rect& border, double backingScale);

} // namespace corvalo
