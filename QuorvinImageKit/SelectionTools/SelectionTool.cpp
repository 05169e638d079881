/*
 * Puts shapes into the selected page's selection mask and runs the two move drags through the
 * mouse and key events. applyBoundedShape places an 8-bit buffer directly where the shape can be
 * taken unchanged; in the other cases applyShapeImage blends it with the old mask. Both open their
 * own GestureUndo before the first change and commit it last. The drags share m_moveUndo:
 * mouseDown makes a mover, mouseDragged feeds it and mouseUp commits it, while cancelMoving takes
 * back a drag that fails or is cut short. The key handlers set the spacebar flag that mouseDown
 * and cursor read.
 */
#include "QuorvinImageKit/SelectionTools/SelectionTool.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionMoverDrags.hpp"
#include "QuorvinImageKit/Tools/GestureUndo.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/ToolsContext.hpp"
#include "QuorvinToolKit/Dispatch/DispatchTimer.hpp"

#include <chrono>
#include <cmath>
#include <utility>

namespace qik {
namespace {

// The phase runs from 0 to 11 at one step per 100 ms, so a full cycle takes 1.2 s.
constexpr int kMarchingAntsSteps = 12;
constexpr auto kMarchingAntsInterval = std::chrono::milliseconds(100);

[[noreturn]] void selectionToolInconsistency() {
    throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
}

// Either lock is enough to forbid a change.
bool locksForbidContent(EditingLocks locks) {
    return locks.containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked);
}

} // namespace

cg::Point selectionPagePoint(const ImageKitView& view, const ToolEvent& event) {
    return view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow));
}

// std::round takes 2.5 to 3 and -2.5 to -3, where floor(value + 0.5) would give -2 for the second.
double roundedHalfAway(double value) { return std::round(value); }

bool isSelectionMaskContentLocked(const Page& page) {
    return locksForbidContent(page.selectionMask()->canvas()->locks());
}

SelectionTool::SelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller,
                             std::span<const SettingDeclaration> options)
    : Tool(controller) {
    declareOptionSettings(options);
}

SelectionTool::~SelectionTool() { stopMarchingAnts(); }

SelectionMode SelectionTool::selectionMode() const {
    const auto controller = imageDocumentController();
    const auto page = selectedPage();
    if (!controller || !page) {
        return SelectionMode::newSelection;
    }
    // Looked up with find, so asking for the mode of a page without an entry does not create one.
    const auto& modes = controller->toolsContext().selectionMode();
    const auto it = modes.find(page->identifier());
    return it == modes.end() ? SelectionMode::newSelection : it->second;
}

std::shared_ptr<Page> SelectionTool::requiredPage() const {
    auto page = selectedPage();
    if (!page) {
        selectionToolInconsistency();
    }
    return page;
}

void SelectionTool::applyShapeImage(const ci::Image& shape) {
    const auto controller = imageDocumentController();
    const auto page = selectedPage();
    if (!controller || !page) {
        selectionToolInconsistency();
    }
    const cg::Rect pageRect = page->extent();
    PaintableMaskCanvas& canvas = *page->selectionMask()->canvas();
    // Taken before anything changes: add, subtract and intersect combine with it.
    const ci::Image previous = canvas.outputImage(qic::RenderContext::defaultNoCaching()).ciImage().cropped(pageRect);

    // A write that fails is taken back whole: the gesture reverts as it goes.
    GestureUndo undo;
    // A canvas without an owner is not asked for its undo manager; the gesture is opened with null
    // instead.
    undo.open(canvas.owner() ? canvas.undoManager() : nullptr);
    // Read once, so that the clearing, the blend, the background and the switch to add below all
    // follow the same mode.
    const SelectionMode mode = selectionMode();
    if (mode == SelectionMode::newSelection) {
        canvas.clearCanvas();
        canvas.setBackgroundColor(qic::PixelGray32{0.0f});
    } else {
        // The old pixels stay in use here, so the canvas's transform is worked into them before
        // the write in page coordinates. The other branch clears the canvas, which resets its
        // placement anyway.
        canvas.rasterizeTransform();
    }

    ci::Image image = shape;
    const double feather = this->feather();
    const double opacity = this->opacity();
    if (feather > 0) {
        // Edge pixels repeat outward on both sides of the blur, so the border is not faded.
        image = image.clampedToExtent().applyingGaussianBlur(feather).clamped(pageRect);
    }
    const ci::Image black = ci::Image::constant(qic::qik_deviceBlack);
    ci::Image combined;
    // The shape is the upper image and the old mask the lower one. At full opacity a shape level
    // of 0.25 over a mask level of 0.5 gives 0.75 for add, 0.25 for subtract and 0.125 for
    // intersect. A new selection is laid over black, so a lower opacity darkens it instead of
    // letting the old mask through.
    switch (mode) {
    case SelectionMode::newSelection:
        combined = qic::blended(image, black, qic::BlendMode::normal, opacity);
        break;
    case SelectionMode::add:
        combined = qic::blended(image, previous, qic::BlendMode::linearDodge, opacity);
        break;
    case SelectionMode::subtract:
        combined = qic::blended(image, previous, qic::BlendMode::subtract, opacity);
        break;
    case SelectionMode::intersect:
        combined = qic::blended(image, previous, qic::BlendMode::multiply, opacity);
        break;
    }
    // The constant black and a clamped, feathered shape have no finite extent, so the result is
    // cut to the page before it is written.
    combined = combined.cropped(pageRect);
    if (mode == SelectionMode::intersect) {
        // Outside the canvas's pixels nothing is selected after an intersection.
        canvas.setBackgroundColor(qic::PixelGray32{0.0f});
    }
    // Read after the background was settled above: 0 for new and intersect, the canvas's own grey
    // for add and subtract. Transparent parts of the result take this grey at alpha 1, so the
    // image written is opaque.
    const double g = canvas.backgroundColor().grayComponent;
    const ci::Image filled =
        combined.compositedOver(ci::Image::constant(ci::Color{g, g, g, 1})).cropped(combined.extent());
    canvas.setPixels(filled, pageRect, CoordinateSpace::page, page->bitDepth());
    if (mode == SelectionMode::newSelection) {
        // Reached after the write has succeeded, so an error above leaves the page in mode new.
        switchNewToAdd(page);
    }
    undo.commit(m_actionName);
}

void SelectionTool::applyBoundedShape(const std::function<ci::Image()>& shape, const cg::Rect& bounds,
                                      std::shared_ptr<ci::Surface>* levels) {
    const auto controller = imageDocumentController();
    const auto page = selectedPage();
    if (!controller || !page) {
        selectionToolInconsistency();
    }
    // Rounded outward to whole pixels, then cut to the page: bounds from 2.3 to 7.6 become a box
    // from 2 to 8, 6 pixels wide.
    const cg::Rect box = bounds.integral().intersection(page->extent());
    // Each of these needs the full path: another mode reads the old mask, feather spreads beyond
    // the box, opacity changes the levels, and the buffer below has 8 bits. An empty box goes
    // there too, so a new selection wholly off the page still replaces the old one.
    if (selectionMode() != SelectionMode::newSelection || feather() > 0 || opacity() != 1 || page->bitDepth() != 8 ||
        box.isNull() || box.isEmpty()) {
        applyShapeImage(shape());
        return;
    }
    PaintableMaskCanvas& canvas = *page->selectionMask()->canvas();
    // Made before anything changes: a failure leaves the mask as it was.
    const std::string title = "Pixel buffer of " + canvas.title();
    // Compared with the box after it was cut to the page. A surface 6 pixels wide whose box was
    // cut to 4 does not fit, so the shape is rendered over the 4 pixels instead.
    const bool levelsFit =
        levels && *levels && double((*levels)->width()) == box.width() && double((*levels)->height()) == box.height();
    // The exchange empties the caller's handle as the surface is handed over, so the caller holds
    // no second reference to pixels that now belong to the mask.
    qic::AnyPixelBuffer buffer =
        levelsFit ? qic::PixelBufferFactory::adopting(std::exchange(*levels, nullptr), title)
                  : qic::PixelBufferFactory::make(cg::ColorSpaceModel::monochrome, 8, shape(), box, title);
    GestureUndo undo;
    undo.open(canvas.owner() ? canvas.undoManager() : nullptr);
    canvas.clearCanvas();
    canvas.setBackgroundColor(qic::PixelGray32{0.0f});
    // After the clear the placement is the identity: the box's corner is its pixel origin.
    canvas.placePixelBuffer(std::move(buffer), box.origin);
    switchNewToAdd(page);
    undo.commit(m_actionName);
}

void SelectionTool::switchNewToAdd(const std::shared_ptr<Page>& page) {
    // After this call has returned, behind the current event.
    std::weak_ptr<ImageKitDocumentController> weakController = imageDocumentController();
    // The block holds the identifier and a weak controller, so a pending switch keeps neither the
    // page nor the controller alive, and it reaches this page's entry even if another page is
    // selected by then.
    std::string identifier = page->identifier();
    dispatch::mainQueue()->async([weakController, identifier] {
        if (const auto controller = weakController.lock()) {
            controller->toolsContext().setSelectionMode(identifier, SelectionMode::add);
        }
    });
}

// ---- Marching ants

void SelectionTool::startMarchingAnts() {
    // A second start keeps the running timer and its rhythm.
    if (m_marchingAntsTimer) {
        return;
    }
    m_marchingAntsTimer = qtk::DispatchTimer::make(dispatch::TimerSource::Flags::none, dispatch::mainQueue());
    // The tool owns the timer, so a strong reference in the handler would form a cycle and the
    // tool would never be destroyed. shared_from_this needs a tool already held by a shared_ptr,
    // which rules out a call from a constructor.
    const std::weak_ptr<Tool> weak = shared_from_this();
    m_marchingAntsTimer->setEventHandler(dispatch::QoS::userInteractive, [weak] {
        if (const auto tool = std::static_pointer_cast<SelectionTool>(weak.lock())) {
            tool->handleMarchingAntsTimer();
        }
    });
    m_marchingAntsTimer->schedule(dispatch::now() + kMarchingAntsInterval, kMarchingAntsInterval,
                                  std::chrono::milliseconds(10));
    m_marchingAntsTimer->resume();
}

// The phase is kept, so a later start goes on from where the dashes stood.
void SelectionTool::stopMarchingAnts() { m_marchingAntsTimer.reset(); }

void SelectionTool::handleMarchingAntsTimer() {
    m_marchingAntsPhase += 1;
    if (m_marchingAntsPhase >= kMarchingAntsSteps) {
        m_marchingAntsPhase = 0;
    }
    requestOverlayUpdate();
}

// ---- Guides, spacebar and movers

void SelectionTool::requestOverlayUpdate() {
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
}

void SelectionTool::setAlignmentGuides(std::optional<double> horizontal, std::optional<double> vertical) {
    // Compared before the members are overwritten, and both are stored before the first request. A
    // change of both guides asks twice, a change of one asks once, and equal values ask for
    // nothing.
    const bool changed = horizontal != m_horizontalGuide || vertical != m_verticalGuide;
    const int updates = (horizontal != m_horizontalGuide ? 1 : 0) + (vertical != m_verticalGuide ? 1 : 0);
    m_horizontalGuide = horizontal;
    m_verticalGuide = vertical;
    for (int i = 0; changed && i < updates; ++i) {
        requestOverlayUpdate();
    }
}

void SelectionTool::setSpacebarDown(bool down) {
    if (down == m_isSpacebarDown) {
        return;
    }
    m_isSpacebarDown = down;
    if (down) {
        if (const auto controller = imageDocumentController()) {
            for (ImageKitView* view : controller->imageViews()) {
                view->setInPanningMode(false);
            }
        }
        return;
    }
    // Moving the pointer out leaves the member null while the mouse button may still be down, so
    // later drag events find no mover and mouseUp does not commit the step again.
    if (auto mover = std::move(m_pageSelectionMaskMover)) {
        // The drag ends as at a mouse up, so its step is committed and named.
        maskMoverMouseUp(*mover, m_moveUndo);
    }
}

bool SelectionTool::canMoveSelectionMask() const {
    const auto page = selectedPage();
    if (!page) {
        return false;
    }
    const PaintableMaskCanvas& mask = *page->selectionMask()->canvas();
    // An empty mask with a white background selects the whole page, which leaves no outline to
    // move; with background 0 and no pixels it still counts as movable.
    return !mask.isEmpty() || mask.backgroundColor().grayComponent != 1.0f || mask.toolOverlay() != nullptr;
}

bool SelectionTool::canMoveSelectedPixels() const {
    const auto page = selectedPage();
    const auto target = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    if (!page || !target || !canMoveSelectionMask() || target->isEmpty()) {
        return false;
    }
    const auto& mask = page->selectionMask()->canvas();
    // The drag lifts pixels from the target and moves the mask as well, so the two must be
    // different canvases. The cast brings both pointers to the same base type for the comparison.
    if (target.get() == static_cast<PaintableCanvas*>(mask.get())) {
        return false;
    }
    // Both canvases change in this drag, so a lock on either one rules it out.
    return !locksForbidContent(target->locks()) && !locksForbidContent(mask->locks());
}

// Leaves m_moveUndo alone: the caller must have committed it or must revert it, as cancelMoving
// does.
void SelectionTool::endMoving() {
    m_pageSelectionMaskMover.reset();
    m_selectedPixelsMover.reset();
    setAlignmentGuides(std::nullopt, std::nullopt);
}

void SelectionTool::cancelMoving() {
    // The overlay goes back while the mover still exists, before endMoving drops it; the undo is
    // reverted last. willDeactivate also comes here when no drag is running.
    if (const auto mover = m_selectedPixelsMover) {
        pixelsMoverCancel(*mover);
    }
    endMoving();
    m_moveUndo.revert();
}

// ---- Events

void SelectionTool::willDeactivate() {
    stopMarchingAnts();
    // A drag cut short by a switch of tools is taken back.
    cancelMoving();
    Tool::willDeactivate();
}

void SelectionTool::flagsChanged(const ToolEvent& /*event*/) {
    // The cursor depends on Command and Option, so it is asked for again when a modifier changes
    // without the mouse moving.
    if (const auto controller = imageDocumentController()) {
        controller->updateCursor();
    }
}

bool SelectionTool::keyDown(const ToolEvent& event) {
    if (event.characters != " ") {
        return false;
    }
    // Repeats of a held spacebar are consumed but do not set the state again.
    if (!event.isRepeat) {
        setSpacebarDown(true);
    }
    return true;
}

bool SelectionTool::keyUp(const ToolEvent& event) {
    if (event.characters == " ") {
        setSpacebarDown(false);
    }
    return false;
}

Cursor SelectionTool::cursor(const ToolEvent& event, ImageKitView& /*view*/) {
    const Cursor notAllowed = Cursor::system(Cursor::Shape::operationNotAllowed);
    const auto page = selectedPage();
    if (!page || isSelectionMaskContentLocked(*page)) {
        return notAllowed;
    }
    if (event.has(ToolEvent::command)) {
        if (!canMoveSelectedPixels()) {
            return notAllowed;
        }
        // During a drag the mover's own flag decides, so pressing or releasing Option midway does
        // not change the cursor.
        const bool copying = m_selectedPixelsMover ? m_selectedPixelsMover->isCopying : event.has(ToolEvent::option);
        return copying ? Cursor::system(Cursor::Shape::dragCopy) : moveCursor();
    }
    if (m_isSpacebarDown) {
        return !m_pageSelectionMaskMover && !canMoveSelectionMask() ? notAllowed : moveCursor();
    }
    if (m_pageSelectionMaskMover) {
        return moveCursor();
    }
    return crosshairCursor();
}

void SelectionTool::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    // Command is tested before the spacebar, so with both held the pixels move if they can, and
    // otherwise the mask. If neither applies, no mover is made and nothing changes here.
    if (event.has(ToolEvent::command) && canMoveSelectedPixels()) {
        auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
        if (!canvas) {
            selectionToolInconsistency();
        }
        auto self = std::static_pointer_cast<SelectionTool>(shared_from_this());
        // Stored in the member before the mouse down runs, because cancelMoving finds the mover
        // there if that call throws.
        m_selectedPixelsMover = std::make_shared<SelectedPixelsMover>(self, selectedPage(), canvas);
        try {
            pixelsMoverMouseDown(*m_selectedPixelsMover, view, event, m_moveUndo);
        } catch (...) {
            cancelMoving();
            throw;
        }
        return;
    }
    if (m_isSpacebarDown && canMoveSelectionMask()) {
        auto self = std::static_pointer_cast<SelectionTool>(shared_from_this());
        m_pageSelectionMaskMover = std::make_shared<PageSelectionMaskMover>();
        // Set before the call below, which throws for a mover without its tool.
        m_pageSelectionMaskMover->selectionTool = self;
        try {
            maskMoverMouseDown(*m_pageSelectionMaskMover, view, event, m_moveUndo);
        } catch (...) {
            cancelMoving();
            throw;
        }
    }
}

void SelectionTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    try {
        // The local copy keeps the mover alive for the whole call, even if the member is reset
        // during it.
        if (const auto mover = m_selectedPixelsMover) {
            pixelsMoverMouseDragged(*mover, view, event);
        }
        if (const auto mover = m_pageSelectionMaskMover) {
            maskMoverMouseDragged(*mover, view, event);
        }
    } catch (...) {
        // A move that fails gives the drag up: what it moved goes back.
        cancelMoving();
        throw;
    }
}

void SelectionTool::mouseUp(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {
    if (const auto mover = m_selectedPixelsMover) {
        try {
            pixelsMoverMouseUp(*mover, m_moveUndo);
        } catch (...) {
            // Not cancelMoving: when the final write fails the mask stays where it was moved, so
            // just the movers and guides are dropped.
            endMoving();
            throw;
        }
    }
    if (const auto mover = m_pageSelectionMaskMover) {
        maskMoverMouseUp(*mover, m_moveUndo);
    }
    endMoving();
}

void SelectionTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& /*dirtyRect*/) {
    // Saved and restored so that the drawing state set for the guides does not carry over into
    // later drawing in the same context.
    context.saveGState();
    drawAlignmentGuides(m_horizontalGuide, m_verticalGuide, view, context);
    context.restoreGState();
}

} // namespace qik
