/*
 * Turns mouse drags, keys and panel settings into one crop rectangle on the selected page, and
 * cuts the page to it on confirmation. mouseDown() records the starting state, and mouseDragged()
 * works out the rectangle afresh from that state, with snapping and the constraint applied.
 * Changes to the rectangle pass through setPagePreviewExtent(), which writes it to the page; the
 * page's change hook then queues one main-queue task that refreshes overlay and panels.
 * applyCrop() hands the rectangle to crop() and then starts over with the whole page. Without a
 * selected page mouseDown() and mouseDragged() return early, while applyCrop() throws.
 */
#include "QuorvinImageKit/Tools/CropTool.hpp"

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Path.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageCropping.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace qik {
namespace {

using Part = FourPointsRect::Part;

cg::Rect wholePage(const Page& page) { return page.extent(); }

// The fallback hides whether a rectangle was set at all; canResetCrop() therefore asks
// previewExtent() itself.
cg::Rect cropRectangleOf(const Page& page) { return page.previewExtent().value_or(wholePage(page)); }

// One page for a page outside any document.
std::size_t pageCount(const Page& page) {
    // A container with no pages also counts as one, so a test for two or more pages treats both
    // cases as a single page.
    const auto container = page.pageContainer();
    return container ? std::max<std::size_t>(container->pages().size(), 1) : 1;
}

// A value of 0 becomes 1, and one above max becomes max. std::clamp needs max to be at least 1.
double clampedSide(double value, double max) { return std::clamp(value, 1.0, max); }

// The guide candidates of a drag: the page's edges and middles, and those of the union of its
// top-level layers' content.
std::pair<std::set<double>, std::set<double>> guideCandidates(const Page& page) {
    auto [xs, ys] = alignmentGuideCoordinates(wholePage(page));
    // The null rectangle is the neutral start of a union. A zero rectangle would pull the point
    // (0, 0) into the content's bounds and create guides where no layer lies.
    cg::Rect content = cg::Rect::null();
    for (const auto& layer : page.rootLayer()->layers()) {
        content = content.unionWith(layer->contentExtent());
    }
    // A page without content, or with content of no bounds, adds nothing a point could meet.
    if (!content.isNull() && !content.isInfinite()) {
        const auto [cx, cy] = alignmentGuideCoordinates(content);
        // The sets merge equal coordinates, so content flush with a page edge gives one candidate
        // there, not two.
        xs.insert(cx.begin(), cx.end());
        ys.insert(cy.begin(), cy.end());
    }
    return {xs, ys};
}

// These handles move the edge at the smallest x, where the rectangle's origin lies, so
// dragHandle() must shift the origin along with the size. With the other handles the x origin
// stays put.
bool leftEdgeMoves(Part part) {
    return part == Part::leftMiddle || part == Part::topLeftCorner || part == Part::bottomLeftCorner;
}

// The bottom edge is the one at the smallest y, again on the origin's side. On a y-down page it is
// seen at the top.
bool bottomEdgeMoves(Part part) {
    return part == Part::bottomMiddle || part == Part::bottomLeftCorner || part == Part::bottomRightCorner;
}

// The size a handle proposes when dragged by (DX, DY) page pixels. Handle names are y-up
// names in page space, so a "top" handle lies on the page's maximum y.
cg::Size proposedSize(Part part, cg::Size size, double dx, double dy) {
    // Handles on the maximum side add the movement and those on the minimum side subtract it: a
    // left handle dragged 30 to the right turns a width of 200 into 170. Nothing is clamped here.
    // Dragged 250 to the right it proposes -50, and the caller passes the proposal through
    // constrainedSize() before using it.
    const double w = size.width;
    const double h = size.height;
    switch (part) {
    case Part::topMiddle:
        return {w, h + dy};
    case Part::leftMiddle:
        return {w - dx, h};
    case Part::bottomMiddle:
        return {w, h - dy};
    case Part::rightMiddle:
        return {w + dx, h};
    case Part::topLeftCorner:
        return {w - dx, h + dy};
    case Part::topRightCorner:
        return {w + dx, h + dy};
    case Part::bottomLeftCorner:
        return {w - dx, h - dy};
    case Part::bottomRightCorner:
        return {w + dx, h - dy};
    case Part::inside:
    case Part::outside:
        break;
    }
    // Inside and outside are no handles and propose no change of size.
    return size;
}

// Moves a point to the centre of its unit square, so 33.33 and 33.9 both become 33.5. A line one
// unit wide through such points covers one row of units instead of straddling two. Flooring keeps
// this right for negative values: -0.2 becomes -0.5.
cg::Point halfPixel(cg::Point p) { return {std::floor(p.x) + 0.5, std::floor(p.y) + 0.5}; }

// Linear interpolation: t = 0 gives from, t = 1 gives to, and 0.5 the middle of the edge.
cg::Point along(cg::Point from, cg::Point to, double t) {
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

void drawHandle(cg::BitmapContext& context, cg::Point at) {
    // With a radius of 5 the black square is 10 by 10, and the white one inset by 1 is 8 by 8,
    // which leaves a black border one unit wide. The white fill must come second or the black
    // would cover it.
    const double r = CropTool::handleRadius;
    const cg::Rect square{at.x - r, at.y - r, 2 * r, 2 * r};
    context.setFillColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 0));
    context.fill(square);
    context.setFillColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 1));
    context.fill(square.insetBy(1, 1));
}

} // namespace

CropTool::CropTool(const std::shared_ptr<ImageKitDocumentController>& controller) : Tool(controller) {
    setLocalizedName(localizedString("Crop"));
    setToolTip(localizedString("Crop"));
}

// Null both when the controller is gone and when it has no selected page, so callers need one
// check for the two cases.
std::shared_ptr<Page> CropTool::controllersPage() const {
    const auto controller = imageDocumentController();
    return controller ? controller->selectedPage() : nullptr;
}

void CropTool::setConstraint(CropConstraint constraint) {
    if (constraint == m_constraint) {
        return;
    }
    // Stored before the refit below, because constrainedSize() reads the member and would
    // otherwise fit the rectangle to the former constraint.
    m_constraint = constraint;
    if (const auto page = controllersPage()) {
        const cg::Rect e = cropRectangleOf(*page);
        const cg::Size fitted = constrainedSize(e.size, CropSizing::fitInside);
        setPagePreviewExtent({e.origin, fitted});
    }
    schedulePanelRefresh();
}

double CropTool::widthMax() { return static_cast<double>(Page::maxSize.width); }
double CropTool::heightMax() { return static_cast<double>(Page::maxSize.height); }

// A width of 0 is kept as 1, so a ratio built from the two sides never divides by zero. The setter
// stores the value and leaves the current rectangle alone.
void CropTool::setWidth(double width) { m_width = clampedSide(width, widthMax()); }
void CropTool::setHeight(double height) { m_height = clampedSide(height, heightMax()); }

// canApplyCrop() depends on this option and on the one below, so panels must be told to look
// again.
void CropTool::setErasingOutOfPageContent(bool erasing) {
    m_isErasingOutOfPageContent = erasing;
    schedulePanelRefresh();
}

void CropTool::setCropAllPages(bool all) {
    m_cropAllPages = all;
    schedulePanelRefresh();
}

cg::Size CropTool::constrainedSize(cg::Size proposal, CropSizing sizing) const {
    const auto page = controllersPage();
    if (!page) {
        return proposal;
    }
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function, and the call would not compile without it.
    return qik::constrainedSize(proposal, sizing, {m_constraint, page->size(), Page::maxSize, {m_width, m_height}});
}

std::optional<cg::Rect> CropTool::cropRectangle() const {
    const auto page = controllersPage();
    return page ? std::optional(cropRectangleOf(*page)) : std::nullopt;
}

void CropTool::setPagePreviewExtent(const cg::Rect& rect) {
    // Rounding outward may enlarge the rectangle: x 10.4 with width 30 spans 10.4 to 40.4 and
    // becomes 10 to 41, so width 31.
    const cg::Rect rounded = rect.integral();
    const auto page = controllersPage();
    if (!page) {
        return;
    }
    // Compared after rounding, so a change that ends on the same whole pixels writes nothing to
    // the page.
    if (page->previewExtent() && *page->previewExtent() == rounded) {
        return;
    }
    page->setPreviewExtent(rounded);
}

FourPointsRect::Part CropTool::hitTest(cg::Point pointInView, const ImageKitView& view) const {
    const auto page = selectedPage();
    if (!page) {
        return Part::outside;
    }
    // The rectangle is taken to the view, not the point to the page, so the tolerance stays the
    // same number of view points at each zoom level and matches the size of the drawn handles.
    const FourPointsRect inView = view.convertFourPointsRectFromPage(FourPointsRect(cropRectangleOf(*page)));
    return inView.hitTest(pointInView, handleRadius);
}

bool CropTool::canResetCrop() const {
    const auto page = controllersPage();
    if (!page) {
        return false;
    }
    // A page without a previewExtent counts as resettable, since a reset gives it an explicit
    // rectangle. Once the rectangle equals the whole page this is false, and cancelOperation()
    // then declines.
    return !page->previewExtent() || *page->previewExtent() != wholePage(*page);
}

bool CropTool::canApplyCrop() const {
    const auto page = controllersPage();
    if (!page) {
        return false;
    }
    // A page without a crop rectangle is cropped to itself, which only an option makes do
    // something.
    if (cropRectangleOf(*page) != wholePage(*page)) {
        return true;
    }
    return m_isErasingOutOfPageContent || (m_cropAllPages && pageCount(*page) >= 2);
}

void CropTool::applyCrop() {
    const auto page = controllersPage();
    if (!page) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    // Copied before the first crop, so each page gets the same rectangle whatever cropping does to
    // the page it was read from.
    const cg::Rect r = cropRectangleOf(*page);
    if (!m_cropAllPages || pageCount(*page) < 2) {
        crop(*page, r, m_isErasingOutOfPageContent);
    } else {
        const auto container = page->pageContainer();
        if (!container) {
            throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
        }
        // The same rectangle in each page's own pixels; a failure leaves the pages before it
        // cropped.
        for (const auto& each : container->pages()) {
            crop(*each, r, m_isErasingOutOfPageContent);
        }
    }
    // Reached only when no crop threw. After a failure the constraint is not reset here, nor is
    // the rectangle.
    resetCrop();
}

void CropTool::resetCrop() {
    // The constraint goes first because changing it refits the current rectangle. The whole page,
    // written last, is what remains.
    setConstraint(CropConstraint::free);
    if (const auto page = controllersPage()) {
        setPagePreviewExtent(wholePage(*page));
    }
}

void CropTool::selectedPageDidChange(const fnd::Notification& notification) {
    // Read before the base handles the notification, since afterwards selectedPage() can already
    // give the new page. The two are compared below to find the page that was left.
    const auto left = selectedPage();
    Tool::selectedPageDidChange(notification);
    const auto page = selectedPage();
    // The page left behind would keep showing an uncommitted crop that no one can confirm.
    if (isActive() && left && left != page) {
        left->setPreviewExtent(std::nullopt);
    }
    if (!page) {
        return;
    }
    // The sides are set before the constraint because constrainedSize() reads them during the
    // refit. The whole page comes last and replaces whatever the refit wrote.
    setWidth(static_cast<double>(page->size().width));
    setHeight(static_cast<double>(page->size().height));
    setConstraint(CropConstraint::free);
    setPagePreviewExtent(wholePage(*page));
}

// Whether cropping all pages has an effect depends on the page count, so adding or removing a page
// can change what canApplyCrop() answers.
void CropTool::pageContainerDidAddPage(Page& /*page*/) { schedulePanelRefresh(); }
void CropTool::pageContainerDidRemovePage(Page& /*page*/) { schedulePanelRefresh(); }

// The current rectangle was drawn against the old extent, so it is dropped once the base has done
// its part, and the constraint becomes free with it.
void CropTool::pageDidChangeExtent() {
    Tool::pageDidChangeExtent();
    resetCrop();
}

// setPagePreviewExtent() asks for no redraw itself; the overlay and panels follow the rectangle
// through this hook.
void CropTool::pageDidChangePreviewExtent() { scheduleOverlayAndPanelRefresh(); }

void CropTool::scheduleOverlayAndPanelRefresh() {
    // The captured shared pointer keeps the tool alive until the task runs. shared_from_this()
    // needs an existing shared owner, so this must not be called from the constructor.
    dispatch::mainQueue()->async([self = std::static_pointer_cast<CropTool>(shared_from_this())] {
        if (const auto controller = self->imageDocumentController()) {
            controller->setNeedsUpdateToolOverlay(*self);
        }
        // A panel may leave the table while another refreshes.
        const std::vector<ToolPanel*> panels = self->toolViewControllers();
        // The loop walks a copy because a refresh may change the live list. Each pointer is looked
        // up in that list before it is used, so a panel that has left is skipped and not
        // dereferenced.
        for (ToolPanel* panel : panels) {
            const auto& live = self->toolViewControllers();
            if (std::find(live.begin(), live.end(), panel) != live.end()) {
                panel->updateControlsFromTool();
            }
        }
    });
}

void CropTool::willDeactivate() {
    // The base's steps: its cancelOperation() finds the tool inactive and resets nothing, so
    // the base is called for the flag and the overlay requests.
    Tool::willDeactivate();
    // Cleared rather than set to the whole page, so the page is left with no crop rectangle at
    // all. setPagePreviewExtent() cannot do this, as it takes a rectangle.
    if (const auto page = selectedPage()) {
        page->setPreviewExtent(std::nullopt);
    }
}

// Returns true when the key was used. Other keys, and Return with nothing to apply, give false. An
// error thrown by applyCrop() passes on to the caller.
bool CropTool::keyDown(const ToolEvent& event) {
    // The window system's Return and Enter keys.
    enum : int { returnKey = 0x01000004, enterKey = 0x01000005 };
    if (event.key != returnKey && event.key != enterKey) {
        return false;
    }
    // The panel asks first where the crop reaches every page; without one the crop is made here.
    for (ToolPanel* panel : toolViewControllers()) {
        if (panel->confirmToolOperation()) {
            return true;
        }
    }
    if (!canApplyCrop()) {
        return false;
    }
    applyCrop();
    return true;
}

bool CropTool::cancelOperation() {
    // Leaving the tool drops the rectangle alone (willDeactivate); the constraint stays.
    if (!isActive() || !canResetCrop()) {
        return false;
    }
    resetCrop();
    return true;
}

Cursor CropTool::cursor(const ToolEvent& event, ImageKitView& view) {
    const cg::Point p = view.convertPointFromWindow(event.locationInWindow);
    // During a drag the part that was pressed decides, so the cursor keeps its shape even when the
    // pointer runs off the handle.
    const Part part = m_clickedPart ? *m_clickedPart : hitTest(p, view);
    if (part == Part::inside) {
        return moveCursor();
    }
    const auto page = selectedPage();
    if (!page) {
        return arrowCursor();
    }
    // Asked in page space, whose y runs down as the resize cursors' directions do.
    return FourPointsRect(cropRectangleOf(*page)).cursor(part).value_or(arrowCursor());
}

void CropTool::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const auto page = selectedPage();
    if (!page) {
        return;
    }
    const cg::Point at = view.convertPointFromWindow(event.locationInWindow);
    // Kept in view coordinates; mouseDragged() converts it to page coordinates on each event.
    m_mouseDownPoint = at;
    m_clickedPart = hitTest(at, view);
    // The drag methods measure from this copy, not from the live rectangle. Otherwise each event
    // would add the full distance again to a rectangle already moved.
    m_mouseDownCropExtent = cropRectangleOf(*page);
    SnappingController& snapping = sharedSnappingController();
    snapping.setPreviousPoint(view.convertPointToPage(at));
    snapping.setPreviousGuides({});
}

void CropTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    if (!selectedPage() || !m_mouseDownPoint || !m_clickedPart || !m_mouseDownCropExtent) {
        return;
    }
    const cg::Point c = view.convertPointFromWindow(event.locationInWindow);
    const cg::Point location = view.convertPointToPage(c);
    const cg::Point start = view.convertPointToPage(*m_mouseDownPoint);
    // Whole page pixels, with halves rounded away from zero. If the page is shown at twice its
    // size, a move of 31 view points is 15.5 pixels and becomes 16.
    const double dx = std::round(location.x - start.x);
    const double dy = std::round(location.y - start.y);
    switch (*m_clickedPart) {
    case Part::inside:
        dragInside(view, event, location, dx, dy);
        break;
    case Part::outside:
        // Rotating the crop is not offered: a drag outside the rectangle changes nothing.
        break;
    // Only the eight handles arrive here. That matters because dragHandle() asks
    // FourPointsRect::location(), which is fatal for inside and outside.
    default:
        dragHandle(view, event, location, dx, dy);
        break;
    }
}

void CropTool::dragHandle(ImageKitView& view, const ToolEvent& event, cg::Point location, double dx, double dy) {
    const Part part = *m_clickedPart;
    const cg::Rect e0 = *m_mouseDownCropExtent;
    auto [xs, ys] = guideCandidates(*selectedPage());
    // Side handles snap only along the axis they move.
    if (part == Part::topMiddle || part == Part::bottomMiddle) {
        xs.clear();
    } else if (part == Part::leftMiddle || part == Part::rightMiddle) {
        ys.clear();
    }
    // The handle's starting position plus the movement is the point tested against the guides, not
    // the pointer, which may have pressed the handle off its centre.
    const cg::Point handle = FourPointsRect(e0).location(part);
    const auto snap =
        sharedSnappingController().snapToGuides({{handle.x + dx, handle.y + dy}}, xs, ys, event, view, location);
    storeGuides(snap.horizontalGuide, snap.verticalGuide);
    // Rounded again because a guide can lie on a half pixel, such as the middle 50.5 of a page 101
    // pixels wide.
    const double moveX = std::round(dx + snap.offsetX);
    const double moveY = std::round(dy + snap.offsetY);
    // Under a ratio the size grows to meet it, so a side handle never shrinks the rectangle.
    const cg::Size size = constrainedSize(proposedSize(part, e0.size, moveX, moveY), CropSizing::expand);
    // The shift comes from the final size, not from the movement, so the opposite edge holds still
    // even when the constraint changed the size. With x 100 and width 200, a left handle that ends
    // at width 170 shifts by 30: x is 130 and the right edge stays at 300.
    double shiftX = leftEdgeMoves(part) ? e0.size.width - size.width : 0;
    double shiftY = bottomEdgeMoves(part) ? e0.size.height - size.height : 0;
    if (event.has(ToolEvent::option)) {
        // The opposite edges move by half the change, keeping the centre.
        shiftX = std::round(shiftX / 2);
        shiftY = std::round(shiftY / 2);
    }
    setPagePreviewExtent({e0.origin.x + shiftX, e0.origin.y + shiftY, size.width, size.height});
}

void CropTool::dragInside(ImageKitView& view, const ToolEvent& event, cg::Point location, double dx, double dy) {
    const cg::Rect e0 = *m_mouseDownCropExtent;
    const auto [xs, ys] = guideCandidates(*selectedPage());
    // The points are taken from the rectangle already moved by the raw distance; the snap offset
    // is then added to that same distance.
    const auto points = snappingPoints(FourPointsRect(e0).offset(dx, dy));
    const auto snap = sharedSnappingController().snapToGuides(std::vector<cg::Point>(points.begin(), points.end()), xs,
                                                              ys, event, view, location);
    storeGuides(snap.horizontalGuide, snap.verticalGuide);
    // The size stays, even off the page.
    setPagePreviewExtent(e0.offsetBy(std::round(dx + snap.offsetX), std::round(dy + snap.offsetY)));
}

void CropTool::storeGuides(std::optional<double> horizontal, std::optional<double> vertical) {
    // Compared before the members are overwritten. The overlay is requested only on a change, so a
    // drag along the same guide does not ask again from here.
    const bool changed = horizontal != m_horizontalAlignmentGuide || vertical != m_verticalAlignmentGuide;
    m_horizontalAlignmentGuide = horizontal;
    m_verticalAlignmentGuide = vertical;
    if (changed) {
        if (const auto controller = imageDocumentController()) {
            controller->setNeedsUpdateToolOverlay(*this);
        }
    }
}

void CropTool::mouseUp(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {
    // Ends the drag without committing anything: the rectangle stays on the page as its
    // previewExtent. With the part cleared, cursor() goes back to hit testing and mouseDragged()
    // returns early.
    m_mouseDownPoint.reset();
    m_clickedPart.reset();
    m_mouseDownCropExtent.reset();
    const auto controller = imageDocumentController();
    for (auto* guide : {&m_horizontalAlignmentGuide, &m_verticalAlignmentGuide}) {
        if (*guide) {
            guide->reset();
            if (controller) {
                controller->setNeedsUpdateToolOverlay(*this);
            }
        }
    }
    if (controller) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
}

void CropTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& /*dirtyRect*/) {
    const auto page = controllersPage();
    if (!page) {
        return;
    }
    context.saveGState();
    // Rounded to whole view units after the conversion, so the frame's edges do not fall at
    // fractions of a unit.
    const FourPointsRect q = view.convertFourPointsRectFromPage(FourPointsRect(cropRectangleOf(*page))).integral();
    const cg::Point bl = q.bottomLeft;
    const cg::Point br = q.bottomRight;
    const cg::Point tr = q.topRight;
    const cg::Point tl = q.topLeft;
    cg::Path frame;
    frame.moveTo(bl);
    frame.addLineTo(br);
    frame.addLineTo(tr);
    frame.addLineTo(tl);
    frame.closeSubpath();
    // Everything in the view but the crop rectangle.
    cg::Path outside = cg::Path::rect(view.bounds());
    outside.moveTo(bl);
    outside.addLineTo(tl);
    outside.addLineTo(tr);
    outside.addLineTo(br);
    outside.closeSubpath();

    // Drawn first, so the grid, frame and handles lie over the guides.
    drawAlignmentGuides(m_horizontalAlignmentGuide, m_verticalAlignmentGuide, view, context);

    context.saveGState();
    context.setLineWidth(0);
    context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 1, 0.5));
    // Each pass strokes one line between the top and bottom edges and one between the left and
    // right edges, dividing the rectangle into nine fields.
    for (const double t : {1.0 / 3.0, 2.0 / 3.0}) {
        cg::Path line;
        line.moveTo(halfPixel(along(tl, tr, t)));
        line.addLineTo(halfPixel(along(bl, br, t)));
        line.moveTo(halfPixel(along(bl, tl, t)));
        line.addLineTo(halfPixel(along(br, tr, t)));
        context.stroke(line);
    }
    context.restoreGState();

    // Only the outer half of the dark edge and the outer parts of the handles show.
    context.saveGState();
    context.beginPath();
    context.addPath(outside);
    // A point in the crop rectangle lies within both outlines, an even count, and is left out;
    // elsewhere in the view it lies within one and stays. This holds whichever way the corners
    // run.
    context.clip(cg::FillRule::evenOdd);
    context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 0));
    // The line is centred on the edge, so 2 units lie outside. The white line stroked last covers
    // the first of them, which leaves a dark rim one unit wide.
    context.setLineWidth(4);
    context.stroke(frame);
    context.restoreGState();

    context.saveGState();
    context.beginPath();
    context.addPath(outside);
    context.clip(cg::FillRule::evenOdd);
    // The four corners and four edge middles, the same places FourPointsRect::hitTest() tries.
    for (const cg::Point at :
         {tl, tr, bl, br, along(tl, tr, 0.5), along(tl, bl, 0.5), along(bl, br, 0.5), along(tr, br, 0.5)}) {
        drawHandle(context, at);
    }
    context.restoreGState();

    // Stroked after the clip has been restored, so both halves of the white line show, and last,
    // so it runs over the handles.
    context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 1));
    context.setLineWidth(2);
    context.stroke(frame);
    context.restoreGState();
}

} // namespace qik
