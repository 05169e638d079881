#include "QuorvinImageKit/PaintingTools/MagicEraserTool.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/FloodFill/PixelBufferFloodFill.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/GestureUndo.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <cmath>

namespace qik {
namespace {

cg::Rect eraserPageRect(const Page& page) {
    const auto size = page.size();
    return {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
}

cg::Point eraserPagePoint(ImageKitView& view, const ToolEvent& event) {
    return view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow));
}

bool eraserPageContains(const cg::Rect& r, cg::Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// The seed fill of whichever RGB raster the factory made.
template <typename Element>
std::optional<qic::FloodFillArea> eraserFloodFill(const qic::AnyPixelBuffer& buffer, std::int64_t x, std::int64_t y,
                                                  float tolerance, qic::FloodFillAntiAlias antiAlias) {
    if (const auto* plain = buffer.as<qic::PixelBuffer<Element>>()) {
        return qic::floodFillMaskArea(*plain, x, y, tolerance, antiAlias);
    }
    if (const auto* surface = buffer.as<qic::SurfacePixelBuffer<Element>>()) {
        return qic::floodFillMaskArea(*surface, x, y, tolerance, antiAlias);
    }
    return std::nullopt;
}

qic::FloodFillArea eraserRegionFloodFill(const qic::AnyPixelBuffer& buffer, std::int64_t x, std::int64_t y,
                                         float tolerance, qic::FloodFillAntiAlias antiAlias) {
    if (auto m = eraserFloodFill<qic::PixelARGB8>(buffer, x, y, tolerance, antiAlias)) {
        return *m;
    }
    if (auto m = eraserFloodFill<qic::PixelRGBA16>(buffer, x, y, tolerance, antiAlias)) {
        return *m;
    }
    if (auto m = eraserFloodFill<qic::PixelRGBA32>(buffer, x, y, tolerance, antiAlias)) {
        return *m;
    }
    throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
}

} // namespace

MagicEraserTool::MagicEraserTool(const std::shared_ptr<ImageKitDocumentController>& controller) : Tool(controller) {
    setLocalizedName(localizedString("Magic Eraser"));
    setToolTip(localizedString("Magic Eraser"));
    m_actionName = localizedString("Magic Eraser");
    declareOptionSettings(kMagicEraserToolSettings);
}

bool MagicEraserTool::isTargetValid() const {
    const auto canvas = std::dynamic_pointer_cast<PaintableImageCanvas>(targetCanvas());
    return canvas && canvas->pixelBuffer();
}

std::shared_ptr<PaintableImageCanvas> MagicEraserTool::editableTarget() const {
    auto canvas = std::dynamic_pointer_cast<PaintableImageCanvas>(targetCanvas());
    if (!selectedPage() || !canvas || !canvas->pixelBuffer() ||
        canvas->locks().containsAny(EditingLocks{EditingLocks::contentLocked, EditingLocks::editingLocked})) {
        return nullptr;
    }
    return canvas;
}

void MagicEraserTool::canvasLocksDidChange(const fnd::Notification& notification) {
    Tool::canvasLocksDidChange(notification);
    dispatch::mainQueue()->async([weak = std::weak_ptr<Tool>(shared_from_this())] {
        if (const auto self = weak.lock()) {
            for (ToolPanel* panel : std::vector(self->toolViewControllers())) {
                panel->updateControlsFromTool();
            }
        }
    });
}

Cursor MagicEraserTool::cursor(const ToolEvent& event, ImageKitView& view) {
    if (!editableTarget()) {
        return Cursor::system(Cursor::Shape::operationNotAllowed);
    }
    return eraserPageContains(eraserPageRect(*selectedPage()), eraserPagePoint(view, event))
               ? crosshairCursor()
               : Cursor::system(Cursor::Shape::arrow);
}

void MagicEraserTool::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const double opacity = this->opacity();
    const double feather = this->feather();
    const double tolerance = this->tolerance();
    const auto canvas = editableTarget();
    if (!canvas) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const auto page = selectedPage();
    const ci::Image canvasImage = *canvas->pixelBufferImage(CoordinateSpace::page);
    const cg::Rect pageRect = eraserPageRect(*page);
    const cg::Point p = eraserPagePoint(view, event);
    if (!eraserPageContains(pageRect, p)) {
        systemBeep();
        return;
    }
    const ci::Image sampleSource =
        sampleAllLayers() ? page->outputImage(qic::RenderContext::defaultContext()).ciImage() : canvasImage;
    const qic::AnyPixelBuffer sample =
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, page->bitDepth(), sampleSource.cropped(pageRect),
                                      pageRect, "Magic Eraser Sample Buffer");
    const auto x = static_cast<std::int64_t>(std::trunc(p.x));
    const auto y = static_cast<std::int64_t>(std::trunc(p.y));
    const auto edges = antiAlias() ? qic::FloodFillAntiAlias::on : qic::FloodFillAntiAlias::off;
    ci::Image mask;
    cg::Rect written = pageRect;
    if (contiguous()) {
        auto area = eraserRegionFloodFill(sample, x, y, static_cast<float>(tolerance), edges);
        mask = std::move(area.mask);
        // Outside the filled box nothing is erased, unless a feather spreads the edge: only
        // the box is rendered, written and kept for undo.
        if (feather <= 0 && !area.bounds.isNull() && !area.bounds.isEmpty()) {
            written = area.bounds.intersection(pageRect);
        }
    } else if (const auto pixel = sample->subscript(x, y)) {
        const ci::Color color = std::visit([](const auto& px) { return px.ciColor(); }, *pixel);
        // At tolerance 0 the exact colour is meant; the graded edge takes no zero tolerance.
        const bool graded = antiAlias() && tolerance > 0;
        mask = qic::selectionMask(sample->image(), color, tolerance,
                                  graded ? qic::EdgeAntiAliasing::on : qic::EdgeAntiAliasing::off);
    } else {
        mask = ci::Image::black();
    }
    if (feather > 0) {
        // Cut to the page first: the clamp would otherwise repeat whatever lies beyond it,
        // and the blur pull that into the page's edge.
        mask = mask.cropped(pageRect)
                   .clampedToExtent()
                   .applyingGaussianBlur(feather)
                   .compositedOver(ci::Image::black())
                   .cropped(pageRect);
    }
    if (opacity < 1) {
        mask = mask.applyingFilter("CIColorMatrix", {{"inputRVector", ci::Vector{opacity, 0, 0, 0}},
                                                     {"inputGVector", ci::Vector{0, opacity, 0, 0}},
                                                     {"inputBVector", ci::Vector{0, 0, opacity, 0}}});
    }
    // A write that fails is taken back whole: the gesture reverts as it goes.
    GestureUndo undo;
    undo.open(canvas->undoManager());
    const auto& channel = page->selectionMask();
    if (const auto selection = channel ? channel->canvas() : nullptr; selection && !selection->isEmpty()) {
        mask = qik_masked(mask, selection->maskImage()).compositedOver(ci::Image::black()).cropped(pageRect);
    }
    const ci::Image keep = qic::inverted(mask);
    canvas->setPixels(qic::masked(canvasImage, keep), written, CoordinateSpace::page, page->bitDepth());
    undo.commit(m_actionName);
}

} // namespace qik
