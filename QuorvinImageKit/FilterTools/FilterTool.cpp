/*
 * Previews a filter on a canvas, passes canvas events to it and writes its result into the pixels.
 * beginPreview attaches the filter and remembers the canvas weakly; endPreview pops the group and
 * detaches from that remembered canvas, while apply works on the current target canvas. Event and
 * overlay methods go through canvasFilter(), which splits canvas kinds from image graph kinds. The
 * drag information returned at mouse down is kept in the tool and handed back to the filter until
 * mouse up.
 */
#include "QuorvinImageKit/FilterTools/FilterTool.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/FilterTools/ImageKitFilterEditing.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>

namespace qik {
namespace {

fnd::NotificationCenter& filterCenter() { return fnd::NotificationCenter::defaultCenter(); }

// The event as the filter's point editing sees it: the tool's view and page.
ImageKitEvent imageKitEvent(const ToolEvent& event, ImageKitView& view, const std::shared_ptr<Page>& page,
                            float pressure) {
    return ImageKitEvent{event, &view, page, pressure};
}

// What the image graph makes of the pixels, as the preview showed it; under a selection the
// pixels outside it stay as they were.
ci::Image graphOutput(const Filter& filter, const ci::Image& input, const EditingMask* globalMask) {
    const ci::Image filtered = filter.graphStep(qic::Image::image(input)).ciImage();
    // No mask and an empty mask both mean that the whole image is filtered.
    if (!globalMask || globalMask->isEmpty()) {
        return filtered;
    }
    return qic::mixWithMask(filtered, input, globalMask->maskImage());
}

} // namespace

// Has three outcomes: fatal without a filter, the filter for a canvas kind, null for a graph kind.
// Callers therefore treat null as "not editable on the canvas", not as "no filter".
Filter* FilterTool::canvasFilter() const {
    if (!m_filter) {
        QTK_FATAL("FilterTool: no filter");
    }
    return m_filter->application() == FilterApplication::canvas ? m_filter.get() : nullptr;
}

void FilterTool::setFilter(std::shared_ptr<Filter> filter) {
    if (m_filter) {
        // The old filter must drop this tool before the pointer to it is replaced. Setting the
        // same filter again simply leaves and rejoins. Setting null returns early below, so the
        // tool keeps the last localized name.
        m_filter->removeEditingTool(*this);
    }
    m_filter = std::move(filter);
    if (!m_filter) {
        return;
    }
    setLocalizedName(m_filter->localizedName());
    // The aliasing constructor points at the FilterEditingTool base but shares ownership of the
    // whole tool. It needs a tool already held by a shared pointer, so this cannot run from a
    // constructor.
    m_filter->addEditingTool(std::shared_ptr<FilterEditingTool>(shared_from_this(), this));
}

void FilterTool::beginPreview(const std::shared_ptr<Filter>& filter) {
    const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    if (!canvas || !filter) {
        return;
    }
    const bool onCanvas = filter->application() == FilterApplication::canvas;
    // Checked before any state changes, so a refused filter never becomes the tool's filter.
    if (onCanvas && !filter->settingsNibName()) {
        QTK_FATAL(oneShotFilterMessage);
    }
    m_isPreviewingOnCanvas = true;
    setFilter(filter);
    m_previewCanvas = canvas;
    if (onCanvas) {
        // Observing starts before the canvas is told of the preview; graph kinds have no point
        // editing and are not followed.
        followPoints(*filter);
        canvas->beginPreview(filter);
    } else {
        canvas->setPreviewImageFilter(filter);
    }
}

void FilterTool::endPreview() {
    // Makes repeated calls harmless: once the flag is cleared below, a further call, such as one
    // from a later target change, does nothing.
    if (!m_isPreviewingOnCanvas || !owner()) {
        return;
    }
    // Popping the group may release it, and the group owns this tool.
    const auto keepAlive = shared_from_this();
    if (const auto controller = imageDocumentController()) {
        controller->popModalToolGroup(*owner());
    }
    // Locked only after the pop, and the state is cleared before the early return below, so a
    // canvas that has gone still ends the preview.
    const auto canvas = m_previewCanvas.lock();
    m_previewCanvas.reset();
    m_isPreviewingOnCanvas = false;
    if (!m_filter || !canvas) {
        stopFollowingPoints();
        return;
    }
    if (m_filter->application() == FilterApplication::canvas) {
        const auto previewed = canvas->previewFilter();
        // Read and announced while the preview may still be attached. A canvas without a page is
        // given the null rectangle instead of being asked for its extent.
        const cg::Rect extent = canvas->page() ? canvas->outputImageExtent() : cg::Rect::null();
        canvas->broadcastOutputImageChange(extent);
        // Another filter previewed there (this one was refused) stays.
        if (previewed.get() == static_cast<CanvasPreviewFilter*>(m_filter.get())) {
            canvas->endFilterPreview();
        }
        stopFollowingPoints();
        return;
    }
    // Cast to the interface the canvas stores, so that both sides compare the address of the same
    // base. A preview filter that someone else has set since is left in place.
    if (canvas->previewImageFilter().get() == static_cast<CanvasPreviewImageFilter*>(m_filter.get())) {
        canvas->setPreviewImageFilter(nullptr);
    }
}

void FilterTool::apply() {
    if (!m_filter) {
        QTK_FATAL("FilterTool: no filter");
    }
    const Filter& filter = *m_filter;
    const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    const auto page = canvas ? canvas->page() : nullptr;
    if (!canvas || !page) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    // Opened before rasterizing, so that the transform and the new pixels are undone together. Its
    // destructor closes the group when a later step throws.
    fnd::UndoGroup group(canvas->undoManager());
    // Has to precede reading the pixels, so that the filter's input already includes the
    // transform.
    canvas->rasterizeTransform();
    const qic::IntegralSize size = page->size();
    // A canvas without a pixel buffer on an 800 by 600 page gives a clear image cropped to 0, 0,
    // 800, 600. The crop gives the otherwise unbounded clear image a finite extent, which the
    // dirty rectangle below relies on.
    const ci::Image input =
        canvas->pixelBuffer()
            ? canvas->pixelBufferImage(CoordinateSpace::page).value_or(ci::Image::empty())
            : ci::Image::clear().cropped({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
    const EditingMask* globalMask = page->selectionEditingMask();
    // The cast yields null for a canvas that is no mask, which cannot equal the non-null
    // selection. When the target is the selection itself, masking is switched off so that it does
    // not limit its own filtering.
    if (globalMask && globalMask == dynamic_cast<const EditingMask*>(canvas.get())) {
        globalMask = nullptr;
    }
    const ci::Image output = filter.application() == FilterApplication::canvas ? filter.apply(input, globalMask)
                                                                               : graphOutput(filter, input, globalMask);
    // Covers both the pixels that were there and those the filter adds. Input spanning x 0 to 100
    // and output spanning 20.5 to 130.2 unite to 0 to 130.2, which integral() widens to 0 to 131.
    const cg::Rect dirty = input.extent().unionWith(output.extent()).integral();
    canvas->setPixels(output, dirty, CoordinateSpace::page, page->bitDepth());
    if (auto* undoManager = group.undoManager()) {
        undoManager->setActionName(filter.localizedName());
    }
}

void FilterTool::targetCanvasDidChange(const fnd::Notification& notification) {
    Tool::targetCanvasDidChange(notification);
    endPreview();
}

void FilterTool::canvasLocksDidChange(const fnd::Notification& /*notification*/) {
    // The strong reference keeps the tool alive until the block runs, even if its group is
    // released in between.
    dispatch::mainQueue()->async([self = std::static_pointer_cast<FilterTool>(shared_from_this())] {
        const std::vector<ToolPanel*> panels = self->toolViewControllers();
        for (ToolPanel* panel : panels) {
            const auto& live = self->toolViewControllers();
            if (std::find(live.begin(), live.end(), panel) != live.end()) {
                panel->updateControlsFromTool();
            }
        }
        self->requestOverlayUpdate();
    });
}

bool FilterTool::wantsContiniuousCursorUpdates() const {
    const Filter* filter = canvasFilter();
    // A graph kind gives null here and so asks for no cursor updates.
    return filter && !filter->draggablePointKeyPaths().empty();
}

Cursor FilterTool::cursor(const ToolEvent& event, ImageKitView& view) {
    const Filter* filter = canvasFilter();
    if (!filter) {
        return Cursor::system(Cursor::Shape::operationNotAllowed);
    }
    const auto page = selectedPage();
    if (!page) {
        return arrowCursor();
    }
    // A cursor query carries no pressure, so zero is passed.
    const ImageKitEvent e = imageKitEvent(event, view, page, 0);
    // Qualified because the member function cursor hides the free function of the same name.
    return qik::cursor(filter->cursor(ImageKitFilterEvent(e)));
}

bool FilterTool::drawsToolOverlay() const {
    const Filter* filter = canvasFilter();
    return filter && filter->drawsOverlay();
}

void FilterTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& /*dirtyRect*/) {
    if (const Filter* filter = canvasFilter()) {
        ImageKitFilterOverlay overlay(view, context);
        filter->drawOverlay(overlay);
    }
}

void FilterTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    // The public handlers only forward; subclasses change canvas editing by overriding the
    // filterMouse methods.
    filterMouseDown(view, event, pressure);
}

void FilterTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) {
    filterMouseDragged(view, event, pressure);
}

void FilterTool::mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) {
    filterMouseUp(view, event, pressure);
}

void FilterTool::filterMouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    Filter* filter = canvasFilter();
    const auto page = selectedPage();
    if (!filter || !page) {
        return;
    }
    const ImageKitEvent e = imageKitEvent(event, view, page, pressure);
    // Overwrites whatever an earlier drag left, so each mouse down starts from the filter's own
    // answer.
    m_draggingInfo = filter->mouseDown(ImageKitFilterEvent(e));
}

void FilterTool::filterMouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) {
    Filter* filter = canvasFilter();
    const auto page = selectedPage();
    if (!filter || !page) {
        return;
    }
    const ImageKitEvent e = imageKitEvent(event, view, page, pressure);
    filter->mouseDragged(ImageKitFilterEvent(e), m_draggingInfo);
}

void FilterTool::filterMouseUp(ImageKitView& view, const ToolEvent& event, float pressure) {
    Filter* filter = canvasFilter();
    if (!filter) {
        m_draggingInfo.reset();
        return;
    }
    const auto page = selectedPage();
    if (!page) {
        return;
    }
    const ImageKitEvent e = imageKitEvent(event, view, page, pressure);
    filter->mouseUp(ImageKitFilterEvent(e), m_draggingInfo);
    // Cleared after the filter's mouseUp, which still needs the information to finish the drag.
    m_draggingInfo.reset();
}

void FilterTool::refreshToolOverlay() { requestOverlayUpdate(); }

void FilterTool::requestOverlayUpdate() {
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
}

void FilterTool::followPoints(Filter& filter) {
    // Dropping the previous filter first keeps the tool to one followed filter, even when previews
    // begin back to back.
    stopFollowingPoints();
    if (filter.draggablePointKeyPaths().empty()) {
        return;
    }
    // Kept as a bare address that is compared and not dereferenced; removal must name the same
    // sender as registration.
    m_followedFilter = static_cast<const void*>(&filter);
    filterCenter().addObserver(
        Filter::settingsDidChangeNotification, m_followedFilter,
        [this](const fnd::Notification&) { requestOverlayUpdate(); }, this);
}

void FilterTool::stopFollowingPoints() {
    // The null test lets endPreview and followPoints call this whether or not a filter is being
    // followed.
    if (m_followedFilter) {
        filterCenter().removeObserver(this, Filter::settingsDidChangeNotification, m_followedFilter);
        m_followedFilter = nullptr;
    }
}

} // namespace qik
