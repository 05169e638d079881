/*
 * Keeps a list view of group and divider rows in step with the library and with a second table of
 * items. Data runs one way: reload() computes the rows and hands them to the model, and the
 * model's reset signal lets installHeaderCells() lay a widget over the group rows. Menu commands
 * and drops change the library alone, whose notification leads back to reload(). Two flags stop
 * the tables from driving each other in a circle: one mutes selectionDidChange() while code sets
 * the selection, the other mutes selectTopVisibleGroup() while a selection scrolls the items.
 * Until setRessourcesManager() has run, reload() does nothing and the menu entries are disabled.
 */
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceGroupsTableController.hpp"

#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceGroupDialog.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceGroupHeaderCell.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerTableController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceSheets_p.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace qik::ui {

namespace {

// Rows come in two heights, so the view must keep uniform item sizes off; otherwise it could apply
// the height of one row to the others.
constexpr int kGroupsDividerHeight = 9;
constexpr int kGroupsRowHeight = 26;

// Dividers are a line; group rows only their selection, the header cell lies over them.
class RessourceGroupsRowDelegate final : public QStyledItemDelegate {
public:
    RessourceGroupsRowDelegate(RessourceTableModel& model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const RessourceTableRow* row = m_model.row(index.row());
        if (!row || !row->item) {
            return;
        }
        if (row->item->is(TableItem::Case::groupsDivider)) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            const int y = option.rect.center().y();
            // At a height of 9 the centre lies 4 pixels below the top, which leaves 4 pixels above
            // and below the line.
            painter->drawLine(option.rect.left() + 6, y, option.rect.right() - 6, y);
            painter->restore();
            return;
        }
        // Only the item panel is drawn from this option, so selection and hover show through while
        // the name is left to the header cell.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    }
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const RessourceTableRow* row = m_model.row(index.row());
        const bool divider = row && row->item && row->item->is(TableItem::Case::groupsDivider);
        return {option.rect.width(), divider ? kGroupsDividerHeight : kGroupsRowHeight};
    }

private:
    RessourceTableModel& m_model;
};

} // namespace

RessourceGroupsTableController::RessourceGroupsTableController(QListView& tableView,
                                                               RessourcePickerTableController* itemPickerController,
                                                               QObject* parent)
    : QObject(parent), m_tableView(tableView), m_itemPickerController(itemPickerController),
      m_model(new RessourceTableModel(QString::fromUtf8(kRessourceGroupsDragReorderType.data(),
                                                        static_cast<qsizetype>(kRessourceGroupsDragReorderType.size())),
                                      *this, this)),
      m_ui{&tableView, new QMenu(&tableView)} {
    // A name the view already has is kept; the default only fills an empty one.
    m_tableView.setObjectName(m_tableView.objectName().isEmpty() ? "ressourceGroupsTable" : m_tableView.objectName());
    m_tableView.setModel(m_model);
    m_tableView.setItemDelegate(new RessourceGroupsRowDelegate(*m_model, this));
    m_tableView.setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView.setDragDropMode(QAbstractItemView::DragDrop);
    m_tableView.setDefaultDropAction(Qt::MoveAction);
    m_tableView.setDragEnabled(true);
    m_tableView.setAcceptDrops(true);
    m_tableView.setDropIndicatorShown(true);
    m_tableView.setUniformItemSizes(false);
    m_tableView.setContextMenuPolicy(Qt::CustomContextMenu);

    m_ui.contextMenu->setObjectName("ressourceGroupsMenu");
    // The object names are keys: validateMenuItems() finds each action by them, because the titles
    // are localized and one of them changes. A name altered here must be altered there too, or the
    // entry keeps its last state.
    auto add = [this](const char* name, const QString& title, auto slot) {
        QAction* action = m_ui.contextMenu->addAction(title, this, slot);
        action->setObjectName(name);
        return action;
    };
    add("renameGroup", ressourceText("Rename…"), [this] { renameGroup(); });
    add("toggleGroupIsHidden", ressourceText("Hide"), [this] { toggleGroupIsHidden(); });
    // The callback is looked up at the click, not here, so it may be set after construction; while
    // it is empty the entry does nothing.
    add("toggleIsShowingHidden", ressourceText("Show Hidden"), [this] {
        if (toggleIsShowingHidden) {
            toggleIsShowingHidden();
        }
    })->setCheckable(true);
    m_ui.contextMenu->addSeparator();
    add("deleteGroup", ressourceText("Delete…"), [this] { deleteGroup(); });
    connect(m_ui.contextMenu, &QMenu::aboutToShow, this, [this] { validateMenuItems(); });
    connect(&m_tableView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_ui.contextMenu->popup(m_tableView.viewport()->mapToGlobal(at)); });
    // A reset makes the view drop its index widgets. Its own reset slot was connected by
    // setModel() above and slots run in the order of connection, so the new cells are installed
    // after the old ones are gone.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { installHeaderCells(); });
    // The selection model exists only since setModel(), so this must come after it. Another
    // setModel() would bring a new selection model without this connection.
    connect(m_tableView.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionDidChange(); });
}

// The observer's closure holds `this`, so it has to be removed before the controller goes.
RessourceGroupsTableController::~RessourceGroupsTableController() {
    if (m_token.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
    }
}

// A null library is ignored and the former one stays in use. On a switch the old observer goes
// before the new one is stored, as m_token can hold just one. The rows must be filled before
// selectTopVisibleGroup(), which looks its group up among them.
void RessourceGroupsTableController::setRessourcesManager(AnyRessouresManager* ressourcesManager) {
    if (!ressourcesManager) {
        return;
    }
    m_ressourcesManager = ressourcesManager;
    if (m_token.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
    }
    m_token = fnd::NotificationCenter::defaultCenter().addObserver(kRessourcesManagerDidChangeNotification,
                                                                   m_ressourcesManager->notificationObject(),
                                                                   [this](const fnd::Notification&) { reload(); });
    reload();
    selectTopVisibleGroup();
}

// Needs a library. The hidden state is tested first, so a search does not bring up a hidden group
// unless hidden entries are shown. Without search terms only empty favourites are left out, and an
// empty custom group keeps its row; with terms a group needs at least one match.
bool RessourceGroupsTableController::isGroupVisible(const RessourceGroup& group) const {
    if (!isShowingHidden && m_ressourcesManager->groupIsHidden(group.identifier)) {
        return false;
    }
    if (searchTerms.empty()) {
        return !(m_ressourcesManager->groupIsFavorite(group.identifier) && group.ressourceIdentifiers.empty());
    }
    try {
        return !m_ressourcesManager->filteredRessourceIdentifiers(group.identifier, searchTerms).empty();
    } catch (const std::exception&) {
        // A group the library cannot filter counts as one without matches, so one failure does not
        // stop the whole reload.
        return false;
    }
}

void RessourceGroupsTableController::reload() {
    if (!m_ressourcesManager) {
        return;
    }
    // Read before setRows(), since the reset clears the view's selection.
    const std::optional<std::string> selected = selectedGroup();
    // Remembers which block the last row belongs to, so that a divider is added only when a later
    // block really starts. Favourites, two built-in groups and one custom group give six rows:
    // favourites, divider 1, two groups, divider 2, one group. Without visible built-in groups
    // divider 1 drops out and divider 2 follows the favourites directly.
    enum class Last { none, favorites, builtin, custom } last = Last::none;
    std::vector<RessourceTableRow> rows;
    const RessourceGroup favorites = m_ressourcesManager->favorites();
    if (isGroupVisible(favorites)) {
        rows.push_back({std::nullopt, TableItem::group(favorites.identifier)});
        last = Last::favorites;
    }
    // The loop walks a copy, so it does not depend on the library's own list while
    // isGroupVisible() calls into the library.
    for (const RessourceGroup& group : std::vector<RessourceGroup>(m_ressourcesManager->builtinGroups())) {
        if (!isGroupVisible(group)) {
            continue;
        }
        if (last == Last::favorites) {
            rows.push_back({std::nullopt, TableItem::groupsDivider(1)});
        }
        rows.push_back({std::nullopt, TableItem::group(group.identifier)});
        last = Last::builtin;
    }
    for (const RessourceGroup& group : std::vector<RessourceGroup>(m_ressourcesManager->customGroups())) {
        if (!isGroupVisible(group)) {
            continue;
        }
        if (last == Last::favorites || last == Last::builtin) {
            rows.push_back({std::nullopt, TableItem::groupsDivider(2)});
        }
        rows.push_back({std::nullopt, TableItem::group(group.identifier)});
        last = Last::custom;
    }
    // Restoring the selection must not scroll the item table, or each library change would move
    // the user's place. The old value is saved rather than assumed true, so a reload inside an
    // already muted stretch leaves it muted.
    const bool wasBroadcasting = m_isBroadcastingGroupChanges;
    m_isBroadcastingGroupChanges = false;
    m_model->setRows(std::move(rows));
    if (selected) {
        // A group that is gone or now filtered out has no row, and the table is then left without
        // a selection.
        if (const auto row = m_model->rowOf(TableItem::group(*selected))) {
            m_tableView.setCurrentIndex(m_model->index(*row));
        }
    }
    m_isBroadcastingGroupChanges = wasBroadcasting;
}

void RessourceGroupsTableController::installHeaderCells() {
    if (!m_ressourcesManager) {
        return;
    }
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const RessourceTableRow* row = m_model->row(i);
        if (!row->item || !row->item->is(TableItem::Case::group)) {
            continue;
        }
        // The row holds just an identifier; the group is fetched anew for each cell. If the
        // library no longer knows it, the row stays without a cell.
        auto group = m_ressourcesManager->group(row->item->identifier());
        if (!group) {
            continue;
        }
        auto* cell = new RessourceGroupHeaderCell;
        cell->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        cell->setRessourcesManager(m_ressourcesManager);
        cell->setRessourceGroup(std::move(group));
        // The view takes ownership of the cell and deletes it with the row's widget, so no pointer
        // to it is kept here.
        m_tableView.setIndexWidget(m_model->index(i), cell);
    }
}

// A selected divider counts as no selection, which spares the callers a test of the row's kind.
std::optional<std::string> RessourceGroupsTableController::selectedGroup() const {
    const QModelIndexList selected =
        m_tableView.selectionModel() ? m_tableView.selectionModel()->selectedIndexes() : QModelIndexList{};
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    const RessourceTableRow* row = m_model->row(selected.front().row());
    if (!row || !row->item || !row->item->is(TableItem::Case::group)) {
        return std::nullopt;
    }
    return row->item->identifier();
}

void RessourceGroupsTableController::selectionDidChange() {
    if (!m_isBroadcastingGroupChanges || !m_itemPickerController) {
        return;
    }
    const auto group = selectedGroup();
    if (!group) {
        return;
    }
    // Scrolling the items may report back through selectTopVisibleGroup(). A short last section
    // cannot reach the top of the view, so without this flag the group above it would be selected
    // in place of the one the user clicked.
    m_isListeningToItemScrolls = false;
    m_itemPickerController->scrollToSection(TableItem::group(*group));
    m_isListeningToItemScrolls = true;
}

void RessourceGroupsTableController::selectTopVisibleGroup() {
    if (!m_isListeningToItemScrolls || !m_itemPickerController) {
        return;
    }
    const auto section = m_itemPickerController->topVisibleSection();
    if (!section) {
        return;
    }
    const auto row = m_model->rowOf(*section);
    if (!row) {
        return;
    }
    // Muted because selectionDidChange() would otherwise scroll the items to the start of the
    // section and pull the user back in the middle of scrolling.
    m_isBroadcastingGroupChanges = false;
    m_tableView.setCurrentIndex(m_model->index(*row));
    m_tableView.scrollTo(m_model->index(*row));
    m_isBroadcastingGroupChanges = true;
}

// Runs each time the menu is about to show, so the entries match the selection of that moment.
// Rename and Delete need a custom group, Hide takes any group but the favourites. The separator
// has no name and matches none of the branches.
void RessourceGroupsTableController::validateMenuItems() {
    const auto group = m_ressourcesManager ? selectedGroup() : std::nullopt;
    for (QAction* action : m_ui.contextMenu->actions()) {
        const QString name = action->objectName();
        if (!m_ressourcesManager) {
            action->setEnabled(false);
        } else if (name == "renameGroup" || name == "deleteGroup") {
            action->setEnabled(group && m_ressourcesManager->groupIsCustom(*group));
        } else if (name == "toggleGroupIsHidden") {
            action->setText(group && m_ressourcesManager->groupIsHidden(*group) ? ressourceText("Unhide")
                                                                                : ressourceText("Hide"));
            action->setEnabled(group && !m_ressourcesManager->groupIsFavorite(*group));
        } else if (name == "toggleIsShowingHidden") {
            // With nothing hidden the switch would have no effect, so it is disabled and shown
            // unchecked even if isShowingHidden is still true.
            const bool anyHidden = !m_ressourcesManager->hiddenItemsIdentifiers().empty();
            action->setChecked(anyHidden && isShowingHidden);
            action->setEnabled(anyHidden);
        }
    }
}

void RessourceGroupsTableController::toggleGroupIsHidden() {
    const auto group = m_ressourcesManager ? selectedGroup() : std::nullopt;
    if (!group) {
        return;
    }
    try {
        m_ressourcesManager->toggleGroupIsHidden(*group);
    } catch (...) {
        // The method runs from a menu signal, and Qt does not support exceptions passing through
        // its event loop, so failures end here as a message.
        presentError(std::current_exception());
    }
}

void RessourceGroupsTableController::renameGroup() {
    const auto identifier = m_ressourcesManager ? selectedGroup() : std::nullopt;
    const auto group = identifier ? m_ressourcesManager->group(*identifier) : std::nullopt;
    // The host callback wins when it is set; otherwise the sheet goes to the window found from the
    // table. With no host nothing is shown.
    QWidget* host = sheetHost ? sheetHost() : sheetHostWindow(&m_tableView);
    if (!group || !host) {
        return;
    }
    auto* dialog = new NewRessourceGroupDialog;
    dialog->setObjectName("renameGroupDialog");
    dialog->titleTextField()->setText(ressourceText("Rename Group"));
    dialog->promptTextField()->setText(ressourceText("Name of the group:"));
    dialog->okButton()->setText(ressourceText("OK"));
    dialog->textField()->setText(QString::fromStdString(group->localizedName()));
    dialog->textField()->selectAll();
    AnyRessouresManager* library = m_ressourcesManager;
    // The closure captures the library and the identifier, not the controller or the selection, so
    // a reload or another selection while the sheet is up does not redirect the rename. The
    // library has to outlive the sheet.
    dialog->beginSheet(host, [library, dialog, id = group->identifier](int response) {
        if (response != NewRessourceGroupDialog::kOkResponse) {
            return;
        }
        try {
            library->renameCustomRessourceGroup(id, dialog->textField()->text().toStdString());
        } catch (...) {
            presentError(std::current_exception());
        }
    });
}

void RessourceGroupsTableController::deleteGroup() {
    const auto identifier = m_ressourcesManager ? selectedGroup() : std::nullopt;
    const auto group = identifier ? m_ressourcesManager->group(*identifier) : std::nullopt;
    QWidget* host = sheetHost ? sheetHost() : sheetHostWindow(&m_tableView);
    if (!group || !host) {
        return;
    }
    auto* alert = new QMessageBox(host);
    alert->setObjectName("deleteGroupAlert");
    alert->setIcon(QMessageBox::Warning);
    // The name takes the place of the "%@" mark: for a group called Sky the text reads: delete the
    // group "Sky" and all contained ressources.
    alert->setText(ressourceText("Are you sure you want to delete the group \"%@\" and all contained ressources?")
                       .replace("%@", QString::fromStdString(group->localizedName())));
    alert->setInformativeText(ressourceText("This action cannot be undone."));
    QPushButton* remove = alert->addButton(ressourceText("Delete"), QMessageBox::DestructiveRole);
    alert->addButton(ressourceText("Cancel"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    AnyRessouresManager* library = m_ressourcesManager;
    // The result code of a message box with custom buttons says little, so the clicked button
    // itself is compared. Cancel, Escape or closing the window leave the group alone.
    connect(alert, &QMessageBox::finished, alert, [alert, remove, library, id = group->identifier] {
        if (alert->clickedButton() != remove) {
            return;
        }
        try {
            library->deleteCustomRessourceGroup(id);
        } catch (...) {
            presentError(std::current_exception());
        }
    });
    // open() returns at once, so the box has to live on the heap and deletes itself on closing;
    // the answer arrives through the connection above.
    alert->open();
}

// Needs a library if there are group rows. In the six-row example of reload() it returns 5, the
// row after divider 2; without visible custom groups it returns none, and drops are then refused.
std::optional<int> RessourceGroupsTableController::firstCustomGroupRow() const {
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const RessourceTableRow* row = m_model->row(i);
        if (row->item && row->item->is(TableItem::Case::group) &&
            m_ressourcesManager->groupIsCustom(row->item->identifier())) {
            return i;
        }
    }
    return std::nullopt;
}

// During a search the rows are only a part of the groups, so a position among them would not tell
// the place in the full order.
bool RessourceGroupsTableController::canDragRow(int row) const {
    const RessourceTableRow* r = m_model->row(row);
    return m_ressourcesManager && searchTerms.empty() && r && r->item && r->item->is(TableItem::Case::group) &&
           m_ressourcesManager->groupIsCustom(r->item->identifier());
}

// `row` names the gap above that row; drops onto a row are refused. With the first custom group at
// 5, row 4 is refused while 5 and 6 pass, which keeps custom groups below the built-in ones. The
// dragged data is checked later, in acceptDrop().
bool RessourceGroupsTableController::validateDrop(const QMimeData&, int row, bool onRow) const {
    if (onRow || !m_ressourcesManager) {
        return false;
    }
    const auto first = firstCustomGroupRow();
    return first && row >= *first;
}

bool RessourceGroupsTableController::acceptDrop(const QMimeData& data, int row, bool onRow) {
    if (!validateDrop(data, row, onRow)) {
        return false;
    }
    // The group the dragged one is to stand before. It stays empty when there is no group row at
    // the gap, as below the last row.
    std::optional<std::string> target;
    if (const RessourceTableRow* r = m_model->row(row); r && r->item && r->item->is(TableItem::Case::group)) {
        target = r->item->identifier();
    }
    const std::vector<TableItem> dragged = m_model->draggedItems(data);
    if (dragged.empty() || !dragged.front().is(TableItem::Case::group)) {
        return false;
    }
    // The rows follow from the library's notification, after the drop has ended.
    AnyRessouresManager* library = m_ressourcesManager;
    try {
        library->moveCustomRessourceGroup(dragged.front().identifier(), target);
    } catch (...) {
        presentError(std::current_exception());
    }
    return true;
}

} // namespace qik::ui
