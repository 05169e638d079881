/*
 * Runs the dialog in which the custom presets of one identifier are renamed, reordered and
 * deleted. The window is built on first use and then kept while it exists, so later runs reuse its
 * widgets and model. Deletions from the button and the context menu meet in one method that
 * changes the store and then resets the model; that reset, like a selection change, updates the
 * Delete button. A run is either a sheet on a parent window, which returns at once, or a blocking
 * dialog, and both finish through the completion.
 */
#include "QuorvinToolKit/UI/Presets/PresetManagingController.hpp"

#include "QuorvinToolKit/Presets/PresetManager.hpp"
#include "QuorvinToolKit/UI/Presets/PresetListModel.hpp"
#include "QuorvinToolKit/UI/Presets/PresetSheetLayout_p.hpp"
#include "QuorvinToolKit/UI/Support/Localized.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace qtk::ui {

PresetManagingController::PresetManagingController(PresetManager& store) : m_store(store) {}

// A parent window may have destroyed the dialog already; the guarded pointer is then null and the
// delete does nothing.
PresetManagingController::~PresetManagingController() { delete m_window.data(); }

QDialog* PresetManagingController::window() {
    if (m_window) {
        return m_window;
    }
    auto* dialog = new QDialog();
    m_window = dialog;
    const SheetFrame frame = makeSheetFrame(*dialog, localized("Manage Presets", "Preset manage dialog title"));
    QVBoxLayout* layout = frame.layout;
    frame.titlePanel->hide();
    m_ui.sheetTitlePanel = frame.titlePanel;

    m_model = new PresetListModel(m_store, m_identifier, this);
    m_ui.tableView = new QListView(dialog);
    m_ui.tableView->setModel(m_model);
    m_ui.tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ui.tableView->setDragDropMode(QAbstractItemView::DragDrop);
    m_ui.tableView->setDefaultDropAction(Qt::MoveAction);
    m_ui.tableView->setDragDropOverwriteMode(false);
    m_ui.tableView->setDropIndicatorShown(true);
    m_ui.tableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_ui.tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_ui.tableView->setMinimumSize(300, 200);
    layout->addWidget(m_ui.tableView, 1);

    auto* buttons = new QHBoxLayout();
    m_ui.deleteButton = new QPushButton(localized("Delete", "Preset manage dialog delete button"), dialog);
    // Otherwise Delete would become the default button while it has focus, and Return would delete
    // instead of closing the dialog.
    m_ui.deleteButton->setAutoDefault(false);
    m_ui.doneButton = new QPushButton(localized("Done", "Preset manage dialog closing button"), dialog);
    m_ui.doneButton->setDefault(true);
    buttons->addWidget(m_ui.deleteButton);
    buttons->addStretch(1);
    buttons->addWidget(m_ui.doneButton);
    layout->addLayout(buttons);

    connect(m_ui.deleteButton, &QPushButton::clicked, this, [this] { deletePresets(); });
    connect(m_ui.doneButton, &QPushButton::clicked, this, [this] { closeDialog(); });
    // Must follow setModel, which gives the view a new selection model.
    connect(m_ui.tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    // A reset clears the selection without a selectionChanged signal, so the button state needs
    // this second trigger.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { tableViewSelectionDidChange(); });
    connect(m_model, &PresetListModel::rowsMovedTo, this, [this](int first, int count) {
        // The end row is inclusive: first 2 and count 2 select rows 2 and 3.
        const QItemSelection moved(m_model->index(first), m_model->index(first + count - 1));
        m_ui.tableView->selectionModel()->select(moved, QItemSelectionModel::ClearAndSelect);
    });
    connect(m_ui.tableView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_ui.tableView->indexAt(at);
        if (!index.isValid()) {
            return;
        }
        QMenu menu(m_ui.tableView);
        for (QAction* action : rowActions(index.row(), RowActionEdge::trailing)) {
            // rowActions hands out actions without a parent; the menu takes them over and deletes
            // them when it goes out of scope.
            action->setParent(&menu);
            menu.addAction(action);
        }
        menu.exec(m_ui.tableView->viewport()->mapToGlobal(at));
    });
    windowDidLoad();
    return dialog;
}

void PresetManagingController::windowDidLoad() { tableViewSelectionDidChange(); }

void PresetManagingController::runDialog(QWidget* parentWindow, std::function<void()> completion) {
    m_completion = std::move(completion);
    QDialog* dialog = window();
    auto ended = [this] {
        // The completion is taken out before the call, so a second firing does not call the same
        // one again. That matters because each sheet run adds another finished connection to the
        // same dialog.
        if (auto completion = std::exchange(m_completion, nullptr)) {
            completion();
        }
    };
    QWidget* parent = parentWindow ? parentWindow->window() : nullptr;
    if (parent) {
        // Changing the parent resets the window flags unless they are passed along; without
        // Qt::Dialog the window would become a plain child widget inside the parent.
        dialog->setParent(parent, dialog->windowFlags() | Qt::Dialog);
        m_ui.sheetTitlePanel->show();
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QDialog::finished, this, ended);
        dialog->open();
        return;
    }
    dialog->exec();
    dialog->hide();
    ended();
}

void PresetManagingController::closeDialog() {
    if (m_window) {
        m_window->done(0);
    }
}

void PresetManagingController::tableViewSelectionDidChange() {
    if (m_ui.deleteButton && m_ui.tableView) {
        m_ui.deleteButton->setEnabled(m_ui.tableView->selectionModel()->hasSelection());
    }
}

void PresetManagingController::deleteRows(const std::vector<int>& rows) {
    // The store gets all positions in one call, numbered in the list as it stands; deleting one by
    // one would shift the later rows. A row listed twice counts once.
    IndexSet positions;
    for (const int row : rows) {
        positions.insert(static_cast<std::size_t>(row));
    }
    if (positions.empty()) {
        return;
    }
    m_store.deleteCustomPresetsForIdentifier(m_identifier, positions);
    m_model->reload();
}

void PresetManagingController::deletePresets() {
    if (!m_ui.tableView) {
        return;
    }
    std::vector<int> rows;
    for (const QModelIndex& index : m_ui.tableView->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    deleteRows(rows);
}

std::vector<QAction*> PresetManagingController::rowActions(int row, RowActionEdge edge) {
    if (edge != RowActionEdge::trailing) {
        return {};
    }
    const QIcon trash = QIcon::fromTheme("user-trash", QApplication::style()->standardIcon(QStyle::SP_TrashIcon));
    auto* action = new QAction(trash, localized("Delete", "Delete preset row action title"));
    // The caller owns the action and may keep it longer than this controller lives, hence the
    // guarded pointer. The row is a plain number that fits the list as it stood when the action
    // was made.
    QPointer<PresetManagingController> self(this);
    connect(action, &QAction::triggered, action, [self, row] {
        if (self) {
            self->deleteRows({row});
        }
    });
    return {action};
}

} // namespace qtk::ui
