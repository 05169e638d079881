#include "QuorvinImageKit/FilterTools/FilterTool.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/FilterTools/ImageKitFilterEditing.hpp"
#include "QuorvinImageKit/Filters/ImageFilter.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <algorithm>

namespace qik {
namespace {

fnd::NotificationCenter& filterCenter() { return fnd::NotificationCenter::defaultCenter(); }

// The event as the filter's point editing sees it: the tool's view and page.
ImageKitEvent imageKitEvent(const ToolEvent& event, ImageKitView& view, const std::shared_ptr<Page>& page,
                            float pressure) {
    return ImageKitEvent{event, &view, page, pressure};
}

} // namespace

Filter* FilterTool::canvasFilter() const {
    if (!m_filter) {
        QTK_FATAL("FilterTool: no filter");
    }
    if (auto* filter = dynamic_cast<Filter*>(m_filter.get())) {
        return filter;
    }
    if (dynamic_cast<ImageFilter*>(m_filter.get())) {
        return nullptr;
    }
    QTK_FATAL("FilterTool: the filter is neither a Filter nor an ImageFilter");
}

void FilterTool::setFilter(std::shared_ptr<CommonFilter> filter) {
    if (auto* old = dynamic_cast<Filter*>(m_filter.get())) {
        old->removeEditingTool(*this);
    }
    m_filter = std::move(filter);
    if (!m_filter) {
        return;
    }
    setLocalizedName(m_filter->localizedName());
    if (auto* filter = dynamic_cast<Filter*>(m_filter.get())) {
        filter->addEditingTool(std::shared_ptr<FilterEditingTool>(shared_from_this(), this));
    }
}

void FilterTool::beginPreview(const std::shared_ptr<CommonFilter>& filter) {
    const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    if (!canvas || !filter) {
        return;
    }
    if (auto* plain = dynamic_cast<Filter*>(filter.get())) {
        if (!plain->settingsNibName()) {
            QTK_FATAL(oneShotFilterMessage);
        }
        m_isPreviewingOnCanvas = true;
        setFilter(filter);
        m_previewCanvas = canvas;
        followPoints(*plain);
        canvas->beginPreview(std::static_pointer_cast<Filter>(filter));
        return;
    }
    if (const auto graph = std::dynamic_pointer_cast<ImageFilter>(filter)) {
        m_isPreviewingOnCanvas = true;
        setFilter(filter);
        m_previewCanvas = canvas;
        canvas->setPreviewImageFilter(graph);
        return;
    }
    QTK_FATAL("FilterTool: the filter is neither a Filter nor an ImageFilter");
}

void FilterTool::endPreview() {
    if (!m_isPreviewingOnCanvas || !owner()) {
        return;
    }
    // Popping the group may release it, and the group owns this tool.
    const auto keepAlive = shared_from_this();
    if (const auto controller = imageDocumentController()) {
        controller->popModalToolGroup(*owner());
    }
    const auto canvas = m_previewCanvas.lock();
    m_previewCanvas.reset();
    m_isPreviewingOnCanvas = false;
    if (!m_filter || !canvas) {
        stopFollowingPoints();
        return;
    }
    if (auto* plain = dynamic_cast<Filter*>(m_filter.get())) {
        const auto previewed = canvas->previewFilter();
        const cg::Rect extent = canvas->page() ? canvas->outputImageExtent() : cg::Rect::null();
        canvas->broadcastOutputImageChange(extent);
        // Another filter previewed there (this one was refused) stays.
        if (previewed.get() == static_cast<CanvasPreviewFilter*>(plain)) {
            canvas->endFilterPreview();
        }
        stopFollowingPoints();
        return;
    }
    if (dynamic_cast<ImageFilter*>(m_filter.get())) {
        if (canvas->previewImageFilter().get() == dynamic_cast<CanvasPreviewImageFilter*>(m_filter.get())) {
            canvas->setPreviewImageFilter(nullptr);
        }
        return;
    }
    QTK_FATAL("FilterTool: the filter is neither a Filter nor an ImageFilter");
}

void FilterTool::apply() {
    Filter* filter = canvasFilter();
    if (!filter) {
        // No command applies an image-graph filter through this tool.
        return;
    }
    const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    const auto page = canvas ? canvas->page() : nullptr;
    if (!canvas || !page) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    fnd::UndoGroup group(canvas->undoManager());
    canvas->rasterizeTransform();
    const qic::IntegralSize size = page->size();
    const ci::Image input =
        canvas->pixelBuffer()
            ? canvas->pixelBufferImage(CoordinateSpace::page).value_or(ci::Image::empty())
            : ci::Image::clear().cropped({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
    const EditingMask* globalMask = page->selectionEditingMask();
    if (globalMask && globalMask == dynamic_cast<const EditingMask*>(canvas.get())) {
        globalMask = nullptr;
    }
    const ci::Image output = filter->apply(input, globalMask);
    const cg::Rect dirty = input.extent().unionWith(output.extent()).integral();
    canvas->setPixels(output, dirty, CoordinateSpace::page, page->bitDepth());
    if (auto* undoManager = group.undoManager()) {
        undoManager->setActionName(qtk::withDoubledAmpersand(filter->localizedName()));
    }
}

void FilterTool::targetCanvasDidChange(const fnd::Notification& notification) {
    Tool::targetCanvasDidChange(notification);
    endPreview();
}

void FilterTool::canvasLocksDidChange(const fnd::Notification& /*notification*/) {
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
    const ImageKitEvent e = imageKitEvent(event, view, page, 0);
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
    m_draggingInfo.reset();
}

void FilterTool::refreshToolOverlay() { requestOverlayUpdate(); }

void FilterTool::requestOverlayUpdate() {
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
}

void FilterTool::followPoints(Filter& filter) {
    stopFollowingPoints();
    if (filter.draggablePointKeyPaths().empty()) {
        return;
    }
    m_followedFilter = static_cast<const void*>(&filter);
    filterCenter().addObserver(
        Filter::settingsDidChangeNotification, m_followedFilter,
        [this](const fnd::Notification&) { requestOverlayUpdate(); }, this);
}

void FilterTool::stopFollowingPoints() {
    if (m_followedFilter) {
        filterCenter().removeObserver(this, Filter::settingsDidChangeNotification, m_followedFilter);
        m_followedFilter = nullptr;
    }
}

} // namespace qik
