#include "CorvaloApp/Window/SplitViewPanels.hpp"

#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Window/CanvasScrollArea.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"
#include "Platform/foundation/UserDefaults.hpp"

#include <QApplication>
#include <QEvent>
#include <QSettings>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>

namespace corvalo {

namespace {

QString autosaveKey() {
    return QString::fromUtf8(SplitViewPanels::splitViewAutosaveName.data(),
                             static_cast<qsizetype>(SplitViewPanels::splitViewAutosaveName.size()));
}

// The side panels' last open widths, kept apart from the splitter's own state: that state
// can only be restored into a splitter that is laid out, and a window restores before it is.
QString openWidthsKey() { return autosaveKey() + QStringLiteral(" Open Widths"); }

// Runs once, when the widget first gets a size of its own: a splitter restored before its
// window is shown squeezes whatever sizes it is given into the little room it has then.
class SplitViewFirstLayout final : public QObject {
public:
    SplitViewFirstLayout(QWidget& widget, std::function<void()> run) : QObject(&widget), m_run(std::move(run)) {
        widget.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && m_run && static_cast<QWidget*>(watched)->isVisible()) {
            watched->removeEventFilter(this);
            const auto run = std::move(m_run);
            m_run = nullptr;
            deleteLater();
            run();
        }
        return false;
    }

private:
    std::function<void()> m_run;
};

} // namespace

SplitViewPanels::SplitViewPanels(const Views& views) : m_views(views) {
    QSplitter& splitter = m_views.splitter;
    // The canvas takes what the window gains; the side panels keep their widths.
    splitter.setStretchFactor(layerPanelItem, 0);
    splitter.setStretchFactor(canvasItem, 1);
    splitter.setStretchFactor(toolOptionsItem, 0);
    splitter.setCollapsible(layerPanelItem, true);
    splitter.setCollapsible(canvasItem, false);
    splitter.setCollapsible(toolOptionsItem, true);
    QObject::connect(&splitter, &QSplitter::splitterMoved, &splitter, [this] {
        rememberOpenWidths();
        saveSplitViewState();
        layOutViewOptionsBar();
    });
}

SplitViewPanels::~SplitViewPanels() {
    if (m_barAnimation) {
        m_barAnimation->stop();
    }
}

CanvasScrollArea& SplitViewPanels::canvasScrollView() const { return m_views.canvasPane.scrollArea(); }

void SplitViewPanels::rememberOpenWidths() {
    const auto sizes = m_views.splitter.sizes();
    for (const int item : {layerPanelItem, toolOptionsItem}) {
        if (sizes[item] > 0) {
            m_openWidth[static_cast<std::size_t>(item)] = sizes[item];
        }
    }
}

void SplitViewPanels::restoreDividerPositions() {
    const QVariantList widths = QSettings().value(openWidthsKey()).toList();
    if (widths.size() == 2) {
        std::size_t at = 0;
        for (const int item : {layerPanelItem, toolOptionsItem}) {
            bool isNumber = false;
            const int width = widths[static_cast<qsizetype>(at++)].toInt(&isNumber);
            // Whatever was stored, the panel opens within its limits.
            if (isNumber && width > 0) {
                const QWidget* view = itemView(item);
                m_openWidth[static_cast<std::size_t>(item)] =
                    std::clamp(width, view->minimumWidth(), view->maximumWidth());
            }
        }
    }
    setItemCollapsed(layerPanelItem, false);
    setItemCollapsed(toolOptionsItem, false);
    if (!m_views.splitter.isVisible()) {
        new SplitViewFirstLayout(m_views.splitter, [this] { applyOpenWidths(); });
    }
    updateContentInsets();
}

void SplitViewPanels::applyOpenWidths() {
    auto sizes = m_views.splitter.sizes();
    int total = 0;
    for (const int size : sizes) {
        total += size;
    }
    int sides = 0;
    for (const int item : {layerPanelItem, toolOptionsItem}) {
        QWidget* view = itemView(item);
        if (view->isHidden() || sizes[item] == 0) {
            continue;
        }
        sizes[item] =
            std::clamp(m_openWidth[static_cast<std::size_t>(item)], view->minimumWidth(), view->maximumWidth());
        sides += sizes[item];
    }
    sizes[canvasItem] = std::max(m_views.canvasPane.minimumWidth(), total - sides);
    m_views.splitter.setSizes(sizes);
    layOutViewOptionsBar();
}

void SplitViewPanels::applyDefaults() {
    auto& defaultsStore = fnd::UserDefaults::standard();
    if (!defaultsStore.boolean(defaults::showToolOptions)) {
        setItemCollapsed(toolOptionsItem, true);
        m_views.sidebar.view()->setVisible(false);
    }
    if (defaultsStore.boolean(defaults::showHistogram)) {
        // Showing the histogram opens the sidebar too.
        showToolOptions(false);
        if (!m_views.sidebar.isShowingHistogram()) {
            m_views.sidebar.showHistogramPanel();
        }
        m_views.viewOptionsBar.ui().toggleHistogramButton->setChecked(true);
    } else {
        hideHistogram();
    }
    if (!defaultsStore.boolean(defaults::showLayers)) {
        setItemCollapsed(layerPanelItem, true);
        m_views.layerPanel.setVisible(false);
    }
    if (!defaultsStore.boolean(defaults::showViewOptions)) {
        hideViewOptionsBar(false);
    }
}

// --- Split view

QWidget* SplitViewPanels::itemView(int item) const {
    switch (item) {
    case layerPanelItem:
        return &m_views.layerPanel;
    case canvasItem:
        return &m_views.canvasPane;
    default:
        return m_views.sidebar.view();
    }
}

bool SplitViewPanels::isItemCollapsed(int item) const {
    const auto sizes = m_views.splitter.sizes();
    return itemView(item)->isHidden() || sizes.value(item) == 0;
}

bool SplitViewPanels::canCollapseItem(int item) const { return m_canCollapse[static_cast<std::size_t>(item)]; }

void SplitViewPanels::setCanCollapseItem(int item, bool canCollapse) {
    m_canCollapse[static_cast<std::size_t>(item)] = canCollapse;
    m_views.splitter.setCollapsible(item, canCollapse);
}

void SplitViewPanels::setItemCollapsed(int item, bool collapsed) {
    QWidget* view = itemView(item);
    auto sizes = m_views.splitter.sizes();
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
    m_views.splitter.setSizes(sizes);
    layOutViewOptionsBar();
}

void SplitViewPanels::saveSplitViewState() const {
    QSettings settings;
    settings.setValue(autosaveKey(), m_views.splitter.saveState());
    settings.setValue(openWidthsKey(), QVariantList{m_openWidth[layerPanelItem], m_openWidth[toolOptionsItem]});
}

void SplitViewPanels::layOutViewOptionsBar() {
    QWidget* bar = m_views.viewOptionsBar.view();
    if (!bar) {
        return;
    }
    // From the canvas's leading edge to the content's trailing edge, at the bottom.
    QWidget& content = m_views.contentView;
    const int left = m_views.canvasPane.mapTo(&content, QPoint(0, 0)).x();
    const int height = bar->sizeHint().height();
    bar->setGeometry(left, content.height() - height + m_viewOptionsBarBottomSpace, std::max(0, content.width() - left),
                     height);
    bar->raise();
}

void SplitViewPanels::updateContentInsets() {
    // The toolbar does not lie over the panes here, so only the bar takes room.
    const int bottom = m_isShowingViewOptionsBar ? m_views.viewOptionsBar.view()->sizeHint().height() : 0;
    m_views.sidebar.setContentInsets(QMargins(0, 0, 0, bottom));
    m_views.canvasPane.setContentInsets(QMargins(0, 0, 0, bottom));
    layOutViewOptionsBar();
}

// --- Panels

void SplitViewPanels::showSidePanel(int item, bool /*animated*/) {
    // A pending hide of this panel must not hide it now.
    ++m_panelGeneration[static_cast<std::size_t>(item)];
    setItemCollapsed(item, false);
}

void SplitViewPanels::hideSidePanel(int item, bool animated) {
    const auto index = static_cast<std::size_t>(item);
    const std::uint64_t generation = ++m_panelGeneration[index];
    if (!animated || reducesMotion || isItemCollapsed(item)) {
        setItemCollapsed(item, true);
        return;
    }
    // The panel narrows to nothing, then its view is hidden, unless shown again meanwhile.
    QSplitter* splitter = &m_views.splitter;
    const auto start = splitter->sizes();
    m_openWidth[index] = start[item];
    auto* animation = new QVariantAnimation(splitter);
    animation->setDuration(panelAnimationDuration);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, splitter,
                     [this, splitter, item, index, generation, start](const QVariant& value) {
                         if (m_panelGeneration[index] != generation) {
                             return;
                         }
                         auto sizes = start;
                         const int width = static_cast<int>(start[item] * value.toDouble());
                         sizes[canvasItem] = start[canvasItem] + start[item] - width;
                         sizes[item] = width;
                         splitter->setSizes(sizes);
                     });
    QObject::connect(animation, &QVariantAnimation::finished, splitter, [this, item, index, generation] {
        if (m_panelGeneration[index] == generation) {
            setItemCollapsed(item, true);
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SplitViewPanels::showToolOptions(bool animated) { showSidePanel(toolOptionsItem, animated); }
void SplitViewPanels::hideToolOptions(bool animated) { hideSidePanel(toolOptionsItem, animated); }
void SplitViewPanels::showLayers(bool animated) { showSidePanel(layerPanelItem, animated); }
void SplitViewPanels::hideLayers(bool animated) { hideSidePanel(layerPanelItem, animated); }

void SplitViewPanels::showViewOptionsBar(bool /*animated*/) {
    ++m_barGeneration;
    if (m_barAnimation) {
        m_barAnimation->stop();
    }
    m_views.viewOptionsBar.view()->setVisible(true);
    m_viewOptionsBarBottomSpace = 0;
    m_isShowingViewOptionsBar = true;
    updateContentInsets();
}

void SplitViewPanels::hideViewOptionsBar(bool animated) {
    QWidget* bar = m_views.viewOptionsBar.view();
    const std::uint64_t generation = ++m_barGeneration;
    const int height = bar->sizeHint().height();
    // The keyboard focus leaves the bar at once, before hiding it would pass the focus on.
    if (const QWidget* focus = QApplication::focusWidget(); focus && bar->isAncestorOf(focus)) {
        m_views.canvasView.setFocus(Qt::OtherFocusReason);
    }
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
        QObject::connect(animation, &QVariantAnimation::finished, bar, [this, bar, generation] {
            if (m_barGeneration == generation) {
                bar->setVisible(false);
            }
        });
        m_barAnimation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        m_viewOptionsBarBottomSpace = height;
        bar->setVisible(false);
    }
    m_isShowingViewOptionsBar = false;
    updateContentInsets();
}

void SplitViewPanels::showHistogram() {
    showToolOptions(true);
    if (!m_views.sidebar.isShowingHistogram()) {
        m_views.sidebar.showHistogramPanel();
    }
    m_views.viewOptionsBar.ui().toggleHistogramButton->setChecked(true);
}

void SplitViewPanels::hideHistogram() {
    if (m_views.sidebar.isShowingHistogram()) {
        m_views.sidebar.hideHistogramPanel();
    }
    m_views.viewOptionsBar.ui().toggleHistogramButton->setChecked(false);
}

// --- Toggles

void SplitViewPanels::toggleSidePanel(int item, std::string_view defaultsKey) {
    const bool show = isItemCollapsed(item);
    if (show) {
        showSidePanel(item, true);
    } else {
        hideSidePanel(item, true);
    }
    fnd::UserDefaults::standard().set(defaultsKey, show);
}

void SplitViewPanels::toggleToolsInspector() { toggleSidePanel(toolOptionsItem, defaults::showToolOptions); }

void SplitViewPanels::toggleLayerInspector() { toggleSidePanel(layerPanelItem, defaults::showLayers); }

void SplitViewPanels::toggleViewOptionsBar() {
    const bool show = !m_isShowingViewOptionsBar;
    if (show) {
        showViewOptionsBar(true);
    } else {
        hideViewOptionsBar(true);
    }
    fnd::UserDefaults::standard().set(defaults::showViewOptions, show);
}

void SplitViewPanels::toggleHistogram() {
    const bool show = !m_views.sidebar.isShowingHistogram();
    if (show) {
        showHistogram();
    } else {
        hideHistogram();
    }
    fnd::UserDefaults::standard().set(defaults::showHistogram, show);
}

void SplitViewPanels::toggleAllInspectors() {
    if (!m_toolbar) {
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

} // namespace corvalo
