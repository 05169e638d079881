// ImageKitView: what a tool asks of the view it works in. View coordinates run y upwards
// from the view's bottom-left corner; page coordinates are page pixels from the page's
// top-left corner, y downwards. Page and view are related by one affine transform (the
// page's rectangle in the view, and the page's unflip); without a page every conversion
// returns its argument. Main thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/cg/Path.hpp"
#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageKit/Tools/FourPointsRect.hpp"
#include "QuorvinImageKit/Tools/ToolEvent.hpp"

#include <memory>

namespace qik {

class Page;

class ImageKitView {
public:
    virtual ~ImageKitView() = default;

    [[nodiscard]] virtual cg::Rect bounds() const = 0;
    // The part of the view visible in its scroll area.
    [[nodiscard]] virtual cg::Rect visibleRect() const = 0;
    // Device pixels per page pixel.
    [[nodiscard]] virtual double zoomFactor() const = 0;
    [[nodiscard]] virtual bool isInPanningMode() const = 0;
    virtual void setInPanningMode(bool panning) = 0;
    // Device pixels per view point of the window; 1 without a window.
    [[nodiscard]] virtual double backingScaleFactor() const { return 1; }
    // The rectangle aligned outward to the device pixel grid.
    [[nodiscard]] virtual cg::Rect centerScanRect(const cg::Rect& rect) const;
    [[nodiscard]] virtual std::shared_ptr<Page> page() const = 0;
    // The item whose image the view shows (the page, or a focused layer or canvas).
    [[nodiscard]] virtual std::shared_ptr<qic::ImageProvider> focusedItem() const = 0;

    [[nodiscard]] virtual cg::Point convertPointFromWindow(const cg::Point& windowPoint) const = 0;
    [[nodiscard]] virtual cg::Point convertPointToPage(const cg::Point& viewPoint) const = 0;
    [[nodiscard]] virtual cg::Point convertPointFromPage(const cg::Point& pagePoint) const = 0;
    [[nodiscard]] virtual cg::Rect convertRectToPage(const cg::Rect& viewRect) const = 0;
    [[nodiscard]] virtual cg::Rect convertRectFromPage(const cg::Rect& pageRect) const = 0;
    // Corner by corner; each corner keeps its role.
    [[nodiscard]] virtual FourPointsRect convertFourPointsRectToPage(const FourPointsRect& rect) const;
    [[nodiscard]] virtual FourPointsRect convertFourPointsRectFromPage(const FourPointsRect& rect) const;
    [[nodiscard]] virtual cg::Path convertPathFromPage(const cg::Path& path) const;
    // With alignToPixels, an image of finite, non-empty extent is also scaled so that its
    // extent becomes centerScanRect of it.
    [[nodiscard]] virtual ci::Image convertImageFromPage(const ci::Image& image, bool alignToPixels) const;

    // The page-to-view transform, read off three converted points (the relation is affine).
    [[nodiscard]] cg::AffineTransform pageToViewTransform() const;
};

// An event recorded by a tool at mouse-down: the event, its view, its page, the pressure.
struct ImageKitEvent {
    ToolEvent event;
    ImageKitView* view = nullptr;
    std::weak_ptr<Page> page;
    double pressure = 0;
};

// Whether the pointer (view coordinates) lies within 8 × the view's backing scale factor
// of the handle (page coordinates).
[[nodiscard]] bool isPointNearHandle(const ImageKitView& view, cg::Point pointInView, cg::Point handleInPage);

} // namespace qik
