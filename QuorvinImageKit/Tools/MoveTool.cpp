/*
 * Moves selected items by mouse or arrow keys, selects the layer under a click, and drags the
 * selected pixels of a single layer. A press settles which of the two drags runs, and
 * m_isDraggingSelectedPixels steers the later events to it. Both drags measure from the mouse-down
 * pixel, snap through the shared controller, use m_offset and hold an undo group open until
 * release. An item drag moves the items at each step; a pixel drag moves the selection mask, shows
 * the pixels through the tool as the canvas's overlay, and writes them on release.
 */
#include "QuorvinImageKit/Tools/MoveTool.hpp"

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Path.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/LayerHighlight.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qik {
namespace {

fnd::NotificationCenter& moveToolCenter() { return fnd::NotificationCenter::defaultCenter(); }

// The cast to void gives the address of the complete object, so one item has the same sender
// identity whichever base class it is seen through.
const void* senderOf(const ImageLayerOrAlphaChannel& item) { return dynamic_cast<const void*>(&item); }

// Either lock is enough to block. This one guards the position of a layer that might be proposed;
// isContentLocked guards the pixels of the canvas in a pixel drag.
bool isPositionLocked(EditingLocks locks) {
    return locks.containsAny(EditingLocks::positionLocked | EditingLocks::editingLocked);
}

bool isContentLocked(EditingLocks locks) {
    return locks.containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked);
}

qic::IntegralPoint movePagePixel(const ImageKitView& view, const ToolEvent& event) {
    return qic::IntegralPoint(view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow)));
}

cg::Point movePagePoint(const ImageKitView& view, const ToolEvent& event) {
    return view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow));
}

// Shift keeps one axis: the horizontal one only when it moved strictly more.
qic::IntegralVector constrained(qic::IntegralVector offset, const ToolEvent& event) {
    // An offset of (7, -5) becomes (7, 0), while the tie (5, -5) becomes (0, -5).
    if (event.has(ToolEvent::shift)) {
        if (std::abs(offset.dy) < std::abs(offset.dx)) {
            offset.dy = 0;
        } else {
            offset.dx = 0;
        }
    }
    return offset;
}

// Move-tool drags never let Command invert snapping.
ToolEvent withoutCommand(const ToolEvent& event) {
    // Clears the one bit in a copy, so the other modifiers still reach the snapping and the
    // caller's event stays intact.
    ToolEvent copy = event;
    copy.modifiers &= ~static_cast<std::uint32_t>(ToolEvent::command);
    return copy;
}

std::int64_t roundedAway(double value) { return static_cast<std::int64_t>(std::round(value)); }

// A sample that cannot be rendered becomes nullopt, which isSet treats as not covered: the pointer
// then counts as outside the mask and no exception leaves the mouse handling.
std::optional<float> grayAt(const ci::Image& image, const qic::IntegralPoint& point) {
    try {
        return qic::grayValue(image, point);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Any coverage above zero counts, so a faintly selected pixel can be grabbed too.
bool isSet(const std::optional<float>& value) { return value && *value > 0; }

// True when everything or nothing is selected: no pixels of its own, no overlay changing it, and a
// background of exactly 1 or 0. A grey background such as 0.5 is a partial selection and is not
// uniform.
bool isUniformSelection(const PaintableMaskCanvas& mask) {
    const float grey = mask.backgroundColor().gray();
    return !mask.pixelBuffer() && !mask.toolOverlay() && (grey == 1.0F || grey == 0.0F);
}

void drawFrame(const cg::Rect& rect, const ImageKitView& view, cg::BitmapContext& context) {
    const FourPointsRect corners =
        view.convertFourPointsRectFromPage(FourPointsRect({rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()},
                                                          {rect.maxX(), rect.maxY()}, {rect.minX(), rect.maxY()}));
    cg::Path path;
    path.moveTo(corners.bottomLeft);
    path.addLineTo(corners.bottomRight);
    path.addLineTo(corners.topRight);
    path.addLineTo(corners.topLeft);
    path.closeSubpath();
    context.saveGState();
    // The outer line keeps the context's colour: a white line edged in it.
    context.setLineWidth(4);
    context.stroke(path);
    // The 2-wide white line covers the middle of the 4-wide one, leaving 1 unit of the context's
    // colour on each side. The order of the two strokes must stay.
    context.setStrokeColor(cg::Color::rgb(cg::ColorSpace::sRGB(), 1, 1, 1));
    context.setLineWidth(2);
    context.stroke(path);
    context.restoreGState();
}

} // namespace

// These words are what the user defaults store and autoSelectMode reads back, so changing one
// makes settings already saved under it unreadable.
std::string_view MoveTool::rawValue(AutoSelectMode mode) {
    switch (mode) {
    case AutoSelectMode::none:
        return "None";
    case AutoSelectMode::layer:
        return "Layer";
    case AutoSelectMode::group:
        return "Group";
    }
    // Reached only by a value outside the enumeration.
    return "Layer";
}

// Compares with rawValue itself, so the two directions cannot drift apart. The match is exact:
// "Layer" is found, "layer" gives nullopt.
std::optional<MoveTool::AutoSelectMode> MoveTool::autoSelectMode(std::string_view raw) {
    for (const auto mode : {AutoSelectMode::none, AutoSelectMode::layer, AutoSelectMode::group}) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

MoveTool::MoveTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : MoveTool(controller, fnd::UserDefaults::standard()) {}

MoveTool::MoveTool(const std::shared_ptr<ImageKitDocumentController>& controller, fnd::UserDefaults& defaults)
    : Tool(controller), m_defaults(defaults) {
    // The members are set directly, not through the setters: those queue a block that takes
    // shared_from_this, which no shared pointer backs yet during construction.
    m_isShowingFrame = defaults.boolean(isShowingFrameKey);
    const auto stored = defaults.string(autoSelectModeKey);
    // A missing and an unknown stored word both end as the layer mode.
    m_autoSelectMode = stored ? autoSelectMode(*stored).value_or(AutoSelectMode::layer) : AutoSelectMode::layer;
    setLocalizedName(localizedString("Move & Align"));
    setToolTip(localizedString("Move & Align"));
}

MoveTool::~MoveTool() = default;

// ---- Settings

void MoveTool::setShowingFrame(bool showing) {
    const bool changed = showing != m_isShowingFrame;
    m_isShowingFrame = showing;
    if (changed) {
        queueSettingWrite(isShowingFrameKey);
    }
}

void MoveTool::setAutoSelectMode(AutoSelectMode mode) {
    const bool changed = mode != m_autoSelectMode;
    m_autoSelectMode = mode;
    if (changed) {
        // The proposal was found under the old mode and could name a layer the new one would not
        // choose, so it is dropped until the pointer moves again.
        setProposedLayer(nullptr);
        queueSettingWrite(autoSelectModeKey);
    }
}

// Puts off the refresh and the write to the main queue, where the member is read when the block
// runs: after two quick changes both blocks write the last value. The block holds the tool alive.
// It keeps the key as a view, so pass only the static key constants.
void MoveTool::queueSettingWrite(std::string_view key) {
    dispatch::mainQueue()->async([self = std::static_pointer_cast<MoveTool>(shared_from_this()), key] {
        // Walks a copy of the list, so a panel that adds or removes panels while it updates does
        // not upset the loop.
        for (ToolPanel* panel : std::vector<ToolPanel*>(self->toolViewControllers())) {
            panel->updateControlsFromTool();
        }
        if (const auto controller = self->imageDocumentController()) {
            controller->invalidateRestorableState();
            controller->setNeedsUpdateToolOverlay(*self);
        }
        if (key == isShowingFrameKey) {
            self->m_defaults.set(key, fnd::plist::Value(self->m_isShowingFrame));
        } else {
            self->m_defaults.set(key, fnd::plist::Value(std::string(rawValue(self->m_autoSelectMode))));
        }
    });
}

// For changes in the observed items, such as a new extent or lock: the panels are refreshed later,
// and unlike queueSettingWrite no setting is stored.
void MoveTool::queuePanelRefresh() {
    dispatch::mainQueue()->async([self = shared_from_this()] {
        for (ToolPanel* panel : std::vector<ToolPanel*>(self->toolViewControllers())) {
            panel->updateControlsFromTool();
        }
    });
}

void MoveTool::requestOverlayUpdate() {
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
}

void MoveTool::setProposedLayer(const std::shared_ptr<ImageLayer>& layer) {
    // A proposed layer that has died locks to null, so clearing it afterwards counts as no change
    // and asks for no redraw.
    const bool changed = m_proposedLayer.lock() != layer;
    m_proposedLayer = layer;
    if (changed) {
        requestOverlayUpdate();
    }
}

void MoveTool::setGuides(std::optional<double> horizontal, std::optional<double> vertical) {
    // exchange stores the new guide and returns the old one, so the member is already current when
    // the redraw is requested, and a guide that stays the same requests none.
    if (std::exchange(m_horizontalGuide, horizontal) != horizontal) {
        requestOverlayUpdate();
    }
    if (std::exchange(m_verticalGuide, vertical) != vertical) {
        requestOverlayUpdate();
    }
}

// ---- Observing the selection

std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>> MoveTool::selectedItems() const {
    const auto controller = imageDocumentController();
    return controller ? controller->selectedItems(false) : std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>{};
}

// Drops the old registrations before adding new ones; otherwise an item that stays selected would
// be observed twice. The stored addresses serve only as identities and are never dereferenced, so
// an item may have died meanwhile.
void MoveTool::refreshObservedItems() {
    for (const void* sender : m_observedItems) {
        moveToolCenter().removeObserver(this, contentExtentDidChangeNotification, sender);
        moveToolCenter().removeObserver(this, editingLocksDidChangeNotification, sender);
    }
    m_observedItems.clear();
    for (const auto& item : selectedItems()) {
        const void* sender = senderOf(*item);
        m_observedItems.push_back(sender);
        moveToolCenter().addObserver(
            contentExtentDidChangeNotification, sender, [this](const fnd::Notification&) { queuePanelRefresh(); },
            this);
        moveToolCenter().addObserver(
            editingLocksDidChangeNotification, sender, [this](const fnd::Notification&) { queuePanelRefresh(); }, this);
    }
}

void MoveTool::selectionDidChange() {
    refreshObservedItems();
    Tool::selectionDidChange();
}

void MoveTool::didActivate() {
    refreshObservedItems();
    Tool::didActivate();
}

// ---- Moving the selected items at once

void MoveTool::moveSelectedItems(std::int64_t deltaX, std::int64_t deltaY) {
    const auto page = selectedPage();
    if (!page) {
        return;
    }
    const auto items = selectedItems();
    if (items.empty() || std::ranges::any_of(items, [](const auto& item) { return !item->canBeMoved(); })) {
        systemBeep();
        return;
    }
    fnd::UndoManager* undo = page->undoManager();
    // Takes the moves of all items into one group, so a single undo brings them all back.
    const fnd::UndoGroup step(undo);
    for (const auto& item : items) {
        item->move(deltaX, deltaY);
    }
    undo->setActionName(localizedString("Move"));
}

bool MoveTool::keyDown(const ToolEvent& event) {
    // The window system's arrow keys.
    enum : int { left = 0x01000012, up = 0x01000013, right = 0x01000014, down = 0x01000015 };
    // With Shift, the left arrow moves by (-10, 0) instead of (-1, 0). Every key press runs
    // moveSelectedItems once and so forms a group of its own.
    const std::int64_t step = event.has(ToolEvent::shift) ? 10 : 1;
    switch (event.key) {
    case left:
        moveSelectedItems(-step, 0);
        return true;
    case right:
        moveSelectedItems(step, 0);
        return true;
    case up:
        moveSelectedItems(0, -step);
        return true;
    case down:
        moveSelectedItems(0, step);
        return true;
    // Other keys are reported as unhandled; an arrow key counts as handled even when the move only
    // beeped.
    default:
        return false;
    }
}

// ---- Mouse

void MoveTool::mouseExited(const ToolEvent& /*event*/) { setProposedLayer(nullptr); }

void MoveTool::mouseMoved(ImageKitView& view, const ToolEvent& event) {
    updateProposedLayer(movePagePixel(view, event));
}

void MoveTool::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    // Comes before the layer selection, so a press with a pixel selection in force never changes
    // which layer is selected. If that drag cannot begin, moveItems finds no items and the gesture
    // does nothing.
    if (shouldMoveSelectedPixels()) {
        beginMovingSelectedPixels(view, event);
        return;
    }
    (void)selectProposedLayer(movePagePixel(view, event), event.has(ToolEvent::command));
    // Runs after the selection so that it picks up the layer just clicked: one press both selects
    // and drags.
    beginMovingItems(view, event);
}

void MoveTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    // Asks the flag and not shouldMoveSelectedPixels, so the gesture keeps the kind it had at the
    // press even if the conditions change during the drag.
    if (m_isDraggingSelectedPixels) {
        moveSelectedPixels(view, event);
    } else {
        moveItems(view, event);
    }
}

void MoveTool::mouseUp(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {
    if (m_isDraggingSelectedPixels) {
        endMovingSelectedPixels();
    } else {
        endMovingItems();
    }
}

void MoveTool::flagsChanged(const ToolEvent& /*event*/) {
    // The cursor depends on Option, which shows a copy, so a modifier change must refresh it
    // without a mouse move.
    if (const auto controller = imageDocumentController()) {
        controller->updateCursor();
    }
}

// ---- Item drags

void MoveTool::beginMovingItems(ImageKitView& view, const ToolEvent& event) {
    const auto items = selectedItems();
    // An empty selection passes this test, since any_of over nothing is false, and leaves quietly
    // at the next one.
    if (std::ranges::any_of(items, [](const auto& item) { return !item->canBeMoved(); })) {
        systemBeep();
        return;
    }
    const cg::Point p = movePagePoint(view, event);
    // The press must lie within the extent of at least one selected item; then all selected items
    // move, including those elsewhere.
    if (items.empty() ||
        std::ranges::none_of(items, [&](const auto& item) { return item->contentExtent().contains(p); })) {
        return;
    }
    // The list is fixed for the gesture: moveItems works on it and not on the current selection.
    m_itemsBeingMoved = items;
    m_dragPage = selectedPage();
    m_mouseDownPointInPage = qic::IntegralPoint(p);
    m_moveDelta = {0, 0};
    std::vector<fnd::UndoManager*> managers;
    // One entry for each item, so a manager shared by several items appears more than once, and an
    // item that has none gives null.
    for (const auto& item : items) {
        const auto* managed = dynamic_cast<const UndoManaged*>(item.get());
        managers.push_back(managed ? managed->undoManager() : nullptr);
    }
    m_dragUndo.open(managers);
    auto& snapping = sharedSnappingController();
    snapping.setPreviousPoint(p);
    snapping.setPreviousGuides({});
}

void MoveTool::moveItems(ImageKitView& view, const ToolEvent& event) {
    const auto page = selectedPage();
    if (!page || !m_itemsBeingMoved || !m_mouseDownPointInPage) {
        return;
    }
    cg::Rect united = cg::Rect::null();
    for (const auto& item : *m_itemsBeingMoved) {
        const cg::Rect extent = item->contentExtent();
        // An infinite extent would swallow the union and leave no corners to snap, so such items
        // move along without taking part in the snapping.
        if (!extent.isInfinite()) {
            united = united.unionWith(extent);
        }
    }
    const cg::Point location = movePagePoint(view, event);
    const qic::IntegralPoint q(location);
    m_offset = constrained({q.x - m_mouseDownPointInPage->x, q.y - m_mouseDownPointInPage->y}, event);
    // The extents already include the move made so far, so only the difference is added. An item
    // that began at 10 and was moved by 5 stands at 15; with a new offset of 8 it is placed at 15
    // + 8 - 5 = 18, that is 10 + 8.
    const cg::Rect placed = united.offsetBy(static_cast<double>(m_offset.dx - m_moveDelta.dx),
                                            static_cast<double>(m_offset.dy - m_moveDelta.dy));
    // Items without a bounded extent give nothing to snap.
    std::vector<cg::Point> points;
    if (!placed.isNull() && !placed.isEmpty()) {
        const auto corners =
            snappingPoints(FourPointsRect({placed.minX(), placed.minY()}, {placed.maxX(), placed.minY()},
                                          {placed.maxX(), placed.maxY()}, {placed.minX(), placed.maxY()}));
        points.assign(corners.begin(), corners.end());
    }
    const auto [xs, ys] = alignmentGuideCoordinates(page->extent());
    const auto snap = sharedSnappingController().snapToGuides(points, xs, ys, withoutCommand(event), view, location);
    setGuides(snap.horizontalGuide, snap.verticalGuide);
    // The snap is added to the offset after rounding: an offset of 8 and a snap of 1.5 give 10.
    m_offset.dx += roundedAway(snap.offsetX);
    m_offset.dy += roundedAway(snap.offsetY);
    for (const auto& item : *m_itemsBeingMoved) {
        // move is relative, so each item gets the change since the last step: with an offset of 10
        // after a delta of 5 it moves by 5.
        item->move(m_offset.dx - m_moveDelta.dx, m_offset.dy - m_moveDelta.dy);
    }
    // Must follow the moves; without it the next step would apply the whole offset a second time.
    m_moveDelta = m_offset;
}

void MoveTool::endMovingItems() {
    // A press that began no drag opened nothing.
    if (m_dragUndo.isOpen()) {
        m_dragUndo.commit(localizedString("Move"));
    }
    m_mouseDownPointInPage.reset();
    m_itemsBeingMoved.reset();
    m_dragPage.reset();
    m_offset = {0, 0};
    m_moveDelta = {0, 0};
    setGuides(std::nullopt, std::nullopt);
}

// ---- Selected pixels

std::shared_ptr<PaintableMaskCanvas> MoveTool::selectionMaskCanvas() const {
    // Null without a page or without a selection mask on it; callers test for that.
    const auto page = selectedPage();
    return page && page->selectionMask() ? page->selectionMask()->canvas() : nullptr;
}

// Decides between the two drags. It needs a selection that is neither everything nor nothing, a
// target canvas with content that is not the mask itself, and exactly one image layer among the
// selected items; selected alpha channels do not count.
bool MoveTool::shouldMoveSelectedPixels() const {
    const auto page = selectedPage();
    const auto target = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    const auto mask = selectionMaskCanvas();
    if (!page || !target || !mask || isUniformSelection(*mask) || target->isEmpty() || target == mask) {
        return false;
    }
    const auto items = selectedItems();
    return std::ranges::count_if(
               items, [](const auto& item) { return dynamic_cast<const ImageLayer*>(item.get()) != nullptr; }) == 1;
}

void MoveTool::beginMovingSelectedPixels(ImageKitView& view, const ToolEvent& event) {
    const auto target = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    const auto mask = selectionMaskCanvas();
    if (!selectedPage() || !target || !mask || !shouldMoveSelectedPixels()) {
        return;
    }
    if (isContentLocked(target->locks())) {
        systemBeep();
        return;
    }
    const cg::Point p = movePagePoint(view, event);
    const ci::Image maskImage = mask->maskImage();
    // A press outside the selected pixels starts nothing and does not beep; cursor shows the arrow
    // there.
    if (!isSet(grayAt(maskImage, qic::IntegralPoint(p)))) {
        return;
    }
    m_mouseDownPointInPage = qic::IntegralPoint(p);
    auto& snapping = sharedSnappingController();
    snapping.setPreviousPoint(p);
    snapping.setPreviousGuides({});
    m_selectionOwner = mask->owner();
    // The group opens on the manager of the mask's owner, because during the drag only the mask's
    // placement changes. The target's pixels are not written until endMovingSelectedPixels.
    m_dragUndo.open(m_selectionOwner ? m_selectionOwner->undoManager() : nullptr);
    // This pointer shares ownership of the tool but points at its overlay side, so whoever holds
    // it keeps the tool alive until the overlay is taken away.
    target->setToolOverlay(std::shared_ptr<ToolOverlayProtocol>(shared_from_this(), this));
    // Read once at the press: pressing or releasing Option later doesn't change whether this drag
    // copies.
    m_isCopying = event.has(ToolEvent::option);
    // The state before the drag. Every step, the preview and the final write start from these and
    // not from the mask, which moves meanwhile.
    m_originalMaskImage = maskImage;
    m_originalMaskContentExtent = mask->contentExtent();
    m_originalMaskTransform = mask->pixelBufferTransform();
    m_originalTargetCanvasImage = target->pixelBufferImage(CoordinateSpace::page);
    m_isDraggingSelectedPixels = true;
    requestOverlayUpdate();
}

void MoveTool::moveSelectedPixels(ImageKitView& view, const ToolEvent& event) {
    const auto page = selectedPage();
    const auto target = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    const auto mask = selectionMaskCanvas();
    // If another overlay has replaced this tool on the canvas, or the target has changed to one
    // without it, the step is skipped.
    if (!m_isDraggingSelectedPixels || !page || !target || !mask || !m_mouseDownPointInPage ||
        target->toolOverlay().get() != static_cast<const ToolOverlayProtocol*>(this)) {
        return;
    }
    const cg::Point location = movePagePoint(view, event);
    const qic::IntegralPoint q(location);
    m_offset = constrained({q.x - m_mouseDownPointInPage->x, q.y - m_mouseDownPointInPage->y}, event);
    const cg::Rect r =
        m_originalMaskContentExtent.offsetBy(static_cast<double>(m_offset.dx), static_cast<double>(m_offset.dy));
    auto [xs, ys] = alignmentGuideCoordinates(page->extent());
    // The selection's own starting edges and centre join the page's guides, so it can be snapped
    // back to where it came from.
    if (!m_originalMaskContentExtent.isNull() && !m_originalMaskContentExtent.isInfinite()) {
        const auto [maskXs, maskYs] = alignmentGuideCoordinates(m_originalMaskContentExtent);
        xs.insert(maskXs.begin(), maskXs.end());
        ys.insert(maskYs.begin(), maskYs.end());
    }
    std::vector<cg::Point> points;
    if (!r.isNull() && !r.isInfinite()) {
        const auto corners = snappingPoints(
            FourPointsRect({r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}));
        points.assign(corners.begin(), corners.end());
    }
    const auto snap = sharedSnappingController().snapToGuides(points, xs, ys, withoutCommand(event), view, location);
    setGuides(snap.horizontalGuide, snap.verticalGuide);
    m_offset.dx += roundedAway(snap.offsetX);
    m_offset.dy += roundedAway(snap.offsetY);
    // Unlike moveItems, this starts from the original transform and applies the full offset, so no
    // earlier step has to be taken off: steps to 5 and then 8 place the mask at 8, not 13.
    PixelBufferTransformAffine moved = m_originalMaskTransform;
    moved.move(m_offset);
    mask->setPixelBufferTransform(moved);
}

// Covers both the place the pixels leave and the place they reach. An extent from 10 to 30 moved
// by 25 lies at 35 to 55, so the result runs from 10 to 55. Null outside a drag.
cg::Rect MoveTool::overlayExtent() const {
    if (!m_isDraggingSelectedPixels) {
        return cg::Rect::null();
    }
    return m_originalMaskContentExtent.unionWith(
        m_originalMaskContentExtent.offsetBy(static_cast<double>(m_offset.dx), static_cast<double>(m_offset.dy)));
}

// Serves both the preview during the drag and the final write, so what is stored matches what was
// shown. Before the originals are taken, or after they are reset, the image passes through
// unchanged.
ci::Image MoveTool::compositing(const ci::Image& image) const {
    if (!m_originalTargetCanvasImage || !m_originalMaskImage) {
        return image;
    }
    // Cut with the mask at its old place first and shifted afterwards; in the other order the mask
    // would pick the wrong pixels.
    const ci::Image moved = qik_masked(*m_originalTargetCanvasImage, *m_originalMaskImage)
                                .offset(static_cast<double>(m_offset.dx), static_cast<double>(m_offset.dy));
    // A move takes the selected pixels out of the base, a copy leaves them there.
    const ci::Image base = m_isCopying ? image : qik_masked(image, qic::inverted(*m_originalMaskImage));
    return moved.compositedOver(base);
}

void MoveTool::endMovingSelectedPixels() {
    // Runs the reset on every way out, the throw and the early return included, and only after the
    // code below has finished with the offset, the images and the copy flag.
    struct Reset {
        MoveTool& tool;
        ~Reset() { tool.resetSelectedPixelsMove(); }
    } reset{*this};
    // The group of placements is closed where it was opened, whatever else holds.
    if (m_dragUndo.isOpen()) {
        m_dragUndo.commit(localizedString("Move Selection"));
    }
    m_selectionOwner.reset();
    const auto target = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    if (!m_isDraggingSelectedPixels || !selectedPage() || !target ||
        target->toolOverlay().get() != static_cast<const ToolOverlayProtocol*>(this)) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    // The composed image is taken before the overlay goes: the overlay extent and images are the drag's.
    const cg::Rect dirty = overlayExtent();
    target->setToolOverlay(nullptr);
    const auto canvasPage = target->page();
    // A press without net movement writes no pixels and names no image undo step; the overlay has
    // been removed by then.
    if ((m_offset.dx == 0 && m_offset.dy == 0) || !canvasPage) {
        return;
    }
    // A canvas without pixels counts as an empty image, over which the moved pixels are laid.
    const ci::Image current = target->pixelBufferImage(CoordinateSpace::page).value_or(ci::Image::empty());
    target->setPixels(compositing(current), dirty, CoordinateSpace::page, canvasPage->bitDepth());
    if (fnd::UndoManager* undo = target->undoManager()) {
        undo->setActionName(m_isCopying ? localizedString("Duplicate Image Content")
                                        : localizedString("Move Image Content"));
    }
}

void MoveTool::resetSelectedPixelsMove() {
    // Cleared before the redraw is requested, so overlayExtent is null from here on and the frames
    // may be drawn again.
    m_isDraggingSelectedPixels = false;
    requestOverlayUpdate();
    m_originalMaskImage.reset();
    m_originalMaskContentExtent = cg::Rect::null();
    m_originalMaskTransform = PixelBufferTransformAffine::identity();
    m_originalTargetCanvasImage.reset();
    m_offset = {0, 0};
    setGuides(std::nullopt, std::nullopt);
}

// ---- Auto-select

void MoveTool::updateProposedLayer(const qic::IntegralPoint& point) {
    const auto controller = imageDocumentController();
    const auto page = selectedPage();
    if (!controller || !page || m_autoSelectMode == AutoSelectMode::none || shouldMoveSelectedPixels() ||
        controller->focusedItem().get() != static_cast<const qic::ImageProvider*>(page.get())) {
        setProposedLayer(nullptr);
        return;
    }
    const auto items = controller->selectedItems(false);
    if (!items.empty()) {
        // If the first selected item is an alpha channel covered at this point, the press is meant
        // for the channel and must not switch to a layer.
        if (const auto* channel = dynamic_cast<const AlphaChannel*>(items.front().get());
            channel && !channel->isEmpty() && isSet(grayAt(channel->canvas()->maskImage(), point))) {
            setProposedLayer(nullptr);
            return;
        }
    }
    const auto& children = page->rootLayer()->layers();
    const auto firstHit = [&](bool includeGroups) -> std::shared_ptr<ImageLayer> {
        // Goes from the end of the list, so where layers overlap the later one is hit.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (auto hit = (*it)->hitTest(point, includeGroups)) {
                return hit;
            }
        }
        return nullptr;
    };
    const auto leaf = firstHit(false);
    // The leaf is tested first in both modes: a layer with a locked position blocks the proposal,
    // and nothing beneath it is offered instead.
    if (!leaf || isPositionLocked(leaf->locks())) {
        setProposedLayer(nullptr);
        return;
    }
    // A hit on a selected layer, or on one inside a selected group, proposes nothing, so the press
    // drags the present selection and doesn't reduce it to the one layer.
    for (const auto& item : items) {
        if (item.get() == static_cast<const ImageLayerOrAlphaChannel*>(leaf.get())) {
            setProposedLayer(nullptr);
            return;
        }
        if (auto group = std::dynamic_pointer_cast<GroupLayer>(item);
            group && group->allLayers().contains(leaf.get())) {
            setProposedLayer(nullptr);
            return;
        }
    }
    // In group mode the search runs again with groups allowed, so the proposal can be a group and
    // not the leaf tested above.
    setProposedLayer(firstHit(m_autoSelectMode == AutoSelectMode::group));
}

bool MoveTool::selectProposedLayer(const qic::IntegralPoint& point, bool extendingSelection) {
    const auto controller = imageDocumentController();
    if (!controller) {
        return false;
    }
    // Found again at the press point, since no mouse move need have come just before the click.
    updateProposedLayer(point);
    bool selected = false;
    if (const auto layer = autoSelectProposedLayer()) {
        controller->selectItems({layer}, extendingSelection);
        selected = true;
    }
    // Cleared whether or not a layer was selected, so the highlight goes away when the drag
    // starts.
    setProposedLayer(nullptr);
    return selected;
}

// ---- Cursor and overlay

Cursor MoveTool::cursor(const ToolEvent& event, ImageKitView& view) {
    const auto page = selectedPage();
    if (!page) {
        return Cursor::system(Cursor::Shape::operationNotAllowed);
    }
    const cg::Point p = movePagePoint(view, event);
    // Follows the tests of beginMovingSelectedPixels, so the cursor foretells the press: arrow off
    // the selection, forbidden for locked content, copy with Option.
    if (shouldMoveSelectedPixels()) {
        const auto mask = selectionMaskCanvas();
        if (!mask || !isSet(grayAt(mask->maskImage(), qic::IntegralPoint(p)))) {
            return arrowCursor();
        }
        const auto target = targetCanvas();
        if (!target || isContentLocked(target->locks())) {
            return Cursor::system(Cursor::Shape::operationNotAllowed);
        }
        return event.has(ToolEvent::option) ? Cursor::system(Cursor::Shape::dragCopy) : moveCursor();
    }
    const auto items = selectedItems();
    // With nothing selected none_of is true, so this also gives the arrow.
    if (std::ranges::none_of(items, [&](const auto& item) { return item->contentExtent().contains(p); })) {
        return arrowCursor();
    }
    // Asked before the lock test: a click here would first select another layer, so locks on the
    // present selection don't matter yet.
    if (autoSelectProposedLayer()) {
        return arrowCursor();
    }
    if (std::ranges::any_of(items, [](const auto& item) { return !item->canBeMoved(); })) {
        return Cursor::system(Cursor::Shape::operationNotAllowed);
    }
    return moveCursor();
}

void MoveTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& /*dirtyRect*/) {
    drawAlignmentGuides(m_horizontalGuide, m_verticalGuide, view, context);
    if (m_autoSelectMode != AutoSelectMode::none) {
        if (const auto layer = autoSelectProposedLayer()) {
            drawLayerHighlight(view, context, *layer);
        }
    }
    // Frames stay hidden when pixels and not items are what a drag moves.
    if (m_isShowingFrame && !shouldMoveSelectedPixels() && !m_isDraggingSelectedPixels) {
        for (const auto& item : selectedItems()) {
            const cg::Rect extent = item->contentExtent();
            // An infinite, null or empty extent has no corners to frame.
            if (!extent.isInfinite() && !extent.isNull() && !extent.isEmpty()) {
                drawFrame(extent, view, context);
            }
        }
    }
}

} // namespace qik
