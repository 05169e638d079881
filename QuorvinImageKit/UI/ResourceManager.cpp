/*
 * Builds the resource window on first demand, with its three pages, toolbar tabs and saved state.
 * window(), showWindow, selectTab and a matching restoreWindow lead to loadWindow, whereas
 * selectedTab and isWindowVisible merely look and never create it. The checked toolbar action is
 * the record of the current tab, and its object name is the identifier that is saved and searched
 * for. The window writes its geometry and tab to the settings when hidden or closed, and
 * loadWindow reads them back.
 */
#include "QuorvinImageKit/UI/ResourceManager.hpp"

#include "QuorvinImageKit/UI/Brushes/BrushResources.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternPickerController.hpp"
#include "QuorvinToolKit/UI/Extensions/Animations.hpp"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QSettings>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace qik::ui {

namespace {

// A static inside a function is made at the first call, so a factory can be installed even while
// another file's statics are being initialized.
ResourceManager::TabFactory& gradientsTabFactory() {
    static ResourceManager::TabFactory factory;
    return factory;
}

// data() alone is enough because the identifier views a whole string literal, which ends in a null
// character.
QString settingsGroup() { return QString::fromUtf8(ResourceManager::windowIdentifier.data()); }

// Keeps its size, place and tab in the settings whenever it is closed or hidden.
class ResourceManagerWindow final : public QMainWindow {
public:
    explicit ResourceManagerWindow(ResourceManager& owner) : m_owner(owner) {}

protected:
    void hideEvent(QHideEvent* event) override {
        save();
        QMainWindow::hideEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        save();
        QMainWindow::closeEvent(event);
    }

private:
    void save() {
        QSettings settings;
        settings.beginGroup(settingsGroup());
        settings.setValue("Geometry", saveGeometry());
        // The tab is asked of the owner, which finds it through its window pointer, so that
        // pointer must be set whenever this runs.
        settings.setValue("Selected Tab", QString::fromStdString(m_owner.selectedTab()));
        settings.endGroup();
    }

    // The owner deletes this window in its destructor, so the reference holds for the window's
    // life.
    ResourceManager& m_owner;
};

// The page of a tab whose library is not built in yet.
std::unique_ptr<QWidget> gradientsPlaceholder() {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    auto* note = new QLabel(QObject::tr("Gradients are managed in the gradient editors."), page.get());
    note->setAlignment(Qt::AlignCenter);
    note->setEnabled(false);
    layout->addWidget(note);
    return page;
}

} // namespace

// Read just once, in loadWindow: a factory installed after the window is loaded does not replace
// the page. The factory must return a page, since the result is used without a null check.
void ResourceManager::installGradientsTab(TabFactory factory) { gradientsTabFactory() = std::move(factory); }

ResourceManager& ResourceManager::shared() {
    // Kept to the end of the process: its window must not outlive the application object
    // in a static destructor.
    static ResourceManager* manager = new ResourceManager;
    return *manager;
}

ResourceManager::ResourceManager() = default;

// The patterns controller goes first, while the grid it was given still exists. The brushes page
// is owned by the window through the page stack, so its pointer is merely cleared and the page is
// deleted with the window.
ResourceManager::~ResourceManager() {
    m_patterns.reset();
    m_brushes = nullptr;
    delete m_window;
}

QMainWindow& ResourceManager::window() {
    if (!m_window) {
        loadWindow();
    }
    return *m_window;
}

void ResourceManager::loadWindow() {
    auto* window = new ResourceManagerWindow(*this);
    // Set before the rest is built: selectTab at the end calls window(), which would start loading
    // a second window if this were still null.
    m_window = window;
    window->setObjectName(settingsGroup());
    window->setWindowTitle(QObject::tr("Resource Manager"));
    window->resize(640, 460);

    auto* pages = new QStackedWidget(window);
    pages->setObjectName("ResourceManagerPages");
    auto* toolbar = new QToolBar(window);
    toolbar->setObjectName("ResourceManagerTabs");
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* tabs = new QActionGroup(toolbar);
    tabs->setExclusive(true);

    // The stack takes ownership of the page. The page change hangs on triggered, which a user's
    // click or trigger() emits but setChecked() does not.
    const auto addTab = [&](std::string_view identifier, const QString& label, const QIcon& icon, QWidget* page) {
        const int index = pages->addWidget(page);
        QAction* tab = toolbar->addAction(icon, label);
        tab->setObjectName(QString::fromUtf8(identifier.data(), static_cast<qsizetype>(identifier.size())));
        tab->setCheckable(true);
        tabs->addAction(tab);
        QObject::connect(tab, &QAction::triggered, pages, [pages, index] { pages->setCurrentIndex(index); });
    };

    m_brushes = new BrushResourcesController;
    addTab(brushesTabIdentifier, QObject::tr("Brushes"), window->style()->standardIcon(QStyle::SP_DialogApplyButton),
           m_brushes);

    auto* patternsPage = new QWidget;
    patternsPage->setObjectName("PatternResourcesController");
    auto* patternsLayout = new QVBoxLayout(patternsPage);
    auto* grid = new QListView(patternsPage);
    grid->setObjectName("PatternResourcesCollectionView");
    patternsLayout->addWidget(grid);
    // The controller is owned here and the grid by its page, which is why the destructor has to
    // release them in order.
    m_patterns = std::make_unique<PatternPickerController>();
    m_patterns->setCollectionView(grid);
    m_patterns->reloadData();
    addTab(patternsTabIdentifier, QObject::tr("Patterns"), window->style()->standardIcon(QStyle::SP_FileDialogListView),
           patternsPage);

    // Ownership passes to the page stack with release(). The object name is set afterwards and
    // replaces one the factory may have given.
    std::unique_ptr<QWidget> gradients = gradientsTabFactory() ? gradientsTabFactory()() : gradientsPlaceholder();
    gradients->setObjectName("GradientResourcesController");
    addTab(gradientsTabIdentifier, QObject::tr("Gradients"),
           window->style()->standardIcon(QStyle::SP_FileDialogDetailedView), gradients.release());

    window->addToolBar(Qt::TopToolBarArea, toolbar);
    window->setCentralWidget(pages);
    // Marking the action is enough here, because a QStackedWidget already shows the first page
    // added to it.
    toolbar->actions().front()->setChecked(true);

    QSettings settings;
    settings.beginGroup(settingsGroup());
    // Without a saved geometry, as on the first run, the 640 by 460 size from above stays.
    if (const QByteArray geometry = settings.value("Geometry").toByteArray(); !geometry.isEmpty()) {
        window->restoreGeometry(geometry);
    }
    // A saved identifier that matches no tab changes nothing, so Brushes remains selected.
    if (const QString tab = settings.value("Selected Tab").toString(); !tab.isEmpty()) {
        selectTab(tab.toStdString());
    }
    settings.endGroup();
}

// Qt counts a minimised window as visible, hence the extra test.
bool ResourceManager::isWindowVisible() const { return m_window && m_window->isVisible() && !m_window->isMinimized(); }

bool ResourceManager::showWindow() {
    // Has to be read before show(), after which the answer would be true for a window that was
    // hidden.
    const bool wasVisible = isWindowVisible();
    QMainWindow& w = window();
    w.show();
    w.raise();
    w.activateWindow();
    if (wasVisible) {
        qtk::ui::throbWindow(w);
    }
    return wasVisible;
}

std::variant<QWidget*, ImageKitError> ResourceManager::restoreWindow(std::string_view identifier) {
    // Compared first, so an unknown identifier does not cause the window to be built.
    if (identifier != windowIdentifier) {
        return ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    return &window();
}

std::string ResourceManager::selectedTab() const {
    // Empty until the window is loaded. The action group is exclusive, so at most one tab is
    // checked.
    if (!m_window) {
        return {};
    }
    const auto* toolbar = m_window->findChild<QToolBar*>("ResourceManagerTabs");
    for (const QAction* tab : toolbar->actions()) {
        if (tab->isChecked()) {
            return tab->objectName().toStdString();
        }
    }
    return {};
}

void ResourceManager::selectTab(std::string_view identifier) {
    const auto* toolbar = window().findChild<QToolBar*>("ResourceManagerTabs");
    const QString name = QString::fromUtf8(identifier.data(), static_cast<qsizetype>(identifier.size()));
    for (QAction* tab : toolbar->actions()) {
        if (tab->objectName() == name) {
            // trigger() both checks the action and emits the signal that turns the page;
            // setChecked() would leave the old page showing.
            tab->trigger();
            return;
        }
    }
}

QListView* ResourceManager::patternsCollectionView() const {
    return m_patterns ? m_patterns->ui().collectionView : nullptr;
}

} // namespace qik::ui
