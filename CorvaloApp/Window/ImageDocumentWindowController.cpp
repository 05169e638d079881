#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"

#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasDropTarget.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Window/DocumentWindow.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QAction>
#include <QMenuBar>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace corvalo {

namespace {
ActionResponder* g_applicationResponder = nullptr;
} // namespace

void setApplicationResponder(ActionResponder* responder) { g_applicationResponder = responder; }
ActionResponder* applicationResponder() { return g_applicationResponder; }

ImageDocumentWindowController::ImageDocumentWindowController(std::weak_ptr<qik::ImageKitDocument> document,
                                                             DocumentWindowOwner& owner)
    : m_document(std::move(document)), m_owner(owner) {
    auto* window =
        new DocumentWindow([this](std::function<void(bool)> decision) { windowShouldClose(std::move(decision)); },
                           [this] { windowDidClose(); });
    m_window.reset(window);
    m_window->setObjectName("com.quorvin-it.Corvalo.ImageDocument");
    auto* splitter = new QSplitter(m_window.get());
    auto* canvasScrollArea = new QScrollArea(splitter);
    canvasScrollArea->setObjectName("canvasScrollView");
    m_canvasView = new CanvasView(*canvasScrollArea, this);
    if (const auto border = fnd::UserDefaults::standard().string(defaults::imageViewBorderType)) {
        if (const auto type = borderType(*border)) {
            m_canvasView->setBorderType(*type);
        }
    }
    m_canvasView->setShowsPixelGrid(fnd::UserDefaults::standard().boolean(defaults::showPixelGrid));
    if (canvasDropDelegateMaker) {
        m_canvasDropDelegate = canvasDropDelegateMaker(*this);
        m_canvasView->dropTarget().setDelegate(m_canvasDropDelegate);
    }
    m_layerTableController = std::make_unique<LayerTableController>(*this, splitter);
    splitter->addWidget(canvasScrollArea);
    splitter->addWidget(&m_layerTableController->view());
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    m_window->setCentralWidget(splitter);
    m_window->resize(960, 640);
    m_mainMenu = new MainMenu(*m_window->menuBar(), mainMenuSpec(), ActionDispatcher([this] {
        return std::vector<ActionResponder*>{this, m_owner.documentResponder(), applicationResponder()};
    }));
    synchronizeWindowTitleWithDocumentName();
}

ImageDocumentWindowController::~ImageDocumentWindowController() = default;

void ImageDocumentWindowController::showWindow() {
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void ImageDocumentWindowController::close() { static_cast<DocumentWindow*>(m_window.get())->closeApproved(); }

void ImageDocumentWindowController::synchronizeWindowTitleWithDocumentName() {
    m_window->setWindowTitle(m_owner.windowTitle() + "[*]");
    m_window->setWindowModified(m_owner.isDocumentEdited());
}

void ImageDocumentWindowController::setPageContainer(const std::shared_ptr<qik::PageContainer>& container) {
    m_pageContainer = container;
    m_layerTableController->setPageContainer(container);
    m_layerTableController->reload();
    m_selectedPage.reset();
    setSelectedPage(container && container->count() > 0 ? (*container)[0] : nullptr);
}

void ImageDocumentWindowController::setSelectedPage(const std::shared_ptr<qik::Page>& page) {
    if (page == m_selectedPage.lock() && page == m_layerTableController->page()) {
        return;
    }
    m_selectedPage = page;
    reloadContent();
}

void ImageDocumentWindowController::reloadContent() {
    const auto page = m_selectedPage.lock();
    m_layerTableController->setPage(page);
    m_canvasView->setPage(page);
}

const QImage& ImageDocumentWindowController::shownPicture() const { return m_canvasView->displayImage().image(); }

void ImageDocumentWindowController::documentDidChange() {
    const auto container = m_pageContainer.lock();
    const auto page = m_selectedPage.lock();
    // A removed page gives way to the first one left.
    if (container && (!page || !container->indexOfPage(*page))) {
        m_selectedPage = container->count() > 0 ? (*container)[0] : nullptr;
    }
    m_layerTableController->resynchronize();
    reloadContent();
}

std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>
ImageDocumentWindowController::selectedItems(bool includingSubitems) const {
    auto items = m_layerTableController->selectedItems();
    return includingSubitems ? items : qik::withSubitemsRemoved(items);
}

std::shared_ptr<qik::ImageLayerOrAlphaChannel> ImageDocumentWindowController::mostSelectedItem() const {
    return m_mostSelectedItem.lock();
}

void ImageDocumentWindowController::setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) {
    m_mostSelectedItem = item;
}

void ImageDocumentWindowController::selectItems(
    const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items, bool byExtendingSelection) {
    m_layerTableController->selectItems(items, byExtendingSelection);
}

std::optional<LayerPanelHost::ViewSettings>
ImageDocumentWindowController::itemViewSettings(const std::string& identifier) const {
    const auto it = m_itemViewSettings.find(identifier);
    return it == m_itemViewSettings.end() ? std::nullopt : std::optional(it->second);
}

void ImageDocumentWindowController::setItemViewSettings(const std::string& identifier, ViewSettings settings) {
    m_itemViewSettings[identifier] = std::move(settings);
}

void ImageDocumentWindowController::pruneItemStates() {
    const auto container = m_pageContainer.lock();
    if (!container) {
        return;
    }
    std::erase_if(m_itemViewSettings, [&](const auto& entry) { return container->item(entry.first) == nullptr; });
}

void ImageDocumentWindowController::layerPanelSelectionDidChange() {
    // No tool group listens yet; the saved session follows the selection.
    invalidateRestorableState();
}

void ImageDocumentWindowController::presentError(std::exception_ptr error) { m_owner.presentError(std::move(error)); }

std::exception_ptr ImageDocumentWindowController::internalInconsistencyError() const {
    return m_owner.internalInconsistencyError();
}

void ImageDocumentWindowController::insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                                                      const std::shared_ptr<qik::GroupLayer>& group,
                                                      std::int64_t index) {
    const auto page = m_selectedPage.lock();
    fnd::UndoGroup undoGroup(page ? page->undoManager() : nullptr);
    std::int64_t at = std::clamp<std::int64_t>(index, 0, group->layerCount());
    for (const auto& layer : layers) {
        group->addLayer(layer, at++);
    }
}

std::shared_ptr<qik::Canvas>
ImageDocumentWindowController::paintableCanvas(const qik::ImageLayerOrAlphaChannel& item) const {
    if (const auto* layer = dynamic_cast<const qik::ImageLayer*>(&item)) {
        return layer->canvas(qik::ImageLayer::targetCanvasSelectorContent);
    }
    if (const auto* channel = dynamic_cast<const qik::AlphaChannel*>(&item)) {
        return channel->canvas();
    }
    return nullptr;
}

void ImageDocumentWindowController::invalidateRestorableState() {
    // The window keeps no state of its own yet; the document controller saves the session.
}

void ImageDocumentWindowController::updateCursor() { m_canvasView->unsetCursor(); }

std::vector<qik::ImageKitView*> ImageDocumentWindowController::imageViews() const {
    if (!m_canvasView) {
        return {};
    }
    return {m_canvasView};
}

std::shared_ptr<qic::ImageProvider> ImageDocumentWindowController::focusedItem() const {
    return m_canvasView ? m_canvasView->focusedItem() : nullptr;
}

void ImageDocumentWindowController::setNeedsDisplayToolOverlay(qik::Tool& /*tool*/) {
    if (m_canvasView) {
        m_canvasView->update();
    }
}

fnd::UndoManager* ImageDocumentWindowController::routedUndoManager() const {
    const auto page = m_selectedPage.lock();
    const auto container = m_pageContainer.lock();
    fnd::UndoManager* pageManager = page ? page->undoManager() : nullptr;
    fnd::UndoManager* containerManager = container ? container->undoManager() : nullptr;
    // Edits of the shown page first; page insertions, removals and renames when it has none.
    if (pageManager && (pageManager->canUndo() || pageManager->canRedo())) {
        return pageManager;
    }
    return containerManager ? containerManager : pageManager;
}

std::optional<bool> ImageDocumentWindowController::validateAction(std::string_view action, QAction* item) {
    if (action == "undo" || action == "redo") {
        auto* manager = routedUndoManager();
        const bool undo = action == "undo";
        const bool enabled = manager && (undo ? manager->canUndo() : manager->canRedo());
        if (item) {
            const std::string name =
                manager && enabled ? (undo ? manager->undoActionName() : manager->redoActionName()) : std::string();
            const QString verb = undo ? QObject::tr("Undo") : QObject::tr("Redo");
            item->setText(name.empty() ? verb : verb + ' ' + QString::fromStdString(name));
        }
        return enabled;
    }
    if (action == "performClose") {
        return true;
    }
    if (action == "zoomIn" || action == "zoomOut" || action == "zoomToFit" || action == "zoom1To1" ||
        action == "centerPage") {
        return m_canvasView->page() != nullptr;
    }
    return std::nullopt;
}

bool ImageDocumentWindowController::performAction(std::string_view action) {
    if (action == "undo" || action == "redo") {
        auto* manager = routedUndoManager();
        if (!manager) {
            return false;
        }
        // An open event group closes first, as it would at the end of the loop's turn.
        manager->runLoopCycle();
        if (action == "undo") {
            manager->undo();
        } else {
            manager->redo();
        }
        documentDidChange();
        return true;
    }
    if (action == "performClose") {
        m_window->close();
        return true;
    }
    if (action == "zoomIn") {
        m_canvasView->zoomIn();
    } else if (action == "zoomOut") {
        m_canvasView->zoomOut();
    } else if (action == "zoomToFit") {
        m_canvasView->zoomToFit();
    } else if (action == "zoom1To1") {
        m_canvasView->zoom1To1();
    } else if (action == "centerPage") {
        m_canvasView->centerPage();
    } else {
        return false;
    }
    return true;
}

void ImageDocumentWindowController::windowShouldClose(std::function<void(bool)> decision) {
    m_owner.windowShouldClose(*this, std::move(decision));
}

void ImageDocumentWindowController::windowDidClose() { m_owner.windowDidClose(*this); }

} // namespace corvalo
