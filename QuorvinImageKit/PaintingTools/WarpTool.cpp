#include "QuorvinImageKit/PaintingTools/WarpTool.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/WarpFilter.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <cmath>

namespace qik {
namespace {

constexpr EditingLocks kWarpRefusingLocks{EditingLocks::contentLocked, EditingLocks::editingLocked};

cg::Point warpPagePoint(ImageKitView& view, const ToolEvent& event) {
    return view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow));
}

// Halves away from zero, on each axis.
cg::Point warpRounded(cg::Point p) { return {std::round(p.x), std::round(p.y)}; }

} // namespace

WarpTool::WarpTool(const std::shared_ptr<ImageKitDocumentController>& controller) : Tool(controller) {
    m_brush.setIdentifier(std::string(Brush::defaultIdentifier));
    m_brush.setSizeValue(30);
    setLocalizedName(localizedString("Warp"));
    setToolTip(localizedString("Warp"));
    m_actionName = localizedString("Warp");
}

cg::Rect WarpTool::destinationSquare() const {
    const double r = radius();
    return {m_warpDestination.x - r, m_warpDestination.y - r, 2 * r, 2 * r};
}

bool WarpTool::canWarp() const {
    const auto controller = imageDocumentController();
    const auto item = controller ? controller->mostSelectedItem() : nullptr;
    const auto canvas = item ? std::dynamic_pointer_cast<PaintableCanvas>(controller->paintableCanvas(*item)) : nullptr;
    return canvas && !canvas->locks().containsAny(kWarpRefusingLocks);
}

Cursor WarpTool::cursor(const ToolEvent& /*event*/, ImageKitView& /*view*/) {
    return canWarp() ? crosshairCursor() : Cursor::system(Cursor::Shape::operationNotAllowed);
}

std::shared_ptr<Brush> WarpTool::activeBrush() const { return canWarp() ? std::make_shared<Brush>(m_brush) : nullptr; }

void WarpTool::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const auto controller = imageDocumentController();
    const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    if (!controller || !controller->mostSelectedItem() || !canvas || canvas->locks().containsAny(kWarpRefusingLocks)) {
        systemBeep();
        return;
    }
    const cg::Point p = warpRounded(warpPagePoint(view, event));
    m_warpTarget = canvas;
    m_warpOrigin = p;
    m_warpDestination = p;
    canvas->setToolOverlay(std::dynamic_pointer_cast<WarpTool>(shared_from_this()));
}

void WarpTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const auto target = m_warpTarget.lock();
    if (!target) {
        return;
    }
    const cg::Point p = warpRounded(warpPagePoint(view, event));
    if (p == m_warpDestination) {
        return;
    }
    const cg::Rect before = destinationSquare();
    m_warpDestination = p;
    target->broadcastOutputImageChange(before.unionWith(destinationSquare()));
}

void WarpTool::endWarp() {
    if (const auto target = m_warpTarget.lock()) {
        target->setToolOverlay(nullptr);
    }
    m_warpTarget.reset();
}

void WarpTool::mouseUp(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const auto target = m_warpTarget.lock();
    if (!target) {
        return;
    }
    // Whatever happens below, the drag ends here: an overlay left on the canvas would refuse
    // every later brush stroke there.
    endWarp();
    const auto page = target->page();
    const auto source = target->pixelBuffer() ? target->pixelBufferImage(CoordinateSpace::page) : std::nullopt;
    if (!page || !source) {
        return;
    }
    m_warpDestination = warpPagePoint(view, event);
    const double r = radius();
    const ci::Image warped = qik_warped(*source, m_warpOrigin, m_warpDestination, r, r);
    target->setPixels(warped, destinationSquare(), CoordinateSpace::page, page->bitDepth());
    if (auto* undo = target->undoManager()) {
        undo->setActionName(m_actionName);
    }
}

bool WarpTool::cancelOperation() {
    if (!m_warpTarget.lock()) {
        return false;
    }
    endWarp();
    return true;
}

void WarpTool::setBrushSize(double size) {
    m_brush.setSizeValue(size);
    brushDidChange({});
}

void WarpTool::brushDidChange(const fnd::Notification& /*notification*/) {
    if (const auto controller = imageDocumentController()) {
        controller->updateCursor();
        controller->setNeedsDisplayToolOverlay(*this);
    }
}

ci::Image WarpTool::compositing(const ci::Image& image) const {
    if (!m_warpTarget.lock()) {
        return ci::Image::empty();
    }
    const double r = radius();
    return qik_warped(image, m_warpOrigin, m_warpDestination, r, r);
}

DistortToolGroup::DistortToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ToolGroup(controller) {
    appendTools(*this, paintingToolFamily().tools, controller);
}

} // namespace qik
