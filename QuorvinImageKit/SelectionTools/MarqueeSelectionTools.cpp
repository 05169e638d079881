/*
 * Builds the masks and on-screen outlines for dragged rectangles and ellipses and for one-pixel
 * rows and columns, and makes the tools that start them. A tool passes itself to each new shape,
 * which holds it weakly and locks it again whenever it needs the page, a refresh or the guides.
 * Mouse down and drag turn the event into a snapped page point and store it; a changed value
 * schedules a refresh, and mouse up has the tool apply the shape as last stored. Bounds are worked
 * out on demand from the stored points and feed both mask and outline, so the two agree. A
 * rectangle or ellipse needs its mouse down first, because only that sets the fixed end of the
 * drag.
 */
#include "QuorvinImageKit/SelectionTools/MarqueeSelectionTools.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/Paths/Path.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace qik {
namespace {

// Being noreturn, it lets callers use the tool or page pointer right after their null check.
[[noreturn]] void marqueeInconsistency() { throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency); }

// White over the rectangle, black elsewhere.
ci::Image marqueeRectangleMask(const cg::Rect& rect) {
    // A constant image has no edges, so it is cropped to the rectangle first; the uncropped black
    // behind it then gives the mask a value everywhere outside.
    return ci::Image::constant(qic::qik_deviceWhite)
        .cropped(rect)
        .compositedOver(ci::Image::constant(qic::qik_deviceBlack));
}

// The tool must already be owned by a shared_ptr, so this cannot be called from a tool's
// constructor, where shared_from_this would throw.
std::shared_ptr<ShapeSelectionTool> shapeTool(ShapeSelectionTool* tool) {
    return std::static_pointer_cast<ShapeSelectionTool>(tool->shared_from_this());
}

} // namespace

// ---- Rectangle and ellipse

RectangleSelectionShape::RectangleSelectionShape(const std::shared_ptr<ShapeSelectionTool>& tool, Subtype subtype,
                                                 bool antiAlias)
    : m_tool(tool), m_subtype(subtype), m_antiAlias(antiAlias) {}

// A shape may outlive its tool; a change is then stored without any refresh. The setters store the
// new value before calling this.
void RectangleSelectionShape::refresh() const {
    if (const auto tool = m_tool.lock()) {
        tool->scheduleShapeRefresh();
    }
}

void RectangleSelectionShape::setStartPoint(cg::Point point) {
    if (point != m_startPoint) {
        m_startPoint = point;
        refresh();
    }
}

void RectangleSelectionShape::setCornerPoint(cg::Point point) {
    if (point != m_cornerPoint) {
        m_cornerPoint = point;
        refresh();
    }
}

// Every mouse down and drag sets this flag again through snappedPoint, so the comparison keeps an
// unchanged Option key from scheduling a refresh of its own.
void RectangleSelectionShape::setCentered(bool centered) {
    if (centered != m_isCentered) {
        m_isCentered = centered;
        refresh();
    }
}

void RectangleSelectionShape::setSquare(bool square) {
    if (square != m_isSquare) {
        m_isSquare = square;
        refresh();
    }
}

// With start (10, 10) and corner (16, 7), dx is 6 and dy is -3, giving x 10 to 16 and y 7 to 10.
// Square cuts dx to 3, giving x 10 to 13. Centred as well, the deltas count to both sides of the
// start, giving 7 to 13 on both axes.
cg::Rect RectangleSelectionShape::bounds() const {
    double dx = m_cornerPoint.x - m_startPoint.x;
    double dy = m_cornerPoint.y - m_startPoint.y;
    if (m_isSquare) {
        // The square lies on the corner's side of the start point.
        const double m = std::min(std::abs(dx), std::abs(dy));
        // copysign keeps the drag's direction, which the minimum of the absolute values has lost.
        // A drag along one axis only has a minimum of 0, so its square is empty.
        dx = std::copysign(m, dx);
        dy = std::copysign(m, dy);
    }
    cg::Rect r = m_isCentered ? cg::Rect{{m_startPoint.x - dx, m_startPoint.y - dy}, {2 * dx, 2 * dy}}
                              : cg::Rect{m_startPoint, {dx, dy}};
    // Dragging left or down leaves negative sizes; standardizing turns them positive before the
    // edges are rounded out to whole pixels.
    return r.standardized().integral();
}

std::pair<double, double> RectangleSelectionShape::ellipseRadii() const {
    const cg::Rect b = bounds();
    // The longer side sets the circle that makeShapeImage later squeezes. Bounds of 20 by 10 give
    // an outer radius of 10 and, with a soft edge, an inner one of 9.5; with a hard edge both are
    // 10, leaving no ramp.
    const double r1 = std::max(b.width(), b.height()) * 0.5;
    return {m_antiAlias ? r1 - 0.5 : r1, r1};
}

ci::Image RectangleSelectionShape::makeShapeImage() const {
    const cg::Rect b = bounds();
    if (m_subtype == Subtype::rectangle) {
        return marqueeRectangleMask(b);
    }
    const auto [r0, r1] = ellipseRadii();
    const auto gradient = ci::Filter::named("CIRadialGradient");
    gradient->setValue(ci::kInputCenterKey, ci::Vector{0, 0});
    // The bounds are whole, so the radii are multiples of one half and pass through float
    // unchanged up to several million pixels.
    gradient->setValue(ci::kInputRadius0Key, static_cast<double>(static_cast<float>(r0)));
    gradient->setValue(ci::kInputRadius1Key, static_cast<double>(static_cast<float>(r1)));
    gradient->setValue(ci::kInputColor0Key, qic::qik_deviceWhite);
    gradient->setValue(ci::kInputColor1Key, qic::qik_deviceBlack);
    // If the filter yields no image, the mask is black and selects nothing.
    ci::Image ellipse = gradient->outputImage().value_or(ci::Image::black());
    // Only the shorter axis is scaled: for 20 by 10 the circle of radius 10 shrinks by 0.5
    // vertically to a half-height of 5, and its soft edge there narrows to a quarter pixel. Equal
    // sides skip both branches, so empty bounds of 0 by 0 never divide by zero.
    if (b.width() > b.height()) {
        ellipse = ellipse.transformed(cg::AffineTransform::scale(1, b.height() / b.width()));
    } else if (b.height() > b.width()) {
        ellipse = ellipse.transformed(cg::AffineTransform::scale(b.width() / b.height(), 1));
    }
    // The circle is centred on the origin, so scaling leaves its centre in place; moving it has to
    // come last, or the scale would shift the centre too.
    return ellipse.offset(b.midX(), b.midY());
}

// Both points move by the same whole-pixel offset, so the size and the rounding in bounds stay as
// they were.
void RectangleSelectionShape::move(const qic::IntegralVector& offset) {
    const auto dx = static_cast<double>(offset.dx);
    const auto dy = static_cast<double>(offset.dy);
    setStartPoint({m_startPoint.x + dx, m_startPoint.y + dy});
    setCornerPoint({m_cornerPoint.x + dx, m_cornerPoint.y + dy});
}

// Lets a key pressed or released while the pointer rests reshape the selection at once, without
// waiting for the next drag event.
void RectangleSelectionShape::flagsChanged(const ToolEvent& event) {
    setSquare(event.has(ToolEvent::shift));
    setCentered(event.has(ToolEvent::option));
}

Cursor RectangleSelectionShape::cursor(const ToolEvent& /*event*/, ImageKitView& /*view*/) { return crosshairCursor(); }

// Also takes over the Shift and Option state, so a drag is right even if no flagsChanged came
// before it. Throws when the tool is gone or has no selected page.
cg::Point RectangleSelectionShape::snappedPoint(ImageKitView& view, const ToolEvent& event) {
    const auto tool = m_tool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    if (!page) {
        marqueeInconsistency();
    }
    setSquare(event.has(ToolEvent::shift));
    setCentered(event.has(ToolEvent::option));
    const cg::Point p = selectionPagePoint(view, event);
    const auto [xs, ys] = alignmentGuideCoordinates(page->extent());
    const auto snap = sharedSnappingController().snapToGuides({p}, xs, ys, event, view, p);
    tool->setAlignmentGuides(snap.horizontalGuide, snap.verticalGuide);
    return {p.x + snap.offsetX, p.y + snap.offsetY};
}

void RectangleSelectionShape::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const cg::Point p = snappedPoint(view, event);
    // Both ends start at the same point, so no corner from an earlier drag remains.
    setStartPoint(p);
    setCornerPoint(p);
}

void RectangleSelectionShape::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    // Only the corner follows the pointer; the start point stays where mouse down put it.
    setCornerPoint(snappedPoint(view, event));
    if (const auto tool = m_tool.lock()) {
        tool->startMarchingAnts();
    }
}

void RectangleSelectionShape::mouseUp(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {
    const auto tool = m_tool.lock();
    if (!tool) {
        marqueeInconsistency();
    }
    // The shape of the last drag; the up event's own place is not used.
    tool->applySelectionShape();
}

// Unlike mouseUp, a missing tool is not an error here: there is simply nothing to draw.
void RectangleSelectionShape::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& /*dirty*/) {
    const auto tool = m_tool.lock();
    if (!tool) {
        return;
    }
    const cg::Rect b = bounds();
    const qic::Path path = m_subtype == Subtype::rectangle ? qic::Path::rect(b) : qic::Path::ellipseIn(b);
    strokeSelectionOutline(path.cgPath(), *tool, view, context);
}

// ---- Row and column

ColumnSelectionShapeBuilder::ColumnSelectionShapeBuilder(const std::shared_ptr<ShapeSelectionTool>& tool,
                                                         Subtype subtype)
    : m_tool(tool), m_subtype(subtype) {}

// The pointer can move within one pixel without changing the floored point, and such moves cause
// no refresh.
void ColumnSelectionShapeBuilder::setStartPoint(cg::Point point) {
    if (point == m_startPoint) {
        return;
    }
    m_startPoint = point;
    if (const auto tool = m_tool.lock()) {
        tool->scheduleShapeRefresh();
    }
}

// On an 800 by 600 page, a column at x 12 is the rectangle from (12, 0) sized 1 by 600, and a row
// at y 12 starts at (0, 12) sized 800 by 1. The point's other coordinate is ignored, and nothing
// is rounded here: place floors the pointer beforehand.
cg::Rect ColumnSelectionShapeBuilder::rect(cg::Point point) const {
    const auto tool = m_tool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    if (!page) {
        return cg::Rect::null();
    }
    const auto size = page->size();
    if (m_subtype == Subtype::vertical) {
        return {{point.x, 0}, {1, static_cast<double>(size.height)}};
    }
    return {{0, point.y}, {static_cast<double>(size.width), 1}};
}

ci::Image ColumnSelectionShapeBuilder::makeShapeImage() const { return marqueeRectangleMask(bounds()); }

// Both coordinates are stored, though a sideways move leaves a row's rectangle the same, as does
// an up or down move for a column.
void ColumnSelectionShapeBuilder::move(const qic::IntegralVector& offset) {
    setStartPoint({m_startPoint.x + static_cast<double>(offset.dx), m_startPoint.y + static_cast<double>(offset.dy)});
}

Cursor ColumnSelectionShapeBuilder::cursor(const ToolEvent& /*event*/, ImageKitView& /*view*/) {
    return Cursor::system(Cursor::Shape::crosshair);
}

void ColumnSelectionShapeBuilder::place(ImageKitView& view, const ToolEvent& event) {
    const auto tool = m_tool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    if (!page) {
        marqueeInconsistency();
    }
    const cg::Point q = selectionPagePoint(view, event);
    // Floor picks the pixel under the pointer on either side of zero: 12.7 becomes 12 and -0.3
    // becomes -1, where truncation would give 0.
    const cg::Point p{std::floor(q.x), std::floor(q.y)};
    const cg::Rect r = rect(p);
    auto [xs, ys] = alignmentGuideCoordinates(page->extent());
    // A row moves only up and down, a column only sideways.
    if (m_subtype == Subtype::horizontal) {
        xs.clear();
    } else {
        ys.clear();
    }
    // The corners of the whole line are used for snapping, whereas a rectangle drag offers the
    // pointer's point alone.
    const auto nine = snappingPoints(
        FourPointsRect({r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}));
    const auto snap = sharedSnappingController().snapToGuides({nine.begin(), nine.end()}, xs, ys, event, view, p);
    tool->setAlignmentGuides(snap.horizontalGuide, snap.verticalGuide);
    setStartPoint({p.x + snap.offsetX, p.y + snap.offsetY});
}

// A plain click already places a full line, so mouse up has a shape to apply without any drag.
void ColumnSelectionShapeBuilder::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    place(view, event);
}

void ColumnSelectionShapeBuilder::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    // The line has no fixed end: each drag event places it anew.
    place(view, event);
    if (const auto tool = m_tool.lock()) {
        tool->startMarchingAnts();
    }
}

void ColumnSelectionShapeBuilder::mouseUp(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {
    const auto tool = m_tool.lock();
    if (!tool) {
        marqueeInconsistency();
    }
    // Applies the line where the last down or drag placed it, without reading the up event.
    tool->applySelectionShape();
}

void ColumnSelectionShapeBuilder::drawOverlay(ImageKitView& view, cg::BitmapContext& context,
                                              const cg::Rect& /*dirty*/) {
    const auto tool = m_tool.lock();
    if (!tool) {
        return;
    }
    strokeSelectionOutline(qic::Path::rect(bounds()).cgPath(), *tool, view, context);
}

// ---- The tools

RectangularSelectionTool::RectangularSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ShapeSelectionTool(controller) {
    setLocalizedName(localizedString("Rectangular Mask"));
    setToolTip(localizedString("Rectangular Mask"));
    setActionName(localizedString("Rectangular Mask"));
}

std::unique_ptr<SelectionShapeBuilder> RectangularSelectionTool::makeSelectionShapeBuilder() {
    // The edge flag is fixed to false whatever the tool's own setting; only the ellipse's radii
    // read it.
    return std::make_unique<RectangleSelectionShape>(shapeTool(this), RectangleSelectionShape::Subtype::rectangle,
                                                     false);
}

EllipticalSelectionTool::EllipticalSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ShapeSelectionTool(controller) {
    setLocalizedName(localizedString("Elliptical Mask"));
    setToolTip(localizedString("Elliptical Mask"));
    setActionName(localizedString("Elliptical Mask"));
    // antiAlias() reads this option, so it is declared before any shape can be made.
    declareOptionSettings(kAntiAliasedSelectionToolSettings);
}

std::unique_ptr<SelectionShapeBuilder> EllipticalSelectionTool::makeSelectionShapeBuilder() {
    return std::make_unique<RectangleSelectionShape>(shapeTool(this), RectangleSelectionShape::Subtype::ellipse,
                                                     antiAlias());
}

RowSelectionTool::RowSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : RectangularSelectionTool(controller) {
    // The base constructor has already set the rectangular names, and these replace them.
    setLocalizedName(localizedString("Row Mask"));
    setToolTip(localizedString("Row Mask"));
    setActionName(localizedString("Mask Row"));
}

std::unique_ptr<SelectionShapeBuilder> RowSelectionTool::makeSelectionShapeBuilder() {
    return std::make_unique<ColumnSelectionShapeBuilder>(shapeTool(this),
                                                         ColumnSelectionShapeBuilder::Subtype::horizontal);
}

ColumnSelectionTool::ColumnSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : RectangularSelectionTool(controller) {
    setLocalizedName(localizedString("Column Mask"));
    setToolTip(localizedString("Column Mask"));
    setActionName(localizedString("Mask Column"));
}

// Rows and columns share one builder class; the subtype alone decides the direction of the line
// and the axis on which it snaps.
std::unique_ptr<SelectionShapeBuilder> ColumnSelectionTool::makeSelectionShapeBuilder() {
    return std::make_unique<ColumnSelectionShapeBuilder>(shapeTool(this),
                                                         ColumnSelectionShapeBuilder::Subtype::vertical);
}

} // namespace qik
