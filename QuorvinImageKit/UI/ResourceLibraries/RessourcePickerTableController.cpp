/*
 * Shows the library's items in sections, each a header row followed by its items, with favourites
 * first, then built-in and custom groups. reload() flattens the library into these rows after each
 * change notification, and the delegate paints them, fetching each item from the library by its
 * identifier. Clicks on the star, menu commands and drops go to the library and come back as a new
 * set of rows. While rows are swapped, m_reloading holds back the selection and scroll callbacks.
 * Sections are passed around as group items, which lets another table ask for the one at the top
 * or scroll to one.
 */
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerTableController.hpp"

#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceGroupDialog.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceGroupHeaderCell.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceSheets_p.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <cmath>
#include <numbers>

namespace qik::ui {

namespace {

constexpr int kRessourceRowHeight = 34;
constexpr int kRessourceHeaderHeight = 26;
constexpr QSize kGradientPreviewSize(137, 28);
constexpr int kStarSize = 16;

// Ten points, 36 degrees apart, alternate between the outer and the inner radius. The first angle
// is minus 90 degrees, which points up because y grows downwards. A 16-pixel box gives radii of 8
// and 3.6.
QPainterPath ressourceStarPath(const QRectF& box) {
    QPainterPath path;
    const QPointF centre = box.center();
    const double outer = box.width() / 2;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double r = i % 2 ? inner : outer;
        const QPointF p(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }
    path.closeSubpath();
    return path;
}

// The resource rows: gradient preview, name, hidden mark and star; header rows only their
// background (the header cell lies over them).
class RessourceItemRowDelegate final : public QStyledItemDelegate {
public:
    RessourceItemRowDelegate(RessourcePickerTableController& controller, QObject* parent)
        : QStyledItemDelegate(parent), m_controller(controller) {}

    // Builds the row from both ends: the preview fixes where the text starts, the star where it
    // stops, and the hidden mark takes its share before the name is shortened to what is left.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const RessourceTableRow* row = m_controller.model().row(index.row());
        AnyRessouresManager* library = m_controller.ressourcesManager();
        if (!row || !library) {
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (row->isHeader()) {
            painter->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));
            return;
        }
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        std::shared_ptr<const RessourceItem> item;
        try {
            // The item is looked up at each painting because the row holds only its identifier. If
            // the lookup throws, the row keeps just its panel; the painter has not been saved yet,
            // so returning here leaves nothing to restore.
            item = library->ressource(row->item->identifier());
        } catch (const std::exception&) {
            return;
        }
        painter->save();
        // For a row at 0, 0 that is 34 high, the centre is y 16, so the preview spans y 2 to 29
        // and x 6 to 142, and the text starts at 150.
        const QRect preview(option.rect.left() + 6, option.rect.center().y() - kGradientPreviewSize.height() / 2,
                            kGradientPreviewSize.width(), kGradientPreviewSize.height());
        int textLeft = option.rect.left() + 8;
        const bool selected = option.state & QStyle::State_Selected;
        // The hook draws a preview of its own and returns its right edge. If it is unset or
        // returns none, gradients get the built-in preview and other kinds start their text 8
        // pixels from the left.
        if (const auto previewRight = m_controller.drawRowPreview
                                          ? m_controller.drawRowPreview(*painter, option.rect, *item, selected)
                                          : std::nullopt) {
            textLeft = *previewRight + 8;
        } else if (const auto* gradient = dynamic_cast<const ColorGradientRessource*>(item.get())) {
            drawRessourceGradientPreview(*painter, preview, gradient->gradient());
            painter->setPen(option.palette.color(QPalette::Mid));
            // An outline one pixel wide is drawn one pixel beyond the rectangle's width and
            // height, so both are reduced by one to keep the frame on the preview.
            painter->drawRect(preview.adjusted(0, 0, -1, -1));
            textLeft = preview.right() + 8;
        }
        const QRect star = RessourcePickerTableController::starRect(option.rect);
        // In a row 300 wide the star begins at 277, so a gradient's text runs from 150 with a
        // width of 123 and ends 4 pixels before the star.
        QRect text(textLeft, option.rect.top(), star.left() - 4 - textLeft, option.rect.height());
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The mark is set against the right end and its width is then taken off the text, so a
        // long name is elided before it and does not run underneath.
        if (library->ressourceIsHidden(item->identifier())) {
            const QString mark = ressourceText("Hidden");
            const int markWidth = option.fontMetrics.horizontalAdvance(mark) + 6;
            painter->save();
            painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
            painter->drawText(QRect(text.right() - markWidth, text.top(), markWidth, text.height()),
                              Qt::AlignVCenter | Qt::AlignRight, mark);
            painter->restore();
            text.setRight(text.right() - markWidth);
        }
        painter->drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft,
            option.fontMetrics.elidedText(QString::fromStdString(item->localizedName()), Qt::ElideRight, text.width()));
        const auto look = m_controller.starOf(index.row(), option.state & QStyle::State_MouseOver);
        if (look.visible) {
            painter->setRenderHint(QPainter::Antialiasing);
            const QPainterPath path = ressourceStarPath(star);
            painter->setPen(QPen(option.palette.color(QPalette::Dark), 1));
            if (look.filled) {
                painter->fillPath(path, QColor(240, 180, 20));
            }
            painter->drawPath(path);
        }
        painter->restore();
    }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const RessourceTableRow* row = m_controller.model().row(index.row());
        return {option.rect.width(), row && row->isHeader() ? kRessourceHeaderHeight : kRessourceRowHeight};
    }

    // Only a release inside the star counts; other events return false and get the view's usual
    // handling. It tests the same starRect() that paint() draws into, so the two must go on
    // sharing it. Header rows carry no item and are passed over.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (event->type() != QEvent::MouseButtonRelease) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const RessourceTableRow* row = m_controller.model().row(index.row());
        if (!row || !row->item || !m_controller.ressourcesManager() ||
            !RessourcePickerTableController::starRect(option.rect).contains(mouse->position().toPoint())) {
            return false;
        }
        m_controller.ressourcesManager()->toggleRessourceIsFavorite(row->item->identifier());
        return true;
    }

private:
    RessourcePickerTableController& m_controller;
};

// Fills the first "%@" with the type and the second, if there is one, with the name. With type
// gradient, "Rename %@" becomes "Rename gradient" and the name is not used. The localized text
// must contain at least one mark, and the type must come first in each translation.
QString ressourceTextWithType(const char* key, const QString& type, const QString& name = {}) {
    QString text = ressourceText(key);
    text.replace(text.indexOf("%@"), 2, type);
    if (const auto at = text.indexOf("%@"); at >= 0) {
        text.replace(at, 2, name);
    }
    return text;
}

} // namespace

RessourcePickerTableController::RessourcePickerTableController(QListView& tableView, QObject* parent)
    : QObject(parent), m_tableView(tableView),
      m_model(new RessourceTableModel(QString::fromUtf8(kRessourcePickerDragReorderType.data(),
                                                        static_cast<qsizetype>(kRessourcePickerDragReorderType.size())),
                                      *this, this)),
      m_ui{&tableView, new QMenu(&tableView)} {
    // The selection model connected further down is created by this call, so it has to come first.
    m_tableView.setModel(m_model);
    m_tableView.setItemDelegate(new RessourceItemRowDelegate(*this, this));
    m_tableView.setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView.setDragDropMode(QAbstractItemView::DragDrop);
    m_tableView.setDefaultDropAction(Qt::MoveAction);
    m_tableView.setDragEnabled(true);
    m_tableView.setAcceptDrops(true);
    m_tableView.setDropIndicatorShown(true);
    // Mouse tracking and the hover attribute make the view repaint rows under the pointer with the
    // mouse-over state, on which the star of a row that is no favourite depends.
    m_tableView.setMouseTracking(true);
    m_tableView.viewport()->setAttribute(Qt::WA_Hover);
    // With scrolling by pixel the scroll bar's value is a pixel offset, which reload() saves and
    // sets again.
    m_tableView.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView.setContextMenuPolicy(Qt::CustomContextMenu);

    m_ui.contextMenu->setObjectName("ressourceItemsMenu");
    // validateMenuItems() recognises the actions by these object names, so both places must use
    // the same strings.
    auto add = [this](const char* name, const QString& title, auto slot) {
        QAction* action = m_ui.contextMenu->addAction(title, this, slot);
        action->setObjectName(name);
        return action;
    };
    add("toggleRessourceIsFavorite", ressourceText("Favorite"), [this] {
        toggleSelectedRessourceIsFavorite();
    })->setCheckable(true);
    add("renameRessource", ressourceText("Rename…"), [this] { renameSelectedRessource(); });
    add("toggleRessourceIsHidden", ressourceText("Hide"), [this] { toggleSelectedRessourceIsHidden(); });
    add("toggleIsShowingHidden", ressourceText("Show Hidden"), [this] {
        if (toggleIsShowingHidden) {
            toggleIsShowingHidden();
        }
    })->setCheckable(true);
    m_ui.contextMenu->addSeparator();
    add("deleteRessource", ressourceText("Delete…"), [this] { deleteSelectedRessource(); });
    connect(m_ui.contextMenu, &QMenu::aboutToShow, this, [this] { validateMenuItems(); });
    connect(&m_tableView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_ui.contextMenu->popup(m_tableView.viewport()->mapToGlobal(at)); });
    // The view handled the reset first, as setModel() connected it earlier, so the fresh header
    // cells are not swept away with the old ones.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { installHeaderCells(); });
    // While reload() runs, the selection is cleared and set again; reporting that would look like
    // the user choosing an item.
    connect(m_tableView.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_reloading) {
            reportSelectedRessource();
        }
    });
    connect(m_tableView.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_reloading && didScroll) {
            didScroll();
        }
    });
}

// Removes the observer whose closure calls reload() on this object.
RessourcePickerTableController::~RessourcePickerTableController() {
    if (m_token.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
    }
}

// Null leaves the present library in place. The old observer is removed before its token is
// overwritten, or it could no longer be removed and a former library would go on triggering
// reloads. The observer is bound to this library's notification object.
void RessourcePickerTableController::setRessourcesManager(AnyRessouresManager* ressourcesManager) {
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
}

// Follows the same rule as isGroupVisible() of the groups table. The two must change together: a
// section without a row there cannot be selected while scrolling, and a group without a section
// here cannot be scrolled to.
bool RessourcePickerTableController::isSectionVisible(const RessourceGroup& group) const {
    if (!isShowingHidden && m_ressourcesManager->groupIsHidden(group.identifier)) {
        return false;
    }
    if (searchTerms.empty()) {
        return !(group.identifier == m_ressourcesManager->favorites().identifier && group.ressourceIdentifiers.empty());
    }
    try {
        return !m_ressourcesManager->filteredRessourceIdentifiers(group.identifier, searchTerms).empty();
    } catch (const std::exception&) {
        return false;
    }
}

// Adds a header and, unless the group is collapsed, its items. Take a favourite `a` that also sits
// in a custom group with a hidden `b`: the rows are favourites header, `a`, group header, `a`.
// With hidden entries shown, `b` follows as a fifth row.
void RessourcePickerTableController::appendSection(std::vector<RessourceTableRow>& rows, const RessourceGroup& group,
                                                   bool favorites) const {
    if (!isSectionVisible(group)) {
        return;
    }
    const TableItem section = TableItem::group(group.identifier);
    rows.push_back({section, std::nullopt});
    // The header stays for a collapsed group, so that it can be opened again and still serves as a
    // scroll target.
    if (m_ressourcesManager->groupIsCollapsed(group.identifier)) {
        return;
    }
    std::vector<std::string> identifiers;
    try {
        // If the filter throws, the list stays empty and the section shows its header alone.
        identifiers = m_ressourcesManager->filteredRessourceIdentifiers(group.identifier, searchTerms);
    } catch (const std::exception&) {
    }
    for (std::string& id : identifiers) {
        // Favourites get an item kind of their own, so the same resource can stand in two sections
        // and the two rows remain distinct for selection, dragging and menu rules. A hidden
        // resource is not filtered out here, only in the other sections.
        if (favorites) {
            rows.push_back({section, TableItem::favoriteRessource(std::move(id))});
        } else if (isShowingHidden || !m_ressourcesManager->ressourceIsHidden(id)) {
            rows.push_back({section, TableItem::ressource(std::move(id))});
        }
    }
}

void RessourcePickerTableController::reload() {
    if (!m_ressourcesManager) {
        return;
    }
    // Selection and scroll position are read before the reset, which loses both.
    const auto selected = selectedItem();
    const int scroll = m_tableView.verticalScrollBar()->value();
    std::vector<RessourceTableRow> rows;
    appendSection(rows, m_ressourcesManager->favorites(), true);
    for (const RessourceGroup& group : std::vector<RessourceGroup>(m_ressourcesManager->builtinGroups())) {
        appendSection(rows, group, false);
    }
    for (const RessourceGroup& group : std::vector<RessourceGroup>(m_ressourcesManager->customGroups())) {
        appendSection(rows, group, false);
    }
    // The groups table follows the scrolling; rows moving under it are no scroll.
    m_reloading = true;
    m_model->setRows(std::move(rows));
    // An item without a row, as after deleting it or collapsing its group, is not replaced by
    // another selection.
    if (selected) {
        if (const auto row = m_model->rowOf(*selected)) {
            m_tableView.setCurrentIndex(m_model->index(*row));
        }
    }
    // Comes after setCurrentIndex(), which may scroll to the selected row and would undo an
    // earlier restore. The scroll bar limits the value to its range if the list has become
    // shorter.
    m_tableView.verticalScrollBar()->setValue(scroll);
    m_reloading = false;
}

// Runs inside setRows(), through the reset signal. Header rows come from reload(), which returns
// early without a library, so the pointer is set by the time there are headers to fill.
void RessourcePickerTableController::installHeaderCells() {
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const RessourceTableRow* row = m_model->row(i);
        if (!row->isHeader()) {
            continue;
        }
        auto group = m_ressourcesManager->group(row->section->identifier());
        if (!group) {
            continue;
        }
        auto* cell = new RessourceGroupHeaderCell;
        cell->setRessourcesManager(m_ressourcesManager);
        cell->setRessourceGroup(std::move(group));
        // Ownership passes to the view, which deletes the cell when the row's widget is dropped.
        m_tableView.setIndexWidget(m_model->index(i), cell);
    }
}

// Probes one pixel inside the viewport's corner. If no row is found there the first row stands in,
// and an empty table gives none. Header and item rows both carry their section, so the answer
// holds in the middle of a section too.
std::optional<TableItem> RessourcePickerTableController::topVisibleSection() const {
    const QModelIndex top = m_tableView.indexAt(QPoint(1, 1));
    int r = top.isValid() ? top.row() : (m_model->rowCount() > 0 ? 0 : -1);
    if (r < 0) {
        return std::nullopt;
    }
    const RessourceTableRow* row = m_model->row(r);
    return row ? row->section : std::nullopt;
}

// A section left out of the rows has no header and the call does nothing. Near the end of the list
// the view stops at its last position, so the header may end up below the top.
void RessourcePickerTableController::scrollToSection(const TableItem& section) {
    const auto row = m_model->headerRowOf(section);
    if (!row) {
        return;
    }
    m_tableView.scrollTo(m_model->index(*row), QAbstractItemView::PositionAtTop);
}

// Tells which section a drop into the gap above `row` belongs to. With header F at 0, an item at
// 1, header G at 2 and an item at 3: row 2 gives F, since the gap ends that section, row 3 gives
// G, and row 0 gives none, as nothing lies before the first header.
std::optional<TableItem> RessourcePickerTableController::dropTargetSection(int row) const {
    const auto& rows = m_model->rows();
    if (const RessourceTableRow* r = m_model->row(row)) {
        if (r->isHeader()) {
            // Above a header: the end of the section before it.
            for (int i = row - 1; i >= 0; --i) {
                if (rows[static_cast<std::size_t>(i)].section && rows[static_cast<std::size_t>(i)].isHeader()) {
                    return rows[static_cast<std::size_t>(i)].section;
                }
            }
            return std::nullopt;
        }
        if (r->section && r->section->is(TableItem::Case::group)) {
            return r->section;
        }
    }
    // Below the last row the drop belongs to the last section; in the same example row 4 gives G.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->isHeader()) {
            return it->section;
        }
    }
    return std::nullopt;
}

// Gives none for a header row as well, since such a row has a section but no item.
std::optional<TableItem> RessourcePickerTableController::selectedItem() const {
    const QModelIndexList selected =
        m_tableView.selectionModel() ? m_tableView.selectionModel()->selectedIndexes() : QModelIndexList{};
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    const RessourceTableRow* row = m_model->row(selected.front().row());
    return row ? row->item : std::nullopt;
}

void RessourcePickerTableController::reportSelectedRessource() {
    const auto item = selectedItem();
    if (item && item->isRessourceRow() && selectRessourceCallback) {
        selectRessourceCallback(item->identifier());
    }
}

// A favourite's star is always visible and filled; on other items an outline appears only under
// the pointer, as an offer to click. Rows without an item, and a table without a library, get a
// default Star.
RessourcePickerTableController::Star RessourcePickerTableController::starOf(int row, bool underPointer) const {
    const RessourceTableRow* r = m_model->row(row);
    if (!r || !r->item || !m_ressourcesManager) {
        return {};
    }
    const bool favorite = m_ressourcesManager->ressourceIsFavorite(r->item->identifier());
    return {favorite || underPointer, favorite};
}

// For a row at 0, 0 of 300 by 34 the right edge is 299 and the centre y 16, so the star sits at x
// 277, y 8.
QRect RessourcePickerTableController::starRect(const QRect& rowRect) {
    return {rowRect.right() - kStarSize - 6, rowRect.center().y() - kStarSize / 2, kStarSize, kStarSize};
}

// Called just before the menu opens. The favourite switch works on either kind of resource row,
// while renaming, hiding and deleting ask for the row in the item's own group; renaming and
// deleting also need a custom resource.
void RessourcePickerTableController::validateMenuItems() {
    const auto item = m_ressourcesManager ? selectedItem() : std::nullopt;
    const bool onRessource = item && item->isRessourceRow();
    for (QAction* action : m_ui.contextMenu->actions()) {
        const QString name = action->objectName();
        if (!m_ressourcesManager) {
            action->setEnabled(false);
        } else if (name == "toggleRessourceIsFavorite") {
            action->setEnabled(onRessource);
            action->setChecked(onRessource && m_ressourcesManager->ressourceIsFavorite(item->identifier()));
        } else if (name == "renameRessource" || name == "deleteRessource") {
            action->setEnabled(onRessource && item->is(TableItem::Case::ressource) &&
                               m_ressourcesManager->ressourceIsCustom(item->identifier()));
        } else if (name == "toggleRessourceIsHidden") {
            action->setEnabled(onRessource && item->is(TableItem::Case::ressource));
            action->setText(onRessource && m_ressourcesManager->ressourceIsHidden(item->identifier())
                                ? ressourceText("Unhide")
                                : ressourceText("Hide"));
        } else if (name == "toggleIsShowingHidden") {
            // Checked needs both a hidden entry and the display switched on, so the mark does not
            // linger once nothing is hidden.
            const bool anyHidden = !m_ressourcesManager->hiddenItemsIdentifiers().empty();
            action->setChecked(anyHidden && isShowingHidden);
            action->setEnabled(anyHidden);
        }
    }
}

void RessourcePickerTableController::toggleSelectedRessourceIsFavorite() {
    const auto item = m_ressourcesManager ? selectedItem() : std::nullopt;
    if (item && item->isRessourceRow()) {
        m_ressourcesManager->toggleRessourceIsFavorite(item->identifier());
    }
}

// A row in the favourites section is refused, matching the disabled menu entry, so the method
// keeps the rule when it is called directly.
void RessourcePickerTableController::toggleSelectedRessourceIsHidden() {
    const auto item = m_ressourcesManager ? selectedItem() : std::nullopt;
    if (!item || !item->is(TableItem::Case::ressource)) {
        return;
    }
    try {
        m_ressourcesManager->toggleRessourceIsHidden(item->identifier());
    } catch (...) {
        presentError(std::current_exception());
    }
}

void RessourcePickerTableController::renameSelectedRessource() {
    const auto item = m_ressourcesManager ? selectedItem() : std::nullopt;
    QWidget* host = sheetHost ? sheetHost() : sheetHostWindow(&m_tableView);
    if (!item || !item->is(TableItem::Case::ressource) || !host) {
        return;
    }
    std::shared_ptr<const RessourceItem> ressource;
    try {
        // The resource supplies the current name for the text field. If the library no longer has
        // it there is nothing to rename, and the command ends without a message.
        ressource = m_ressourcesManager->ressource(item->identifier());
    } catch (const std::exception&) {
        return;
    }
    const QString type = QString::fromStdString(m_ressourcesManager->localizedRessourceTypeName());
    auto* dialog = new NewRessourceGroupDialog;
    dialog->setObjectName("renameRessourceDialog");
    dialog->titleTextField()->setText(ressourceTextWithType("Rename %@", type));
    dialog->promptTextField()->setText(ressourceTextWithType("Name of the %@:", type));
    dialog->okButton()->setText(ressourceText("OK"));
    dialog->textField()->setText(QString::fromStdString(ressource->localizedName()));
    dialog->textField()->selectAll();
    AnyRessouresManager* library = m_ressourcesManager;
    // The identifier is copied into the closure, so the answer applies to the item the sheet was
    // opened for, whatever is selected by then. The library must still exist when the sheet
    // closes; an error in the new name's handling is shown to the user.
    dialog->beginSheet(host, [library, dialog, id = item->identifier()](int response) {
        if (response != NewRessourceGroupDialog::kOkResponse) {
            return;
        }
        try {
            library->renameCustomRessource(id, dialog->textField()->text().toStdString());
        } catch (...) {
            presentError(std::current_exception());
        }
    });
}

void RessourcePickerTableController::deleteSelectedRessource() {
    const auto item = m_ressourcesManager ? selectedItem() : std::nullopt;
    QWidget* host = sheetHost ? sheetHost() : sheetHostWindow(&m_tableView);
    if (!item || !item->is(TableItem::Case::ressource) || !host) {
        return;
    }
    std::shared_ptr<const RessourceItem> ressource;
    try {
        ressource = m_ressourcesManager->ressource(item->identifier());
    } catch (const std::exception&) {
        return;
    }
    auto* alert = new QMessageBox(host);
    alert->setObjectName("deleteRessourceAlert");
    alert->setIcon(QMessageBox::Warning);
    // The type fills the first mark and the name the second: a gradient called Sunset gives:
    // delete the gradient "Sunset"?
    alert->setText(ressourceTextWithType("Are you sure you want to delete the %@ \"%@\"?",
                                         QString::fromStdString(m_ressourcesManager->localizedRessourceTypeName()),
                                         QString::fromStdString(ressource->localizedName())));
    alert->setInformativeText(ressourceText("This action cannot be undone."));
    QPushButton* remove = alert->addButton(ressourceText("Delete"), QMessageBox::DestructiveRole);
    alert->addButton(ressourceText("Cancel"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    AnyRessouresManager* library = m_ressourcesManager;
    // Only a click on the Delete button goes on; the box's other ways of closing change nothing.
    // The alert is also the connection's context, so the closure goes away with it.
    connect(alert, &QMessageBox::finished, alert, [alert, remove, library, id = item->identifier()] {
        if (alert->clickedButton() != remove) {
            return;
        }
        try {
            library->deleteCustomRessource(id);
        } catch (...) {
            presentError(std::current_exception());
        }
    });
    // Does not block, so the method returns while the box is still up; the delete-on-close
    // attribute then disposes of it.
    alert->open();
}

// Any favourite may be dragged, even one from a built-in group, as only its place in the
// favourites changes. Resource rows move only if their section is not built-in. Headers have no
// item and stay put.
bool RessourcePickerTableController::canDragRow(int row) const {
    const RessourceTableRow* r = m_model->row(row);
    if (!m_ressourcesManager || !r || !r->item) {
        return false;
    }
    if (r->item->is(TableItem::Case::favoriteRessource)) {
        return true;
    }
    return r->item->is(TableItem::Case::ressource) && r->section &&
           !m_ressourcesManager->groupIsBuiltin(r->section->identifier());
}

// Keeps the two kinds of drag apart: a custom resource may go to a custom group, a favourite only
// within the favourites, so dragging neither makes nor removes a favourite. With the rows F, item,
// G, item, a favourite dropped above header G is accepted, because dropTargetSection() gives F
// there.
bool RessourcePickerTableController::validateDrop(const QMimeData& data, int row, bool onRow) const {
    if (onRow || !m_ressourcesManager) {
        return false;
    }
    const std::vector<TableItem> dragged = m_model->draggedItems(data);
    const auto target = dropTargetSection(row);
    if (dragged.empty() || !target || !target->is(TableItem::Case::group)) {
        return false;
    }
    const TableItem& item = dragged.front();
    if (item.is(TableItem::Case::ressource)) {
        return m_ressourcesManager->ressourceIsCustom(item.identifier()) &&
               m_ressourcesManager->groupIsCustom(target->identifier());
    }
    if (item.is(TableItem::Case::favoriteRessource)) {
        return m_ressourcesManager->groupIsFavorite(target->identifier());
    }
    return false;
}

bool RessourcePickerTableController::acceptDrop(const QMimeData& data, int row, bool onRow) {
    if (!validateDrop(data, row, onRow)) {
        return false;
    }
    // validateDrop() has just established that there is a dragged item and a target section for
    // this row, which front() and the dereference below rely on.
    const TableItem item = m_model->draggedItems(data).front();
    const TableItem target = *dropTargetSection(row);
    // The item to insert before. Above a header or below the last row there is none, which fits
    // dropTargetSection(): both gaps mean the end of a section.
    std::optional<std::string> anchor;
    if (const RessourceTableRow* r = m_model->row(row); r && r->item && r->item->isRessourceRow()) {
        anchor = r->item->identifier();
    }
    AnyRessouresManager* library = m_ressourcesManager;
    try {
        if (item.is(TableItem::Case::ressource)) {
            // The move takes the group itself, not its identifier; if the library does not find it
            // the drop is refused.
            const auto group = library->group(target.identifier());
            if (!group) {
                return false;
            }
            library->moveCustomRessource(item.identifier(), *group, anchor);
        } else {
            library->moveFavoriteRessource(item.identifier(), anchor);
        }
    } catch (const std::exception&) {
        // Reordering is a convenience: a refusal of the library leaves the rows as they are.
    }
    return true;
}

} // namespace qik::ui
