/*
 * Carries out two mouse drags: one moves the selection mask, the other moves or duplicates the
 * selected pixels with it. In both, mouse down stores the start point and the mask's original
 * place and opens the undo gesture; each drag event works out the offset from that start, snaps it
 * and shifts the live mask by whatever is still missing; mouse up commits the gesture. The pixel
 * drag also installs its mover as the canvas's overlay and writes pixels only at mouse up. State
 * lives in the mover passed in, so mouse down has to come first.
 */
#include "QuorvinImageKit/SelectionTools/SelectionMoverDrags.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionTool.hpp"
#include "QuorvinImageKit/Tools/GestureUndo.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qik {
namespace {

// Never returns, so code after a failed check can use the pointers it tested.
[[noreturn]] void moverInconsistency() { throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency); }

cg::Point roundedPoint(cg::Point p) { return {roundedHalfAway(p.x), roundedHalfAway(p.y)}; }
cg::Point flooredPoint(cg::Point p) { return {std::floor(p.x), std::floor(p.y)}; }

// Shift keeps one axis: the horizontal one only when it moved strictly more.
cg::Point lockedToAxis(cg::Point d, const ToolEvent& event) {
    if (event.has(ToolEvent::shift)) {
        // A tie goes to the vertical axis: (5, -5) becomes (0, -5).
        if (std::abs(d.x) > std::abs(d.y)) {
            d.y = 0;
        } else {
            d.x = 0;
        }
    }
    return d;
}

std::vector<cg::Point> rectSnappingPoints(const cg::Rect& r) {
    // A null or infinite rectangle has no usable corners, so it offers nothing to snap.
    if (r.isNull() || r.isInfinite()) {
        return {};
    }
    const auto points = snappingPoints(
        FourPointsRect({r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}));
    return {points.begin(), points.end()};
}

// Command is held for a pixel drag and would otherwise invert the snapping preference.
ToolEvent withoutCommandFlag(const ToolEvent& event) {
    ToolEvent copy = event;
    copy.modifiers &= ~static_cast<std::uint32_t>(ToolEvent::command);
    return copy;
}

// Moves the canvas so that its content's origin lies `wanted` away from `origin`.
void moveMaskTowards(PaintableMaskCanvas& mask, cg::Point wanted, cg::Point origin, cg::Point current) {
    // The canvas moves by steps, so the distance already covered is taken off. With origin 10,
    // content now at 13 and 5 wanted, the step is 5 - 3 = 2; repeating the call then gives 0 and
    // moves nothing.
    const auto dx = static_cast<std::int64_t>(roundedHalfAway(wanted.x - (current.x - origin.x)));
    const auto dy = static_cast<std::int64_t>(roundedHalfAway(wanted.y - (current.y - origin.y)));
    if (dx != 0 || dy != 0) {
        mask.move(dx, dy);
    }
}

} // namespace

// ---- The selection mask

void maskMoverMouseDown(PageSelectionMaskMover& mover, ImageKitView& view, const ToolEvent& event, GestureUndo& undo) {
    // An expired tool and a tool without a page end in the same error.
    const auto tool = mover.selectionTool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    if (!page) {
        moverInconsistency();
    }
    const cg::Rect extent = page->selectionMask()->contentExtent();
    if (extent.isEmpty()) {
        moverInconsistency();
    }
    // Start and drag points are rounded alike, so their difference is whole pixels: 10.4 to 12.6
    // counts as 13 - 10 = 3.
    mover.startingPoint = roundedPoint(selectionPagePoint(view, event));
    mover.pageSelectionMaskOrigin = extent.origin;
    // Opened last, so the errors above leave no gesture open.
    undo.open(page->selectionMask()->undoManager());
}

void maskMoverMouseDragged(PageSelectionMaskMover& mover, ImageKitView& view, const ToolEvent& event) {
    const auto tool = mover.selectionTool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    if (!page) {
        moverInconsistency();
    }
    const cg::Point p = roundedPoint(selectionPagePoint(view, event));
    // Measured from the press, not from the previous event, so snapping and rounding don't add up,
    // and Shift can be pressed or released during the drag.
    const cg::Point d = lockedToAxis({p.x - mover.startingPoint.x, p.y - mover.startingPoint.y}, event);
    const auto& channel = page->selectionMask();
    const cg::Rect e = channel->contentExtent();
    if (e.isEmpty()) {
        moverInconsistency();
    }
    // Where the mask would land unsnapped: the origin kept at mouse down plus the drag. The
    // current origin already includes earlier moves and would count them twice.
    const cg::Rect candidate =
        cg::Rect{{mover.pageSelectionMaskOrigin.x + d.x, mover.pageSelectionMaskOrigin.y + d.y}, e.size}.integral();
    const auto [xs, ys] = alignmentGuideCoordinates(page->extent());
    const auto snap = sharedSnappingController().snapToGuides(rectSnappingPoints(candidate), xs, ys, event, view, p);
    tool->setAlignmentGuides(snap.horizontalGuide, snap.verticalGuide);
    moveMaskTowards(*channel->canvas(), {d.x + snap.offsetX, d.y + snap.offsetY}, mover.pageSelectionMaskOrigin,
                    e.origin);
}

void maskMoverMouseUp(PageSelectionMaskMover& mover, GestureUndo& undo) {
    if (const auto tool = mover.selectionTool.lock()) {
        tool->setAlignmentGuides(std::nullopt, std::nullopt);
    }
    // Nothing is committed if no gesture was opened.
    if (undo.isOpen()) {
        undo.commit(localizedString("Move Selection"));
    }
}

// ---- The selected pixels

void pixelsMoverMouseDown(SelectedPixelsMover& mover, ImageKitView& view, const ToolEvent& event, GestureUndo& undo) {
    const auto canvas = mover.canvas.lock();
    const auto mask = mover.pageSelectionMask.lock();
    if (!canvas || !mask) {
        moverInconsistency();
    }
    // A canvas without an owner isn't asked for its undo manager; its entry is null.
    const std::array<fnd::UndoManager*, 2> managers{canvas->owner() ? canvas->undoManager() : nullptr,
                                                    mask->undoManager()};
    undo.open(managers);
    // Read before the overlay is replaced below, so that cancelling can put it back.
    mover.previousToolOverlay = canvas->toolOverlay();
    const auto tool = mover.selectionTool.lock();
    if (tool) {
        // The tool holds the mover for the drag; the canvas only looks at it.
        const auto& held = tool->selectedPixelsMover();
        // Only the mover the tool itself holds becomes the overlay. Drag events return early while
        // another overlay is installed.
        if (held.get() == &mover) {
            canvas->setToolOverlay(held);
        }
    }
    mover.startingPoint = flooredPoint(selectionPagePoint(view, event));
    // The snapping controller is shared, so the point and guides of an earlier drag are cleared
    // first.
    auto& snapping = sharedSnappingController();
    snapping.setPreviousPoint(mover.startingPoint);
    snapping.setPreviousGuides({});
    // Read once, at the press; changing Option later doesn't switch between moving and copying.
    mover.isCopying = event.has(ToolEvent::option);
    // Taken before the first drag event shifts the live mask, which would no longer show the
    // original place.
    mover.originalPageSelectionMaskImage = mask->canvas()->maskImage();
    mover.originalPageSelectionMaskContentExtent = mask->contentExtent();
    mover.originalCanvasImage = canvas->pixelBufferImage(CoordinateSpace::page);
    mover.draggingDidBegin = true;
}

void pixelsMoverMouseDragged(SelectedPixelsMover& mover, ImageKitView& view, const ToolEvent& event) {
    const auto tool = mover.selectionTool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    const auto canvas = mover.canvas.lock();
    const auto mask = mover.pageSelectionMask.lock();
    if (!page || !canvas || !mask || canvas->toolOverlay().get() != static_cast<const ToolOverlayProtocol*>(&mover)) {
        return;
    }
    const cg::Point p = flooredPoint(selectionPagePoint(view, event));
    const cg::Point d = lockedToAxis({p.x - mover.startingPoint.x, p.y - mover.startingPoint.y}, event);
    const cg::Rect& original = mover.originalPageSelectionMaskContentExtent;
    const cg::Rect candidate = original.isNull() ? original : original.offsetBy(d.x, d.y);
    auto [xs, ys] = alignmentGuideCoordinates(page->extent());
    // The selection's original place adds its own guides to the page's, so the drag can snap back
    // to where it began.
    if (!original.isNull() && !original.isInfinite()) {
        const auto [ownXs, ownYs] = alignmentGuideCoordinates(original);
        xs.insert(ownXs.begin(), ownXs.end());
        ys.insert(ownYs.begin(), ownYs.end());
    }
    const auto snap = sharedSnappingController().snapToGuides(rectSnappingPoints(candidate), xs, ys,
                                                              withoutCommandFlag(event), view, p);
    tool->setAlignmentGuides(snap.horizontalGuide, snap.verticalGuide);
    // Read before the mask moves, because the area it leaves must be redrawn too.
    const cg::Rect e0 = mask->contentExtent();
    const cg::Point wanted{d.x + snap.offsetX, d.y + snap.offsetY};
    if (!original.isNull() && !e0.isNull()) {
        moveMaskTowards(*mask->canvas(), wanted, original.origin, e0.origin);
    }
    mover.currentOffset = wanted;
    const cg::Rect e1 = mask->contentExtent();
    // Covers the old and new places: a mask moved from 10–20 to 15–25 reports 10–25. A null old
    // extent leaves just the new one.
    canvas->broadcastOutputImageChange(e0.isNull() ? e1 : e0.unionWith(e1));
}

// Restores the overlay and clears the guides, but leaves the mask where it was dragged and the
// undo gesture to the caller.
void pixelsMoverCancel(SelectedPixelsMover& mover) {
    if (const auto canvas = mover.canvas.lock()) {
        canvas->setToolOverlay(mover.previousToolOverlay.lock());
    }
    if (const auto tool = mover.selectionTool.lock()) {
        tool->setAlignmentGuides(std::nullopt, std::nullopt);
    }
}

void pixelsMoverMouseUp(SelectedPixelsMover& mover, GestureUndo& undo) {
    pixelsMoverCancel(mover);
    // Comes before the early return below, so a click without movement closes its gesture too.
    if (undo.isOpen()) {
        undo.commit();
    }
    const auto canvas = mover.canvas.lock();
    // A drag that ends back at its start also rewrites no pixels.
    if (mover.currentOffset.x == 0 && mover.currentOffset.y == 0) {
        return;
    }
    const auto canvasPage = canvas ? canvas->page() : nullptr;
    if (!canvas || !canvasPage) {
        moverInconsistency();
    }
    // A canvas without an image counts as empty.
    const ci::Image current = canvas->pixelBufferImage(CoordinateSpace::page).value_or(ci::Image::empty());
    // The old place and the new one: a move cuts the pixels out where they were.
    canvas->setPixels(mover.compositing(current), mover.overlayExtent(), CoordinateSpace::page, canvasPage->bitDepth());
    if (fnd::UndoManager* undo = canvas->owner() ? canvas->undoManager() : nullptr) {
        undo->setActionName(localizedString(mover.isCopying ? "Duplicate Image Content" : "Move Image Content"));
    }
}

} // namespace qik
