/*
 * Builds a tool group's sidebar panel and keeps its title, tool cells and options panel in step
 * with the group. A cell click goes to the group, which calls back setSelectedTool; that finds or
 * makes the tool's options panel in the cache, puts its view in the switcher and refreshes title
 * and cells. A tool can also be chosen before the view is built, and view() then catches up.
 * Either the view or the controller may go first: the view resets the shared m_ui, and the
 * controller deletes a view that is still there.
 */
#include "QuorvinImageKit/UI/Tools/ToolGroupViewController.hpp"

#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"
#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QVBoxLayout>

namespace qik::ui {

// The panel's view takes the shown options panel out of its switcher before its children
// go, so the cache keeps that panel's view alive, and forgets the controls it held.
class ToolGroupViewController::View final : public QWidget {
public:
    explicit View(Ui& ui) : m_ui(ui) {}
    ~View() override {
        if (m_ui.toolViewSwitcher) {
            m_ui.toolViewSwitcher->setContentView(nullptr);
        }
        // The controls go with the view.
        m_ui = Ui{};
    }

private:
    // Refers to the controller's own m_ui, so the reset above clears the pointers there and a
    // rebuilt view starts with no stale toolCells.
    Ui& m_ui;
};

namespace {

// The icon drawn as a template (one tint from the palette) unless the cell is selected.
QIcon cellIcon(const Tool& tool, bool selected, const QPalette& palette) {
    if (!tool.icon()) {
        return {};
    }
    QImage image = toQImage(*tool.icon());
    if (!selected) {
        // SourceIn keeps the icon's alpha and replaces its colour: with an opaque tint, a
        // half-opaque pixel becomes the tint at half opacity. The painter ends with this block,
        // before the image is converted.
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), palette.color(QPalette::ButtonText));
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

ToolGroupViewController::ToolGroupViewController(ToolGroup& group) : m_group(group) {
    setObjectName(QString::fromUtf8(group.viewControllerNibName().data(),
                                    static_cast<qsizetype>(group.viewControllerNibName().size())));
}

ToolGroupViewController::~ToolGroupViewController() {
    // Order matters: the shown view leaves the switcher, the cached panels delete their own views,
    // and the group's view goes last, while m_ui still exists for ~View to reset.
    if (m_ui.toolViewSwitcher) {
        m_ui.toolViewSwitcher->setContentView(nullptr);
    }
    m_current = nullptr;
    m_cache.clear();
    delete m_view.data();
}

QWidget* ToolGroupViewController::view() {
    // A QPointer, so it is null again after a parent deleted the widget, and the next call builds
    // a new one.
    if (m_view) {
        return m_view;
    }
    auto* view = new View(m_ui);
    view->setObjectName(objectName());
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_ui.titleLabel = new QLabel(view);
    QFont bold = m_ui.titleLabel->font();
    bold.setBold(true);
    m_ui.titleLabel->setFont(bold);
    m_ui.titleLabel->setContentsMargins(8, 6, 8, 0);
    column->addWidget(m_ui.titleLabel);
    auto* cells = new QHBoxLayout;
    cells->setContentsMargins(8, 0, 8, 0);
    cells->setSpacing(2);
    m_ui.toolButtons = new QButtonGroup(view);
    m_ui.toolButtons->setExclusive(true);
    const auto& tools = m_group.tools();
    for (std::size_t i = 0; i < tools.size(); ++i) {
        auto* cell = new QToolButton(view);
        cell->setCheckable(true);
        cell->setAutoRaise(true);
        cell->setIconSize({24, 24});
        cell->setFixedSize(34, 34);
        cell->setObjectName(
            QString::fromUtf8(tools[i]->name().data(), static_cast<qsizetype>(tools[i]->name().size())));
        // The button's id is the tool's index in the group; toolCellClicked and
        // updateFromToolGroup both rely on that.
        m_ui.toolButtons->addButton(cell, static_cast<int>(i));
        m_ui.toolCells.push_back(cell);
        cells->addWidget(cell);
    }
    cells->addStretch(1);
    column->addLayout(cells);
    // idClicked comes from clicks, not from setChecked, so updateFromToolGroup can check a cell
    // without calling back into the group.
    connect(m_ui.toolButtons, &QButtonGroup::idClicked, this, &ToolGroupViewController::toolCellClicked);
    m_ui.toolViewSwitcher = new qtk::ui::ViewSwitcher(view);
    column->addWidget(m_ui.toolViewSwitcher, 1);
    m_view = view;
    // As after loading: the group's selected tool becomes the panel's; a panel chosen before
    // the view existed is shown now.
    if (m_current) {
        m_current->viewWillAppear();
        m_ui.toolViewSwitcher->setContentView(m_current->view());
    } else if (!tools.empty()) {
        setSelectedTool(m_group.selectedToolPointer());
    }
    updateFromToolGroup();
    return m_view;
}

ToolViewController* ToolGroupViewController::cachedViewController(std::string_view toolName) const {
    const auto it = m_cache.find(toolName);
    return it == m_cache.end() ? nullptr : it->second.get();
}

void ToolGroupViewController::setSelectedTool(const std::shared_ptr<Tool>& tool) {
    const auto old = m_selectedTool.lock();
    if (old == tool) {
        return;
    }
    m_selectedTool = tool;
    ToolViewController* previous = m_current;
    if (!tool) {
        if (m_ui.toolViewSwitcher) {
            m_ui.toolViewSwitcher->setContentView(nullptr);
        }
        if (previous) {
            previous->viewWillDisappear();
        }
        m_current = nullptr;
        updateFromToolGroup();
        return;
    }
    // Panels are keyed by name, so names must be unique in a group: a second tool of the same name
    // would get the first one's panel.
    const std::string key(tool->name());
    auto it = m_cache.find(key);
    if (it == m_cache.end()) {
        it = m_cache.emplace(key, makeToolViewController(tool)).first;
    }
    ToolViewController* panel = it->second.get();
    m_current = panel;
    if (m_ui.toolViewSwitcher) {
        panel->viewWillAppear();
        m_ui.toolViewSwitcher->setContentView(panel->view());
    }
    if (previous && previous != panel) {
        previous->viewWillDisappear();
    }
    updateFromToolGroup();
}

void ToolGroupViewController::updateFromToolGroup() {
    ++m_updates;
    const auto tool = selectedTool();
    if (!tool) {
        return;
    }
    if (m_ui.titleLabel) {
        m_ui.titleLabel->setText(QString::fromStdString(tool->localizedName()));
    }
    // The title comes from the remembered tool but the cell from the group's index, so the group
    // must have switched its index before this runs.
    const auto index = static_cast<int>(m_group.selectedToolIndex());
    if (m_ui.toolButtons) {
        if (QAbstractButton* cell = m_ui.toolButtons->button(index)) {
            cell->setChecked(true);
        }
    }
    // Comes after setChecked, because the icon's tint depends on isChecked().
    updateCellAppearance();
}

void ToolGroupViewController::updateCellAppearance() {
    const auto& tools = m_group.tools();
    for (std::size_t i = 0; i < m_ui.toolCells.size() && i < tools.size(); ++i) {
        QToolButton* cell = m_ui.toolCells[i];
        cell->setToolTip(QString::fromStdString(tools[i]->localizedName()));
        cell->setIcon(cellIcon(*tools[i], cell->isChecked(), cell->palette()));
    }
}

void ToolGroupViewController::toolCellClicked(int index) {
    // A negative id must not reach the cast: -1 would become the largest std::size_t.
    if (index >= 0) {
        // The group switches and calls back with the new selected tool.
        m_group.setSelectedToolIndex(static_cast<std::size_t>(index));
    }
}

} // namespace qik::ui
