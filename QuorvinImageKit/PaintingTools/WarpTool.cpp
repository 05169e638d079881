/*
 * Turns a pointer drag into a chain of small warps written straight into the canvas. mouseDown
 * opens the undo step and fixes the start, mouseDragged and mouseUp feed positions to dabTowards,
 * and that splits the path into evenly spaced calls of dab. The drag state lives in the members:
 * the weak target marks a drag as open, m_lastDab is where the next push starts, and
 * m_changedPixels decides whether mouseUp commits the step or reverts it. Failure and cancelling
 * both go through endWarp.
 */
#include "QuorvinImageKit/PaintingTools/WarpTool.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/WarpFilter.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace qik {
namespace {

// Shared by canWarp and mouseDown, so the cursor and the press refuse the same locks.
constexpr EditingLocks kWarpRefusingLocks{EditingLocks::contentLocked, EditingLocks::editingLocked};

cg::Point warpPagePoint(ImageKitView& view, const ToolEvent& event) {
    return view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow));
}

// Halves away from zero, on each axis.
cg::Point warpRounded(cg::Point p) { return {std::round(p.x), std::round(p.y)}; }

// Whether two images differ anywhere in the rectangle at the canvas's depth: a dab that only
// moves flat colour about writes nothing, so a drag over it records nothing.
bool warpChangesPixels(const ci::Image& before, const ci::Image& after, const cg::Rect& rect, int bitDepth) {
    // Grows the rectangle outwards to whole pixels, so partly covered edge pixels are compared
    // too: 10.5 to 40.5 becomes 10 to 41, 31 pixels wide.
    const cg::Rect area = rect.integral();
    const auto width = static_cast<std::int64_t>(area.width());
    const auto height = static_cast<std::int64_t>(area.height());
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Comparing at the depth that will be stored ignores differences too fine to survive the
    // write. Depths up to 8 use bytes, 9 to 16 use 16-bit channels and anything deeper uses
    // floats.
    const ci::Format format = bitDepth <= 8    ? ci::Format::RGBA8
                              : bitDepth <= 16 ? ci::Format::RGBA16
                                               : ci::Format::RGBAf;
    const std::size_t rowBytes = ci::bytesPerPixel(format) * static_cast<std::size_t>(width);
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(height);
    std::vector<std::byte> a(bytes);
    std::vector<std::byte> b(bytes);
    // Created at the first call and reused by later dabs, so a drag does not build a context for
    // each comparison.
    static const ci::Context context({.cacheIntermediates = false});
    context.render(before, area, ci::RenderDestination::memory(a.data(), width, height, rowBytes, format));
    context.render(after, area, ci::RenderDestination::memory(b.data(), width, height, rowBytes, format));
    return a != b;
}

} // namespace

WarpTool::WarpTool(const std::shared_ptr<ImageKitDocumentController>& controller) : Tool(controller) {
    m_brush.setIdentifier(std::string(Brush::defaultIdentifier));
    declareOptionSettings(kWarpToolSettings);
    // Needs the declaration above it, since the starting size comes from the option's value.
    m_brush.setSizeValue(optionSettings().value(kWarpSizeKey));
    setLocalizedName(localizedString("Warp"));
    setToolTip(localizedString("Warp"));
    m_actionName = localizedString("Warp");
}

void WarpTool::optionSettingsDidChange() {
    // Copied first, so the refresh in brushDidChange already works with the new size; radius reads
    // the brush, not the option.
    m_brush.setSizeValue(optionSettings().value(kWarpSizeKey));
    Tool::optionSettingsDidChange();
    brushDidChange({});
}

// With size 30 and a destination of (100, 50), the radius is 15 and the square runs from (85, 35)
// to (115, 65).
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
    // A drag still open (its release never came) is taken back before the next begins.
    endWarp();
    const cg::Point p = warpRounded(warpPagePoint(view, event));
    // Held weakly, so a drag does not keep the canvas alive; later events lock it again and stop
    // if it is gone.
    m_warpTarget = canvas;
    m_warpOrigin = p;
    m_warpDestination = p;
    // A press makes no dab; it just sets where the first push will start.
    m_lastDab = p;
    m_changedPixels = false;
    // The page holds the manager: once it is gone the drag's step is only forgotten.
    m_undo.open(canvas->undoManager(), canvas->page());
}

void WarpTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const auto target = m_warpTarget.lock();
    if (!target) {
        return;
    }
    const cg::Point p = warpRounded(warpPagePoint(view, event));
    // Movement within one rounded pixel is dropped: going from 10.2 to 10.4 gives 10 both times.
    if (p == m_warpDestination) {
        return;
    }
    m_warpDestination = p;
    try {
        // Without reach, a remainder shorter than the spacing waits in m_lastDab and is picked up
        // by the next event.
        dabTowards(*target, p, false);
    } catch (...) {
        endWarp();
        throw;
    }
}

void WarpTool::dabTowards(PaintableCanvas& target, cg::Point to, bool reach) {
    // Dabs close enough that each push stays within its own radius.
    const double spacing = std::max(1.0, radius() / 4);
    for (;;) {
        const double dx = to.x - m_lastDab.x;
        const double dy = to.y - m_lastDab.y;
        const double distance = std::hypot(dx, dy);
        if (distance < spacing) {
            if (reach && distance > 0) {
                dab(target, m_lastDab, to);
                m_lastDab = to;
            }
            return;
        }
        // The distance is at least the spacing here, and so at least 1, which rules out a division
        // by zero.
        const cg::Point next{m_lastDab.x + dx * spacing / distance, m_lastDab.y + dy * spacing / distance};
        dab(target, m_lastDab, next);
        m_lastDab = next;
    }
}

void WarpTool::dab(PaintableCanvas& target, cg::Point from, cg::Point to) {
    const auto page = target.page();
    // Read anew for each dab, so a push starts from the result of the earlier ones and content
    // travels along the whole path.
    const auto source = target.pixelBuffer() ? target.pixelBufferImage(CoordinateSpace::page) : std::nullopt;
    if (!page || !source) {
        return;
    }
    const double r = radius();
    const double share = pressure();
    // Shortens the push, not the dab spacing: from x 0 to 4 at pressure 0.5 the content is taken
    // from 2, and at pressure 1 from 0.
    const cg::Point pushedFrom{to.x - share * (to.x - from.x), to.y - share * (to.y - from.y)};
    const ci::Image warped = qik_warped(*source, pushedFrom, to, r, r);
    const cg::Rect square{to.x - r, to.y - r, 2 * r, 2 * r};
    if (!warpChangesPixels(*source, warped, square, page->bitDepth())) {
        return;
    }
    target.setPixels(warped, square, CoordinateSpace::page, page->bitDepth());
    m_changedPixels = true;
}

void WarpTool::endWarp() {
    // Also runs at every accepted press, so it has to work when no drag is open.
    m_warpTarget.reset();
    m_undo.revert();
}

void WarpTool::mouseUp(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const auto target = m_warpTarget.lock();
    if (!target) {
        endWarp();
        return;
    }
    // Set before dabbing, so the destination square matches the final position.
    m_warpDestination = warpPagePoint(view, event);
    try {
        // The release point is reached exactly, unrounded.
        dabTowards(*target, m_warpDestination, true);
    } catch (...) {
        endWarp();
        throw;
    }
    // Cleared before the undo step is closed, so a later cancelOperation finds no drag to take
    // back; the local pointer keeps the canvas alive until the return.
    m_warpTarget.reset();
    if (!m_changedPixels) {
        // Nothing moved: no step to undo.
        m_undo.revert();
        return;
    }
    m_undo.commit(m_actionName);
}

bool WarpTool::cancelOperation() {
    // False means there was no live drag, and nothing is touched.
    if (!m_warpTarget.lock()) {
        return false;
    }
    endWarp();
    return true;
}

// Also called directly with an empty notification when an option changes, so the body must not
// depend on its argument.
void WarpTool::brushDidChange(const fnd::Notification& /*notification*/) {
    if (const auto controller = imageDocumentController()) {
        controller->updateCursor();
        controller->setNeedsDisplayToolOverlay(*this);
    }
}

DistortToolGroup::DistortToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ToolGroup(controller) {
    appendTools(*this, paintingToolFamily().tools, controller);
}

} // namespace qik
