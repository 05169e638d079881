/*
 * Moves, scales, rotates, skews and flips the target canvas by replacing its pixelBufferTransform,
 * from numeric setters or from a mouse drag. The setters go through editPlacement, which hands
 * them the present placement and the anchor. A drag needs its calls in order: mouseDown records
 * the starting state, each mouseDragged builds a new placement from that state, and mouseUp
 * commits the undo and clears it. Changes of the placement, the locks or the buffer are answered
 * later on the main queue, where the panels and the overlay are refreshed.
 */
#include "QuorvinImageKit/Tools/TransformTool.hpp"

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Path.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace qik {
namespace {

using Part = FourPointsRect::Part;

fnd::NotificationCenter& transformCenter() { return fnd::NotificationCenter::defaultCenter(); }

cg::Point mid(cg::Point a, cg::Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// The mean of all four corners; for the parallelogram an affine placement gives, this is where the
// diagonals cross.
cg::Point meanOfCorners(const FourPointsRect& q) {
    const cg::Point left = mid(q.topLeft, q.bottomLeft);
    const cg::Point right = mid(q.topRight, q.bottomRight);
    return mid(left, right);
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3, so a drag steps alike in both
// directions.
double transformRoundedAway(double value) { return std::round(value); }

// Tenths of a degree within [0, 360).
double transformNormalizedAngle(double degrees) {
    // Rounding comes before fmod so that 359.96 becomes 360 and then 0, not a 360 outside the
    // range. fmod keeps the sign: -30 stays -30 here and becomes 330 below.
    double r = std::fmod(std::round(degrees * 10) / 10, 360.0);
    if (r < 0) {
        r += 360;
    }
    return r;
}

constexpr double degreesPerRadian = 180 / std::numbers::pi;

FourPointsRect mapped(const FourPointsRect& q, const cg::AffineTransform& t) { return q.transformed(t); }

// One of the two locks is enough.
bool isLocked(EditingLocks locks) {
    return locks.containsAny(EditingLocks::positionLocked | EditingLocks::editingLocked);
}

// The pixel buffer is dereferenced unchecked, so callers get the canvas from usableTarget first.
// The extent starts at 0, 0 in the buffer's own units, before any placement.
cg::Rect bufferExtent(const PaintableCanvas& canvas) {
    const auto size = (*canvas.pixelBuffer())->size();
    return {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
}

// The page point a handle drag keeps in place.
std::optional<cg::Point> dragAnchorPoint(Part part, const FourPointsRect& q, bool fromCenter,
                                         const TransformTool::RotationAnchor& rotationAnchor) {
    // A move keeps no point in place; without an anchor mouseDragged leaves out its closing
    // correction of the offset.
    if (part == Part::inside) {
        return std::nullopt;
    }
    // Tested before fromCenter, so a rotation turns about the rotation anchor whether or not
    // option is held.
    if (part == Part::outside) {
        return rotationAnchor.location(q);
    }
    if (fromCenter) {
        return meanOfCorners(q);
    }
    // The point opposite the dragged handle stays put: dragging rightMiddle holds the middle of
    // the left side, and a corner holds the one diagonally across.
    switch (part) {
    case Part::topMiddle:
        return mid(q.bottomLeft, q.bottomRight);
    case Part::leftMiddle:
        return mid(q.topRight, q.bottomRight);
    case Part::bottomMiddle:
        return mid(q.topLeft, q.topRight);
    case Part::rightMiddle:
        return mid(q.topLeft, q.bottomLeft);
    case Part::topLeftCorner:
        return q.bottomRight;
    case Part::topRightCorner:
        return q.bottomLeft;
    case Part::bottomLeftCorner:
        return q.topRight;
    case Part::bottomRightCorner:
        return q.topLeft;
    default:
        return std::nullopt;
    }
}

// A placement of the rotation (and skew) alone.
PixelBufferTransformAffine orientation(double rotation, cg::Point skew) {
    // Its inverse takes page points into a frame without that rotation and skew. Passing a zero
    // skew undoes the rotation alone, as the skewing branch of mouseDragged needs.
    PixelBufferTransformAffine r;
    r.setRotationAngle(transformNormalizedAngle(rotation));
    r.setSkew(skew);
    return r;
}

} // namespace

// All kinds but custom are worked out from the quadrilateral passed in and so follow the target;
// custom stays at its stored point wherever the target goes.
cg::Point TransformTool::RotationAnchor::location(const FourPointsRect& q) const {
    switch (kind) {
    case Kind::custom:
        return point;
    case Kind::center:
        return meanOfCorners(q);
    case Kind::topMiddle:
        return mid(q.topLeft, q.topRight);
    case Kind::leftMiddle:
        return mid(q.topLeft, q.bottomLeft);
    case Kind::bottomMiddle:
        return mid(q.bottomLeft, q.bottomRight);
    case Kind::rightMiddle:
        return mid(q.topRight, q.bottomRight);
    case Kind::topLeftCorner:
        return q.topLeft;
    case Kind::topRightCorner:
        return q.topRight;
    case Kind::bottomLeftCorner:
        return q.bottomLeft;
    case Kind::bottomRightCorner:
        return q.bottomRight;
    }
    return meanOfCorners(q);
}

TransformTool::TransformTool(const std::shared_ptr<ImageKitDocumentController>& controller) : Tool(controller) {
    setLocalizedName(localizedString("Transform"));
    setToolTip(localizedString("Transform"));
}

// A tool destroyed in the middle of a drag still takes the dragging flag off its canvas.
TransformTool::~TransformTool() { endPlacementDrag(); }

void TransformTool::setUp() {
    Tool::setUp();
    observeTransform();
}

void TransformTool::observeTransform() {
    // The old observer goes before a new one is added, so repeated calls leave at most one
    // registered for the placement. Without a target the sender stays null.
    if (m_transformSender) {
        transformCenter().removeObserver(this, PaintableCanvas::pixelBufferTransformDidChangeNotification,
                                         m_transformSender);
        m_transformSender = nullptr;
    }
    if (const auto canvas = targetCanvas()) {
        // Kept because the removal must name the same sender, at a time when targetCanvas may
        // already return another canvas.
        m_transformSender = canvas->notificationObject();
        transformCenter().addObserver(
            PaintableCanvas::pixelBufferTransformDidChangeNotification, m_transformSender,
            [this](const fnd::Notification&) { scheduleOverlayThenPanels(); }, this);
    }
}

void TransformTool::targetCanvasDidChange(const fnd::Notification& notification) {
    // Observation of the old canvas ends before the base class handles the change;
    // observeTransform then looks up the target afresh.
    if (m_transformSender) {
        transformCenter().removeObserver(this, PaintableCanvas::pixelBufferTransformDidChangeNotification,
                                         m_transformSender);
        m_transformSender = nullptr;
    }
    Tool::targetCanvasDidChange(notification);
    observeTransform();
    requestOverlayUpdate();
}

void TransformTool::canvasLocksDidChange(const fnd::Notification& /*notification*/) { schedulePanelsThenOverlay(); }

void TransformTool::canvasPixelBufferDidChange(const fnd::Notification& /*notification*/) {
    schedulePanelsThenOverlay();
}

void TransformTool::refreshPanels() {
    // The loop runs over a copy of the list, so a panel that changes the list while it updates
    // does not invalidate the iteration.
    for (ToolPanel* panel : std::vector<ToolPanel*>(toolViewControllers())) {
        panel->updateControlsFromTool();
    }
}

void TransformTool::requestOverlayUpdate() {
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
}

void TransformTool::schedulePanelsThenOverlay() {
    // The block holds a shared pointer, which keeps the tool alive until it has run.
    // shared_from_this needs a tool already owned by a shared pointer, so this cannot be called
    // from the constructor or the destructor.
    dispatch::mainQueue()->async([self = std::static_pointer_cast<TransformTool>(shared_from_this())] {
        self->refreshPanels();
        self->requestOverlayUpdate();
    });
}

// Used for placement changes, where the overlay is asked for before the panels; lock and buffer
// changes take the other order.
void TransformTool::scheduleOverlayThenPanels() {
    dispatch::mainQueue()->async([self = std::static_pointer_cast<TransformTool>(shared_from_this())] {
        self->requestOverlayUpdate();
        self->refreshPanels();
    });
}

void TransformTool::setGuides(std::optional<double> horizontal, std::optional<double> vertical) {
    // exchange returns the old guide, so an unchanged one asks for no redraw; two empty guides
    // count as equal.
    if (std::exchange(m_horizontalGuide, horizontal) != horizontal) {
        requestOverlayUpdate();
    }
    if (std::exchange(m_verticalGuide, vertical) != vertical) {
        requestOverlayUpdate();
    }
}

// ---- Target

std::shared_ptr<PaintableCanvas> TransformTool::usableTarget() const {
    // No target, a canvas of another type and a canvas without a pixel buffer all give null, so
    // callers need a single test.
    auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    return canvas && canvas->pixelBuffer() ? canvas : nullptr;
}

bool TransformTool::isTargetEditable() const {
    const auto canvas = usableTarget();
    return canvas && !isLocked(canvas->locks());
}

std::optional<FourPointsRect> TransformTool::targetQuadrilateral() const {
    const auto canvas = usableTarget();
    if (!canvas) {
        return std::nullopt;
    }
    // The buffer's upright rectangle carried through the placement into page coordinates; its
    // corners keep their names even when the target is turned or mirrored.
    return mapped(FourPointsRect(bufferExtent(*canvas)), canvas->pixelBufferTransform().transform());
}

FourPointsRect::Part TransformTool::hitTestTarget(cg::Point viewPoint, const ImageKitView& view) const {
    const auto quad = targetQuadrilateral();
    if (!quad) {
        // The same answer as for a point beside the target, which in a drag means rotation.
        // Callers that act on the part therefore check for a target first.
        return Part::outside;
    }
    // The test is made in view coordinates, so the grab radius does not shrink or grow with the
    // zoom.
    return view.convertFourPointsRectFromPage(*quad).hitTest(viewPoint, grabHandleRadius);
}

// ---- Numeric edits

template <typename Edit>
void TransformTool::editPlacement(Edit&& edit) {
    // The edit gets the present placement and the anchor in page coordinates and returns the new
    // placement, or nullopt to leave the canvas untouched. The quadrilateral can be dereferenced
    // below because it depends on the same usableTarget that has just succeeded.
    const auto canvas = usableTarget();
    if (!canvas) {
        return;
    }
    const PixelBufferTransformAffine& current = canvas->pixelBufferTransform();
    const cg::Point anchor = m_rotationAnchor.location(*targetQuadrilateral());
    if (const std::optional<PixelBufferTransformAffine> changed = edit(current, anchor)) {
        canvas->setPixelBufferTransform(*changed);
    }
}

void TransformTool::setRotation(double radians, bool snapping) {
    // The argument is in radians, the placement in degrees: pi / 2 becomes 90. With snapping, an
    // angle below 0 or from 360 up is refused; without it, any finite angle goes on.
    const double degrees = radians * degreesPerRadian;
    if (!std::isfinite(degrees) || (snapping && (degrees < 0 || degrees >= 360))) {
        return;
    }
    editPlacement([&](const PixelBufferTransformAffine& p, cg::Point a) -> std::optional<PixelBufferTransformAffine> {
        if (degrees == p.rotationAngle()) {
            return std::nullopt;
        }
        const double angle = snapping ? sharedSnappingController().snapAngle(degrees, p.rotationAngle()) : degrees;
        return p.rotated(angle, a);
    });
}

void TransformTool::setHorizontalScale(double factor) {
    // The factor replaces the scale and is not multiplied into it: 2 means twice the buffer's own
    // width, whatever the scale was. The limit is on the magnitude, so a negative factor, which
    // mirrors, passes.
    if (!std::isfinite(factor) || std::abs(factor) > static_cast<double>(Page::maxSize.width)) {
        return;
    }
    editPlacement([&](const PixelBufferTransformAffine& p, cg::Point a) -> std::optional<PixelBufferTransformAffine> {
        if (factor == p.scale().width) {
            return std::nullopt;
        }
        return p.scaled({factor, p.scale().height}, a);
    });
}

void TransformTool::setVerticalScale(double factor) {
    if (!std::isfinite(factor) || std::abs(factor) > static_cast<double>(Page::maxSize.height)) {
        return;
    }
    // The width factor is handed back as it is, so this setter changes one component of the scale.
    editPlacement([&](const PixelBufferTransformAffine& p, cg::Point a) -> std::optional<PixelBufferTransformAffine> {
        if (factor == p.scale().height) {
            return std::nullopt;
        }
        return p.scaled({p.scale().width, factor}, a);
    });
}

void TransformTool::setHorizontalSkew(double degrees) {
    // Both bounds are excluded because the tangent has no finite value at 90 degrees: 89.9 passes,
    // 90 does not.
    if (!std::isfinite(degrees) || degrees <= -90 || degrees >= 90) {
        return;
    }
    editPlacement([&](const PixelBufferTransformAffine& p, cg::Point a) -> std::optional<PixelBufferTransformAffine> {
        if (degrees == p.skew().x) {
            return std::nullopt;
        }
        return p.skewed({degrees, p.skew().y}, a);
    });
}

void TransformTool::setVerticalSkew(double degrees) {
    if (!std::isfinite(degrees) || degrees <= -90 || degrees >= 90) {
        return;
    }
    editPlacement([&](const PixelBufferTransformAffine& p, cg::Point a) -> std::optional<PixelBufferTransformAffine> {
        // Skew components are compared and replaced one at a time; the horizontal one is passed
        // through unchanged.
        if (degrees == p.skew().y) {
            return std::nullopt;
        }
        return p.skewed({p.skew().x, degrees}, a);
    });
}

void TransformTool::flipHorizontally() {
    // Unlike the setters, a flip has no equal value to test for, so it always returns a placement.
    editPlacement([](const PixelBufferTransformAffine& p, cg::Point a) -> std::optional<PixelBufferTransformAffine> {
        return p.flippedHorizontally(a);
    });
}

void TransformTool::flipVertically() {
    editPlacement([](const PixelBufferTransformAffine& p, cg::Point a) -> std::optional<PixelBufferTransformAffine> {
        return p.flippedVertically(a);
    });
}

void TransformTool::rasterizeTarget() {
    // A pixel buffer is not asked for here, and a missing canvas throws where the other edits
    // return quietly, so callers must be ready for the error.
    const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    if (!canvas) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    canvas->rasterizeTransform();
}

// ---- Mouse

void TransformTool::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const auto canvas = usableTarget();
    // A refused press beeps and records nothing. mouseDragged and mouseUp return early while
    // m_mouseDownPoint is empty.
    if (!canvas || isLocked(canvas->locks())) {
        systemBeep();
        return;
    }
    const cg::Point viewPoint = view.convertPointFromWindow(event.locationInWindow);
    m_mouseDownPoint = viewPoint;
    m_clickedPart = hitTestTarget(viewPoint, view);
    // The placement, extent and quadrilateral are those of the press. Every drag event starts from
    // them again, so rounding and snapping do not pile up from event to event.
    m_oldTransform = canvas->pixelBufferTransform();
    m_originalExtent = bufferExtent(*canvas);
    m_oldFourPointsRect = targetQuadrilateral();
    auto& snapping = sharedSnappingController();
    // Snapping starts afresh for each drag: the previous point is the press in page coordinates,
    // and the previous guides are emptied.
    snapping.setPreviousPoint(view.convertPointToPage(viewPoint));
    snapping.setPreviousGuides({});
    m_dragOwner = canvas->owner();
    m_dragPage = canvas->page();
    // Without an owner the undo is opened with null, which is why mouseUp asks isOpen before it
    // commits.
    m_dragUndo.open(m_dragOwner ? m_dragOwner->undoManager() : nullptr);
    // An earlier drag that never got its mouseUp may have left a canvas flagged; that flag is
    // taken off before this canvas gets its own.
    endPlacementDrag();
    canvas->setPlacementDragging(true);
    m_draggedCanvas = canvas;
}

void TransformTool::endPlacementDrag() {
    // The member is emptied first, so a second call does nothing; a release, a new press,
    // deactivation and destruction can each call this. The reference is weak, and a canvas that is
    // gone by now is skipped.
    if (const auto canvas = std::exchange(m_draggedCanvas, {}).lock()) {
        canvas->setPlacementDragging(false);
    }
}

void TransformTool::willDeactivate() {
    endPlacementDrag();
    Tool::willDeactivate();
}

void TransformTool::mouseUp(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {
    if (!m_mouseDownPoint) {
        return;
    }
    m_mouseDownPoint.reset();
    m_clickedPart.reset();
    setGuides(std::nullopt, std::nullopt);
    // The undo opened at the press is committed once, under one title, however many placements the
    // drag has set.
    if (m_dragUndo.isOpen()) {
        m_dragUndo.commit(localizedString("Transform"));
    }
    m_dragOwner.reset();
    m_dragPage.reset();
    endPlacementDrag();
    requestOverlayUpdate();
}

void TransformTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    // The target is looked up again for each event and must still have a page. A drag without a
    // recorded press, or whose target has gone, changes nothing.
    const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    const auto canvasPage = canvas ? canvas->page() : nullptr;
    if (!canvas || !canvasPage || !m_mouseDownPoint || !m_clickedPart || !m_oldTransform || !m_originalExtent ||
        !m_oldFourPointsRect) {
        return;
    }
    const bool command = event.has(ToolEvent::command);
    const bool shift = event.has(ToolEvent::shift);
    const bool option = event.has(ToolEvent::option);
    // The part grabbed at the press stays in force, whatever the pointer is over now; the modifier
    // keys are read anew from each event, so pressing option during a drag moves the anchor at
    // once.
    const Part part = *m_clickedPart;
    const PixelBufferTransformAffine& p0 = *m_oldTransform;
    const cg::Rect& e = *m_originalExtent;
    const FourPointsRect& q0 = *m_oldFourPointsRect;
    m_anchorPoint = dragAnchorPoint(part, q0, option, m_rotationAnchor);

    const cg::Point pv0 = *m_mouseDownPoint;
    const cg::Point pv1 = view.convertPointFromWindow(event.locationInWindow);
    const cg::Point pt0 = view.convertPointToPage(pv0);
    const cg::Point pt1 = view.convertPointToPage(pv1);
    PixelBufferTransformAffine p = p0;
    const auto size = canvasPage->size();
    const auto [xs, ys] =
        alignmentGuideCoordinates({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});

    if (part == Part::inside) {
        double dx = transformRoundedAway(pt1.x - pt0.x);
        double dy = transformRoundedAway(pt1.y - pt0.y);
        if (shift) {
            // The longer movement wins: 12 across and 5 up become 12 and 0. On a tie the vertical
            // one is kept.
            if (std::abs(dy) < std::abs(dx)) {
                dy = 0;
            } else {
                dx = 0;
            }
        }
        // The rounded move is applied before snapping, since the snapping points must be those of
        // the target at its new place.
        p.setOffset({p0.offset().dx + dx, p0.offset().dy + dy});
        const auto points = snappingPoints(mapped(FourPointsRect(e), p.transform()));
        const auto snap =
            sharedSnappingController().snapToGuides({points.begin(), points.end()}, xs, ys, event, view, pt1);
        setGuides(snap.horizontalGuide, snap.verticalGuide);
        // Written again from the starting offset, as the move plus the snap correction, so the
        // trial offset above is not counted twice.
        p.setOffset({p0.offset().dx + dx + snap.offsetX, p0.offset().dy + dy + snap.offsetY});
    } else if (part == Part::outside) {
        const cg::Point c = m_rotationAnchor.location(q0);
        // The angles are measured in the view, about the anchor. Subtracting the new from the old
        // means a pointer going from 0 to pi / 2 lowers the rotation by 90: a target at 30 ends at
        // 300. The jump of atan2 between pi and -pi needs no case of its own, because normalising
        // removes whole turns.
        const cg::Point cv = view.convertPointFromPage(c);
        const double a1 = std::atan2(pv1.y - cv.y, pv1.x - cv.x);
        const double a0 = std::atan2(pv0.y - cv.y, pv0.x - cv.x);
        const double theta = transformNormalizedAngle(p0.rotationAngle() + (a0 - a1) * degreesPerRadian);
        p.setRotationAngle(theta);
        // Snapping is given the angle now on the canvas, not the one at the press. Its result is
        // normalised again, so that a snapped 360 is kept as 0.
        p.setRotationAngle(transformNormalizedAngle(
            sharedSnappingController().snapAngle(theta, canvas->pixelBufferTransform().rotationAngle())));
    } else {
        const auto snap = sharedSnappingController().snapHandle(q0, part, canvas->pixelBufferTransform(), xs, ys, event,
                                                                view, pt1, {pt1.x - pt0.x, pt1.y - pt0.y});
        setGuides(snap.horizontalGuide, snap.verticalGuide);
        // In the frame of the target's rotation and skew it is an upright rectangle.
        const cg::AffineTransform toFrame = orientation(p0.rotationAngle(), p0.skew()).transform().inverted();
        const FourPointsRect qf = mapped(q0, toFrame);
        const cg::Point f0 = cg::apply(toFrame, pt0);
        const cg::Point f1 = cg::apply(toFrame, cg::Point{pt1.x + snap.offsetX, pt1.y + snap.offsetY});
        // The sides lie along the axes in this frame, so the enclosing rectangle has the target's
        // own side lengths.
        const cg::Rect b = qf.enclosingRect();
        // The rectangle has lost the sign of a mirrored scale, so it is put back. The sums below
        // then serve a mirrored target too: its right handle lies on the left, and moving it 10 to
        // the right takes w from -100 to -90, a narrower target.
        double w = p0.scale().width < 0 ? -b.width() : b.width();
        double h = p0.scale().height < 0 ? -b.height() : b.height();
        const double dx = transformRoundedAway(f1.x - f0.x);
        const double dy = transformRoundedAway(f1.y - f0.y);
        // Right and top handles add the movement, left and bottom ones subtract it, with y growing
        // towards the top. Moving the left handle 10 to the left gives dx = -10 and makes the
        // target 10 wider.
        switch (part) {
        case Part::topMiddle:
            h += dy;
            break;
        case Part::leftMiddle:
            w -= dx;
            break;
        case Part::bottomMiddle:
            h -= dy;
            break;
        case Part::rightMiddle:
            w += dx;
            break;
        case Part::topLeftCorner:
            w -= dx;
            h += dy;
            break;
        case Part::topRightCorner:
            w += dx;
            h += dy;
            break;
        case Part::bottomLeftCorner:
            w -= dx;
            h -= dy;
            break;
        case Part::bottomRightCorner:
            w += dx;
            h -= dy;
            break;
        default:
            break;
        }
        // The scale is measured against the buffer, not against the size at the press: a buffer
        // 200 wide with w = 150 gets 0.75. Dragging a handle past the opposite side turns the
        // sign, and the target is mirrored.
        const double sx = w / e.width();
        const double sy = h / e.height();
        p.setScale({sx, sy});
        if (command && isSideHandle(part)) {
            if (shift) {
                // With shift the drag skews and keeps the size it had at the press; without it the
                // side also follows the pointer across, so scale and skew change together.
                p.setScale(p0.scale());
            }
            const cg::AffineTransform toUpright = orientation(p0.rotationAngle(), {0, 0}).transform().inverted();
            // The rotation alone is undone here. The skew must stay visible in the quadrilateral,
            // because the drag adds to the lean already there.
            const FourPointsRect qu = mapped(q0, toUpright);
            const cg::Point u0 = cg::apply(toUpright, pt0);
            const cg::Point u1 = cg::apply(toUpright, pt1);
            if (part == Part::topMiddle || part == Part::bottomMiddle) {
                double d = transformRoundedAway(u1.x - u0.x);
                if (part == Part::topMiddle) {
                    // The lean m is the bottom middle less the top middle, so moving the top to
                    // the right makes it smaller.
                    d = -d;
                }
                const double m = mid(qu.bottomLeft, qu.bottomRight).x - mid(qu.topRight, qu.topLeft).x;
                // An unskewed target over a buffer 100 high at scale 1, its bottom side dragged
                // 100 to the right, has m = 0 and d = 100: the arctangent of -1, or -45 degrees.
                // The height uses the new scale, so the angle fits the size set above.
                const double angle = std::atan(-(m + d) / (e.height() * p.scale().height)) * degreesPerRadian;
                // A side dragged onto the other (factor 0) leaves no angle: the skew stays.
                if (std::isfinite(angle)) {
                    p.setSkew({angle, p0.skew().y});
                }
            } else {
                double d = transformRoundedAway(u1.y - u0.y);
                if (part == Part::leftMiddle) {
                    // Here m is the right middle less the left middle, so a rise of the left side
                    // counts against it.
                    d = -d;
                }
                const double m = mid(qu.bottomRight, qu.topRight).y - mid(qu.bottomLeft, qu.topLeft).y;
                // No minus sign this time: with a buffer 200 wide at scale 0.5, raising the right
                // side by 100 gives 100 / 100 and so 45 degrees.
                const double angle = std::atan((m + d) / (e.width() * p.scale().width)) * degreesPerRadian;
                if (std::isfinite(angle)) {
                    p.setSkew({p0.skew().x, angle});
                }
            }
        } else if (shift) {
            // The factor of smaller magnitude is used for both, sign included: 1.5 and -0.8 become
            // -0.8 and -0.8.
            if (std::abs(sx) >= std::abs(sy)) {
                p.setScale({sy, sy});
            } else {
                p.setScale({sx, sx});
            }
        }
    }

    if (m_anchorPoint) {
        // A new scale, skew or angle would carry the anchor away. The inverse of the old placement
        // finds the buffer point under it, the new placement shows where that point would land,
        // and the offset takes back the difference: an anchor at x = 50 that would land at 70
        // lowers the offset by 20. This relies on p still having its starting offset, which holds
        // for all parts but inside, and inside has no anchor.
        const cg::Point a = *m_anchorPoint;
        const cg::Point moved = cg::apply(p.transform(), cg::apply(p0.inverseMatrix(), a));
        p.setOffset({p0.offset().dx - (moved.x - a.x), p0.offset().dy - (moved.y - a.y)});
    }
    canvas->setPixelBufferTransform(p);
}

// ---- Cursor and overlay

Cursor TransformTool::cursor(const ToolEvent& event, ImageKitView& view) {
    const auto canvas = usableTarget();
    if (!canvas) {
        return arrowCursor();
    }
    // The same locks that make mouseDown refuse the press.
    if (isLocked(canvas->locks())) {
        return Cursor::system(Cursor::Shape::operationNotAllowed);
    }
    const cg::Point viewPoint = view.convertPointFromWindow(event.locationInWindow);
    const Part part = hitTestTarget(viewPoint, view);
    const FourPointsRect quad = *targetQuadrilateral();
    switch (part) {
    case Part::inside:
        return moveCursor();
    case Part::outside: {
        const cg::Point p = view.convertPointToPage(viewPoint);
        const cg::Point c = m_rotationAnchor.location(quad);
        // The cursor turns with the direction from the anchor to the pointer, negated: a pointer
        // straight above the anchor in the page gives -pi / 2.
        return rotateCursor(-std::atan2(p.y - c.y, p.x - c.x));
    }
    default:
        // Command on a side handle skews in mouseDragged, so the cursor changes with it; corners
        // keep their usual one.
        if (isSideHandle(part) && event.has(ToolEvent::command)) {
            return pointSelectionCursor();
        }
        return quad.cursor(part).value_or(arrowCursor());
    }
}

void TransformTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) {
    // A locked or missing target shows no outline, no handles and no guides. Past this test the
    // quadrilateral below has a value.
    if (!isTargetEditable()) {
        return;
    }
    drawAlignmentGuides(m_horizontalGuide, m_verticalGuide, view, context);
    context.saveGState();
    const FourPointsRect q = view.convertFourPointsRectFromPage(*targetQuadrilateral()).integral();
    cg::Path outline;
    outline.moveTo(q.bottomLeft);
    outline.addLineTo(q.bottomRight);
    outline.addLineTo(q.topRight);
    outline.addLineTo(q.topLeft);
    outline.addLineTo(q.bottomLeft);

    context.saveGState();
    // The wide line takes the context's current stroke colour. The white line drawn last is 2 wide
    // over these 4, which leaves a rim of 1 on each side.
    context.setLineWidth(4);
    context.stroke(outline);
    context.restoreGState();

    // Only the parts of the handles outside the target show.
    context.saveGState();
    context.beginPath();
    // Under the even-odd rule a point in the dirty rectangle alone counts once and is painted,
    // while a point also inside the outline counts twice and is cut out.
    context.addRect(dirtyRect);
    context.addPath(outline);
    context.clip(cg::FillRule::evenOdd);
    const cg::Color black = cg::Color::rgb(cg::ColorSpace::sRGB(), 0, 0, 0);
    const cg::Color white = cg::Color::rgb(cg::ColorSpace::sRGB(), 1, 1, 1);
    for (const cg::Point at :
         {q.topLeft, q.topRight, q.bottomLeft, q.bottomRight, mid(q.topLeft, q.topRight), mid(q.topLeft, q.bottomLeft),
          mid(q.bottomLeft, q.bottomRight), mid(q.topRight, q.bottomRight)}) {
        // The square reaches as far from its centre as the radius hitTestTarget uses, so what is
        // drawn matches what can be grabbed. White, inset by 1, leaves a black border.
        const cg::Rect square{at.x - grabHandleRadius, at.y - grabHandleRadius, 2 * grabHandleRadius,
                              2 * grabHandleRadius};
        context.setFillColor(black);
        context.fill(square);
        context.setFillColor(white);
        context.fill(square.insetBy(1, 1));
    }
    // The clip has to go before the last stroke, or the half of the line that lies inside the
    // target would be cut away.
    context.restoreGState();

    context.setStrokeColor(white);
    context.setLineWidth(2);
    context.stroke(outline);
    context.restoreGState();
}

} // namespace qik
