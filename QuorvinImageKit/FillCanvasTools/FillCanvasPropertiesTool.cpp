/*
 * Lets the user drag a fill's pattern origin or gradient end points in the view. A press stores
 * the grabbed point and its starting position in m_drag and opens m_dragUndo; each move works out
 * the new position from that start, snaps it to guides and writes it to the generator. Release, or
 * a change of target canvas, commits the undo and clears the guides. Meanwhile the tool observes
 * the canvas and the selected layer to keep panels and overlay current, and it has its tool group
 * popped once the canvas it was working on is replaced.
 */
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesTool.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/ChangeReporting/ModelNotifications.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/FilterTools/ImageKitFilterEditing.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <array>
#include <cmath>
#include <typeinfo>

namespace qik {
namespace {

fnd::NotificationCenter& fillCanvasPropertiesToolCenter() { return fnd::NotificationCenter::defaultCenter(); }

// What the panels show of the layer itself.
constexpr std::array<std::string_view, 4> fillLayerNotifications{
    ImageLayer::isClippedNotification, ImageLayer::opacityDidChangeNotification,
    ImageLayer::blendModeDidChangeNotification, editingLocksDidChangeNotification};

cg::Point pagePoint(const ImageKitView& view, const ToolEvent& event) {
    return view.convertPointToPage(event.locationInView);
}

bool hasHandles(const FillGenerator& generator) {
    using Type = FillGenerator::ContentType;
    return generator.contentType() == Type::pattern || generator.contentType() == Type::gradient;
}

} // namespace

FillCanvasPropertiesTool::FillCanvasPropertiesTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : Tool(controller) {
    setLocalizedName(localizedString("Fill"));
    setToolTip(localizedString("Fill"));
}

std::shared_ptr<FillCanvas> FillCanvasPropertiesTool::fillCanvas() const {
    const auto canvas = targetCanvas();
    if (!canvas) {
        return nullptr;
    }
    // Exactly a fill canvas: one built on it is edited elsewhere. The object is named first,
    // so typeid reads a plain reference rather than a call's result.
    const auto& object = *canvas;
    return typeid(object) == typeid(FillCanvas) ? std::static_pointer_cast<FillCanvas>(canvas) : nullptr;
}

// Null when the selected item is not an image layer, for instance an alpha channel; isValid() then
// fails.
std::shared_ptr<ImageLayer> FillCanvasPropertiesTool::layer() const {
    return std::dynamic_pointer_cast<ImageLayer>(mostSelectedItem());
}

// cursor() and mouseDown() dereference the canvas and the layer without further tests, so they
// must ask this first.
bool FillCanvasPropertiesTool::isValid() const {
    const auto canvas = fillCanvas();
    return canvas && canvas->page() && layer();
}

bool FillCanvasPropertiesTool::isEditingLocked(const ImageLayer& layer) {
    return layer.locks().contains(EditingLocks::editingLocked);
}

void FillCanvasPropertiesTool::setTargetCanvas(const std::shared_ptr<Canvas>& canvas) {
    const auto old = targetCanvas();
    // Setting the same canvas again must not end a running drag or pop the group, so only the base
    // is told.
    if (old == canvas) {
        Tool::setTargetCanvas(canvas);
        return;
    }
    // The base drops every observation of the old canvas.
    Tool::setTargetCanvas(canvas);
    // Has to follow the base call, which would otherwise remove this new observation along with
    // the old ones.
    if (canvas) {
        fillCanvasPropertiesToolCenter().addObserver(
            propertiesDidChangeNotification, canvas->notificationObject(),
            [this](const fnd::Notification&) {
                schedulePanelRefresh();
                requestOverlay();
            },
            static_cast<const Tool*>(this));
    }
    // The first canvas a tool receives replaces nothing, so there is no drag to end and no group
    // to pop.
    if (!old) {
        return;
    }
    // Runs while the tool still has its group. The drag holds its own generator and undo state, so
    // it can be finished although targetCanvas() already returns the new canvas.
    endDragging();
    // Popping may release the group, and the group owns this tool.
    const auto keepAlive = shared_from_this();
    const auto controller = imageDocumentController();
    if (ToolGroup* group = owner(); group && controller) {
        controller->popModalToolGroup(*group);
    }
}

void FillCanvasPropertiesTool::targetCanvasDidChange(const fnd::Notification& notification) {
    // The new target may pop the group, which owns this tool, before the base is done.
    const auto keepAlive = shared_from_this();
    Tool::targetCanvasDidChange(notification);
}

// Moves the layer observations from the old layer to the new one, then tells the base in every
// case. An item that is not an image layer counts as no layer: the old observers go and none are
// added.
void FillCanvasPropertiesTool::setMostSelectedItem(const std::shared_ptr<ImageLayerOrAlphaChannel>& item) {
    const auto next = std::dynamic_pointer_cast<ImageLayer>(item);
    const void* sender = next ? next->notificationObject() : nullptr;
    // m_observedLayer is only an address used for comparing and unregistering, never dereferenced.
    // Selecting the same layer again leaves the observers alone, so they are not registered twice.
    if (sender != m_observedLayer) {
        // Adding and removing must name the same owner address, and the Tool base pointer need not
        // equal this.
        const void* owner = static_cast<const Tool*>(this);
        if (m_observedLayer) {
            for (const std::string_view name : fillLayerNotifications) {
                fillCanvasPropertiesToolCenter().removeObserver(owner, name, m_observedLayer);
            }
        }
        m_observedLayer = sender;
        if (sender) {
            for (const std::string_view name : fillLayerNotifications) {
                fillCanvasPropertiesToolCenter().addObserver(
                    name, sender, [this](const fnd::Notification&) { schedulePanelRefresh(); }, owner);
            }
        }
    }
    Tool::setMostSelectedItem(item);
}

void FillCanvasPropertiesTool::canvasLocksDidChange(const fnd::Notification& /*notification*/) {
    schedulePanelRefresh();
    requestOverlay();
}

// Over a gradient the cursor depends on whether the pointer is near a handle, so it has to be
// asked for again as the pointer moves.
bool FillCanvasPropertiesTool::wantsContiniuousCursorUpdates() const {
    const auto canvas = fillCanvas();
    return canvas && hasHandles(*canvas->fillGenerator());
}

std::optional<FillCanvasPropertiesTool::DraggedPoint>
FillCanvasPropertiesTool::hitHandle(const FillGenerator& generator, const ImageKitView& view,
                                    const ToolEvent& event) const {
    // The start point is tested first, so where both handles lie within reach of the pointer the
    // start is the one grabbed.
    if (isPointNearHandle(view, event.locationInView, generator.absoluteGradientFromPoint())) {
        return DraggedPoint::gradientFrom;
    }
    if (isPointNearHandle(view, event.locationInView, generator.absoluteGradientToPoint())) {
        return DraggedPoint::gradientTo;
    }
    return std::nullopt;
}

Cursor FillCanvasPropertiesTool::cursor(const ToolEvent& event, ImageKitView& view) {
    const auto target = layer();
    // The order matters: target may be null, and isValid() rules that out before it is
    // dereferenced.
    if (!isValid() || isEditingLocked(*target)) {
        return Cursor::system(Cursor::Shape::operationNotAllowed);
    }
    const auto& generator = *fillCanvas()->fillGenerator();
    switch (generator.contentType()) {
    case FillGenerator::ContentType::color:
        return arrowCursor();
    case FillGenerator::ContentType::pattern:
        return moveCursor();
    case FillGenerator::ContentType::gradient:
        return hitHandle(generator, view, event) ? moveCursor() : arrowCursor();
    }
    return arrowCursor();
}

// An invalid target is a caller's error and throws, while a locked layer is an ordinary user
// situation and only beeps. In the locked case, as with a colour fill or a press beside the
// gradient handles, m_drag stays empty and the moves that follow do nothing.
void FillCanvasPropertiesTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    if (!isValid()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    if (isEditingLocked(*layer())) {
        systemBeep();
        return;
    }
    const auto canvas = fillCanvas();
    const auto generator = canvas->fillGenerator();
    const ImageKitEvent recorded{event, &view, std::dynamic_pointer_cast<Page>(canvas->page()), pressure};
    switch (generator->contentType()) {
    case FillGenerator::ContentType::color:
        break;
    // A pattern can be grabbed anywhere, without a hit test, because the drag shifts its origin by
    // the distance moved and does not place it under the pointer.
    case FillGenerator::ContentType::pattern:
        m_drag = Drag{generator, DraggedPoint::patternOrigin, generator->patternOrigin(), recorded};
        break;
    case FillGenerator::ContentType::gradient:
        if (const auto hit = hitHandle(*generator, view, event)) {
            // The handle's position before the drag is kept, since mouseDragged adds the whole
            // movement to it each time.
            const cg::Point at = *hit == DraggedPoint::gradientFrom ? generator->absoluteGradientFromPoint()
                                                                    : generator->absoluteGradientToPoint();
            m_drag = Drag{generator, *hit, at, recorded};
        }
        break;
    }
    // Undo is opened only when something was grabbed, and before the first change, so that the
    // commit in endDragging covers the whole drag.
    if (m_drag) {
        m_dragUndo.open(canvas->undoManager());
        sharedSnappingController().setPreviousPoint(pagePoint(view, event));
        sharedSnappingController().setPreviousGuides({});
    }
}

// Each move starts again from the original point and adds the total distance since the press, so
// neither the truncation nor a snap offset builds up from one event to the next.
void FillCanvasPropertiesTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const auto canvas = fillCanvas();
    const auto page = canvas ? std::dynamic_pointer_cast<Page>(canvas->page()) : nullptr;
    if (!page) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    // Comes after the page check, so a missing page throws even when nothing is being dragged.
    if (!m_drag || !m_drag->mouseDown.view) {
        return;
    }
    const cg::Point p = pagePoint(view, event);
    // The press was recorded in view coordinates and is converted here through the view it
    // happened in. The difference is then cut towards zero: a movement of 3.7 counts as 3 and -3.7
    // as -3, so an origin at 10.5 goes to 13.5 or 7.5 and keeps its fraction.
    const cg::Point d = pagePoint(*m_drag->mouseDown.view, m_drag->mouseDown.event);
    // Whole page pixels only.
    const cg::Point candidate{m_drag->original.x + std::trunc(p.x - d.x), m_drag->original.y + std::trunc(p.y - d.y)};
    const auto size = page->size();
    // The page's own rectangle, from the origin to its size, supplies the coordinates to snap to.
    const auto [xs, ys] =
        alignmentGuideCoordinates({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
    const auto snap = sharedSnappingController().snapToGuides({candidate}, xs, ys, event, view, p);
    // The snap offset is added after the truncation, so a guide takes precedence over the
    // whole-pixel step.
    const cg::Point moved{candidate.x + snap.offsetX, candidate.y + snap.offsetY};
    // Writes go to the generator grabbed at the press, not to whichever one the canvas holds now.
    switch (m_drag->point) {
    case DraggedPoint::patternOrigin:
        m_drag->generator->setPatternOrigin(moved);
        break;
    case DraggedPoint::gradientFrom:
        m_drag->generator->setAbsoluteGradientFromPoint(moved);
        break;
    case DraggedPoint::gradientTo:
        m_drag->generator->setAbsoluteGradientToPoint(moved);
        break;
    }
    setGuides(snap.horizontalGuide, snap.verticalGuide);
}

void FillCanvasPropertiesTool::mouseUp(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {
    endDragging();
}

// Can be called with no drag running, as happens on release after a press that grabbed nothing;
// the undo is committed only if it was opened.
void FillCanvasPropertiesTool::endDragging() {
    if (m_dragUndo.isOpen()) {
        m_dragUndo.commit();
    }
    m_drag.reset();
    setGuides(std::nullopt, std::nullopt);
}

void FillCanvasPropertiesTool::setGuides(std::optional<double> horizontal, std::optional<double> vertical) {
    // Compared before the members are overwritten. A guide at coordinate 0 differs from no guide,
    // so it still triggers a redraw.
    const bool changed = horizontal != m_horizontalGuide || vertical != m_verticalGuide;
    m_horizontalGuide = horizontal;
    m_verticalGuide = vertical;
    if (changed) {
        requestOverlay();
    }
}

void FillCanvasPropertiesTool::requestOverlay() {
    // Without a controller the request is simply dropped.
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
}

void FillCanvasPropertiesTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context,
                                           const cg::Rect& /*dirtyRect*/) {
    const auto canvas = fillCanvas();
    if (!canvas) {
        return;
    }
    ImageKitFilterOverlay overlay(view, context);
    // The guides are drawn first, so the handles lie on top of them.
    overlay.drawAlignmentGuides(m_horizontalGuide, m_verticalGuide);
    const auto& generator = *canvas->fillGenerator();
    switch (generator.contentType()) {
    case FillGenerator::ContentType::color:
        break;
    case FillGenerator::ContentType::pattern:
        // This handle only marks where the origin is; a drag can start elsewhere too.
        overlay.drawGrabHandle(generator.patternOrigin());
        break;
    case FillGenerator::ContentType::gradient:
        // A shaped gradient follows the layer's shape: its points are not shown.
        if (generator.gradientType() != qic::GradientType::shaped) {
            overlay.drawGrabHandle(generator.absoluteGradientFromPoint());
            overlay.drawGrabHandle(generator.absoluteGradientToPoint());
        }
        break;
    }
}

} // namespace qik
