/*
 * Paints pixels copied from another place of the page. A click in the mode defineSourceOrigin
 * stores the origin; a click in clone mode fixes the offset and passes the stroke on to BrushTool,
 * and the stroke's overlay then gets the source image moved by that offset. Mode, origin, source
 * image and target locks together decide the cursor, the active brush and the preview in the
 * outline. updateToolMode() follows each change of the mode, so that clone mode does not stand
 * without an origin.
 */
#include "QuorvinImageKit/PaintingTools/CloneStampTool.hpp"

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/Path.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/ToolCursors.hpp"

#include <algorithm>
#include <cmath>

namespace qik {
namespace {

// The side of the origin marker, in view pixels.
constexpr double kCloneOriginMarkerSide = 9;

cg::Point clonePagePoint(ImageKitView& view, const ToolEvent& event) {
    return view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow));
}

} // namespace

CloneStampTool::CloneStampTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : FilterBrushTool(controller) {
    setLocalizedName(localizedString("Clone Stamp"));
    setToolTip(localizedString("Clone Stamp"));
    setActionName(localizedString("Clone Stamp"));
    declareOptionSettings(kCloneStampToolSettings);
}

void CloneStampTool::setUp() {
    FilterBrushTool::setUp();
    // The second edit reads back the size this one sets, so 150, or Brush::maxSize where that is
    // lower, stays the value while the pressure factor goes to 0.
    modifyBrush([](Brush& brush) { brush.setSizeValue(std::floor(std::min(150.0, Brush::maxSize))); });
    modifyBrush([](Brush& brush) {
        BrushProperty size = brush.size();
        size.pressureFactor = 0;
        size.value = std::floor(std::clamp(size.value, 1.0, Brush::maxSize));
        brush.setSize(size);
    });
}

void CloneStampTool::setBlendMode(qic::BlendMode mode) {
    m_blendMode = mode;
    if (const auto controller = imageDocumentController()) {
        controller->invalidateRestorableState();
    }
}

void CloneStampTool::refreshPanelsLater() {
    // The task holds the tool weakly: a tool released before the main queue reaches it is not kept
    // alive, and the refresh is skipped. The loop walks a vector of its own, so a panel that
    // changes the tool's list while it updates does not disturb it.
    dispatch::mainQueue()->async([weak = std::weak_ptr(shared_from_this())] {
        if (const auto self = weak.lock()) {
            for (ToolPanel* panel : std::vector(self->toolViewControllers())) {
                panel->updateControlsFromTool();
            }
        }
    });
}

void CloneStampTool::optionSettingsDidChange() {
    FilterBrushTool::optionSettingsDidChange();
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsDisplayToolOverlay(*this);
    }
}

void CloneStampTool::setToolMode(ToolMode mode) {
    m_toolMode = mode;
    updateToolMode();
}

void CloneStampTool::updateToolMode() {
    // Clone mode asked for without an origin falls back here, both from setToolMode() and when
    // Option is released on a fresh tool.
    if (!m_originInDocument) {
        m_toolMode = ToolMode::defineSourceOrigin;
    }
    refreshPanelsLater();
}

bool CloneStampTool::hasEditableTarget() const {
    const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    return canvas && !canvas->locks().containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked);
}

Cursor CloneStampTool::cursor(const ToolEvent& /*event*/, ImageKitView& /*view*/) {
    if (m_toolMode == ToolMode::defineSourceOrigin) {
        return crosshairCursor();
    }
    return sourceImage() && hasEditableTarget() ? crosshairCursor()
                                                : Cursor::system(Cursor::Shape::operationNotAllowed);
}

std::shared_ptr<Brush> CloneStampTool::activeBrush() const {
    if (m_toolMode != ToolMode::clone || !hasEditableTarget() || !sourceImage()) {
        return nullptr;
    }
    return std::make_shared<Brush>(brush());
}

std::optional<ci::Image> CloneStampTool::brushOutlineImage(ImageKitView& view, cg::Point mouseLocation) {
    const auto outline = BrushTool::brushOutlineImage(view, mouseLocation);
    const auto source =
        m_originInDocument && m_toolMode == ToolMode::clone && hasEditableTarget() ? sourceImage() : std::nullopt;
    if (!source) {
        return outline;
    }
    // The source pixels under the origin, seen through the tip's shape.
    const ci::Image tip = brush().brushSample();
    const cg::Point origin = *m_originInDocument;
    // The tip is moved onto the origin, multiplied with the source there and moved back, so the
    // result lies in the tip's own coordinates. With the origin at (200, 100), the tip's point (0,
    // 0) takes the source pixel at (200, 100).
    const ci::Image underOrigin =
        tip.offset(origin.x, origin.y)
            .applyingFilter("CIMultiplyCompositing", {{std::string(ci::kInputBackgroundImageKey), *source}})
            .offset(-origin.x, -origin.y);
    ci::Image preview = qic::bySettingExtent(underOrigin, tip.extent());
    const cg::Rect extent = preview.extent();
    // Mirrors the preview top to bottom within its own box: y becomes 2 * minY + height - y. For a
    // box from 10 to 30 that is 40 - y, so 10 and 30 change places and the box stays where it was.
    // An infinite extent has no middle and is mirrored about 0.
    preview = preview.transformed(extent.isInfinite()
                                      ? cg::AffineTransform{1, 0, 0, -1, 0, 0}
                                      : cg::AffineTransform{1, 0, 0, -1, 0, 2 * extent.minY() + extent.height()});
    const double zoom = view.zoomFactor();
    // Set before the scaling it applies to: from zoom 2 on, source pixels show as hard squares
    // instead of being smoothed.
    if (zoom >= 2) {
        preview = preview.samplingNearest();
    }
    // Scaled first and moved second, or the zoom would multiply the mouse position too.
    preview = preview.transformed(cg::AffineTransform::scale(zoom, zoom)).offset(mouseLocation.x, mouseLocation.y);
    return outline ? outline->compositedOver(preview) : preview;
}

void CloneStampTool::mouseMoved(ImageKitView& /*view*/, const ToolEvent& /*event*/) {
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
}

void CloneStampTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    const cg::Point p = clonePagePoint(view, event);
    // This click stores the origin and returns; no stroke begins until the next one.
    if (m_toolMode == ToolMode::defineSourceOrigin) {
        m_originInDocument = p;
        m_toolMode = ToolMode::clone;
        updateToolMode();
        if (const auto controller = imageDocumentController()) {
            controller->setNeedsUpdateToolOverlay(*this);
        }
        return;
    }
    if (!m_originInDocument || !sourceImage()) {
        systemBeep();
        return;
    }
    // Fixed for the stroke: each stroke copies from the origin again.
    m_offset = cg::Point{p.x - m_originInDocument->x, p.y - m_originInDocument->y};
    // The offset must stand before the stroke starts, because makeBrushStrokeOverlay() gives no
    // overlay without it. With the origin at (100, 100) and a stroke begun at (130, 90) it is (30,
    // -10), which moves the origin's pixel under the pointer.
    BrushTool::mouseDown(view, event, pressure);
}

void CloneStampTool::flagsChanged(const ToolEvent& event) {
    // Each change of the modifiers sets the mode anew, so releasing Option goes back to clone mode
    // even when setToolMode() had chosen the other one.
    m_toolMode = event.has(ToolEvent::option) ? ToolMode::defineSourceOrigin : ToolMode::clone;
    updateToolMode();
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsDisplayToolOverlay(*this);
    }
}

void CloneStampTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& /*dirtyRect*/) {
    context.saveGState();
    if (m_originInDocument) {
        // A white ring with a dark rim, whole view pixels: visible on light and dark pixels.
        const cg::Point at = view.convertPointFromPage(*m_originInDocument);
        // floor(-4.5) is -5, so around a centre rounded to 100 the box runs from 95 to 104. The
        // inset of half a pixel then centres the 1-pixel stroke on whole pixels; without it the
        // rim would spread over two.
        const double corner = std::floor(-kCloneOriginMarkerSide / 2);
        const cg::Rect ring{std::round(at.x) + corner, std::round(at.y) + corner, kCloneOriginMarkerSide,
                            kCloneOriginMarkerSide};
        cg::Path path;
        path.addEllipse(ring.insetBy(0.5, 0.5));
        context.setFillColor(cg::Color::rgb(cg::ColorSpace::sRGB(), 1, 1, 1, 0.9));
        context.fill(path);
        context.setLineWidth(1);
        context.setStrokeColor(cg::Color::rgb(cg::ColorSpace::sRGB(), 0, 0, 0, 0.8));
        context.stroke(path);
    }
    context.restoreGState();
}

std::shared_ptr<BrushStrokeToolOverlay>
CloneStampTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                       const std::shared_ptr<PaintableCanvas>& canvas) {
    auto source = sourceImage();
    if (!m_offset || !source) {
        return nullptr;
    }
    return BrushStrokeToolOverlay::makeCopy(brush(), bitDepth, canvas, extent, m_blendMode,
                                            source->offset(m_offset->x, m_offset->y));
}

} // namespace qik
