/*
 * Builds a document window, wires its parts together and forwards the calls of tools, menus and
 * panels to the part in charge. The constructor makes the parts in dependency order,
 * prepareWindow() adds the toolbar and divider positions, and windowDidLoad() brings in the pages,
 * the defaults and the saved state, once. Parts call back through PartsHost, which exposes a few
 * narrow interfaces instead of the whole controller. The choice of undo manager depends on state
 * shared among them: the tool stack, the selection and the latest page list step.
 */
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"

#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasDropTarget.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/PagesCollectionView.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Window/CanvasScrollArea.hpp"
#include "CorvaloApp/Window/DocumentWindow.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/WindowToolGroups.hpp"
#include "CorvaloApp/WindowPanels/ColorSpaceIndicator.hpp"
#include "CorvaloApp/WindowPanels/ToolPalette.hpp"
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Tools/CurrentEventRecorder.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"
#include "QuorvinImageKit/UI/Tools/ToolGroupViewController.hpp"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace corvalo {

namespace {

// Not owned, and null until set. Windows read it when an action chain is built, so one made
// earlier still picks up a responder installed later.
ActionResponder* g_applicationResponder = nullptr;

// Lays the view options bar over the bottom of the content view whenever it resizes.
class ContentView final : public QWidget {
public:
    explicit ContentView(std::function<void()> layOut) : m_layOut(std::move(layOut)) {}

protected:
    // The canvas pane moved or resized within the splitter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            m_layOut();
        }
        // The base returns false, so the watched pane still receives its own event; the filter
        // only listens.
        return QWidget::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent* event) override {
        // The base handles the new size first, then the bar is placed over it.
        QWidget::resizeEvent(event);
        m_layOut();
    }

private:
    std::function<void()> m_layOut;
};

// Tablet proximity reaches the application, not a widget: the active window's controller
// hands it to its active tool group.
class ProximityFilter final : public QObject {
public:
    // The window is the QObject parent, so the filter is destroyed with it and the stored
    // reference does not outlive the window. QObject's destructor also removes the filter from the
    // application.
    ProximityFilter(QWidget& window, std::function<void(const qik::ToolEvent&)> handler)
        : QObject(&window), m_window(window), m_handler(std::move(handler)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every document window installs such a filter and all of them see the event. The test for
        // the active window lets one of them answer.
        if ((event->type() == QEvent::TabletEnterProximity || event->type() == QEvent::TabletLeaveProximity) &&
            QApplication::activeWindow() == &m_window) {
            if (const auto tool = qik::ui::CurrentEventRecorder::toolEvent(*event)) {
                m_handler(*tool);
            } else {
                // Without a tool event to pass on, the handler still runs with a default one, so
                // the tool group learns that the pen came or went.
                m_handler(qik::ToolEvent{});
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
    std::function<void(const qik::ToolEvent&)> m_handler;
};

} // namespace

// The narrow interfaces through which the window's parts call back into the window.
class ImageDocumentWindowController::PartsHost final : public WindowSelectionHost,
                                                       public WindowModelObserverHost,
                                                       public WindowRestorationHost {
public:
    explicit PartsHost(ImageDocumentWindowController& window) : m_window(window) {}

    // WindowSelectionHost
    void selectedPageDidChange(const std::shared_ptr<qik::Page>& page) override;
    void itemSelectionDidChange() override;
    void invalidateRestorableState() override { m_window.invalidateRestorableState(); }
    void validateToolbarItems() override { m_window.toolbar().validateItems(); }

    // WindowModelObserverHost
    [[nodiscard]] qik::ToolGroup* activeToolGroup() const override { return m_window.activeToolGroup(); }
    void selectedPageColorSpaceDidChange(const cg::ColorSpace& colorSpace) override;

    // WindowRestorationHost
    [[nodiscard]] bool isWindowLoaded() const override { return m_window.isWindowLoaded(); }
    [[nodiscard]] const std::vector<std::shared_ptr<qik::ToolGroup>>& activeToolStack() override {
        return m_window.tools().activeToolStack();
    }
    void selectToolGroup(std::string_view name) override { m_window.tools().selectToolGroup(name); }

private:
    ImageDocumentWindowController& m_window;
};

void setApplicationResponder(ActionResponder* responder) { g_applicationResponder = responder; }
ActionResponder* applicationResponder() { return g_applicationResponder; }

ImageDocumentWindowController::ImageDocumentWindowController(std::weak_ptr<qik::ImageKitDocument> document,
                                                             DocumentWindowOwner& owner)
    : m_document(std::move(document)), m_owner(owner) {
    // These parts are made before the window and its views exist, and are given only a reference
    // to the controller.
    m_tools = std::make_unique<WindowToolGroupsController>(*this);
    m_toolbar = std::make_unique<WindowToolbar>(*this);
    m_validation = std::make_unique<WindowValidation>(*this);
    m_layerMenu = std::make_unique<WindowLayerMenu>(*this);
    auto* window =
        new DocumentWindow([this](std::function<void(bool)> decision) { windowShouldClose(std::move(decision)); },
                           [this] { windowDidClose(); });
    // The key hooks look up m_keys when a key arrives. It is made further down, so no key may be
    // delivered to the window before that.
    window->keyDown = [this](QKeyEvent& event) { return m_keys->keyDown(event); };
    window->keyUp = [this](QKeyEvent& event) { return m_keys->keyUp(event); };
    window->flagsChanged = [this](QKeyEvent& event) { m_keys->flagsChanged(event); };
    m_window.reset(window);
    m_window->setObjectName("com.quorvin-it.Corvalo.ImageDocument");
    new ProximityFilter(*m_window, [this](const qik::ToolEvent& event) { m_tools->tabletProximity(event); });

    auto* contentView = new ContentView([this] {
        // The content view can be resized before the panels are made further down; until then
        // there is nothing to lay out.
        if (m_panels) {
            m_panels->layOutViewOptionsBar();
        }
    });
    auto* splitter = new QSplitter(Qt::Horizontal, contentView);
    splitter->setObjectName(QString::fromUtf8(SplitViewPanels::splitViewAutosaveName.data(),
                                              SplitViewPanels::splitViewAutosaveName.size()));
    splitter->setChildrenCollapsible(false);
    auto* layout = new QHBoxLayout(contentView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // The children are made sidebar, canvas, layer panel, and the items added layer panel,
    // canvas, sidebar.
    m_toolSidebarController = std::make_unique<ToolOptionsSidebarController>(this);
    auto* canvasPane = new CanvasPane;
    canvasPane->installEventFilter(contentView);
    canvasPane->scrollArea().setObjectName("canvasScrollView");
    m_canvasView = new CanvasView(canvasPane->scrollArea(), this);
    if (const auto border = fnd::UserDefaults::standard().string(defaults::imageViewBorderType)) {
        // A stored border that borderType() does not recognise is passed over, and the canvas
        // keeps the type it has.
        if (const auto type = borderType(*border)) {
            m_canvasView->setBorderType(*type);
        }
    }
    m_canvasView->setShowsPixelGrid(fnd::UserDefaults::standard().boolean(defaults::showPixelGrid));
    m_canvasView->setRestorableStateChangeHandler([this] { invalidateRestorableState(); });
    // The maker is optional. The delegate it returns is also kept in a member of the controller.
    if (canvasDropDelegateMaker) {
        m_canvasDropDelegate = canvasDropDelegateMaker(*this);
        m_canvasView->dropTarget().setDelegate(m_canvasDropDelegate);
    }
    // Made before the selection, the model observer and the restoration, each of which is handed a
    // reference to it.
    m_partsHost = std::make_unique<PartsHost>(*this);
    m_commands = std::make_unique<WindowCommands>(*this);
    m_keys = std::make_unique<WindowKeys>(*this);
    m_selection = std::make_unique<WindowSelection>(*m_partsHost, m_owner, *m_commands, static_cast<const void*>(this));
    m_layerTableController = std::make_unique<LayerTableController>(*m_selection, splitter);
    // The layer table needs the selection in its constructor and the selection needs the table as
    // a view, so the views are given to the selection in this second step.
    m_selection->setViews(*m_layerTableController, *m_canvasView, *m_toolSidebarController);

    splitter->addWidget(&m_layerTableController->view());
    splitter->addWidget(canvasPane);
    splitter->addWidget(m_toolSidebarController->view());
    // With collapsing turned off, these minimums hold while a divider is dragged: 296 + 200 + 316
    // = 812 pixels plus the handles. At the starting width of 1180 that leaves 368, less the
    // handles, to share out. The canvas has no maximum, so it takes what the side panels cannot.
    m_layerTableController->view().setMinimumWidth(296);
    m_layerTableController->view().setMaximumWidth(592);
    canvasPane->setMinimumWidth(200);
    m_toolSidebarController->view()->setMinimumWidth(316);
    m_toolSidebarController->view()->setMaximumWidth(416);

    m_viewOptionsBar = std::make_shared<ViewOptionsBarController>(m_canvasView);
    // A child of the content view but not in its layout, so it lies over the splitter and takes no
    // space from it. It becomes a child after the splitter did, which stacks it on top.
    m_viewOptionsBar->view()->setParent(contentView);
    m_viewOptionsBar->view()->setObjectName("viewOptionsBar");
    // Goes through the menu's dispatcher, so the button takes the same responder chain as a menu
    // command. The menu is made further down; the lambda may run only after that.
    m_viewOptionsBar->setSnapAction([this] { mainMenu().dispatcher().perform("toggleSnapping"); });
    // Takes references to views made above, so it has to come after all of them.
    m_panels = std::make_unique<SplitViewPanels>(
        SplitViewPanels::Views{*splitter, *contentView, m_layerTableController->view(), *canvasPane,
                               *m_toolSidebarController, *m_viewOptionsBar, *m_canvasView});
    m_modelObserver = std::make_unique<WindowModelObserver>(
        *m_partsHost, WindowModelObserver::Views{*m_selection, *m_layerTableController, *m_canvasView,
                                                 *m_viewOptionsBar, m_toolsContext});
    m_restoration = std::make_unique<WindowRestoration>(*m_partsHost, m_owner,
                                                        WindowRestoration::Parts{*m_selection, *m_layerTableController,
                                                                                 *m_panels, *m_toolSidebarController,
                                                                                 *m_canvasView, *m_toolbar});

    m_window->setCentralWidget(contentView);
    m_window->resize(1180, 720);
    // The lambda builds the chain anew on each call, in the order window, document, application,
    // so a changed responder is picked up without rebuilding the menu.
    m_mainMenu = new MainMenu(*m_window->menuBar(), mainMenuSpec(), ActionDispatcher([this] {
        return std::vector<ActionResponder*>{this, m_owner.documentResponder(), applicationResponder()};
    }));
    m_layerMenu->buildLayerMenu();
    showToolKeys(*m_mainMenu);
    synchronizeWindowTitleWithDocumentName();
    // Undone or redone, a page list step stays the latest: the shown page may have changed.
    for (const auto name : {fnd::UndoManager::didUndoChangeNotification, fnd::UndoManager::didRedoChangeNotification}) {
        // No sender is named, because the page container can be replaced later. The handler
        // compares the sender with the undo manager of the container shown at that moment and
        // ignores other managers.
        fnd::NotificationCenter::defaultCenter().addObserver(
            name, nullptr,
            [this](const fnd::Notification& n) {
                const auto container = m_selection->pageContainer();
                if (container && n.object == container->undoManager()) {
                    notePageListStep();
                }
            },
            this);
    }
}

ImageDocumentWindowController::~ImageDocumentWindowController() {
    // The undo observers capture this controller and were registered with it as their key. Left in
    // place, they would be called on a destroyed object.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

// Runs its body once. The toolbar is built before its bar is handed to the panels.
void ImageDocumentWindowController::prepareWindow() {
    if (m_isWindowPrepared) {
        return;
    }
    m_isWindowPrepared = true;
    m_toolbar->build();
    m_panels->setToolbar(m_toolbar->bar());
    m_panels->restoreDividerPositions();
    m_selection->followPanelFocus();
}

// The first call does the loading and later ones return at once. The pages are set before a tool
// group is chosen, and the defaults are applied before the saved state, so that the saved state
// wins where both set the same thing.
void ImageDocumentWindowController::windowDidLoad(const std::shared_ptr<qik::PageContainer>& container) {
    if (m_isWindowLoaded) {
        return;
    }
    // Set before the work below, so the restoration, which asks through PartsHost, already sees
    // the window as loaded.
    m_isWindowLoaded = true;
    prepareWindow();
    m_selection->setPageContainer(container);
    m_tools->performGroupAction(ToolGroupKind::info);
    m_canvasView->setAuxiliaryInfoHost(m_viewOptionsBar);
    m_canvasView->setFocus(Qt::OtherFocusReason);
    m_panels->applyDefaults();
    m_restoration->restoreSavedState();
    m_toolbar->validateItems();
}

void ImageDocumentWindowController::setPageContainer(const std::shared_ptr<qik::PageContainer>& container) {
    // The first container triggers the whole load; later ones only replace the pages and leave
    // tools, defaults and restored state alone.
    if (!m_isWindowLoaded) {
        windowDidLoad(container);
        return;
    }
    m_selection->setPageContainer(container);
}

void ImageDocumentWindowController::showWindow() {
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// Skips the question to the owner, yet windowDidClose() still runs from the window's close event.
// The cast holds because the constructor puts a DocumentWindow into m_window.
void ImageDocumentWindowController::close() { static_cast<DocumentWindow*>(m_window.get())->closeApproved(); }

void ImageDocumentWindowController::synchronizeWindowTitleWithDocumentName() {
    // Qt replaces the [*] marker according to the modified flag set on the next line: where the
    // platform shows an asterisk, an edited "Photo" appears as "Photo*".
    m_window->setWindowTitle(m_owner.windowTitle() + "[*]");
    m_window->setWindowModified(m_owner.isDocumentEdited());
}

const QImage& ImageDocumentWindowController::shownPicture() const { return m_canvasView->displayImage().image(); }

// --- Selection, as the tools and the action code ask for it

std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>
ImageDocumentWindowController::selectedItems(bool includingSubitems) const {
    return m_selection->selectedItems(includingSubitems);
}

std::shared_ptr<qik::ImageLayerOrAlphaChannel> ImageDocumentWindowController::mostSelectedItem() const {
    return m_selection->mostSelectedItem();
}

void ImageDocumentWindowController::selectItems(
    const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items, bool byExtendingSelection) {
    m_selection->selectItems(items, byExtendingSelection);
}

std::shared_ptr<qik::Canvas>
ImageDocumentWindowController::paintableCanvas(const qik::ImageLayerOrAlphaChannel& item) const {
    return m_selection->paintableCanvas(item);
}

std::shared_ptr<qic::ImageProvider> ImageDocumentWindowController::focusedItem() const {
    return m_selection->focusedItem();
}

// --- The parts' callbacks

void ImageDocumentWindowController::PartsHost::selectedPageDidChange(const std::shared_ptr<qik::Page>& page) {
    auto& bar = *m_window.m_viewOptionsBar;
    if (page) {
        bar.setPageSize(std::pair(static_cast<double>(page->size().width), static_cast<double>(page->size().height)));
        bar.setResolution(page->resolution());
    } else {
        // Without a page the bar's values are cleared, so those of the previous page do not
        // linger.
        bar.setPageSize(std::nullopt);
        bar.setResolution(std::nullopt);
    }
    bar.ui().colorSpaceIndicator->setColorSpace(page ? std::optional(page->colorSpace()) : std::nullopt);
    bar.ui().colorSpaceIndicator->update();
    // Empty when there is no page, and also when the colour space has no localized name.
    const std::string name = page ? qic::localizedName(page->colorSpace()).value_or(std::string()) : std::string();
    bar.ui().colorSpaceLabel->setText(QString::fromStdString(name));
    bar.setBitDepth(page ? std::optional(page->bitDepth()) : std::nullopt);
    // The toolbar is given a colour space in every case, so sRGB stands in when there is no page,
    // while the indicator above gets none.
    m_window.toolbar().setColorSpace(page ? page->colorSpace() : cg::ColorSpace::sRGB());
}

void ImageDocumentWindowController::PartsHost::selectedPageColorSpaceDidChange(const cg::ColorSpace& colorSpace) {
    m_window.toolbar().setColorSpace(colorSpace);
}

void ImageDocumentWindowController::PartsHost::itemSelectionDidChange() {
    // Only the group on top hears of the change; groups beneath a modal one are not told. The
    // stack may still be empty here, and back() on an empty vector is undefined.
    if (const auto& stack = m_window.tools().activeToolStack(); !stack.empty()) {
        stack.back()->selectionDidChange();
    }
}

void ImageDocumentWindowController::invalidateRestorableState() {
    // The parts made before restoration report their first state before there is any to keep.
    if (m_restoration) {
        m_restoration->invalidateRestorableState();
    }
}

// --- Undo

fnd::UndoManager* ImageDocumentWindowController::windowWillReturnUndoManager() {
    // While a modal group settles something, Undo has nothing to act on.
    if (m_tools->activeToolStack().size() != 1) {
        // Taken for any stack size but one: a base group with a filter pushed on it makes two, so
        // Undo cannot reach the page beneath the open filter.
        return &m_tools->freshModalUndoManager();
    }
    // The cases are tried in order: the page list when it is most selected, then a page list step
    // that is still the latest, then a selected alpha channel, and last the page. The first that
    // applies decides, even if its manager is null.
    if (m_selection->isPagesListMostSelected()) {
        const auto container = m_selection->pageContainer();
        return container ? container->undoManager() : nullptr;
    }
    if (auto* pages = latestPageListUndoManager()) {
        return pages;
    }
    if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(mostSelectedItem())) {
        return channel->undoManager();
    }
    const auto page = selectedPage();
    return page ? page->undoManager() : nullptr;
}

// Tells whether Undo should still act on the page list although the list is not most selected. It
// changes state as it answers: the first call records the page and its step count, and a later
// call that finds either one different drops the page list step.
fnd::UndoManager* ImageDocumentWindowController::latestPageListUndoManager() {
    if (!m_pageListStep.latest) {
        return nullptr;
    }
    const auto container = m_selection->pageContainer();
    const auto page = selectedPage();
    auto* manager = container ? container->undoManager() : nullptr;
    // A manager on both sides is needed for the comparison; without one the step is dropped.
    if (!manager || !page || !page->undoManager()) {
        m_pageListStep.latest = false;
        return nullptr;
    }
    const auto& mask = page->selectionMask();
    // Steps of the selection mask are added, since the mask has an undo manager of its own.
    // Recorded at 4 page steps and 1 mask step, the count is 5; a further stroke on the page makes
    // it 6, and Undo goes back to the page.
    const std::size_t steps =
        page->undoManager()->undoCount() + (mask && mask->undoManager() ? mask->undoManager()->undoCount() : 0);
    if (!m_pageListStep.captured) {
        m_pageListStep.captured = true;
        m_pageListStep.page = page;
        m_pageListStep.pageSteps = steps;
    } else if (m_pageListStep.page.lock() != page || m_pageListStep.pageSteps != steps) {
        m_pageListStep.latest = false;
        return nullptr;
    }
    // With nothing to undo or redo the answer is null, but the step stays the latest, so a later
    // call can still return the manager.
    return manager->canUndo() || manager->canRedo() ? manager : nullptr;
}

// --- Canvas requirements

void ImageDocumentWindowController::updateCursor() {
    // The canvas decides: panning wins over the tools, and the cursor follows its backing scale.
    if (qik::currentEvent() && m_canvasView) {
        // Needs the event being handled; outside of one the cursor is left as it is.
        m_canvasView->updateCursor(*qik::currentEvent());
    }
}

std::vector<qik::ImageKitView*> ImageDocumentWindowController::imageViews() const {
    if (!m_canvasView) {
        return {};
    }
    return {m_canvasView};
}

void ImageDocumentWindowController::setNeedsDisplayToolOverlay(qik::Tool& /*tool*/) {
    // Coalesced: a drag asks on every move, the overlay is drawn once per turn of the loop.
    if (m_canvasView) {
        m_canvasView->postToolOverlayUpdate();
    }
}

void ImageDocumentWindowController::setShowsBrushOutline(bool shows) {
    // An unchanged state is not set again, so repeated calls from a tool cost the canvas nothing.
    if (m_canvasView && m_canvasView->isShowingBrushOutline() != shows) {
        m_canvasView->setShowingBrushOutline(shows);
    }
}

void ImageDocumentWindowController::showBrushSample() {
    if (m_canvasView) {
        m_canvasView->showBrushSample();
    }
}

void ImageDocumentWindowController::toolPrimaryColorDidChange(qik::Tool& tool) {
    m_toolbar->toolPrimaryColorDidChange(tool);
}

// --- LayerPanelHost

void ImageDocumentWindowController::presentError(std::exception_ptr error) { m_owner.presentError(std::move(error)); }

std::exception_ptr ImageDocumentWindowController::internalInconsistencyError() const {
    return m_owner.internalInconsistencyError();
}

void ImageDocumentWindowController::windowShouldClose(std::function<void(bool)> decision) {
    m_owner.windowShouldClose(*this, std::move(decision));
}

void ImageDocumentWindowController::windowDidClose() {
    // The state is saved while the layer table still has its page and container. Both are then
    // cleared, and the owner is told last, after which nothing here touches the controller.
    m_restoration->saveRestorableState();
    m_layerTableController->setPage(nullptr);
    m_layerTableController->setPageContainer(nullptr);
    m_owner.windowDidClose(*this);
}

// --- Tools

qik::ToolGroup* ImageDocumentWindowController::activeToolGroup() const { return m_tools->activeToolGroup(); }

void ImageDocumentWindowController::updateToolSelector() { m_tools->updateToolSelector(); }

void ImageDocumentWindowController::popModalToolGroup(qik::ToolGroup& group) { m_tools->popModalToolGroup(group); }

// --- Validation

std::optional<bool> ImageDocumentWindowController::validateAction(std::string_view action, QAction* item) {
    return m_validation->validateAction(action, item);
}

bool ImageDocumentWindowController::performAction(std::string_view action) {
    return m_validation->performAction(action);
}

void ImageDocumentWindowController::beginValidationPass() { m_validation->beginValidationPass(); }

void ImageDocumentWindowController::endValidationPass() { m_validation->endValidationPass(); }

} // namespace corvalo
