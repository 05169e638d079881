/*
 * Feeds tool events to the one lasso shape in progress and turns that shape into a selection.
 * makeSelectionShapeBuilder copies the tool's settings and virtual answers into each new shape,
 * which is how the three lassos come to behave differently. Pointer moves then update its wire,
 * and Delete takes back its points. Confirming applies its mask and ends it; cancelling just ends
 * it.
 */
#include "QuorvinImageKit/SelectionTools/Lasso/LassoTools.hpp"

#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoSelectionShape.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <exception>

namespace qik {
namespace {

// The window system's Backspace and Delete keys, and the characters they type.
constexpr int kLassoBackspaceKey = 0x01000003;
constexpr int kLassoDeleteKey = 0x01000007;

// Either the key code or the typed character is enough, so an event that carries just one of them
// still counts.
bool isLassoDeleteKey(const ToolEvent& event) {
    return event.key == kLassoBackspaceKey || event.key == kLassoDeleteKey || event.characters == "\x7f" ||
           event.characters == "\b";
}

} // namespace

LassoTool::LassoTool(const std::shared_ptr<ImageKitDocumentController>& controller) : ShapeSelectionTool(controller) {
    setLocalizedName(localizedString("Lasso"));
    setToolTip(localizedString("Lasso"));
    setActionName(localizedString("Lasso"));
    declareOptionSettings(kAntiAliasedSelectionToolSettings);
}

void LassoTool::optionSettingsDidChange() {
    // The shape takes the new value before the base class reacts, so anything done there already
    // finds it set.
    if (auto* shape = lassoShape()) {
        shape->setAntiAlias(antiAlias());
    }
    ShapeSelectionTool::optionSettingsDidChange();
}

// Null both without a shape and when the builder is of another class, so callers test the result.
LassoSelectionShape* LassoTool::lassoShape() const {
    return dynamic_cast<LassoSelectionShape*>(selectionShapeBuilder());
}

std::unique_ptr<SelectionShapeBuilder> LassoTool::makeSelectionShapeBuilder() {
    // shared_from_this needs a tool already owned by a shared_ptr, so this cannot run from a
    // constructor.
    auto shape =
        std::make_unique<LassoSelectionShape>(std::static_pointer_cast<ShapeSelectionTool>(shared_from_this()));
    shape->setAntiAlias(antiAlias());
    shape->setPolygonalLassoTool(isPolygonalLassoTool());
    shape->setMode(isPolygonalLassoTool() ? LassoSelectionShape::Mode::polygonal : LassoSelectionShape::Mode::regular);
    shape->setAutoConfirmingSelection(isAutoConfirmingSelection());
    shape->setUsingIntelligentLiveWire(isUsingIntelligentLiveWire());
    return shape;
}

void LassoTool::confirmSelection() {
    std::exception_ptr failure;
    try {
        if (!selectionShapeBuilder()) {
            throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
        }
        // The shape confirmed is the one shown once its last click's snap has landed.
        if (auto* shape = lassoShape()) {
            shape->landPendingSnap();
        }
        applyShapeImage(selectionShapeBuilder()->makeShapeImage());
    } catch (...) {
        // Held back instead of let out, so that the shape is ended on failure too; the caller
        // still gets the error afterwards.
        failure = std::current_exception();
    }
    endSelectionShape();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Without a shape this does nothing, whereas confirmSelection throws.
void LassoTool::cancelSelection() {
    if (selectionShapeBuilder()) {
        endSelectionShape();
    }
}

bool LassoTool::keyDown(const ToolEvent& event) {
    auto* shape = lassoShape();
    // The shape's current mode decides, not the tool's kind: a freehand lasso switched to
    // polygonal by Option takes Delete as well.
    if (shape && shape->mode() == LassoSelectionShape::Mode::polygonal && isLassoDeleteKey(event)) {
        if (shape->polygonPoints().empty()) {
            systemBeep();
        } else {
            shape->removeLastUserPoint();
        }
        return true;
    }
    if (event.characters == " ") {
        // Repeats of a held spacebar are consumed but set nothing again.
        if (!event.isRepeat) {
            setSpacebarDown(true);
        }
        return true;
    }
    return false;
}

void LassoTool::mouseMoved(ImageKitView& view, const ToolEvent& event) {
    if (auto* shape = lassoShape()) {
        shape->setViewFactors(view.zoomFactor(), view.backingScaleFactor());
        shape->setMousePositionInPage(selectionPagePoint(view, event));
        // Comes last, so the wire is worked out from this event's position, not the previous one.
        shape->updateLiveWire();
    }
}

void LassoTool::mouseExited(const ToolEvent& /*event*/) {
    if (auto* shape = lassoShape()) {
        shape->setMousePositionInPage(std::nullopt);
        shape->updateLiveWire();
    }
}

void LassoTool::mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) {
    ShapeSelectionTool::mouseUp(view, event, pressure);
    // The confirm and cancel buttons follow the shape.
    schedulePanelRefresh();
}

PolygonalLassoTool::PolygonalLassoTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : LassoTool(controller) {
    setLocalizedName(localizedString("Polygonal Lasso"));
    setToolTip(localizedString("Polygonal Lasso"));
    setActionName(localizedString("Polygonal Lasso"));
}

// Base constructors run first: LassoTool's declares the anti-alias setting, and the names set by
// both bases are then replaced here.
MagneticLassoTool::MagneticLassoTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : PolygonalLassoTool(controller) {
    setLocalizedName(localizedString("Magnetic Lasso"));
    setToolTip(localizedString("Magnetic Lasso"));
    setActionName(localizedString("Magnetic Lasso"));
}

} // namespace qik
