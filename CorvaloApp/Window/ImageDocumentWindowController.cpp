#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"

#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Window/DocumentWindow.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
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
    m_layerTableController = std::make_unique<LayerTableController>(splitter);
    splitter->addWidget(canvasScrollArea);
    splitter->addWidget(&m_layerTableController->view());
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    m_window->setCentralWidget(splitter);
    m_window->resize(960, 640);
    m_mainMenu = new MainMenu(*m_window->menuBar(), mainMenuSpec(), ActionDispatcher([this] {
        return std::vector<ActionResponder*>{this, m_owner.documentResponder(), applicationResponder()};
    }));
    QObject::connect(m_layerTableController->layerInspectorTable().selectionModel(),
                     &QItemSelectionModel::selectionChanged, m_window.get(), [this] {
                         // Remember the order of selection, so the last one selected is the most selected.
                         const auto rows = m_layerTableController->selectedRowIndexes();
                         std::vector<std::weak_ptr<qik::ImageLayerOrAlphaChannel>> kept;
                         for (const auto& weak : m_selectionOrder) {
                             const auto item = weak.lock();
                             const auto row = item ? m_layerTableController->rowForItem(*item) : std::nullopt;
                             if (row && rows.contains(*row)) {
                                 kept.push_back(item);
                             }
                         }
                         for (const LayerTableItem& item : m_layerTableController->layerTableItems(rows)) {
                             const auto editable = item.editableItem();
                             if (editable &&
                                 std::ranges::none_of(kept, [&](const auto& k) { return k.lock() == editable; })) {
                                 kept.push_back(editable);
                             }
                         }
                         m_selectionOrder = std::move(kept);
                     });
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
    m_selectedPage = container && container->count() > 0 ? (*container)[0] : nullptr;
    m_selectionOrder.clear();
    reloadContent();
}

void ImageDocumentWindowController::setSelectedPage(const std::shared_ptr<qik::Page>& page) {
    if (page == m_selectedPage.lock()) {
        return;
    }
    m_selectedPage = page;
    m_selectionOrder.clear();
    reloadContent();
}

void ImageDocumentWindowController::reloadContent() {
    const auto page = m_selectedPage.lock();
    m_layerTableController->reload(m_pageContainer.lock(), page);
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
    reloadContent();
}

std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>
ImageDocumentWindowController::selectedItems(bool includingSubitems) const {
    std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>> items;
    for (auto it = m_selectionOrder.rbegin(); it != m_selectionOrder.rend(); ++it) {
        if (auto item = it->lock()) {
            items.push_back(std::move(item));
        }
    }
    if (includingSubitems) {
        return items;
    }
    std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>> top;
    for (const auto& item : items) {
        auto* layer = dynamic_cast<qik::ImageLayer*>(item.get());
        bool ancestorListed = false;
        for (auto parent = layer ? layer->owner() : nullptr; parent && !ancestorListed; parent = parent->owner()) {
            ancestorListed = std::ranges::any_of(items, [&](const auto& other) { return other.get() == parent.get(); });
        }
        if (!ancestorListed) {
            top.push_back(item);
        }
    }
    return top;
}

std::shared_ptr<qik::ImageLayerOrAlphaChannel> ImageDocumentWindowController::mostSelectedItem() const {
    for (auto it = m_selectionOrder.rbegin(); it != m_selectionOrder.rend(); ++it) {
        if (auto item = it->lock()) {
            return item;
        }
    }
    return nullptr;
}

void ImageDocumentWindowController::selectItems(
    const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items, bool byExtendingSelection) {
    std::set<int> rows;
    for (const auto& item : items) {
        if (const auto row = item ? m_layerTableController->rowForItem(*item) : std::nullopt) {
            rows.insert(*row);
        }
    }
    m_layerTableController->selectRowIndexes(rows, byExtendingSelection);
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
