/*
 * Each report is first checked against the window's selection, then passed on in a fixed order:
 * usually the layer table or canvas first, then the active tool group, then the view options bar.
 * The page reports compare the reported page with the selected one and drop the rest, so the views
 * follow one page at a time. Container reports change the table's page rows and may move the
 * selection. documentDidChange comes after the single reports and repairs what they left out of
 * step.
 */
#include "CorvaloApp/Window/WindowModelObserver.hpp"

#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "CorvaloApp/WindowPanels/ColorSpaceIndicator.hpp"
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/Tools/ToolsContext.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QLabel>

namespace corvalo {

// Pages are compared by address, through the shared pointer that the selection hands out. With no
// page selected the answer is false, so callers drop the report.
bool WindowModelObserver::isSelectedPage(const qik::Page& page) const {
    const auto selected = m_views.selection.selectedPage();
    return selected && selected.get() == &page;
}

// --- Container reports

void WindowModelObserver::pageContainerDidAddPage(qik::PageContainer& container, qik::Page& page) {
    // The page must already be in the container when this report comes, since its index is looked
    // up here. A foreign container is fatal here, while pageContainerDidRemovePage just ignores
    // one.
    const auto own = m_views.selection.pageContainer();
    if (!own || own.get() != &container || !container.indexOfPage(page)) {
        QTK_FATAL("ImageDocumentWindowController: Internal Inconsistency: Page not in PageContainer.");
    }
    m_views.layerTable.pageContainerDidAddPage(page);
    if (auto* group = m_host.activeToolGroup()) {
        group->pageContainerDidAddPage(page);
    }
}

void WindowModelObserver::pageContainerDidRemovePage(qik::PageContainer& container, qik::Page& page,
                                                     std::int64_t index) {
    const auto own = m_views.selection.pageContainer();
    if (!own || own.get() != &container) {
        return;
    }
    // The table loses its row first, by index, then the selection moves, and the tool group hears
    // of it last, when the selection has already been moved off the removed page.
    m_views.layerTable.pageContainerDidRemovePage(index);
    if (isSelectedPage(page)) {
        // The selection goes to the page before: a selected index of 3 becomes 2, while 0 gives
        // -1, which max raises back to 0.
        m_views.selection.setSelectedPageIndex(std::max<std::int64_t>(m_views.selection.selectedPageIndex() - 1, 0));
    }
    if (auto* group = m_host.activeToolGroup()) {
        group->pageContainerDidRemovePage(page);
    }
}

void WindowModelObserver::pageContainerDidMovePage(qik::PageContainer& /*container*/, qik::Page& page,
                                                   std::int64_t fromIndex, std::int64_t toIndex) {
    m_views.layerTable.pageContainerDidMovePage(fromIndex, toIndex);
    if (auto* group = m_host.activeToolGroup()) {
        group->pageContainerDidMovePage(page, static_cast<int>(fromIndex), static_cast<int>(toIndex));
    }
}

// --- Page reports (the selected page only)

void WindowModelObserver::pageDidChangeExtent(qik::Page& page) {
    if (!isSelectedPage(page)) {
        return;
    }
    m_views.canvas.pageExtentDidChange();
    if (auto* group = m_host.activeToolGroup()) {
        group->pageDidChangeExtent();
    }
    // The bar takes the size as a pair of doubles, width first.
    m_views.viewOptionsBar.setPageSize(
        std::pair(static_cast<double>(page.size().width), static_cast<double>(page.size().height)));
}

// A preview extent reaches the canvas and the tools only. The view options bar keeps the size that
// pageDidChangeExtent last gave it.
void WindowModelObserver::pageDidChangePreviewExtent(qik::Page& page) {
    if (!isSelectedPage(page)) {
        return;
    }
    m_views.canvas.updateGeometry();
    m_views.canvas.setNeedsDisplay();
    if (auto* group = m_host.activeToolGroup()) {
        group->pageDidChangePreviewExtent();
    }
}

void WindowModelObserver::pageDidChangeBitDepth(qik::Page& page) {
    if (!isSelectedPage(page)) {
        return;
    }
    m_views.canvas.setNeedsDisplay();
    if (auto* group = m_host.activeToolGroup()) {
        group->pageDidChangeBitDepth();
    }
    m_views.viewOptionsBar.setBitDepth(page.bitDepth());
}

void WindowModelObserver::pageDidChangeResolution(qik::Page& page) {
    if (!isSelectedPage(page)) {
        return;
    }
    if (auto* group = m_host.activeToolGroup()) {
        group->pageDidChangeResolution();
    }
    m_views.viewOptionsBar.setResolution(page.resolution());
}

void WindowModelObserver::pageDidChangeColorSpace(qik::Page& page) {
    if (!isSelectedPage(page)) {
        return;
    }
    m_views.canvas.updateDisplayColorSpace();
    if (auto* group = m_host.activeToolGroup()) {
        group->pageDidChangeColorSpace();
    }
    m_views.viewOptionsBar.ui().colorSpaceIndicator->setColorSpace(page.colorSpace());
    m_views.viewOptionsBar.ui().colorSpaceIndicator->update();
    // A colour space without a localized name gives an empty label, so the previous space's name
    // does not stay on show.
    m_views.viewOptionsBar.ui().colorSpaceLabel->setText(
        QString::fromStdString(qic::localizedName(page.colorSpace()).value_or("")));
    m_host.selectedPageColorSpaceDidChange(page.colorSpace());
}

// Here the pages are matched by identifier and not by address, so a report from another page
// object with the selected page's identifier also gets through.
void WindowModelObserver::pageDidChangeMetaData(qik::Page& page) {
    const auto selected = m_views.selection.selectedPage();
    if (!selected || selected->identifier() != page.identifier()) {
        return;
    }
    if (auto* group = m_host.activeToolGroup()) {
        group->pageDidChangeMetaData();
    }
}

// The table gets the layer, its new group and its index before the move is made, so the layer can
// still be found at its old place.
void WindowModelObserver::pageWillMoveLayer(qik::Page& page, qik::ImageLayer& layer, qik::GroupLayer& destination,
                                            std::int64_t index) {
    if (isSelectedPage(page)) {
        m_views.layerTable.layerWillMove(layer, destination, index);
    }
}

// Nothing is left to do once the layer has moved: the table was given the destination in
// pageWillMoveLayer.
void WindowModelObserver::pageDidMoveLayer(qik::Page& /*page*/, qik::ImageLayer& /*layer*/) {}

void WindowModelObserver::pageDidChangeSelectionMask(qik::Page& page) {
    if (isSelectedPage(page)) {
        m_views.layerTable.selectionMaskDidChange();
        m_views.canvas.pageSelectionMaskDidChange();
    }
    // An empty selection cannot stay in add mode.
    const auto selected = m_views.selection.selectedPage();
    // From here on the selected page is examined, whichever page sent the report.
    if (!selected) {
        return;
    }
    const auto& modes = m_views.toolsContext.selectionMode();
    const auto it = modes.find(selected->identifier());
    // Modes are kept by page identifier. A page without an entry, in another mode or with no mask
    // at all is left alone; only a mask that exists and is empty ends add mode.
    if (it != modes.end() && it->second == qik::SelectionMode::add && selected->selectionMask() &&
        selected->selectionMask()->isEmpty()) {
        // The map is read through a const reference, so a copy is changed and set as a whole. With
        // A and B both in add mode and A selected and empty, A becomes newSelection and B stays in
        // add.
        auto changed = modes;
        changed[selected->identifier()] = qik::SelectionMode::newSelection;
        m_views.toolsContext.setSelectionMode(std::move(changed));
    }
}

void WindowModelObserver::pageDidInsertSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask) {
    if (isSelectedPage(page)) {
        m_views.layerTable.savedSelectionMaskWasInserted(mask);
    }
}

void WindowModelObserver::pageWillRemoveSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask) {
    if (isSelectedPage(page)) {
        m_views.layerTable.savedSelectionMaskWillBeRemoved(mask);
    }
}

void WindowModelObserver::pageWillMoveSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask, std::int64_t index) {
    if (isSelectedPage(page)) {
        m_views.layerTable.savedSelectionMaskWillMove(mask, index);
    }
}

// --- Layer reports

void WindowModelObserver::layerWasInserted(qik::ImageLayer& layer) {
    const auto page = m_views.selection.selectedPage();
    // The null test matters: with no page selected, a layer that has no page would otherwise
    // compare equal and pass.
    if (!page || layer.page() != page) {
        return;
    }
    if (!layer.owner()) {
        QTK_FATAL("Could not unwrap layer owner in layerWasInserted:");
    }
    m_views.layerTable.layerWasInserted(layer);
}

void WindowModelObserver::layerWillBeRemoved(qik::ImageLayer& layer) {
    const auto page = m_views.selection.selectedPage();
    if (!page || layer.page() != page) {
        return;
    }
    // The layer must still have its page and its owner at this point, so the report has to come
    // before the layer is detached.
    if (!layer.owner()) {
        QTK_FATAL("Could not unwrap layer owner in layerWillBeRemoved:");
    }
    m_views.layerTable.layerWillBeRemoved(layer);
}

// There is no page test here, so the table also hears of layers removed from pages that are not
// selected.
void WindowModelObserver::layerWasRemoved(qik::ImageLayer& layer) { m_views.layerTable.layerWasRemoved(layer); }

void WindowModelObserver::layerDidAddLayerMask(qik::ImageLayer& layer) {
    // The selected item may be a layer or an alpha channel, so the layer is cast to their common
    // base before the addresses are compared. A mask added to any other layer leaves its target as
    // it was.
    if (const auto most = m_views.selection.mostSelectedItem();
        most && most.get() == static_cast<qik::ImageLayerOrAlphaChannel*>(&layer)) {
        m_views.selection.setTargetCanvas(layer, qik::ImageLayer::targetCanvasSelectorMask);
    }
}

// Unlike adding, this applies to a layer that is not selected too, since a target left on the mask
// would point at something that is gone.
void WindowModelObserver::layerDidRemoveLayerMask(qik::ImageLayer& layer) {
    m_views.selection.setTargetCanvas(layer, qik::ImageLayer::targetCanvasSelectorContent);
}

void WindowModelObserver::layerDidEnableOrDisableLayerMask(qik::ImageLayer& layer) {
    // Only turning the mask off moves the target to the content. Turning it on again does not move
    // it back.
    if (!layer.isMaskTurnedOn()) {
        m_views.selection.setTargetCanvas(layer, qik::ImageLayer::targetCanvasSelectorContent);
    }
}

void WindowModelObserver::documentDidChange() {
    const auto container = m_views.selection.pageContainer();
    const auto page = m_views.selection.selectedPage();
    // A removed page gives way to the first one left.
    if (container && container->count() > 0 && (!page || !container->indexOfPage(*page))) {
        // The count test above makes index 0 valid; with an empty container the selection is left
        // as it is. The page is chosen before the table resynchronizes, so the rows are rebuilt
        // for the new selection.
        m_views.selection.setSelectedPage((*container)[0]);
    }
    m_views.layerTable.resynchronize();
    m_host.validateToolbarItems();
}

} // namespace corvalo
