/*
 * Fills a list view with the library's patterns, a header row and then icons for each group that
 * has patterns, and reports changes of the selection. reloadData builds the rows from
 * pickerSections and runs again when the library posts a change; setCollectionView must come
 * first, since without a model it does nothing. A pattern row stores its section and item, and
 * lookups go back through that pair to the library. m_reloading and m_enabled hold back the
 * selection notification while rows are rebuilt or disabled. The view filter passes drops and the
 * context menu to the controller, which changes the library through PatternManager.
 */
#include "QuorvinImageKit/UI/Patterns/PatternPickerController.hpp"

#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternDrops.hpp"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>

namespace qik::ui {

namespace {

// Index paths live in the items: header rows carry none.
constexpr int kPickerSectionRole = Qt::UserRole + 1;
constexpr int kPickerItemRole = Qt::UserRole + 2;
constexpr int kPickerIconSide = 40;
constexpr int kPickerHeaderHeight = 22;

// Groups without patterns are left out, so a section number is not the group's position: groups
// with 3, 0 and 2 patterns give sections 0 and 1, and section 1 is the third group. The pointers
// refer to the manager's groups, so callers ask again instead of keeping them across a change of
// the library.
std::vector<const PatternGroup*> pickerSections() {
    std::vector<const PatternGroup*> sections;
    for (const auto& group : PatternManager::shared().groups()) {
        if (!group.patterns.empty()) {
            sections.push_back(&group);
        }
    }
    return sections;
}

QIcon pickerIcon(const Pattern& pattern) {
    QImage picture(kPickerIconSide, kPickerIconSide, QImage::Format_ARGB32_Premultiplied);
    // A fresh QImage is not cleared, and a tile with transparency would let the leftovers show
    // through. A 16 by 16 tile repeats two and a half times across the 40; an 80 by 40 one is
    // halved and shown twice, one above the other.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    drawTiledPattern(painter, pattern, QRectF(0, 0, kPickerIconSide, kPickerIconSide));
    painter.end();
    return QIcon(QPixmap::fromImage(picture));
}

// Items drag out as the pattern they show.
class PatternPickerModel final : public QStandardItemModel {
public:
    PatternPickerModel(const PatternPickerController& picker, QObject* parent)
        : QStandardItemModel(parent), m_picker(picker) {}

    [[nodiscard]] QStringList mimeTypes() const override { return {kBitmapPatternMimeType}; }
    // A drag carries one pattern, the first among the rows whose pattern is a BitmapPattern.
    // Header rows and paths the library no longer has are passed over, and with null the view
    // starts no drag. The caller owns the result.
    [[nodiscard]] QMimeData* mimeData(const QModelIndexList& indexes) const override {
        for (const QModelIndex& index : indexes) {
            const QVariant section = index.data(kPickerSectionRole);
            if (!section.isValid()) {
                continue;
            }
            const auto bitmap = std::dynamic_pointer_cast<const BitmapPattern>(
                m_picker.pattern({section.toInt(), index.data(kPickerItemRole).toInt()}));
            if (bitmap) {
                return new qtk::ui::ExtendedFilePromisingPasteboardWriter(std::make_shared<PatternFilePromise>(bitmap));
            }
        }
        return nullptr;
    }

private:
    const PatternPickerController& m_picker;
};

// Drops, the item menu and header widths, for the view the picker was given.
class PatternPickerViewFilter final : public QObject {
public:
    PatternPickerViewFilter(PatternPickerController& picker, QObject* parent) : QObject(parent), m_picker(picker) {}

    // Runs on the viewport's events ahead of the view's own handling. True ends the event here,
    // which matters for drags because the view is set to DragOnly and would not take them itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (PatternPickerController::acceptsDrop(*drag->mimeData(), drag->source())) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (m_picker.performDrop(*drop->mimeData(), drop->source())) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->setDropAction(Qt::IgnoreAction);
                drop->ignore();
            }
            return true;
        }
        case QEvent::ContextMenu: {
            auto* request = static_cast<QContextMenuEvent*>(event);
            QListView* view = m_picker.ui().collectionView;
            // The position is in viewport coordinates, as indexAt expects. Beside the items or
            // without a view the index is invalid, so its data is too and no menu opens.
            const QModelIndex index = view ? view->indexAt(request->pos()) : QModelIndex();
            const QVariant section = index.data(kPickerSectionRole);
            if (section.isValid()) {
                const auto menu = m_picker.makeItemMenu({section.toInt(), index.data(kPickerItemRole).toInt()}, view);
                if (!menu->isEmpty()) {
                    menu->exec(request->globalPos());
                }
            }
            return true;
        }
        case QEvent::Resize:
            if (m_picker.ui().collectionView && watched == m_picker.ui().collectionView->viewport()) {
                // Queued, because the filter sees the resize before the view has handled it; the
                // widths are measured afterwards. With the filter as context, a call still waiting
                // is dropped when the filter is deleted.
                QMetaObject::invokeMethod(
                    this, [this] { m_picker.updateHeaderWidths(); }, Qt::QueuedConnection);
            }
            return false;
        default:
            return false;
        }
    }

private:
    PatternPickerController& m_picker;
};

} // namespace

PatternPickerController::PatternPickerController() {
    m_libraryObservation = fnd::NotificationCenter::defaultCenter().addObserver(
        PatternManager::groupsDidChangeNotification, &PatternManager::shared(),
        [this](const fnd::Notification&) { reloadData(); });
}

PatternPickerController::~PatternPickerController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(m_libraryObservation);
    // The connection made in setCollectionView has the view as its context but calls into this
    // object, so it must be cut when the view outlives the picker.
    if (m_ui.collectionView && m_ui.collectionView->selectionModel()) {
        QObject::disconnect(m_ui.collectionView->selectionModel(), nullptr, nullptr, nullptr);
    }
    if (m_ui.collectionView && m_viewFilter) {
        m_ui.collectionView->viewport()->removeEventFilter(m_viewFilter);
        delete m_viewFilter;
    }
}

void PatternPickerController::setCollectionView(QListView* view) {
    m_ui.collectionView = view;
    if (!m_ui.collectionView) {
        return;
    }
    m_model = new PatternPickerModel(*this, m_ui.collectionView);
    m_ui.collectionView->setModel(m_model);
    m_ui.collectionView->setViewMode(QListView::IconMode);
    m_ui.collectionView->setIconSize({kPickerIconSide, kPickerIconSide});
    m_ui.collectionView->setResizeMode(QListView::Adjust);
    m_ui.collectionView->setMovement(QListView::Static);
    m_ui.collectionView->setSpacing(2);
    m_ui.collectionView->setSelectionMode(QAbstractItemView::SingleSelection);
    // setMovement(Static) above turns dragging off in QListView, so it has to be enabled after
    // that call.
    m_ui.collectionView->setDragEnabled(true);
    m_ui.collectionView->setDragDropMode(QAbstractItemView::DragOnly);
    // DragOnly switches accepting drops off, so both calls must follow it. The viewport needs it
    // too, as it is the widget that receives the drag events.
    m_ui.collectionView->setAcceptDrops(true);
    m_ui.collectionView->viewport()->setAcceptDrops(true);
    m_viewFilter = new PatternPickerViewFilter(*this, m_ui.collectionView);
    m_ui.collectionView->viewport()->installEventFilter(m_viewFilter);
    // Connected after setModel, which gives the view a new selection model.
    QObject::connect(m_ui.collectionView->selectionModel(), &QItemSelectionModel::selectionChanged, m_ui.collectionView,
                     [this] { selectionChanged(); });
}

bool PatternPickerController::hasData() const { return m_model && m_model->rowCount() > 0; }

int PatternPickerController::numberOfSections() const { return static_cast<int>(pickerSections().size()); }

int PatternPickerController::numberOfItems(int section) const {
    const auto sections = pickerSections();
    if (section < 0 || static_cast<std::size_t>(section) >= sections.size()) {
        return 0;
    }
    return static_cast<int>(sections[static_cast<std::size_t>(section)]->patterns.size());
}

std::shared_ptr<Pattern> PatternPickerController::pattern(const IndexPath& path) const {
    const auto sections = pickerSections();
    if (path.section < 0 || static_cast<std::size_t>(path.section) >= sections.size()) {
        return nullptr;
    }
    const auto& patterns = sections[static_cast<std::size_t>(path.section)]->patterns;
    if (path.item < 0 || static_cast<std::size_t>(path.item) >= patterns.size()) {
        return nullptr;
    }
    return patterns[static_cast<std::size_t>(path.item)];
}

void PatternPickerController::updateHeaderWidths() {
    if (!m_model || !m_ui.collectionView) {
        return;
    }
    // A header as wide as the view starts a line of its own.
    const int width =
        std::max(kPickerIconSide, m_ui.collectionView->viewport()->width() - 2 * m_ui.collectionView->spacing() - 1);
    // With a spacing of 2 a viewport 300 wide gives headers of 295; one narrower than 45 falls
    // back to the icon side of 40.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem* item = m_model->item(row);
        if (!item->data(kPickerSectionRole).isValid()) {
            item->setSizeHint(QSize(width, kPickerHeaderHeight));
        }
    }
}

void PatternPickerController::reloadData() {
    if (!m_model) {
        return;
    }
    // Set before clear so that neither emptying the rows nor restoring the selection below is
    // posted as a change of selection.
    m_reloading = true;
    m_model->clear();
    const auto sections = pickerSections();
    const auto target = m_target.lock();
    std::optional<IndexPath> current;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        auto* header = new QStandardItem(QString::fromStdString(sections[s]->localizedName));
        header->setFlags(Qt::ItemIsEnabled);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_model->appendRow(header);
        for (std::size_t i = 0; i < sections[s]->patterns.size(); ++i) {
            const auto& pattern = sections[s]->patterns[i];
            auto* item = new QStandardItem(pickerIcon(*pattern), {});
            item->setToolTip(QString::fromStdString(pattern->localizedName()));
            item->setData(static_cast<int>(s), kPickerSectionRole);
            item->setData(static_cast<int>(i), kPickerItemRole);
            item->setFlags(m_enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                                     : Qt::NoItemFlags);
            m_model->appendRow(item);
            // Compares contents, not pointers, so an equal copy in the library is found for a
            // pattern that came from elsewhere. The first match wins when several groups hold
            // equal patterns.
            if (target && target->pattern() && *target->pattern() == *pattern && !current) {
                current = IndexPath{static_cast<int>(s), static_cast<int>(i)};
            }
        }
    }
    updateHeaderWidths();
    if (current) {
        selectIndexPath(*current);
    }
    m_reloading = false;
}

void PatternPickerController::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!m_model) {
        return;
    }
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem* item = m_model->item(row);
        if (item->data(kPickerSectionRole).isValid()) {
            item->setFlags(enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                                   : Qt::NoItemFlags);
        }
    }
    // Disabling drops the selection, and enabling again does not bring it back by itself. The
    // former value of m_reloading is put back so that a reload in progress would stay marked as
    // one.
    if (!enabled && m_ui.collectionView->selectionModel()) {
        const bool was = m_reloading;
        m_reloading = true;
        m_ui.collectionView->selectionModel()->clearSelection();
        m_reloading = was;
    }
    m_ui.collectionView->viewport()->update();
}

std::optional<IndexPath> PatternPickerController::selectedIndexPath() const {
    if (!m_ui.collectionView || !m_ui.collectionView->selectionModel()) {
        return std::nullopt;
    }
    auto rows = m_ui.collectionView->selectionModel()->selectedIndexes();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    std::sort(rows.begin(), rows.end());
    const QModelIndex first = rows.front();
    const QVariant section = first.data(kPickerSectionRole);
    if (!section.isValid()) {
        return std::nullopt;
    }
    return IndexPath{section.toInt(), first.data(kPickerItemRole).toInt()};
}

std::shared_ptr<Pattern> PatternPickerController::selectedPattern() const {
    const auto path = selectedIndexPath();
    return path ? pattern(*path) : nullptr;
}

void PatternPickerController::selectIndexPath(const IndexPath& path) {
    if (!m_model) {
        return;
    }
    // Rows and paths differ by the headers: with sections of 3 and 2 patterns, {1, 0} is row 5,
    // after two headers and three items. A path without a row leaves the selection as it is.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem* item = m_model->item(row);
        if (item->data(kPickerSectionRole) == path.section && item->data(kPickerItemRole) == path.item) {
            m_ui.collectionView->selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

// Outside a reload, a change made through selectIndexPath is posted just like a click.
void PatternPickerController::selectionChanged() {
    if (!m_reloading && m_enabled) {
        fnd::NotificationCenter::defaultCenter().post(selectionDidChangeNotification, this);
    }
}

std::unique_ptr<QMenu> PatternPickerController::makeItemMenu(const IndexPath& path, QWidget* parent) const {
    auto menu = std::make_unique<QMenu>(parent);
    const auto shown = pattern(path);
    if (shown && PatternManager::shared().canDeletePattern(*shown)) {
        // The action shares ownership of the pattern, so the reference given to deletePattern
        // stays valid even after the group lets go of it.
        menu->addAction(QObject::tr("Delete"), [shown] { PatternManager::shared().deletePattern(*shown); });
    }
    return menu;
}

// The source counts as an item view when it is one or is a direct child of one, such as its
// viewport, so a drag from another picker's view is refused as well. A null source, as with a drag
// from another application, goes on to the type check.
bool PatternPickerController::acceptsDrop(const QMimeData& data, const QObject* source) {
    // Patterns already in the library, dragged from a picker, would only be added again.
    if (qobject_cast<const QAbstractItemView*>(source) ||
        (source && qobject_cast<const QAbstractItemView*>(source->parent()))) {
        return false;
    }
    return carriesPatterns(data);
}

bool PatternPickerController::performDrop(const QMimeData& data, const QObject* source) {
    if (!acceptsDrop(data, source)) {
        return false;
    }
    const DroppedPatterns dropped = droppedPatterns(data);
    // Patterns read before a damaged part are added too, unlike in the well, which takes nothing
    // from a damaged drop: a file whose third pattern is broken adds two and the answer is true.
    for (const auto& p : dropped.patterns) {
        PatternManager::shared().addCustomPattern(p);
    }
    if (dropped.patterns.empty()) {
        logUnreadablePatternDrop();
    }
    return !dropped.patterns.empty();
}

} // namespace qik::ui
