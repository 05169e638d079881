// The canvas family: erasing the selected pixels, filling and stroking with a live preview
// in the filter tool group, defining a brush tip from the item and a pattern from the page;
// and the rule the commands on the most selected item's canvas share.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StrokeFilter.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace corvalo {

namespace {
namespace canvasRows {

using namespace rows;

// True when the canvas being edited is the page's own selection mask, compared by identity, not by
// content. The mask is tested first because a page may have none, and then the answer is false.
bool isSelectionCanvas(const WindowState& s) {
    return s.page->selectionMask() && s.editCanvas == s.page->selectionMask()->canvas();
}

cg::Rect pageRect(const qik::Page& page) {
    return {0, 0, static_cast<double>(page.size().width), static_cast<double>(page.size().height)};
}

Command canvasRow(std::string_view id, std::string_view key, std::string_view comment, Answer answer, PlainRun run) {
    return pageRow(id, key, comment, std::move(answer), std::move(run));
}

// The pixels inside the selection cleared, one step "Erase". The selection itself is never
// erased by its own shape.
void erase(CommandContext& context, const WindowState& s) {
    // Repeats the canvas conditions of the row's enablement, so that a run which did not pass
    // through validation ends in a presented error before any canvas operation starts.
    if (!s.editCanvas || isSelectionCanvas(s)) {
        context.presentError(context.internalInconsistencyError());
        return;
    }
    context.performCanvasOperation(CanvasClass::paintable,
                                   [&context](qik::PaintableCanvas& canvas, const qik::PaintableMaskCanvas* mask) {
                                       // The mask arrives as a pointer and may be null. Throwing
                                       // leaves the callback before the mask is dereferenced, so
                                       // no pixels are erased without one.
                                       if (!mask) {
                                           std::rethrow_exception(context.internalInconsistencyError());
                                       }
                                       canvas.erasePixels(*mask);
                                   });
}

// A fill lays its content over the whole page, whatever the canvas holds.
void fill(CommandContext& context, const WindowState& s) {
    // The rectangle is worked out now and captured by value, so the filter factory does not depend
    // on s when it is called.
    const cg::Rect rect = pageRect(*s.page);
    context.showFilterDialog([rect] {
        auto filter = qik::FillFilter::make();
        filter->alignTo(rect);
        return std::shared_ptr<qik::Filter>(filter);
    });
}

// A stroke follows the canvas's pixels (the page where it has none); with nothing selected
// and nothing drawn, the only shape is the page's edge, which is stroked inside.
void stroke(CommandContext& context, const WindowState& s) {
    if (!s.editCanvas) {
        context.presentError(context.internalInconsistencyError());
        return;
    }
    cg::Rect rect = pageRect(*s.page);
    // The image is asked for in page coordinates because its extent takes the place of the page's
    // rectangle. A missing image or an empty extent leaves the page's rectangle standing.
    if (const auto image = s.editCanvas->pixelBufferImage(qik::CoordinateSpace::page);
        image && !image->extent().isEmpty()) {
        rect = image->extent();
    }
    // Both conditions are needed. An empty canvas on an 800 by 600 page without a selection gets
    // the rectangle (0, 0, 800, 600) and the inside position; with a selection the filter keeps
    // the position it was made with.
    const bool inside = !s.hasSelectionMask && s.editCanvas->isEmpty();
    context.showFilterDialog([rect, inside] {
        auto filter = qik::StrokeFilter::make();
        filter->alignTo(rect);
        if (inside) {
            filter->setPosition(qik::StrokeFilter::Position::inside);
        }
        return std::shared_ptr<qik::Filter>(filter);
    });
}

std::vector<Command> makeCanvasRows() {
    std::vector<Command> made;
    made.push_back(canvasRow("erase", "Erase", "Erase menu item", when([](const WindowState& s) {
                                 // The null test comes first because the lines below dereference
                                 // the canvas.
                                 if (!s.editCanvas || isSelectionCanvas(s) || s.selectedRowCount != 1) {
                                     return false;
                                 }
                                 const auto image = s.editCanvas->pixelBufferImage(qik::CoordinateSpace::pixelBuffer);
                                 const auto locks = s.editCanvas->locks();
                                 // Erasing clears pixels and so changes transparency, which is why
                                 // either lock disables the row. Fill and Stroke ask only about
                                 // the editing lock.
                                 return image && !image->extent().isEmpty() &&
                                        !locks.contains(qik::EditingLocks::editingLocked) &&
                                        !locks.contains(qik::EditingLocks::transparencyLocked);
                             }),
                             erase));
    // One answer, copied into both the Fill and the Stroke row. It requires that only the base
    // tool group is present, since both commands open a filter dialog.
    const auto paintable = when([](const WindowState& s) {
        return s.onlyBaseToolGroup && s.editCanvas &&
               !s.editCanvas->locks().contains(qik::EditingLocks::editingLocked) && s.selectedRowCount == 1;
    });
    made.push_back(canvasRow("fill", "Fill...", "Fill menu item", paintable, fill));
    made.push_back(canvasRow("stroke", "Stroke...", "Stroke menu item", paintable, stroke));
    made.push_back(
        canvasRow("defineBrushTip", "Define Brush Tip...", "Define Brush Tip menu item", when([](const WindowState& s) {
                      // The cast gives null both for no item and for an item of another kind, so
                      // either disables the row.
                      const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(s.most);
                      if (!layer || !s.editCanvas) {
                          return false;
                      }
                      const cg::Rect extent = s.editCanvas->outputImageExtent();
                      // A tip needs a bounded picture, so an output without limits is refused as
                      // well as an empty one.
                      return !extent.isEmpty() && !extent.isInfinite();
                  }),
                  [](CommandContext& context, const WindowState& s) { context.defineBrushTip(s.page, s.most); }));
    made.push_back(canvasRow("definePattern", "Define Pattern...", "Define Pattern menu item",
                             when([](const WindowState&) { return true; }),
                             [](CommandContext& context, const WindowState& s) { context.definePattern(s.page); }));
    return made;
}

} // namespace canvasRows
} // namespace

// Applies the rule's options to the canvas being edited. The null test must stay first, since the
// later steps call the canvas. imageCanvasOnly narrows the kind of canvas, acceptsEmptyMask
// loosens the emptiness test, and dialogCommand adds a condition on the tool groups.
bool rows::canvasCommandEnabled(const WindowState& s, const CanvasCommandRule& rule) {
    const auto& canvas = s.editCanvas;
    if (!canvas || (rule.imageCanvasOnly && !std::dynamic_pointer_cast<qik::PaintableImageCanvas>(canvas))) {
        return false;
    }
    if (!canvas->canAttachFilterPreview()) {
        return false;
    }
    // An empty canvas passes only if the rule accepts empty masks and the canvas is a mask canvas;
    // an empty image canvas is refused under every rule.
    if (canvas->isEmpty() && !(rule.acceptsEmptyMask && std::dynamic_pointer_cast<qik::PaintableMaskCanvas>(canvas))) {
        return false;
    }
    return s.selectedRowCount == 1 && (!rule.dialogCommand || s.onlyBaseToolGroup);
}

std::vector<Command> canvasCommands() { return canvasRows::makeCanvasRows(); }

} // namespace corvalo
