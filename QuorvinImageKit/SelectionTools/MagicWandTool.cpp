#include "QuorvinImageKit/SelectionTools/MagicWandTool.hpp"

#include "Platform/ci/Surface.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include <oneapi/tbb/parallel_for.h>

namespace qik {
namespace {

[[noreturn]] void wandInconsistency() { throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency); }

// Every pixel of the sample whose colour lies within the tolerance of the reference.
ci::Image wandColorRangeMask(const ci::Image& sample, const qic::PixelRGBA32& reference, double tolerance,
                             bool antiAlias, const cg::Rect& pageRect) {
    if (!(tolerance >= 0 && tolerance <= 1)) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    // The sampled colour is premultiplied; the distance wants it straight.
    const double a = reference.alphaComponent;
    const ci::Color straight =
        a != 0 ? ci::Color{reference.redComponent / a, reference.greenComponent / a, reference.blueComponent / a, a}
               : ci::Color{0, 0, 0, 0};
    const ci::Image similarity = qic::inverted(qic::maxDistanceMask(sample, straight));
    // A zero tolerance still keeps the reference colour itself.
    const double t = tolerance == 0 ? std::numeric_limits<double>::min() : tolerance;
    const ci::Image hard = qic::threshold(similarity, 1 - t).cropped(pageRect);
    return antiAlias ? qic::antiAliasEdges(hard, similarity, t) : hard;
}

// The hard test of wandColorRangeMask as levels over the box of what it selects, tested on the
// sample's own levels where they lie: an L8 surface of the box held by nothing else, rows from
// the top; none where the test is to be rendered or selects nothing. Without `keepLevels` (a
// soft edge, which renders the shape over the box instead) only the box is found: no surface.
// The test is made in `kept` (a plane of the page's size, or a fresh one), which stays there
// for the next click unless it becomes the levels.
struct WandLevels {
    std::shared_ptr<ci::Surface> levels;
    cg::Rect bounds;
};
std::optional<WandLevels> wandColorRangeLevels(const ci::Image& sample, const qic::PixelRGBA32& reference,
                                               double tolerance, const cg::Rect& pageRect, bool keepLevels,
                                               std::shared_ptr<ci::Surface>& kept) {
    const qic::IntegralRect page(pageRect);
    std::shared_ptr<ci::Surface> plane = std::move(kept);
    if (!plane || plane->width() != page.size.width || plane->height() != page.size.height) {
        plane.reset();
        plane = ci::Surface::make(page.size.width, page.size.height, ci::kPixelFormatL8);
    }
    if (!plane) {
        return std::nullopt;
    }
    std::optional<cg::Rect> bounds;
    {
        ci::SurfaceLock lock(*plane, ci::LockOptions::readWrite);
        bounds = qic::matchingLevels(sample, pageRect, reference, tolerance,
                                     static_cast<std::uint8_t*>(plane->baseAddress()), plane->bytesPerRow());
    }
    if (keepLevels && bounds && *bounds == pageRect) {
        return WandLevels{std::move(plane), *bounds};
    }
    kept = plane;
    if (!bounds || bounds->isNull()) {
        return std::nullopt;
    }
    if (!keepLevels) {
        return WandLevels{nullptr, *bounds};
    }
    // Only the box is kept: the rows of the plane there, on the workers.
    const qic::IntegralRect box(*bounds);
    auto levels = ci::Surface::make(box.size.width, box.size.height, ci::kPixelFormatL8);
    if (!levels) {
        return std::nullopt;
    }
    const ci::SurfaceLock from(*plane, ci::LockOptions::readOnly);
    const ci::SurfaceLock to(*levels, ci::LockOptions::readWrite);
    const auto left = static_cast<std::size_t>(box.origin.x - page.origin.x);
    const std::int64_t top = page.origin.y + page.size.height - (box.origin.y + box.size.height);
    const auto* source = static_cast<const std::uint8_t*>(plane->baseAddress());
    auto* target = static_cast<std::uint8_t*>(levels->baseAddress());
    dispatch::retainParallelWorkers();
    tbb::parallel_for(std::int64_t{0}, box.size.height, [&](std::int64_t row) {
        std::memcpy(target + static_cast<std::size_t>(row) * levels->bytesPerRow(),
                    source + static_cast<std::size_t>(top + row) * plane->bytesPerRow() + left,
                    static_cast<std::size_t>(box.size.width));
    });
    return WandLevels{std::move(levels), *bounds};
}

} // namespace

MagicWandTool::MagicWandTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : SelectionTool(controller, kMagicWandToolSettings) {
    setLocalizedName(localizedString("Magic Wand"));
    setToolTip(localizedString("Magic Wand"));
    setActionName(localizedString("Magic Wand"));
}

Cursor MagicWandTool::cursor(const ToolEvent& event, ImageKitView& view) {
    const auto page = selectedPage();
    if (!page || isSelectionMaskContentLocked(*page)) {
        return Cursor::system(Cursor::Shape::operationNotAllowed);
    }
    if (!event.has(ToolEvent::command) && !isSpacebarDown() && !pageSelectionMaskMover() && !selectedPixelsMover()) {
        return crosshairCursor();
    }
    return SelectionTool::cursor(event, view);
}

ci::Image MagicWandTool::sampleImage(const Page& page) const {
    const cg::Rect pageRect = page.extent();
    if (sampleAllLayers()) {
        return page.outputImage(qic::RenderContext::defaultContext()).ciImage().cropped(pageRect);
    }
    const auto canvas = targetCanvas();
    if (!canvas) {
        wandInconsistency();
    }
    return qic::bySettingExtent(canvas->outputImage(qic::RenderContext::defaultContext()).ciImage(), pageRect);
}

ci::Image MagicWandTool::selectionMask(cg::Point pagePoint) const {
    const auto page = requiredPage();
    const cg::Rect pageRect = page->extent();
    const ci::Image sample = sampleImage(*page);
    const qic::IntegralPoint seed(pagePoint);
    const auto edges = antiAlias() ? qic::FloodFillAntiAlias::on : qic::FloodFillAntiAlias::off;
    if (contiguous()) {
        return qic::floodFillMask(sample, pageRect, seed, tolerance(), edges);
    }
    const auto reference = qic::color(sample, seed);
    if (!reference) {
        wandInconsistency();
    }
    return wandColorRangeMask(sample, *reference, tolerance(), antiAlias(), pageRect);
}

void MagicWandTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    const auto page = requiredPage();
    const cg::Point p = selectionPagePoint(view, event);
    const cg::Rect pageRect = page->extent();
    // Half-open: x equal to the width or y equal to the height lies outside.
    if (!(p.x >= pageRect.minX() && p.x < pageRect.maxX() && p.y >= pageRect.minY() && p.y < pageRect.maxY())) {
        systemBeep();
        return;
    }
    if (event.has(ToolEvent::command) || isSpacebarDown()) {
        SelectionTool::mouseDown(view, event, pressure);
        return;
    }
    if (!contiguous()) {
        // As for a contiguous click, a new selection takes the test's levels as the mask's
        // pixels (or renders the soft edge over their box alone) where the sample's levels can
        // be tested where they lie, instead of rendering the whole page's test.
        if (!(tolerance() >= 0 && tolerance() <= 1)) {
            wandInconsistency();
        }
        const ci::Image sample = sampleImage(*page);
        const auto reference = qic::color(sample, qic::IntegralPoint(p));
        if (!reference) {
            wandInconsistency();
        }
        const auto shape = [&] { return wandColorRangeMask(sample, *reference, tolerance(), antiAlias(), pageRect); };
        if (auto matched =
                wandColorRangeLevels(sample, *reference, tolerance(), pageRect, !antiAlias(), m_matchPlane)) {
            applyBoundedShape(shape, matched->bounds, antiAlias() ? nullptr : &matched->levels);
            return;
        }
        applyShapeImage(shape());
        return;
    }
    // The same fill as selectionMask's, kept as its levels: a new selection takes them as the
    // mask's pixels (or renders the soft edge over their box alone) instead of rendering the
    // whole page through the combination.
    auto levels = qic::floodFillLevels(sampleImage(*page), pageRect, qic::IntegralPoint(p), tolerance());
    const auto edges = antiAlias() ? qic::FloodFillAntiAlias::on : qic::FloodFillAntiAlias::off;
    const auto shape = [&] { return qic::floodFillArea(levels, pageRect, tolerance(), edges).mask; };
    applyBoundedShape(shape, levels.bounds, antiAlias() ? nullptr : &levels.levels);
}

} // namespace qik
