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
#include "CorvaloApp/WindowPanels/ToolPalette.hpp"
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/foundation/UserDefaults.hpp"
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
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

namespace corvalo {

namespace {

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
        return QWidget::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_layOut();
    }

private:
    std::function<void()> m_layOut;
};

// Runs a function when a widget takes the keyboard focus.
class FocusWatcher final : public QObject {
public:
    FocusWatcher(QWidget& widget, std::function<void()> focused) : QObject(&widget), m_focused(std::move(focused)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            m_focused();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_focused;
};

// Tablet proximity reaches the application, not a widget: the active window's controller
// hands it to its active tool group.
class ProximityFilter final : public QObject {
public:
    ProximityFilter(QWidget& window, std::function<void(const qik::ToolEvent&)> handler)
        : QObject(&window), m_window(window), m_handler(std::move(handler)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::TabletEnterProximity || event->type() == QEvent::TabletLeaveProximity) &&
            QApplication::activeWindow() == &m_window) {
            if (const auto tool = qik::ui::CurrentEventRecorder::toolEvent(*event)) {
                m_handler(*tool);
            } else {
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

void setApplicationResponder(ActionResponder* responder) { g_applicationResponder = responder; }
ActionResponder* applicationResponder() { return g_applicationResponder; }

ImageDocumentWindowController::ImageDocumentWindowController(std::weak_ptr<qik::ImageKitDocument> document,
                                                             DocumentWindowOwner& owner)
    : m_document(std::move(document)), m_owner(owner) {
    auto* window =
        new DocumentWindow([this](std::function<void(bool)> decision) { windowShouldClose(std::move(decision)); },
                           [this] { windowDidClose(); });
    window->keyDown = [this](QKeyEvent& event) { return keyDown(event); };
    window->keyUp = [this](QKeyEvent& event) { return keyUp(event); };
    window->flagsChanged = [this](QKeyEvent& event) { flagsChanged(event); };
    m_window.reset(window);
    m_window->setObjectName("com.quorvin-it.Corvalo.ImageDocument");
    new ProximityFilter(*m_window, [this](const qik::ToolEvent& event) { tabletProximity(event); });

    m_contentView = new ContentView([this] { layOutViewOptionsBar(); });
    m_splitter = new QSplitter(Qt::Horizontal, m_contentView);
    m_splitter->setObjectName(QString::fromUtf8(splitViewAutosaveName.data(), splitViewAutosaveName.size()));
    m_splitter->setChildrenCollapsible(false);
    auto* layout = new QHBoxLayout(m_contentView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    // The children are made sidebar, canvas, layer panel, and the items added layer panel,
    // canvas, sidebar.
    m_toolSidebarController = std::make_unique<ToolOptionsSidebarController>(this);
    m_canvasPane = new CanvasPane;
    m_canvasPane->installEventFilter(m_contentView);
    m_canvasScrollArea = &m_canvasPane->scrollArea();
    m_canvasScrollArea->setObjectName("canvasScrollView");
    m_canvasView = new CanvasView(*m_canvasScrollArea, this);
    if (const auto border = fnd::UserDefaults::standard().string(defaults::imageViewBorderType)) {
        if (const auto type = borderType(*border)) {
            m_canvasView->setBorderType(*type);
        }
    }
    m_canvasView->setShowsPixelGrid(fnd::UserDefaults::standard().boolean(defaults::showPixelGrid));
    m_canvasView->setRestorableStateChangeHandler([this] { invalidateRestorableState(); });
    if (canvasDropDelegateMaker) {
        m_canvasDropDelegate = canvasDropDelegateMaker(*this);
        m_canvasView->dropTarget().setDelegate(m_canvasDropDelegate);
    }
    m_layerTableController = std::make_unique<LayerTableController>(*this, m_splitter);

    m_splitter->addWidget(&m_layerTableController->view());
    m_splitter->addWidget(m_canvasPane);
    m_splitter->addWidget(m_toolSidebarController->view());
    m_layerTableController->view().setMinimumWidth(296);
    m_layerTableController->view().setMaximumWidth(592);
    m_canvasPane->setMinimumWidth(200);
    m_toolSidebarController->view()->setMinimumWidth(316);
    m_toolSidebarController->view()->setMaximumWidth(416);
    // The canvas takes what the window gains; the side panels keep their widths.
    m_splitter->setStretchFactor(layerPanelItem, 0);
    m_splitter->setStretchFactor(canvasItem, 1);
    m_splitter->setStretchFactor(toolOptionsItem, 0);
    m_splitter->setCollapsible(layerPanelItem, true);
    m_splitter->setCollapsible(canvasItem, false);
    m_splitter->setCollapsible(toolOptionsItem, true);
    QObject::connect(m_splitter, &QSplitter::splitterMoved, m_splitter, [this] {
        const auto sizes = m_splitter->sizes();
        for (const int item : {layerPanelItem, toolOptionsItem}) {
            if (sizes[item] > 0) {
                m_openWidth[static_cast<std::size_t>(item)] = sizes[item];
            }
        }
        saveSplitViewState();
        layOutViewOptionsBar();
    });

    m_viewOptionsBar = std::make_shared<ViewOptionsBarController>(m_canvasView);
    m_viewOptionsBar->view()->setParent(m_contentView);
    m_viewOptionsBar->view()->setObjectName("viewOptionsBar");

    m_window->setCentralWidget(m_contentView);
    m_window->resize(1180, 720);
    m_mainMenu = new MainMenu(*m_window->menuBar(), mainMenuSpec(), ActionDispatcher([this] {
        return std::vector<ActionResponder*>{this, m_owner.documentResponder(), applicationResponder()};
    }));
    buildLayerMenu();
    m_restorableStateTimer.setSingleShot(true);
    m_restorableStateTimer.setInterval(500);
    QObject::connect(&m_restorableStateTimer, &QTimer::timeout, m_window.get(), [this] { saveRestorableState(); });
    synchronizeWindowTitleWithDocumentName();
}

ImageDocumentWindowController::~ImageDocumentWindowController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (const auto item = m_focusedItem.lock(); item && m_focusConsumer) {
        item->removeImageConsumer(*m_focusConsumer);
    }
    if (m_barAnimation) {
        m_barAnimation->stop();
    }
}

void ImageDocumentWindowController::windowDidLoad(const std::shared_ptr<qik::PageContainer>& container) {
    if (m_isWindowLoaded) {
        return;
    }
    m_isWindowLoaded = true;
    buildToolbar();
    if (m_primaryColorButton) {
        m_colorObservation = fnd::NotificationCenter::defaultCenter().addObserver(
            qik::ui::ColorButton::colorDidChangeNotification, m_primaryColorButton,
            [this](const fnd::Notification& notification) {
                const auto it = notification.userInfo.find(std::string(qik::ui::colorUserInfoKey));
                if (it == notification.userInfo.end()) {
                    return;
                }
                const auto* color = std::any_cast<qic::PixelRGBA32>(&it->second);
                const auto& stack = activeToolStack();
                if (color && !stack.empty()) {
                    stack.back()->selectedTool().setPrimaryColor(*color);
                }
            },
            this);
        m_primaryColorButton->setColor({0, 0, 0, 1});
    }
    // The divider positions of the last session.
    const QByteArray splitState =
        QSettings().value(QString::fromUtf8(splitViewAutosaveName.data(), splitViewAutosaveName.size())).toByteArray();
    if (!splitState.isEmpty()) {
        m_splitter->restoreState(splitState);
        const auto sizes = m_splitter->sizes();
        for (const int item : {layerPanelItem, toolOptionsItem}) {
            if (sizes[item] > 0) {
                m_openWidth[static_cast<std::size_t>(item)] = sizes[item];
            }
        }
    }
    setItemCollapsed(layerPanelItem, false);
    setItemCollapsed(toolOptionsItem, false);
    updateContentInsets();
    // Working in the pages strip makes the pages list the current selection (its Undo is the
    // container's); back in the outline, its most selected row is again.
    if (auto* strip = m_layerTableController->pagesCollectionView()) {
        new FocusWatcher(*strip, [this] { setMostSelectedItemID(std::string(pagesItemID)); });
    }
    new FocusWatcher(m_layerTableController->layerInspectorTable(), [this] {
        if (isPagesListMostSelected()) {
            const auto rows = m_layerTableController->selectedItems();
            setMostSelectedItem(rows.empty() ? nullptr : rows.front());
        }
    });
    setPageContainer(container);
    performGroupAction(ToolGroupKind::info);
    m_canvasView->setAuxiliaryInfoHost(m_viewOptionsBar);
    m_canvasView->setFocus(Qt::OtherFocusReason);
    applyDefaultsToPanels();
    const QString key = restorationKey();
    if (!key.isEmpty()) {
        const QVariantMap state = QSettings().value(key).toMap();
        if (!state.isEmpty()) {
            restoreState(state);
        }
    }
    validateToolbarItems();
}

void ImageDocumentWindowController::applyDefaultsToPanels() {
    auto& defaultsStore = fnd::UserDefaults::standard();
    if (!defaultsStore.boolean(defaults::showToolOptions)) {
        setItemCollapsed(toolOptionsItem, true);
        m_toolSidebarController->view()->setVisible(false);
    }
    if (defaultsStore.boolean(defaults::showHistogram)) {
        // Showing the histogram opens the sidebar too.
        showToolOptions(false);
        if (!m_toolSidebarController->isShowingHistogram()) {
            m_toolSidebarController->showHistogramPanel();
        }
        m_viewOptionsBar->toggleHistogramButton()->setChecked(true);
    } else {
        hideHistogram();
    }
    if (!defaultsStore.boolean(defaults::showLayers)) {
        setItemCollapsed(layerPanelItem, true);
        m_layerTableController->view().setVisible(false);
    }
    if (!defaultsStore.boolean(defaults::showViewOptions)) {
        hideViewOptionsBar(false);
    }
}

void ImageDocumentWindowController::buildToolbar() {
    m_toolbar = new QToolBar(m_window.get());
    m_toolbar->setObjectName("ImageDocumentToolbar");
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);

    const auto addActionItem = [this](QAction* action, std::string_view identifier) {
        action->setProperty(actionProperty, QString::fromUtf8(identifier.data(), identifier.size()));
        m_toolbarActions.push_back(action);
    };

    // The tool selector: one segment per group, each with a menu of the group's tools.
    auto* selector = new QWidget(m_toolbar);
    selector->setObjectName("toolSelectorButton");
    auto* selectorLayout = new QHBoxLayout(selector);
    selectorLayout->setContentsMargins(0, 0, 0, 0);
    selectorLayout->setSpacing(0);
    auto* segments = new QButtonGroup(selector);
    segments->setExclusive(true);
    for (int i = 0; i < toolSelectorSegmentCount; ++i) {
        auto& group = toolGroup(static_cast<ToolGroupKind>(i));
        auto* segment = new QToolButton(selector);
        segment->setCheckable(true);
        segment->setAutoRaise(true);
        segment->setPopupMode(QToolButton::DelayedPopup);
        auto* menu = new QMenu(segment);
        for (std::size_t t = 0; t < group.tools().size(); ++t) {
            const auto& tool = group.tools()[t];
            auto* item = menu->addAction(QString::fromStdString(tool->localizedName()));
            item->setData(i);
            if (tool->icon()) {
                item->setIcon(QIcon(QPixmap::fromImage(qik::ui::toQImage(*tool->icon()))));
            }
            QObject::connect(item, &QAction::triggered, segment,
                             [this, i, t] { selectToolFromMenu(i, static_cast<int>(t)); });
        }
        segment->setMenu(menu);
        segments->addButton(segment, i);
        selectorLayout->addWidget(segment);
        m_toolSelectorSegments[static_cast<std::size_t>(i)] = segment;
        QObject::connect(segment, &QToolButton::clicked, segment, [this, i] { selectToolFromSegment(i); });
    }
    m_toolbar->addWidget(selector);
    m_toolbar->addSeparator();

    // One button per group of the toolbar; its identifier is the group's name.
    for (const auto kind :
         {ToolGroupKind::info, ToolGroupKind::masking, ToolGroupKind::brush, ToolGroupKind::fill,
          ToolGroupKind::transform, ToolGroupKind::adjust, ToolGroupKind::retouch, ToolGroupKind::repair}) {
        const auto& description = toolGroupDescription(kind);
        auto* action = new QAction(QString::fromUtf8(description.name.data(), description.name.size()), m_toolbar);
        addActionItem(action, description.action);
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(QString::fromUtf8(description.name.data(), description.name.size()));
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        m_toolbar->addWidget(button);
        m_groupButtons.emplace(std::string(description.name), button);
        QObject::connect(action, &QAction::triggered, button, [this, kind] { performGroupAction(kind, true); });
    }
    m_toolbar->addSeparator();

    m_primaryColorButton = new qik::ui::ColorButton(m_toolbar);
    m_primaryColorButton->setObjectName("primaryColorButton");
    m_toolbar->addWidget(m_primaryColorButton);
    m_toolbar->addSeparator();
    buildNewLayerButtons();
    m_toolbar->addSeparator();

    // The panels' switches: their rows, run as the toolbar allows them.
    for (const auto id : {"toggleLayerInspector", "toggleToolsInspector"}) {
        const auto* command = findCommand(id);
        auto* item = m_toolbar->addAction(commandToolbarTitle(*command));
        addActionItem(item, command->id);
        QObject::connect(item, &QAction::triggered, m_toolbar,
                         [this, command] { performCommand(*command, CommandItem{}); });
    }
}

int ImageDocumentWindowController::selectedToolSelectorSegment() const {
    for (int i = 0; i < toolSelectorSegmentCount; ++i) {
        if (m_toolSelectorSegments[static_cast<std::size_t>(i)] &&
            m_toolSelectorSegments[static_cast<std::size_t>(i)]->isChecked()) {
            return i;
        }
    }
    return -1;
}

QToolButton* ImageDocumentWindowController::toolbarButton(std::string_view groupName) const {
    const auto it = m_groupButtons.find(groupName);
    return it == m_groupButtons.end() ? nullptr : it->second;
}

QAction* ImageDocumentWindowController::toolbarAction(std::string_view action) const {
    const QString wanted = QString::fromUtf8(action.data(), action.size());
    for (auto* item : m_toolbarActions) {
        if (item->property(actionProperty).toString() == wanted) {
            return item;
        }
    }
    return nullptr;
}

void ImageDocumentWindowController::validateToolbarItems() {
    // One pass: the items read one state.
    beginValidationPass();
    for (auto* item : m_toolbarActions) {
        item->setEnabled(validateToolbarItem(item->property(actionProperty).toString().toStdString()));
    }
    endValidationPass();
}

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

const QImage& ImageDocumentWindowController::shownPicture() const { return m_canvasView->displayImage().image(); }

bool ImageDocumentWindowController::isRunningModalDialogView() const {
    const QWidget* modal = QApplication::activeModalWidget();
    for (const QWidget* w = modal; w; w = w->parentWidget()) {
        if (w == m_window.get()) {
            return true;
        }
    }
    return false;
}

// --- Split view

QWidget* ImageDocumentWindowController::itemView(int item) const {
    switch (item) {
    case layerPanelItem:
        return &m_layerTableController->view();
    case canvasItem:
        return m_canvasPane;
    default:
        return m_toolSidebarController->view();
    }
}

bool ImageDocumentWindowController::isItemCollapsed(int item) const {
    const auto sizes = m_splitter->sizes();
    return itemView(item)->isHidden() || sizes.value(item) == 0;
}

bool ImageDocumentWindowController::canCollapseItem(int item) const {
    return m_canCollapse[static_cast<std::size_t>(item)];
}

void ImageDocumentWindowController::setCanCollapseItem(int item, bool canCollapse) {
    m_canCollapse[static_cast<std::size_t>(item)] = canCollapse;
    m_splitter->setCollapsible(item, canCollapse);
}

void ImageDocumentWindowController::setItemCollapsed(int item, bool collapsed) {
    QWidget* view = itemView(item);
    auto sizes = m_splitter->sizes();
    const auto index = static_cast<std::size_t>(item);
    if (collapsed) {
        if (sizes[item] > 0) {
            m_openWidth[index] = sizes[item];
        }
        sizes[canvasItem] += sizes[item];
        sizes[item] = 0;
        view->setVisible(false);
    } else {
        view->setVisible(true);
        const int width = std::clamp(m_openWidth[index], view->minimumWidth(), view->maximumWidth());
        sizes[canvasItem] = std::max(0, sizes[canvasItem] - width);
        sizes[item] = width;
    }
    m_splitter->setSizes(sizes);
    layOutViewOptionsBar();
}

void ImageDocumentWindowController::saveSplitViewState() const {
    QSettings().setValue(QString::fromUtf8(splitViewAutosaveName.data(), splitViewAutosaveName.size()),
                         m_splitter->saveState());
}

void ImageDocumentWindowController::layOutViewOptionsBar() {
    QWidget* bar = m_viewOptionsBar ? m_viewOptionsBar->view() : nullptr;
    if (!bar) {
        return;
    }
    // From the canvas's leading edge to the content's trailing edge, at the bottom.
    const int left = m_canvasPane->mapTo(m_contentView, QPoint(0, 0)).x();
    const int height = bar->sizeHint().height();
    bar->setGeometry(left, m_contentView->height() - height + m_viewOptionsBarBottomSpace,
                     std::max(0, m_contentView->width() - left), height);
    bar->raise();
}

void ImageDocumentWindowController::updateContentInsets() {
    if (!m_window) {
        return;
    }
    // The toolbar does not lie over the panes here, so only the bar takes room.
    const int bottom =
        m_isShowingViewOptionsBar && m_viewOptionsBar ? m_viewOptionsBar->view()->sizeHint().height() : 0;
    m_toolSidebarController->setContentInsets(QMargins(0, 0, 0, bottom));
    m_canvasPane->setContentInsets(QMargins(0, 0, 0, bottom));
    layOutViewOptionsBar();
}

void ImageDocumentWindowController::updatePrimaryColorButton() {
    if (!m_primaryColorButton) {
        return;
    }
    const auto& stack = activeToolStack();
    m_primaryColorButton->setEnabled(!m_isShowingModalToolGroup && !stack.empty() &&
                                     stack.back()->selectedTool().supportsPrimaryColor());
}

// --- Panels

void ImageDocumentWindowController::showSidePanel(int item, bool /*animated*/) {
    // A pending hide of this panel must not hide it now.
    ++m_panelGeneration[static_cast<std::size_t>(item)];
    setItemCollapsed(item, false);
}

void ImageDocumentWindowController::hideSidePanel(int item, bool animated) {
    const auto index = static_cast<std::size_t>(item);
    const std::uint64_t generation = ++m_panelGeneration[index];
    if (!animated || reducesMotion || isItemCollapsed(item)) {
        setItemCollapsed(item, true);
        return;
    }
    // The panel narrows to nothing, then its view is hidden, unless shown again meanwhile.
    const auto start = m_splitter->sizes();
    m_openWidth[index] = start[item];
    auto* animation = new QVariantAnimation(m_splitter);
    animation->setDuration(panelAnimationDuration);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, m_splitter,
                     [this, item, index, generation, start](const QVariant& value) {
                         if (m_panelGeneration[index] != generation) {
                             return;
                         }
                         auto sizes = start;
                         const int width = static_cast<int>(start[item] * value.toDouble());
                         sizes[canvasItem] = start[canvasItem] + start[item] - width;
                         sizes[item] = width;
                         m_splitter->setSizes(sizes);
                     });
    QObject::connect(animation, &QVariantAnimation::finished, m_splitter, [this, item, index, generation] {
        if (m_panelGeneration[index] == generation) {
            setItemCollapsed(item, true);
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ImageDocumentWindowController::showToolOptions(bool animated) { showSidePanel(toolOptionsItem, animated); }
void ImageDocumentWindowController::hideToolOptions(bool animated) { hideSidePanel(toolOptionsItem, animated); }
void ImageDocumentWindowController::showLayers(bool animated) { showSidePanel(layerPanelItem, animated); }
void ImageDocumentWindowController::hideLayers(bool animated) { hideSidePanel(layerPanelItem, animated); }

void ImageDocumentWindowController::showViewOptionsBar(bool /*animated*/) {
    ++m_barGeneration;
    if (m_barAnimation) {
        m_barAnimation->stop();
    }
    m_viewOptionsBar->view()->setVisible(true);
    m_viewOptionsBarBottomSpace = 0;
    m_isShowingViewOptionsBar = true;
    updateContentInsets();
}

void ImageDocumentWindowController::hideViewOptionsBar(bool animated) {
    QWidget* bar = m_viewOptionsBar->view();
    const std::uint64_t generation = ++m_barGeneration;
    const int height = bar->sizeHint().height();
    if (animated && !reducesMotion && bar->isVisible()) {
        auto* animation = new QVariantAnimation(bar);
        animation->setDuration(panelAnimationDuration);
        animation->setStartValue(m_viewOptionsBarBottomSpace);
        animation->setEndValue(height);
        QObject::connect(animation, &QVariantAnimation::valueChanged, bar, [this, generation](const QVariant& value) {
            if (m_barGeneration == generation) {
                m_viewOptionsBarBottomSpace = value.toInt();
                layOutViewOptionsBar();
            }
        });
        QObject::connect(animation, &QVariantAnimation::finished, bar, [this, generation] {
            if (m_barGeneration == generation) {
                m_viewOptionsBar->view()->setVisible(false);
            }
        });
        m_barAnimation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        m_viewOptionsBarBottomSpace = height;
        bar->setVisible(false);
    }
    // The keyboard focus leaves the bar at once.
    if (const QWidget* focus = QApplication::focusWidget(); focus && bar->isAncestorOf(focus)) {
        m_canvasView->setFocus(Qt::OtherFocusReason);
    }
    m_isShowingViewOptionsBar = false;
    updateContentInsets();
}

void ImageDocumentWindowController::showHistogram() {
    showToolOptions(true);
    if (!m_toolSidebarController->isShowingHistogram()) {
        m_toolSidebarController->showHistogramPanel();
    }
    m_viewOptionsBar->toggleHistogramButton()->setChecked(true);
}

void ImageDocumentWindowController::hideHistogram() {
    if (m_toolSidebarController->isShowingHistogram()) {
        m_toolSidebarController->hideHistogramPanel();
    }
    m_viewOptionsBar->toggleHistogramButton()->setChecked(false);
}

void ImageDocumentWindowController::toggleToolsInspector() {
    auto& store = fnd::UserDefaults::standard();
    if (isItemCollapsed(toolOptionsItem)) {
        showToolOptions(true);
        store.set(defaults::showToolOptions, true);
    } else {
        hideToolOptions(true);
        store.set(defaults::showToolOptions, false);
    }
}

void ImageDocumentWindowController::toggleLayerInspector() {
    auto& store = fnd::UserDefaults::standard();
    if (isItemCollapsed(layerPanelItem)) {
        showLayers(true);
        store.set(defaults::showLayers, true);
    } else {
        hideLayers(true);
        store.set(defaults::showLayers, false);
    }
}

void ImageDocumentWindowController::toggleViewOptionsBar() {
    auto& store = fnd::UserDefaults::standard();
    if (m_isShowingViewOptionsBar) {
        hideViewOptionsBar(true);
        store.set(defaults::showViewOptions, false);
    } else {
        showViewOptionsBar(true);
        store.set(defaults::showViewOptions, true);
    }
}

void ImageDocumentWindowController::toggleHistogram() {
    auto& store = fnd::UserDefaults::standard();
    if (m_toolSidebarController->isShowingHistogram()) {
        hideHistogram();
        store.set(defaults::showHistogram, false);
    } else {
        showHistogram();
        store.set(defaults::showHistogram, true);
    }
}

void ImageDocumentWindowController::toggleAllInspectors() {
    if (!m_window || !m_toolbar) {
        return;
    }
    const bool show = m_toolbar->isHidden();
    m_toolbar->setVisible(show);
    if (show) {
        showToolOptions(true);
        showLayers(true);
        showViewOptionsBar(true);
    } else {
        hideToolOptions(true);
        hideLayers(true);
        hideViewOptionsBar(true);
    }
}

void ImageDocumentWindowController::toggleIsolation(const std::shared_ptr<qik::ImageLayer>& layer) {
    const auto page = selectedPage();
    if (!page || !layer) {
        return;
    }
    // Not yet isolated: what is shown now is what ending the isolation brings back (layers
    // added since the last visibility change included, which would otherwise stay hidden).
    if (!m_isolatedLayer.lock()) {
        takeVisibilitySnapshot();
    }
    const auto remembered = [&] {
        const auto it = m_layerTurnedOnState.find(page->identifier());
        return it == m_layerTurnedOnState.end() ? std::map<std::string, bool>{} : it->second;
    }();
    std::vector<std::shared_ptr<qik::ImageLayer>> layers;
    for (const auto& item : page->allImageLayersAndAlphaChannels()) {
        if (auto l = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
            layers.push_back(std::move(l));
        }
    }
    fnd::UndoManager* undo = page->undoManager();
    undo->beginUndoGrouping();
    if (m_isolatedLayer.lock() == layer) {
        m_isolatedLayer.reset();
        for (const auto& l : layers) {
            if (const auto it = remembered.find(l->identifier()); it != remembered.end()) {
                l->setTurnedOn(it->second);
            }
        }
    } else {
        for (const auto& l : layers) {
            l->setTurnedOn(false);
        }
        layer->setTurnedOn(true);
        for (auto group = layer->owner(); group; group = group->owner()) {
            group->setTurnedOn(true);
        }
        // The visibility handler recorded the isolated state; the state from before stays.
        m_layerTurnedOnState[page->identifier()] = remembered;
        m_isolatedLayer = layer;
        m_layerTableController->selectItems({layer}, false);
    }
    undo->endUndoGrouping();
}

// --- Canvas requirements

void ImageDocumentWindowController::updateCursor() {
    // The canvas decides: panning wins over the tools, and the cursor follows its backing scale.
    if (qik::currentEvent() && m_canvasView) {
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
    if (tool.primaryColor() && m_primaryColorButton) {
        m_primaryColorButton->setColor(*tool.primaryColor());
    }
}

// --- LayerPanelHost

void ImageDocumentWindowController::presentError(std::exception_ptr error) { m_owner.presentError(std::move(error)); }

std::exception_ptr ImageDocumentWindowController::internalInconsistencyError() const {
    return m_owner.internalInconsistencyError();
}

void ImageDocumentWindowController::insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                                                      const std::shared_ptr<qik::GroupLayer>& group,
                                                      std::int64_t index) {
    const auto page = m_selectedPage.lock();
    if (!page || layers.empty() || !group || index < 0 || index > group->layerCount()) {
        std::rethrow_exception(internalInconsistencyError());
    }
    {
        fnd::UndoGroup undoGroup(page->undoManager());
        std::int64_t at = index;
        for (const auto& layer : layers) {
            group->addLayer(layer, at++);
        }
    }
    // The inserted layers become the selection.
    selectItems({layers.begin(), layers.end()}, false);
    setMostSelectedItem(layers.back());
}

void ImageDocumentWindowController::windowShouldClose(std::function<void(bool)> decision) {
    m_owner.windowShouldClose(*this, std::move(decision));
}

void ImageDocumentWindowController::windowDidClose() {
    saveRestorableState();
    m_layerTableController->setPage(nullptr);
    m_layerTableController->setPageContainer(nullptr);
    m_owner.windowDidClose(*this);
}

} // namespace corvalo
