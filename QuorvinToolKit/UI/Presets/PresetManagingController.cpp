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
    m_sheetTitlePanel = frame.titlePanel;

    m_model = new PresetListModel(m_store, m_identifier, this);
    m_tableView = new QListView(dialog);
    m_tableView->setModel(m_model);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setDragDropMode(QAbstractItemView::DragDrop);
    m_tableView->setDefaultDropAction(Qt::MoveAction);
    m_tableView->setDragDropOverwriteMode(false);
    m_tableView->setDropIndicatorShown(true);
    m_tableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tableView->setMinimumSize(300, 200);
    layout->addWidget(m_tableView, 1);

    auto* buttons = new QHBoxLayout();
    m_deleteButton = new QPushButton(localized("Delete", "Preset manage dialog delete button"), dialog);
    m_deleteButton->setAutoDefault(false);
    m_doneButton = new QPushButton(localized("Done", "Preset manage dialog closing button"), dialog);
    m_doneButton->setDefault(true);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch(1);
    buttons->addWidget(m_doneButton);
    layout->addLayout(buttons);

    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deletePresets(); });
    connect(m_doneButton, &QPushButton::clicked, this, [this] { closeDialog(m_doneButton); });
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { tableViewSelectionDidChange(); });
    connect(m_model, &PresetListModel::rowsMovedTo, this, [this](int first, int count) {
        const QItemSelection moved(m_model->index(first), m_model->index(first + count - 1));
        m_tableView->selectionModel()->select(moved, QItemSelectionModel::ClearAndSelect);
    });
    connect(m_tableView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_tableView->indexAt(at);
        if (!index.isValid()) {
            return;
        }
        QMenu menu(m_tableView);
        for (QAction* action : rowActions(index.row(), RowActionEdge::trailing)) {
            action->setParent(&menu);
            menu.addAction(action);
        }
        menu.exec(m_tableView->viewport()->mapToGlobal(at));
    });
    windowDidLoad();
    return dialog;
}

void PresetManagingController::windowDidLoad() { tableViewSelectionDidChange(); }

void PresetManagingController::runDialog(QWidget* parentWindow, std::function<void()> completion) {
    m_completion = std::move(completion);
    QDialog* dialog = window();
    auto ended = [this] {
        if (auto completion = std::exchange(m_completion, nullptr)) {
            completion();
        }
    };
    QWidget* parent = parentWindow ? parentWindow->window() : nullptr;
    if (parent) {
        dialog->setParent(parent, dialog->windowFlags() | Qt::Dialog);
        m_sheetTitlePanel->show();
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QDialog::finished, this, ended);
        dialog->open();
        return;
    }
    dialog->exec();
    dialog->hide();
    ended();
}

void PresetManagingController::closeDialog(QObject* sender) {
    const QVariant tag = sender ? sender->property("tag") : QVariant();
    if (m_window) {
        m_window->done(tag.isValid() ? tag.toInt() : 0);
    }
}

void PresetManagingController::tableViewSelectionDidChange() {
    if (m_deleteButton && m_tableView) {
        m_deleteButton->setEnabled(m_tableView->selectionModel()->hasSelection());
    }
}

void PresetManagingController::deleteRows(const std::vector<int>& rows) {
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
    if (!m_tableView) {
        return;
    }
    std::vector<int> rows;
    for (const QModelIndex& index : m_tableView->selectionModel()->selectedRows()) {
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
    QPointer<PresetManagingController> self(this);
    connect(action, &QAction::triggered, action, [self, row] {
        if (self) {
            self->deleteRows({row});
        }
    });
    return {action};
}

} // namespace qtk::ui
