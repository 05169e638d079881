/*
 * Page notifications reach the model, which emits dataChanged for the page's row, and the delegate
 * pulls title, picture and badge state back through data() when it paints. The model holds two
 * lists that run parallel by row, the pages and their converted pictures, so a change to one has
 * to be made to the other between the same begin and end calls. An index that doesn't fit the list
 * leads to a full reload from the container. In the view, a drag over the strip feeds spring
 * loading first and then asks the drop handler for a verdict; a drop asks again and then has the
 * handler carry it out. The spring-loading row ties view and delegate together: the view sets it,
 * the delegate highlights it.
 */
#include "CorvaloApp/LayerPanel/PagesCollectionView.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailProvider.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corvalo {

// The callbacks registered in observePages hold a bare pointer to the model, so they have to go
// before it does.
PagesStripModel::~PagesStripModel() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

// Also the fallback of the three pageWas methods when their index doesn't fit. A null container,
// or one that has expired by then, leaves an empty list.
void PagesStripModel::setPageContainer(const std::shared_ptr<qik::PageContainer>& container) {
    beginResetModel();
    m_container = container;
    m_pages.clear();
    if (container) {
        m_pages.assign(container->begin(), container->end());
    }
    // One empty slot per page; data() fills a slot when its picture is first asked for.
    m_thumbnails.assign(m_pages.size(), std::nullopt);
    observePages();
    endResetModel();
}

// Registers afresh for the whole list, so it has to run after m_pages has changed. Only weak
// pointers are kept, so observing doesn't keep a page alive.
void PagesStripModel::observePages() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Without this, a page that stays in the list would gain another set of callbacks with each
    // page added or removed.
    center.removeObserver(this);
    for (const auto& weak : m_pages) {
        const auto page = weak.lock();
        if (!page) {
            continue;
        }
        const void* object = page->notificationObject();
        // The callbacks carry the page's notification object instead of its row, because rows
        // shift as pages come, go and move.
        center.addObserver(
            qik::thumbnailDidChangeNotification, object,
            [this, object](const fnd::Notification&) { pageDidChange(object, thumbnailRole); }, this);
        center.addObserver(
            qik::Page::isShowingLayerEffectsNotification, object,
            [this, object](const fnd::Notification&) { pageDidChange(object, showsLayerEffectsRole); }, this);
        center.addObserver(
            qik::Page::titleDidChangeNotification, object,
            [this, object](const fnd::Notification&) { pageDidChange(object, Qt::DisplayRole); }, this);
    }
}

// Looks the row up at the time of the notification. A page no longer listed matches nothing and is
// ignored.
void PagesStripModel::pageDidChange(const void* object, int role) {
    for (std::size_t row = 0; row < m_pages.size(); ++row) {
        const auto page = m_pages[row].lock();
        if (page && page->notificationObject() == object) {
            // Emptied before dataChanged goes out, so a listener that asks for the picture at once
            // gets a new one. Title and effects changes keep the converted picture.
            if (role == thumbnailRole) {
                m_thumbnails[row].reset();
            }
            const QModelIndex at = index(static_cast<int>(row), 0);
            Q_EMIT dataChanged(at, at, {role});
        }
    }
}

// Null for a row outside the list, including the -1 of an invalid index, and for a page that no
// longer exists. data() and setData() rely on this as their only range check.
std::shared_ptr<qik::Page> PagesStripModel::page(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_pages.size() ? m_pages[static_cast<std::size_t>(row)].lock()
                                                                      : nullptr;
}

// The page must already be in the container, which is asked for its index. With 3 pages listed,
// index 3 appends; index 4 means the list has fallen behind and is reloaded.
void PagesStripModel::pageWasAdded(qik::Page& page) {
    const auto container = m_container.lock();
    const auto index = container ? container->indexOfPage(page) : std::nullopt;
    if (!index || static_cast<std::size_t>(*index) > m_pages.size()) {
        setPageContainer(container);
        return;
    }
    const int row = static_cast<int>(*index);
    beginInsertRows({}, row, row);
    m_pages.insert(m_pages.begin() + row, (*container)[*index]);
    m_thumbnails.insert(m_thumbnails.begin() + row, std::nullopt);
    observePages();
    endInsertRows();
}

// The index is the page's place in the model's list before the removal, so with 3 pages listed the
// last valid one is 2.
void PagesStripModel::pageWasRemoved(std::int64_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_pages.size()) {
        setPageContainer(m_container.lock());
        return;
    }
    const int row = static_cast<int>(index);
    beginRemoveRows({}, row, row);
    m_pages.erase(m_pages.begin() + row);
    m_thumbnails.erase(m_thumbnails.begin() + row);
    // Registering again also drops the callbacks of the page just erased.
    observePages();
    endRemoveRows();
}

// toIndex is the place the page has once the move is done, not a gap between pages.
void PagesStripModel::pageWasMoved(std::int64_t fromIndex, std::int64_t toIndex) {
    const auto count = static_cast<std::int64_t>(m_pages.size());
    if (fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex >= count) {
        setPageContainer(m_container.lock());
        return;
    }
    // beginMoveRows refuses a move onto the same place, and endMoveRows must not follow a refused
    // begin.
    if (fromIndex == toIndex) {
        return;
    }
    const int from = static_cast<int>(fromIndex);
    const int to = static_cast<int>(toIndex);
    // Qt wants the row to insert before, counted while the page is still in its old place. Moving
    // 1 to 3 therefore passes 4, while moving 3 to 1 passes 1.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    auto page = m_pages[static_cast<std::size_t>(from)];
    m_pages.erase(m_pages.begin() + from);
    m_pages.insert(m_pages.begin() + to, std::move(page));
    // The converted picture travels with its page, which keeps the lists parallel and saves a new
    // conversion. The callbacks need no renewal, since they find the row by page.
    auto thumbnail = std::move(m_thumbnails[static_cast<std::size_t>(from)]);
    m_thumbnails.erase(m_thumbnails.begin() + from);
    m_thumbnails.insert(m_thumbnails.begin() + to, std::move(thumbnail));
    endMoveRows();
}

int PagesStripModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_pages.size());
}

QVariant PagesStripModel::data(const QModelIndex& index, int role) const {
    const auto page = this->page(index.row());
    if (!page) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromStdString(page->titleOrPlaceholderTitle());
    // Converted on the first request and kept until pageDidChange empties the slot. The row is in
    // range here because page() found a page and both lists have the same length.
    case thumbnailRole: {
        auto& cached = m_thumbnails[static_cast<std::size_t>(index.row())];
        if (!cached) {
            cached = qik::ui::toQImage(page->thumbnail());
        }
        return *cached;
    }
    case showsLayerEffectsRole:
        return page->isShowingLayerEffects();
    // The title alone, without the placeholder, so that opening and closing the editor doesn't
    // turn the placeholder into a real title.
    case Qt::EditRole:
        return QString::fromStdString(page->title());
    case placeholderTitleRole:
        return QString::fromStdString(page->placeholderTitle());
    default:
        return {};
    }
}

// Only the invalid root index takes drops, not the pages themselves, in keeping with drops that
// land between pages.
Qt::ItemFlags PagesStripModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEditable
                           : Qt::ItemIsDropEnabled;
}

bool PagesStripModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const auto page = this->page(index.row());
    if (!page || role != Qt::EditRole) {
        return false;
    }
    // The page's notification refreshes the item.
    page->setTitle(value.toString().toStdString());
    return true;
}

PageThumbnailDelegate::PageThumbnailDelegate(PagesCollectionView& view) : QStyledItemDelegate(&view), m_view(view) {}

// An item of 84 by 76 gives a thumbnail part of 72 by 56.
QRectF PageThumbnailDelegate::thumbnailBounds(const QRectF& itemRect) {
    // Narrower than the item by the badge's overhang on each side, so the badge stays in it.
    return itemRect.adjusted(badgeOverhang, 0, -badgeOverhang, -titleHeight);
}

// Fits the picture into the inner rectangle, keeping its proportions unless the minimum side steps
// in. Bounds of 72 by 56 leave 58 by 42 inside: a 100 by 50 picture becomes 58 by 29, while a 50
// by 100 one would be 21 by 42 and is widened to 24 by 42.
QRectF PageThumbnailDelegate::imageRect(const QRectF& bounds, const QSizeF& thumbnail) {
    const QRectF outer = bounds.adjusted(padding, padding, -padding, -padding);
    const QRectF inner = outer.adjusted(inset, inset, -inset, -inset);
    // Catches the zero size of a null image before the divisions below.
    if (!(thumbnail.width() > 0 && thumbnail.height() > 0)) {
        return inner;
    }
    QSizeF size;
    const double fittedHeight = thumbnail.height() * inner.width() / thumbnail.width();
    if (fittedHeight <= inner.height()) {
        size = {inner.width(), std::max(fittedHeight, minimumSide)};
    } else {
        size = {std::max(thumbnail.width() * inner.height() / thumbnail.height(), minimumSide), inner.height()};
    }
    QRectF rect(QPointF(), size);
    rect.moveCenter(outer.center());
    // On whole points, so the frame and the pixels stay crisp.
    return QRectF(std::round(rect.x()), std::round(rect.y()), std::round(rect.width()), std::round(rect.height()));
}

// For an item of 84 by 76 at the origin the thumbnail part ends at 78 across and 56 down, so the
// disc starts at 62, 32 and its right edge falls on 84, the item's own edge.
QRectF PageThumbnailDelegate::badgeRect(const QRectF& bounds) {
    // A 12-point picture in a 10-point wider disc, from 4 in at the right (so it overhangs by
    // 6) and 2 up from the bottom.
    constexpr double picture = 12;
    constexpr double side = picture + 10;
    return {bounds.right() - padding - picture, bounds.bottom() - 2 - side, side, side};
}

// Paints from back to front: highlight, white ground, outline, picture, veil, badge, title. Moving
// a step changes what covers what.
void PageThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    const QRectF bounds = thumbnailBounds(QRectF(option.rect));
    const QImage thumbnail = index.data(PagesStripModel::thumbnailRole).value<QImage>();
    const QRectF image = imageRect(bounds, QSizeF(thumbnail.size()));
    const QRectF around = image.adjusted(-3, -3, 3, 3);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // Selection colours follow whether the strip's window is the active one.
    const QPalette::ColorGroup group = m_view.window()->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = option.palette.color(group, QPalette::Highlight);
    if (selected) {
        painter->fillRect(around, highlight);
    }
    // Uses the active colour even if the window is inactive, as it can be while a drag comes from
    // elsewhere.
    if (index.row() == m_view.springLoadingRow()) {
        painter->fillRect(around, option.palette.color(QPalette::Active, QPalette::Highlight));
    }
    // Shows through transparent parts of the picture, and stands in for it when there is none.
    painter->fillRect(image, Qt::white);
    painter->setPen(QPen(qik::ui::artworkColor(qik::ui::ArtworkColor::thumbnailOutline, option.palette), 1));
    painter->setBrush(Qt::NoBrush);
    // A pen one wide is centred on its path, so half a point outwards puts the line just outside
    // the picture instead of over its edge.
    painter->drawRect(image.adjusted(-0.5, -0.5, 0.5, 0.5));
    if (!thumbnail.isNull()) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(image, thumbnail);
        painter->restore();
    }
    // Painted before the badge and the title, so only the picture is paled.
    if ((option.state & QStyle::State_Enabled) == 0) {
        QColor veil(Qt::white);
        veil.setAlphaF(0.25f);
        painter->fillRect(image, veil);
    }
    if (!index.data(PagesStripModel::showsLayerEffectsRole).toBool()) {
        // Effects off: "fx" struck through, on a white disc ringed in black.
        const QRectF badge = badgeRect(bounds);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::black);
        painter->drawEllipse(badge);
        painter->setBrush(Qt::white);
        painter->drawEllipse(badge.adjusted(1, 1, -1, -1));
        QFont font = option.font;
        font.setPixelSize(10);
        font.setItalic(true);
        painter->setFont(font);
        painter->setPen(Qt::black);
        painter->drawText(badge, Qt::AlignCenter, QStringLiteral("fx"));
        painter->setPen(QPen(Qt::black, 1.2));
        painter->drawLine(badge.center() + QPointF(-6, 5), badge.center() + QPointF(6, -5));
    }
    // The title, on the selection colour when selected.
    const QRectF title(option.rect.left(), bounds.bottom(), option.rect.width(), titleHeight);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(option.font);
    // The 8 taken off here is the 8 added to the selection box below: in an item 84 wide the text
    // gets 76 and the box at most 84.
    const QString shown = metrics.elidedText(text, Qt::ElideMiddle, static_cast<int>(title.width()) - 8);
    painter->setFont(option.font);
    if (selected) {
        QRectF box(QPointF(), QSizeF(metrics.horizontalAdvance(shown) + 8, metrics.height() + 2));
        box.moveCenter(title.center());
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(highlight);
        painter->drawRoundedRect(box, 4, 4);
        painter->setPen(option.palette.color(group, QPalette::HighlightedText));
    } else {
        painter->setPen(option.palette.color(group, QPalette::Text));
    }
    painter->drawText(title, Qt::AlignCenter, shown);
    painter->restore();
}

QSize PageThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {84, 76}; }

// The base class moves the text between model and editor through the line edit's user property and
// EditRole, so no further overrides are needed for that.
QWidget* PageThumbnailDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setAlignment(Qt::AlignCenter);
    editor->setPlaceholderText(index.data(PagesStripModel::placeholderTitleRole).toString());
    return editor;
}

void PageThumbnailDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const {
    // QRect::bottom() is the last row inside the rectangle, hence the 1. For an item 76 high at
    // the top, 75 + 1 - 20 gives 56, where the painted title starts.
    editor->setGeometry(option.rect.left(), option.rect.bottom() + 1 - titleHeight, option.rect.width(), titleHeight);
}

PagesCollectionView::PagesCollectionView(QWidget* parent) : QListView(parent) {
    setObjectName("pagesCollectionView");
    setItemDelegate(new PageThumbnailDelegate(*this));
    m_springLoadingTimer.setSingleShot(true);
    m_springLoadingTimer.setInterval(springLoadingDelay);
    connect(&m_springLoadingTimer, &QTimer::timeout, this, [this] { springLoadingActivated(); });
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setGridSize(QSize(88, 80));
    // The row that holds the strip is as high as the strip.
    setFixedHeight(89);
    // Has to follow setMovement, because Static movement switches dragging and the viewport's
    // drops off.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

// Either hook may be empty: without a starter no drag begins, and without a handler drops are
// refused.
void PagesCollectionView::setDragHooks(DragStarter starter, DropHandler drop) {
    m_dragStarter = std::move(starter);
    m_dropHandler = std::move(drop);
}

// Answers 0 to the number of pages, for a point in viewport coordinates.
int PagesCollectionView::dropIndex(const QPoint& position) const {
    const int count = model() ? model()->rowCount() : 0;
    const QModelIndex over = indexAt(position);
    if (!over.isValid()) {
        // Past the last page, or before the first.
        for (int row = 0; row < count; ++row) {
            if (position.x() < visualRect(model()->index(row, 0)).left()) {
                return row;
            }
        }
        return count;
    }
    const QRect rect = visualRect(over);
    // The left half of a page means before it, the right half after it.
    return position.x() < rect.center().x() ? over.row() : over.row() + 1;
}

// Replaces Qt's own drag, so the starter has to supply the data and run the drag itself.
void PagesCollectionView::startDrag(Qt::DropActions) {
    if (m_dragStarter) {
        m_dragStarter();
    }
}

void PagesCollectionView::springLoadingHover(const QPoint& position, const InternalDraggingSource* source) {
    const QModelIndex over = indexAt(position);
    // The first item decides for the whole drag. A drag without a source in this application
    // doesn't count as pages, so it can open one.
    const bool draggingPages = source && !source->draggedItems().empty() &&
                               std::holds_alternative<std::shared_ptr<qik::Page>>(source->draggedItems().front());
    const bool onThumbnail =
        over.isValid() && PageThumbnailDelegate::thumbnailBounds(QRectF(visualRect(over))).contains(position);
    if (!onThumbnail || draggingPages || selectionModel()->isSelected(over)) {
        cancelSpringLoading();
        return;
    }
    // The timer starts only on arrival at a new row. Small movements over the same thumbnail don't
    // restart it, so the delay runs from arrival and not from the last movement.
    if (over.row() != m_springLoadingRow) {
        m_springLoadingRow = over.row();
        m_springLoadingTimer.start();
        viewport()->update();
    }
}

void PagesCollectionView::cancelSpringLoading() {
    m_springLoadingTimer.stop();
    // This runs on many drag moves, so it repaints only if a row was highlighted.
    if (m_springLoadingRow >= 0) {
        m_springLoadingRow = -1;
        viewport()->update();
    }
}

void PagesCollectionView::springLoadingActivated() {
    // Cleared before the selection changes, so whatever reacts to the selection finds no row still
    // waiting.
    const int row = std::exchange(m_springLoadingRow, -1);
    viewport()->update();
    // Pages may have been removed while the timer ran.
    if (row < 0 || !model() || row >= model()->rowCount()) {
        return;
    }
    // The controller hears of it as of a click: it selects the page and the canvas shows it.
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

// Accepts whatever enters, since Qt sends move events only after an accepted enter; dragMoveEvent
// gives the verdict for each position.
void PagesCollectionView::dragEnterEvent(QDragEnterEvent* event) { event->accept(); }

void PagesCollectionView::dragLeaveEvent(QDragLeaveEvent* event) {
    cancelSpringLoading();
    QListView::dragLeaveEvent(event);
}

void PagesCollectionView::dragMoveEvent(QDragMoveEvent* event) {
    // Runs whatever the handler answers, so a page can open under a drag that the strip itself
    // refuses.
    springLoadingHover(event->position().toPoint(), internalDraggingSource(event->source()));
    const Qt::DropAction action =
        m_dropHandler ? m_dropHandler(*event, dropIndex(event->position().toPoint()), false) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
    } else {
        event->setDropAction(action);
        event->accept();
    }
}

std::unique_ptr<QMenu> PagesCollectionView::makePageMenu(int row) {
    if (!m_pageMenuFiller || !model() || row < 0 || row >= model()->rowCount()) {
        return nullptr;
    }
    // Owned by the caller alone: the strip goes with a rebuild of the panel, the menu may outlive it.
    auto menu = std::make_unique<QMenu>();
    m_pageMenuFiller(*menu, row);
    return menu;
}

void PagesCollectionView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex over = indexAt(viewport()->mapFrom(this, event->pos()));
    auto menu = over.isValid() ? makePageMenu(over.row()) : nullptr;
    if (!menu) {
        QListView::contextMenuEvent(event);
        return;
    }
    event->accept();
    // exec runs its own event loop, and a command may rebuild the panel meanwhile, so nothing
    // after it may use the view.
    menu->exec(event->globalPos());
}

void PagesCollectionView::dropEvent(QDropEvent* event) {
    cancelSpringLoading();
    // Worked out once, before the handler changes the list, so the verdict and the drop itself use
    // the same place.
    const int index = dropIndex(event->position().toPoint());
    const Qt::DropAction action = m_dropHandler ? m_dropHandler(*event, index, false) : Qt::IgnoreAction;
    // An empty handler has already given IgnoreAction, so the test stops before calling it.
    // Otherwise this second call, with true, carries the drop out.
    if (action == Qt::IgnoreAction || m_dropHandler(*event, index, true) == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The drag's source is told the action from the verdict; the second answer only says whether
    // the drop was done.
    event->setDropAction(action);
    event->accept();
}

} // namespace corvalo
